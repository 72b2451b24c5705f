// The real `folio` window on a virtual X server, driven by real X input
// events: what it shows (through F12's screenshots and the window's own
// pixels), where the pointer goes, and how it ends. Every wait is bounded;
// a run that overstays is killed and fails. The deadlines are generous, as
// a loaded machine may be slow; none is how long something may take.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "frontend/window/x_errors.h"
#include "tests/support/archives.h"
#include "tests/support/hung_mount.h"
#include "tests/support/support.h"

namespace folio::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kStartTimeout = milliseconds(60000);
constexpr auto kStepTimeout = kConditionTimeout;
constexpr auto kEndTimeout = milliseconds(30000);

std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// A virtual X server: one for the whole test program, and one of its own
// for a test that kills it.
class XServer {
 public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer() { Stop(); }

  bool Start() {
    auto xvfb = FindProgram("Xvfb");
    if (!xvfb) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<std::string> args = {*xvfb,       "-displayfd", std::to_string(fds[1]),
                                       "-screen",   "0",          "1280x1024x24",
                                       "-nolisten", "tcp",        "-noreset"};
      auto argv = Argv(args);
      execv(xvfb->c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    const auto deadline = Clock::now() + kStartTimeout;
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c[16];
      ssize_t n = read(fds[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }
  void Stop() { End(SIGTERM); }
  // As a crash ends it: no client is told.
  void Kill() { End(SIGKILL); }
  const std::string& display() const { return display_; }

 private:
  void End(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    WaitChild(pid_, kEndTimeout);  // killed when it overstays
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
};

XServer* gServer = nullptr;

struct ToolResult {
  int exitCode = -1;
  std::string out;
};

// Runs an X tool on an X server (the test program's unless told), bounded in time.
ToolResult RunTool(std::vector<std::string> args, const XServer& server = *gServer) {
  ToolResult result;
  auto program = FindProgram(args[0]);
  if (!program) return result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    setenv("DISPLAY", server.display().c_str(), 1);
    auto argv = Argv(args);
    execv(program->c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  const auto deadline = Clock::now() + kStepTimeout;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[65536];
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      result.out.append(buffer, size_t(n));
    }
    if (Clock::now() >= deadline) break;
  }
  close(fds[0]);
  // What is left of the tool's time: its output ends before the tool does.
  const auto now = Clock::now();
  result.exitCode = WaitChild(pid, deadline > now ? deadline - now : Clock::duration(0)).value_or(-1);
  return result;
}

// Sends WM_DELETE_WINDOW, as a window manager does when the user closes a
// window. libX11 is loaded at run time (the tests do not link it), and the
// one event it needs is declared here as <X11/Xlib.h> lays it out.
struct XClientMessage {
  int type;  // ClientMessage, 33
  unsigned long serial;
  int sendEvent;
  void* display;
  unsigned long window;
  unsigned long messageType;
  int format;
  long data[5];
};
union XEventRecord {
  XClientMessage client;
  long pad[24];
};

bool SendWindowClose(unsigned long window) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return false;
  auto openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto internAtom = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(dlsym(x11, "XInternAtom"));
  auto sendEvent =
      reinterpret_cast<int (*)(void*, unsigned long, int, long, XEventRecord*)>(dlsym(x11, "XSendEvent"));
  auto sync = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
  auto closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
  bool sent = false;
  if (openDisplay && internAtom && sendEvent && sync && closeDisplay) {
    if (void* d = openDisplay(gServer->display().c_str())) {
      XEventRecord event;
      std::memset(&event, 0, sizeof event);
      event.client.type = 33;
      event.client.window = window;
      event.client.messageType = internAtom(d, "WM_PROTOCOLS", 0);
      event.client.format = 32;
      event.client.data[0] = long(internAtom(d, "WM_DELETE_WINDOW", 0));
      event.client.data[1] = 0;  // CurrentTime
      sent = sendEvent(d, window, 0, 0, &event) != 0;
      sync(d, 0);
      closeDisplay(d);
    }
  }
  dlclose(x11);
  return sent;
}

// Drops a path onto a window as a file manager does, through the XDND
// protocol: enter, position, drop, then the path as text/uri-list when the
// window asks for the selection. libX11 is loaded at run time, its events
// declared here as <X11/Xlib.h> lays them out.
struct XSelectionRequest {
  int type;  // SelectionRequest, 30
  unsigned long serial;
  int sendEvent;
  void* display;
  unsigned long owner, requestor, selection, target, property, time;
};
struct XSelectionNotify {
  int type;  // SelectionNotify, 31
  unsigned long serial;
  int sendEvent;
  void* display;
  unsigned long requestor, selection, target, property, time;
};
union XAnyEventRecord {
  int type;
  XClientMessage client;
  XSelectionRequest request;
  XSelectionNotify notify;
  long pad[24];
};

bool DropPath(unsigned long target, const fs::path& path) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return false;
  auto sym = [&](const char* name) { return dlsym(x11, name); };
  auto openDisplay = reinterpret_cast<void* (*)(const char*)>(sym("XOpenDisplay"));
  auto internAtom = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(sym("XInternAtom"));
  auto rootWindow = reinterpret_cast<unsigned long (*)(void*)>(sym("XDefaultRootWindow"));
  auto createWindow = reinterpret_cast<unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                                         unsigned long, unsigned long)>(sym("XCreateSimpleWindow"));
  auto setOwner = reinterpret_cast<int (*)(void*, unsigned long, unsigned long, unsigned long)>(sym("XSetSelectionOwner"));
  auto changeProperty = reinterpret_cast<int (*)(void*, unsigned long, unsigned long, unsigned long, int, int,
                                                 const unsigned char*, int)>(sym("XChangeProperty"));
  auto sendEvent = reinterpret_cast<int (*)(void*, unsigned long, int, long, void*)>(sym("XSendEvent"));
  auto pending = reinterpret_cast<int (*)(void*)>(sym("XPending"));
  auto nextEvent = reinterpret_cast<int (*)(void*, void*)>(sym("XNextEvent"));
  auto flush = reinterpret_cast<int (*)(void*)>(sym("XFlush"));
  auto destroyWindow = reinterpret_cast<int (*)(void*, unsigned long)>(sym("XDestroyWindow"));
  auto closeDisplay = reinterpret_cast<int (*)(void*)>(sym("XCloseDisplay"));
  bool finished = false;
  void* d = openDisplay && internAtom && rootWindow && createWindow && setOwner && changeProperty && sendEvent &&
                    pending && nextEvent && flush && destroyWindow && closeDisplay
                ? openDisplay(gServer->display().c_str())
                : nullptr;
  if (d) {
    const unsigned long source = createWindow(d, rootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    auto atom = [&](const char* name) { return internAtom(d, name, 0); };
    const unsigned long selection = atom("XdndSelection"), uriList = atom("text/uri-list");
    setOwner(d, selection, source, 0);
    auto message = [&](const char* type, long l1, long l2, long l3, long l4) {
      XEventRecord event;
      std::memset(&event, 0, sizeof event);
      event.client.type = 33;
      event.client.window = target;
      event.client.messageType = atom(type);
      event.client.format = 32;
      event.client.data[0] = long(source);
      event.client.data[1] = l1;
      event.client.data[2] = l2;
      event.client.data[3] = l3;
      event.client.data[4] = l4;
      sendEvent(d, target, 0, 0, &event);
      flush(d);
    };
    message("XdndEnter", 5L << 24, long(uriList), 0, 0);
    message("XdndPosition", 0, (100L << 16) | 100L, 0, long(atom("XdndActionCopy")));
    const std::string uri = "file://" + fs::absolute(path).string() + "\r\n";
    bool dropped = false;
    const auto deadline = Clock::now() + kStepTimeout;
    while (!finished && Clock::now() < deadline) {
      if (!pending(d)) {
        std::this_thread::sleep_for(milliseconds(10));
        continue;
      }
      XAnyEventRecord event;
      std::memset(&event, 0, sizeof event);
      nextEvent(d, &event);
      if (event.type == 33 && event.client.messageType == atom("XdndStatus") && !dropped) {
        dropped = true;
        message("XdndDrop", 0, 0, 0, 0);
      } else if (event.type == 33 && event.client.messageType == atom("XdndFinished")) {
        finished = true;
      } else if (event.type == 30) {
        const XSelectionRequest& request = event.request;
        changeProperty(d, request.requestor, request.property, request.target, 8, 0,
                       reinterpret_cast<const unsigned char*>(uri.data()), int(uri.size()));
        XAnyEventRecord reply;
        std::memset(&reply, 0, sizeof reply);
        reply.notify.type = 31;
        reply.notify.requestor = request.requestor;
        reply.notify.selection = request.selection;
        reply.notify.target = request.target;
        reply.notify.property = request.property;
        reply.notify.time = request.time;
        sendEvent(d, request.requestor, 0, 0, &reply);
        flush(d);
      }
    }
    // Only once the window has said it has finished: a message to a window
    // that is gone is an X error, which ends its client.
    destroyWindow(d, source);
    closeDisplay(d);
  }
  dlclose(x11);
  return finished;
}

// --- Pictures ---

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  bool operator==(const Image&) const = default;
};

std::optional<Image> ReadPng(const fs::path& path) {
  test::RgbImage read = test::ReadPngRgb(path);
  if (read.rgb.empty()) return std::nullopt;
  Image image;
  image.width = read.width;
  image.height = read.height;
  image.rgb = std::move(read.rgb);
  return image;
}

uint32_t Be32(const std::string& data, size_t index) {
  const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + 4 * index;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A window's pixels as the X server holds them, through xwd.
std::optional<Image> GrabWindow(unsigned long window) {
  ToolResult r = RunTool({"xwd", "-silent", "-id", std::to_string(window)});
  const std::string& d = r.out;
  if (r.exitCode != 0 || d.size() < 100) return std::nullopt;
  const uint32_t headerSize = Be32(d, 0), width = Be32(d, 4), height = Be32(d, 5), byteOrder = Be32(d, 7),
                 bitsPerPixel = Be32(d, 11), bytesPerLine = Be32(d, 12), redMask = Be32(d, 14),
                 greenMask = Be32(d, 15), blueMask = Be32(d, 16), colours = Be32(d, 19);
  const size_t offset = size_t(headerSize) + size_t(colours) * 12;
  if (bitsPerPixel != 32 || d.size() < offset + size_t(bytesPerLine) * height) return std::nullopt;
  auto channel = [](uint32_t value, uint32_t mask) {
    return mask ? (value & mask) >> __builtin_ctz(mask) : 0;
  };
  Image image;
  image.width = width;
  image.height = height;
  image.rgb.resize(size_t(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(d.data()) + offset + size_t(y) * bytesPerLine + 4 * x;
      uint32_t v = byteOrder == 0
                       ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
                       : (uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24);
      uint8_t* q = &image.rgb[(size_t(y) * width + x) * 3];
      q[0] = uint8_t(channel(v, redMask));
      q[1] = uint8_t(channel(v, greenMask));
      q[2] = uint8_t(channel(v, blueMask));
    }
  return image;
}

// A fixture index as shown: the pictures' colour maps give entry i the grey
// i (8-bit), which the colour registers hold as i / 4.
uint32_t Grey(uint8_t index) {
  const uint32_t v = ((index >> 2) * 255u + 31u) / 63u;
  return v << 16 | v << 8 | v;
}

Image ExpectedLogo() {
  Image logo;
  logo.width = 640;
  logo.height = 480;
  logo.rgb.resize(640 * 480 * 3);
  for (uint32_t y = 0; y < 480; ++y)
    for (uint32_t x = 0; x < 640; ++x) {
      const uint8_t v = uint8_t(Grey(FixtureLogoPixel(x, y)) & 0xFF);
      std::memset(&logo.rgb[(size_t(y) * 640 + x) * 3], v, 3);
    }
  return logo;
}

// True when text-panel cell (row, col) shows glyph c of the fixture font.
bool ShowsGlyph(const Image& screen, int row, int col, uint8_t c, bool link) {
  for (int r = 0; r < 16; ++r) {
    const uint8_t bits = (link && r == 14) ? 0xFF : FixtureGlyphRow(c, uint32_t(r));
    for (int x = 0; x < 8; ++x) {
      const bool ink = (bits >> (7 - x)) & 1;
      const uint32_t expected = ink ? Grey(link ? 22 : 253) : 0;
      if (screen.At(uint32_t(125 + 8 * col + x), uint32_t(24 + 16 * row + r)) != expected) return false;
    }
  }
  return true;
}

// --- The program under test ---

class FolioWindow {
 public:
  // `state`: the state folder the run keeps places in; empty: one of its own.
  FolioWindow(const fs::path& magazine, std::vector<std::string> extraArgs, std::string input = {},
              const fs::path& config = {}, const XServer& server = *gServer, const fs::path& state = {})
      : server_(server),
        capture_(MadeFolder(dir_ / "shots")),
        run_(Arguments(magazine, capture_, extraArgs), Options(server, dir_, config, state, std::move(input))) {}

  // The visible window whose title begins with "Folio", once it exists.
  std::optional<unsigned long> WaitForWindow() {
    std::optional<unsigned long> found;
    Eventually(
        [&] {
          ToolResult r = RunTool({"xdotool", "search", "--onlyvisible", "--name", "^Folio"}, server_);
          if (r.exitCode == 0 && !r.out.empty()) found = std::stoul(r.out);
          return found.has_value();
        },
        kStartTimeout);
    window_ = found.value_or(0);
    // Keys go to the focus, which an earlier window may have left elsewhere.
    if (found) RunTool({"xdotool", "windowfocus", std::to_string(window_)}, server_);
    return found;
  }

  // A message box titled "Folio". Its title is a UTF-8 string, which
  // xdotool's search does not match; xwininfo lists it.
  std::optional<unsigned long> WaitForMessageBox() {
    std::optional<unsigned long> found;
    Eventually(
        [&] {
          ToolResult r = RunTool({"xwininfo", "-root", "-tree"}, server_);
          size_t at = r.out.find("\"Folio\"");
          if (at == std::string::npos) return false;
          size_t lineStart = r.out.rfind('\n', at);
          found = std::stoul(r.out.substr(lineStart == std::string::npos ? 0 : lineStart + 1), nullptr, 16);
          return true;
        },
        kStartTimeout);
    window_ = found.value_or(0);
    return found;
  }

  void MoveTo(int x, int y) {
    RunTool({"xdotool", "mousemove", "--window", std::to_string(window_), std::to_string(x), std::to_string(y)},
            server_);
  }
  void Click() { RunTool({"xdotool", "click", "1"}, server_); }
  void Key(const std::string& key) { RunTool({"xdotool", "key", key}, server_); }

  // Presses F12 and reads the screenshot it saves: the first new file.
  std::optional<Image> Capture() {
    std::set<fs::path> before;
    for (const auto& entry : fs::directory_iterator(capture_)) before.insert(entry.path());
    Key("F12");
    std::optional<Image> image;
    Eventually(
        [&] {
          for (const auto& entry : fs::directory_iterator(capture_))
            if (!before.count(entry.path()) && entry.path().extension() == ".png" &&
                entry.path().filename().string().starts_with("folio-"))
              return (image = ReadPng(entry.path())).has_value();
          return false;
        },
        kEndTimeout);
    if (!image) ++lostCaptures_;
    if (image) lastShown_ = *image == ExpectedLogo() ? "the logo" : "something else";
    return image;
  }

  // Captures until the screen passes the check.
  std::optional<Image> CaptureUntil(const std::function<bool(const Image&)>& check,
                                    Clock::duration timeout = kStepTimeout) {
    std::optional<Image> last;
    Eventually(
        [&] {
          last = Capture();
          return last && check(*last);
        },
        timeout);
    return last && check(*last) ? last : std::nullopt;
  }

  // The exit code, if the program has ended within the time.
  std::optional<int> ExitWithin(Clock::duration timeout) { return run_.WaitExit(timeout, false); }
  std::optional<int> WaitExit(Clock::duration timeout = kEndTimeout) { return run_.WaitExit(timeout); }

  void Signal(int signal) { run_.Signal(signal); }
  // For failure messages.
  std::string Describe() const {
    return "\n(" + std::to_string(lostCaptures_) + " screenshots never came; the last one showed " +
           lastShown_ + "; standard error: " + Err() + ")";
  }
  unsigned long window() const { return window_; }
  std::string Out() const { return run_.Out(); }
  std::string Err() const { return run_.Err(); }

 private:
  static fs::path MadeFolder(const fs::path& path) {
    fs::create_directory(path);
    return path;
  }
  static std::vector<std::string> Arguments(const fs::path& magazine, const fs::path& capture,
                                            const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args = {"--dir", magazine.string(), "--capture-dir", capture.string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return args;
  }
  static FolioRunOptions Options(const XServer& server, const TempDir& dir, const fs::path& config,
                                 const fs::path& state, std::string input) {
    // Under AddressSanitizer: the display libraries that SDL loads and
    // unloads at run time leave allocations behind that LeakSanitizer
    // reports with no module to suppress them by; memory errors are
    // still caught.
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {std::move(input),
            {},
            {{"DISPLAY", server.display()},
             // Remembered settings and screenshots stay inside the test's folder.
             {"XDG_CONFIG_HOME", (config.empty() ? dir / "config" : config).string()},
             {"XDG_STATE_HOME", (state.empty() ? dir / "state" : state).string()},
             {"XDG_PICTURES_DIR", (dir / "pictures").string()},
             {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}}};
  }

  const XServer& server_;
  TempDir dir_;
  fs::path capture_;
  FolioRun run_;
  unsigned long window_ = 0;
  int lostCaptures_ = 0;
  std::string lastShown_ = "nothing";
};

class WindowUnderX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!FindProgram("Xvfb")) return;
    gServer = new XServer;
    if (!gServer->Start()) {
      delete gServer;
      gServer = nullptr;
      serverFailed_ = true;
    }
  }
  static void TearDownTestSuite() {
    if (gServer) gServer->Stop();
    delete gServer;
    gServer = nullptr;
  }
  void SetUp() override {
    if (!FindProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(serverFailed_) << "Xvfb did not start";
    ASSERT_TRUE(FindProgram("xdotool")) << "xdotool is not installed (scripts/setup.sh)";
    ASSERT_TRUE(FindProgram("xwd")) << "xwd is not installed (scripts/setup.sh)";
    ASSERT_TRUE(FindProgram("xwininfo")) << "xwininfo is not installed (scripts/setup.sh)";
    WriteFixtureMagazine(magazine_.path(), "E\r\n#");
    // Article 176, the first icon's: a link on "W", then a plain "X".
    WriteFile(magazine_ / "clanek.176", std::string_view("\xB1W\0X\r\n#", 7));
  }

  Bytes Result() { return fs::exists(magazine_ / "aa.aa") ? ReadFile(magazine_ / "aa.aa") : Bytes{}; }

  static inline bool serverFailed_ = false;
  TempDir magazine_;
};

// A point on the menu screen in no hot area.
constexpr int kQuietX = 630, kQuietY = 300;

bool ShowsReadingScreen(const Image& s) {
  return ShowsGlyph(s, 0, 0, 'E', false) && ShowsGlyph(s, 0, 1, 0, false) && s.At(22, 19) == Grey(151);
}

TEST_F(WindowUnderX, ShowsTheReaderAndFollowsThePointerAndKeys) {
  FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "0"});
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  ToolResult geometry = RunTool({"xdotool", "getwindowgeometry", std::to_string(folio.window())});
  EXPECT_NE(geometry.out.find("640x480"), std::string::npos) << geometry.out;
  folio.MoveTo(kQuietX, kQuietY);

  // The logo, waiting for the click; the window shows what F12 saves.
  const Image logo = ExpectedLogo();
  auto shot = folio.CaptureUntil([&](const Image& s) { return s == logo; });
  ASSERT_TRUE(shot) << "the logo never showed" << folio.Describe();
  std::optional<Image> window;
  EXPECT_TRUE(Eventually([&] { return (window = GrabWindow(folio.window())) && *window == logo; }))
      << "the window's pixels differ from the screen";

  // A click: the reading screen, the editorial in the text panel, the arrow
  // pointer (k1.tga's 202) at the pointer's place.
  folio.Click();
  shot = folio.CaptureUntil(ShowsReadingScreen);
  ASSERT_TRUE(shot) << "the reading screen never showed" << folio.Describe();
  EXPECT_EQ(shot->At(kQuietX + 2, kQuietY + 2), Grey(202));
  EXPECT_EQ(shot->At(2, 14), Grey(114));  // the left arrow, unlit: the menu picture
  EXPECT_TRUE(Eventually([&] { return (window = GrabWindow(folio.window())) && *window == *shot; }));

  // Over the left arrow: it lights up (sip.sec's 211) under the pointer.
  folio.MoveTo(10, 60);
  shot = folio.CaptureUntil([](const Image& s) { return s.At(2, 14) == Grey(211); });
  ASSERT_TRUE(shot) << "the left arrow never lit" << folio.Describe();
  EXPECT_EQ(shot->At(12, 62), Grey(202));
  EXPECT_EQ(shot->At(9, 59), Grey(211));
  // Only the changed rows were sent: the rest must still be what it was.
  EXPECT_TRUE(Eventually([&] { return (window = GrabWindow(folio.window())) && *window == *shot; }))
      << "the window's pixels differ from the screen after the pointer moved";

  // On the icon, a click opens its article: "W" linked, "X" plain.
  folio.MoveTo(50, 50);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s.At(52, 52) == Grey(202); }))
      << folio.Describe();
  folio.Click();
  shot = folio.CaptureUntil([](const Image& s) { return ShowsGlyph(s, 0, 0, 'W', true); });
  ASSERT_TRUE(shot) << "the article never opened" << folio.Describe();
  EXPECT_TRUE(ShowsGlyph(*shot, 0, 1, 'X', false));
  EXPECT_TRUE(Eventually([&] { return (window = GrabWindow(folio.window())) && *window == *shot; }))
      << "the window's pixels differ from the screen after the article opened";

  // The release of Esc ends the reader, with the icon's article under the pointer.
  folio.Key("Escape");
  EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
  EXPECT_EQ(Result(), Bytes{176});
  EXPECT_EQ(folio.Out(), "");
}

// The reading screen, with the pointer on no hot area.
void ShowReadingScreenAwayFromTheIcons(FolioWindow& folio) {
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  folio.MoveTo(kQuietX, kQuietY);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio.Describe();
  folio.Click();
  ASSERT_TRUE(folio.CaptureUntil(ShowsReadingScreen)) << folio.Describe();
}

// The reading screen, with the pointer on the first icon (its article 176).
void ShowReadingScreenOnTheIcon(FolioWindow& folio) {
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  folio.MoveTo(50, 50);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio.Describe();
  folio.Click();
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsReadingScreen(s) && s.At(52, 52) == Grey(202); }))
      << folio.Describe();
}

TEST_F(WindowUnderX, ClosingTheWindowOrInterruptingEndsTheReader) {
  // Closing the window; Ctrl+C in the terminal, a kill, the terminal closed.
  for (const int signal : {0, SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal == 0 ? "WM_DELETE_WINDOW" : strsignal(signal));
    fs::remove(magazine_ / "aa.aa");
    FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "0"});
    ASSERT_NO_FATAL_FAILURE(ShowReadingScreenOnTheIcon(folio));
    if (signal != 0)
      folio.Signal(signal);
    else
      ASSERT_TRUE(SendWindowClose(folio.window()));
    EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
    EXPECT_EQ(Result(), Bytes{176});  // the pointer was on the icon
  }
}

// The connection to the display lost while the reader runs: the client
// killed with xkill, or the X server killed (one of the test's own). The
// reader is ended as closing the window ends it, its result written; one
// sentence names the display, and the exit code is 3.
TEST_F(WindowUnderX, ALostDisplayEndsTheReaderWithItsResultAndExitCode3) {
  ASSERT_TRUE(FindProgram("xkill")) << "xkill is not installed (scripts/setup.sh)";
  for (const bool serverKilled : {false, true}) {
    SCOPED_TRACE(serverKilled ? "the X server killed" : "xkill");
    fs::remove(magazine_ / "aa.aa");
    XServer own;
    if (serverKilled) {
      ASSERT_TRUE(own.Start()) << "a second Xvfb did not start";
    }
    const XServer& server = serverKilled ? own : *gServer;
    FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "0"}, {}, {}, server);
    ASSERT_NO_FATAL_FAILURE(ShowReadingScreenOnTheIcon(folio));
    if (serverKilled)
      own.Kill();
    else
      EXPECT_EQ(RunTool({"xkill", "-id", std::to_string(folio.window())}).exitCode, 0);
    EXPECT_EQ(folio.WaitExit(), 3) << folio.Err();
    EXPECT_EQ(Result(), Bytes{176});
    const std::string said = "folio: the display \"" + server.display() + "\" was lost;";
    EXPECT_NE(folio.Err().find(said), std::string::npos) << folio.Err();
    EXPECT_EQ(folio.Err().find("XIO"), std::string::npos) << folio.Err();
  }
}

// The handlers in this process, on its own connections: a request that
// names no window is said once and ignored, and a connection the server
// kills is noted as lost while the process goes on.
TEST_F(WindowUnderX, TheErrorHandlersOutliveAProtocolErrorAndALostConnection) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(x11);
  auto sym = [&](const char* name) { return dlsym(x11, name); };
  auto openDisplay = reinterpret_cast<void* (*)(const char*)>(sym("XOpenDisplay"));
  auto rootWindow = reinterpret_cast<unsigned long (*)(void*)>(sym("XDefaultRootWindow"));
  auto createWindow = reinterpret_cast<unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                                         unsigned long, unsigned long)>(sym("XCreateSimpleWindow"));
  auto mapWindow = reinterpret_cast<int (*)(void*, unsigned long)>(sym("XMapWindow"));
  auto killClient = reinterpret_cast<int (*)(void*, unsigned long)>(sym("XKillClient"));
  auto sync = reinterpret_cast<int (*)(void*, int)>(sym("XSync"));
  auto closeDisplay = reinterpret_cast<int (*)(void*)>(sym("XCloseDisplay"));
  ASSERT_TRUE(openDisplay && rootWindow && createWindow && mapWindow && killClient && sync && closeDisplay);
  void* watched = openDisplay(gServer->display().c_str());
  void* other = openDisplay(gServer->display().c_str());
  ASSERT_TRUE(watched && other);
  frontend::window::HandleXErrors();
  frontend::window::WatchDisplay(watched);
  EXPECT_EQ(frontend::window::WatchedDisplayName(), gServer->display());
  // SDL's video started after them ends with them in place: at its end it
  // puts back the handler it found, and only then closes its displays,
  // where errors may still wait (the window's close brought one out).
  {
    const ScopedEnv display("DISPLAY", gServer->display().c_str());
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Two requests on a window that is not there (X_MapWindow is request 8).
  const unsigned long window = createWindow(watched, rootWindow(watched), 0, 0, 1, 1, 0, 0, 0);
  testing::internal::CaptureStderr();
  mapWindow(watched, window + 1000);
  sync(watched, 0);
  mapWindow(watched, window + 1001);
  sync(watched, 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("request 8 (BadWindow"), std::string::npos) << said;
  EXPECT_FALSE(frontend::window::DisplayLost());

  // The server ends the watched connection, as xkill has it do.
  killClient(other, window);
  sync(other, 0);
  sync(watched, 0);
  EXPECT_TRUE(frontend::window::DisplayLost());
  // Every call on the lost one returns at once, its close too.
  closeDisplay(watched);
  closeDisplay(other);
}

TEST_F(WindowUnderX, TheClickThatFocusesTheWindowCounts) {
  // Each run clicks the moment the window has got the focus.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "0"});
    ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
    folio.MoveTo(kQuietX, kQuietY);
    folio.Click();
    ASSERT_TRUE(folio.CaptureUntil(ShowsReadingScreen)) << folio.Describe();
    folio.Key("Escape");
    EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
  }
}

TEST_F(WindowUnderX, TheDefaultScaleIsTheLargestThatFitsTheDesktop) {
  FolioWindow folio(magazine_.path(), {"--delay-scale", "0"});
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  ToolResult geometry = RunTool({"xdotool", "getwindowgeometry", std::to_string(folio.window())});
  EXPECT_NE(geometry.out.find("1280x960"), std::string::npos) << geometry.out;
  folio.MoveTo(2 * kQuietX, 2 * kQuietY);
  const Image logo = ExpectedLogo();
  ASSERT_TRUE(folio.CaptureUntil([&](const Image& s) { return s == logo; })) << folio.Describe();
  // Every picture pixel is a 2 x 2 block of the window.
  std::optional<Image> window;
  EXPECT_TRUE(Eventually([&] {
    window = GrabWindow(folio.window());
    if (!window || window->width != 1280 || window->height != 960) return false;
    for (uint32_t y = 0; y < 960; ++y)
      for (uint32_t x = 0; x < 1280; ++x)
        if (window->At(x, y) != logo.At(x / 2, y / 2)) return false;
    return true;
  })) << "the logo never showed at scale 2";
  // The pointer at window (21, 121) is at picture (10, 60): on the left arrow.
  folio.Click();
  ASSERT_TRUE(folio.CaptureUntil(ShowsReadingScreen)) << folio.Describe();
  folio.MoveTo(21, 121);
  auto shot = folio.CaptureUntil([](const Image& s) { return s.At(2, 14) == Grey(211); });
  ASSERT_TRUE(shot) << "the left arrow never lit" << folio.Describe();
  EXPECT_EQ(shot->At(10, 60), Grey(202));
  EXPECT_EQ(shot->At(9, 60), Grey(211));
  EXPECT_EQ(shot->At(10, 59), Grey(211));
  folio.Key("Escape");
  EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
}

TEST_F(WindowUnderX, ClosingDuringAFadeEndsTheReaderAtOnce) {
  // The longest delays: the logo's fade-in alone takes 21 minutes, each of
  // its steps 20 s. After the close or a signal the remaining delays are
  // skipped and the logo's click wait is passed.
  for (const int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal == 0 ? "WM_DELETE_WINDOW" : strsignal(signal));
    fs::remove(magazine_ / "aa.aa");
    // The pointer where a new server has it, in the middle of the screen and
    // of the window to come, away from the icon: wherever an earlier test
    // left it, the byte would follow it.
    RunTool({"xdotool", "mousemove", "640", "512"});
    FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "100"});
    ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
    if (signal != 0)
      folio.Signal(signal);
    else
      ASSERT_TRUE(SendWindowClose(folio.window()));
    EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
    EXPECT_EQ(Result(), Bytes{0});
  }
}

// An editorial of 31 rows "row 0" to "row 30": LastTopLine 5.
std::string RowsEditorial() {
  std::vector<std::string> rows;
  for (int r = 0; r < 31; ++r) rows.push_back("row " + std::to_string(r));
  return ArticleText(rows);
}

// The text panel's first row reads "row N", for N below 10.
bool ShowsTopRow(const Image& s, int n) {
  return ShowsGlyph(s, 0, 0, 'r', false) && ShowsGlyph(s, 0, 4, uint8_t('0' + n), false) &&
         ShowsGlyph(s, 0, 5, 0, false);
}

bool ShowsBlack(const Image& s) {
  for (size_t i = 0; i < s.rgb.size(); ++i)
    if (s.rgb[i] != 0) return false;
  return true;
}

std::string WindowName(unsigned long window) {
  return RunTool({"xdotool", "getwindowname", std::to_string(window)}).out;
}

TEST_F(WindowUnderX, AClickOrAKeyDuringAFadeFinishesItAtOnce) {
  // The longest delays: each fade step takes 20 s. A logo of one bright
  // grey (index 200, colour register 50) takes 50 steps, 1000 s, to fade
  // in. "At once" is within a minute: far from every fade's own length.
  Bytes colourMap(768), pixels(640 * 480, 200);
  for (size_t i = 0; i < 768; ++i) colourMap[i] = uint8_t(i / 3);
  WriteFile(magazine_ / "vornlogo.sec", PictureFile(colourMap, pixels));
  auto whole = [](const Image& s) {
    for (size_t i = 0; i < s.rgb.size(); i += 3)
      if (uint32_t(s.rgb[i]) << 16 != (Grey(200) & 0xFF0000)) return false;
    return s.width == 640;
  };
  constexpr auto kAtOnce = milliseconds(60000);
  FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "100"});
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  folio.MoveTo(kQuietX, kQuietY);
  // The logo's fade-in has begun: no longer black, not yet whole.
  ASSERT_TRUE(folio.CaptureUntil([&](const Image& s) { return !ShowsBlack(s) && !whole(s); })) << folio.Describe();
  const auto fading = Clock::now();
  folio.Click();
  // Whole at once, colours and all, long before the fade would have ended.
  ASSERT_TRUE(folio.CaptureUntil(whole, kAtOnce)) << folio.Describe();
  EXPECT_LT(Clock::now() - fading, kAtOnce);
  // The click was spent on the fade: the logo waits for one of its own.
  auto still = folio.Capture();
  ASSERT_TRUE(still);
  EXPECT_TRUE(whole(*still));

  // Clicks through the logo's fade-out and the menu's fade-in (43 minutes).
  const auto clicked = Clock::now();
  std::optional<Image> shot;
  EXPECT_TRUE(Eventually([&] {
    folio.Click();
    shot = folio.Capture();
    return shot && ShowsReadingScreen(*shot);
  }, kAtOnce)) << folio.Describe();
  EXPECT_LT(Clock::now() - clicked, kAtOnce);

  // Esc ends the reader; a key finishes the closing fade (21 minutes). The keys
  // wait for the fade to begin: the reader reads the keyboard port once a
  // frame, and a key pressed and released before that read would leave its
  // release there instead of the Esc release.
  folio.Key("Escape");
  const auto closing = Clock::now();
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return !ShowsReadingScreen(s); }, kAtOnce)) << folio.Describe();
  std::optional<int> code;
  EXPECT_TRUE(Eventually([&] {
    folio.Key("space");
    return (code = folio.ExitWithin(milliseconds(200))).has_value();
  }, kAtOnce));
  EXPECT_LT(Clock::now() - closing, kAtOnce);
  EXPECT_EQ(code, 0) << folio.Err();
  EXPECT_EQ(Result(), Bytes{0});
}

// At the longest delays, the closing fade after Esc lasts 21 minutes; a
// second Esc ends it at once, and the reader's end writes its result: the
// icon's article, under the pointer.
TEST_F(WindowUnderX, ASecondEscEndsTheClosingFadeAtOnceWithTheResultWritten) {
  constexpr auto kAtOnce = milliseconds(60000);
  FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "100"});
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  folio.MoveTo(kQuietX, kQuietY);
  // Clicks through the logo's fades and the menu's fade-in.
  std::optional<Image> shot;
  ASSERT_TRUE(Eventually([&] {
    folio.Click();
    shot = folio.Capture();
    return shot && ShowsReadingScreen(*shot);
  }, kAtOnce)) << folio.Describe();
  folio.MoveTo(50, 50);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s.At(52, 52) != Grey(114) && ShowsReadingScreen(s); }))
      << folio.Describe();
  folio.Key("Escape");
  const auto closing = Clock::now();
  // The closing fade has begun; then Esc again, until the reader has ended.
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return !ShowsReadingScreen(s); }, kAtOnce)) << folio.Describe();
  EXPECT_FALSE(fs::exists(magazine_ / "aa.aa")) << "the result was written before the fade ended";
  std::optional<int> code;
  EXPECT_TRUE(Eventually([&] {
    folio.Key("Escape");
    return (code = folio.ExitWithin(milliseconds(200))).has_value();
  }, kAtOnce));
  EXPECT_LT(Clock::now() - closing, kAtOnce);
  EXPECT_EQ(code, 0) << folio.Err();
  EXPECT_EQ(Result(), Bytes{176});
}

TEST_F(WindowUnderX, TheWheelAndKeysScrollAsTheControlsAndBackGoesBack) {
  WriteFile(magazine_ / "uvodnik.txt", RowsEditorial());
  FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "0"});
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  folio.MoveTo(kQuietX, kQuietY);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio.Describe();
  folio.Click();
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsTopRow(s, 0); })) << folio.Describe();
  // The title names the editorial by its heading, its first row.
  EXPECT_TRUE(Eventually([&] { return WindowName(folio.window()).find(", row 0\n") != std::string::npos; }))
      << WindowName(folio.window());

  // Each input, then the first row it leaves. The wheel and the arrows step
  // two rows as the controls do, and stop where they stop: the down control
  // at 6 (one past the end, 5), the up control at 1.
  const struct {
    std::vector<std::string> tool;
    int row;
  } checked[] = {
      {{"click", "5"}, 2},
      {{"click", "5"}, 4},
      {{"click", "--repeat", "3", "--delay", "50", "5"}, 6},
      {{"key", "Up"}, 4},
      {{"key", "End"}, 5},
      {{"key", "Up"}, 3},
      {{"click", "4"}, 1},
      {{"key", "Up"}, 1},
      {{"key", "Down"}, 3},
      {{"key", "Home"}, 0},
      {{"key", "Next"}, 6},
      {{"key", "Prior"}, 0},
  };
  int n = 0;
  for (const auto& step : checked) {
    SCOPED_TRACE(++n);
    std::vector<std::string> tool = {"xdotool"};
    tool.insert(tool.end(), step.tool.begin(), step.tool.end());
    RunTool(tool);
    ASSERT_TRUE(folio.CaptureUntil([&](const Image& s) { return ShowsTopRow(s, step.row); })) << folio.Describe();
  }

  // The icon's article, then Back to the editorial at its first row, and
  // Forward again.
  folio.Key("End");
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsTopRow(s, 5); }));
  // A frame must see the pointer on the icon (the hand, k4.tga's 203) before the click.
  folio.MoveTo(50, 50);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s.At(52, 52) == Grey(203); })) << folio.Describe();
  folio.Click();
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsGlyph(s, 0, 0, 'W', true); })) << folio.Describe();
  // The title names the article by its heading, its first row.
  EXPECT_TRUE(Eventually([&] { return WindowName(folio.window()).find(", WX\n") != std::string::npos; }))
      << WindowName(folio.window());
  folio.MoveTo(kQuietX, kQuietY);
  folio.Key("BackSpace");
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsTopRow(s, 0); })) << folio.Describe();
  folio.Key("alt+Right");
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsGlyph(s, 0, 0, 'W', true); })) << folio.Describe();
  folio.Key("alt+Left");
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsTopRow(s, 0); })) << folio.Describe();

  // A link to an absent article says so in the title for a moment.
  folio.Key("alt+Right");
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsGlyph(s, 0, 0, 'W', true); }));
  folio.MoveTo(128, 30);  // on "W", the link to the absent 177
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s.At(130, 32) == Grey(203); })) << folio.Describe();
  folio.Click();
  EXPECT_TRUE(Eventually([&] { return WindowName(folio.window()).find("article 177 is missing") != std::string::npos; }))
      << WindowName(folio.window());

  folio.Key("Escape");
  EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
}

TEST_F(WindowUnderX, AMagazineOpensWhereItWasLeftUnlessAskedToStartOver) {
  WriteFile(magazine_ / "uvodnik.txt", RowsEditorial());
  TempDir state;
  auto open = [&](std::vector<std::string> extra) {
    extra.insert(extra.begin(), {"--scale", "1", "--delay-scale", "0"});
    return std::make_unique<FolioWindow>(magazine_.path(), extra, std::string(), fs::path(), *gServer, state.path());
  };
  std::optional<Image> left;
  {
    auto folio = open({});
    ASSERT_TRUE(folio->WaitForWindow()) << folio->Err();
    folio->MoveTo(kQuietX, kQuietY);
    ASSERT_TRUE(folio->CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio->Describe();
    folio->Click();
    ASSERT_TRUE(folio->CaptureUntil([](const Image& s) { return ShowsTopRow(s, 0); })) << folio->Describe();
    RunTool({"xdotool", "click", "--repeat", "3", "--delay", "50", "5"});
    ASSERT_TRUE(left = folio->CaptureUntil([](const Image& s) { return ShowsTopRow(s, 6); })) << folio->Describe();
    folio->Key("Escape");
    ASSERT_EQ(folio->WaitExit(), 0) << folio->Err();
  }
  ASSERT_TRUE(fs::is_regular_file(state / "folio/places"));
  {
    // Past the logo, at once: the same screen, and the title says so.
    auto folio = open({});
    ASSERT_TRUE(folio->WaitForWindow()) << folio->Err();
    folio->MoveTo(kQuietX, kQuietY);
    EXPECT_TRUE(folio->CaptureUntil([&](const Image& s) { return s == *left; })) << folio->Describe();
    EXPECT_TRUE(Eventually([&] { return WindowName(folio->window()).find("resumed at row 6") != std::string::npos; }))
        << WindowName(folio->window());
    // Ctrl+Home starts over from the logo.
    folio->Key("ctrl+Home");
    EXPECT_TRUE(folio->CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio->Describe();
    SendWindowClose(folio->window());
    EXPECT_EQ(folio->WaitExit(), 0) << folio->Err();
  }
  // --from-start and --strict open at the logo; the place stays kept.
  for (const char* option : {"--from-start", "--strict"}) {
    SCOPED_TRACE(option);
    auto folio = open({option});
    ASSERT_TRUE(folio->WaitForWindow()) << folio->Err();
    folio->MoveTo(kQuietX, kQuietY);
    EXPECT_TRUE(folio->CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio->Describe();
    SendWindowClose(folio->window());
    EXPECT_EQ(folio->WaitExit(), 0) << folio->Err();
  }
  auto folio = open({});
  ASSERT_TRUE(folio->WaitForWindow()) << folio->Err();
  folio->MoveTo(kQuietX, kQuietY);
  EXPECT_TRUE(folio->CaptureUntil([&](const Image& s) { return s == *left; })) << folio->Describe();
  folio->Key("Escape");
  EXPECT_EQ(folio->WaitExit(), 0) << folio->Err();
}

TEST_F(WindowUnderX, StrictIgnoresTheWheelTheKeysAndFades) {
  WriteFile(magazine_ / "uvodnik.txt", RowsEditorial());
  FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "0", "--strict"});
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  EXPECT_EQ(WindowName(folio.window()), "Folio\n");
  folio.MoveTo(kQuietX, kQuietY);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio.Describe();
  folio.Click();
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsTopRow(s, 0); })) << folio.Describe();
  RunTool({"xdotool", "click", "--repeat", "2", "5"});
  folio.Key("End");
  folio.Key("Next");
  folio.Key("Down");
  // Then the down control's own step: from 0 it gives 2, and only from 0.
  folio.MoveTo(300, 470);
  folio.Click();
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsTopRow(s, 2); })) << folio.Describe();
  folio.MoveTo(kQuietX, kQuietY);
  folio.Key("BackSpace");
  auto shot = folio.Capture();
  ASSERT_TRUE(shot);
  EXPECT_TRUE(ShowsTopRow(*shot, 2));
  EXPECT_EQ(WindowName(folio.window()), "Folio\n");
  folio.Key("Escape");
  EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
}

// The clipboard's text, once it reads `expected` (or the last it read).
std::string ClipboardOnceItIs(const std::string& expected) {
  std::string text;
  Eventually(
      [&] {
        text = RunTool({"xclip", "-selection", "clipboard", "-o"}).out;
        return text == expected;
      },
      kStepTimeout);
  return text;
}

// Ctrl+C copies the page's 27 rows, Ctrl+Shift+C the whole article, as
// UTF-8 through the code page; with --strict the keys copy nothing.
TEST_F(WindowUnderX, CtrlCCopiesThePageAndWithShiftTheArticle) {
  ASSERT_TRUE(FindProgram("xclip")) << "xclip is not installed (scripts/setup.sh)";
  std::vector<std::string> rows;
  for (int r = 0; r < 31; ++r) rows.push_back("row " + std::to_string(r));
  rows[3] += " \x87\xA0";  // Kamenický's č and á
  WriteFile(magazine_ / "uvodnik.txt", ArticleText(rows));
  rows[3] = "row 3 čá";
  std::string page, article;
  for (int r = 0; r < 31; ++r) (r < 27 ? page : article) += rows[r] + "\n";
  article = page + article;

  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "--strict" : "with the conveniences");
    // The clipboard is empty: the run before, its owner, has ended.
    std::vector<std::string> args = {"--scale", "1", "--delay-scale", "0", "--codepage", "kamenicky"};
    if (strict) args.push_back("--strict");
    FolioWindow folio(magazine_.path(), args);
    ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
    folio.MoveTo(kQuietX, kQuietY);
    ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio.Describe();
    folio.Click();
    ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsTopRow(s, 0); })) << folio.Describe();
    folio.Key("ctrl+c");
    if (!strict) {
      EXPECT_EQ(ClipboardOnceItIs(page), page);
      folio.Key("ctrl+shift+c");
      EXPECT_EQ(ClipboardOnceItIs(article), article);
    } else {
      // Strict: the keys are the PC's. The down control's click comes after
      // them: once the page has scrolled, the keys were handled, and copied nothing.
      folio.MoveTo(300, 470);
      folio.Click();
      ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsTopRow(s, 2); })) << folio.Describe();
      EXPECT_EQ(RunTool({"xclip", "-selection", "clipboard", "-o"}).out, "");
    }
    folio.Key("Escape");
    EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
  }
}

// Without --codepage the copy reads through the code page that the articles
// read so far read best in, as the title's heading does: here cp852, where
// Kamenický, the guess of no text, would give other letters.
TEST_F(WindowUnderX, CtrlCWithoutACodePageReadsThroughTheGuessedOne) {
  ASSERT_TRUE(FindProgram("xclip")) << "xclip is not installed (scripts/setup.sh)";
  const std::string czech = "\xAC" "e\xE7" "tina je kr\xA0" "sn\xA0" ", \xFD" "\xA1" "k\xA0" " se: \xA7" "lu\x9C" "ou\x9F"
                            "k\xEC" " k\x85" "\xE5" " \xA3" "p\xA1" ", \xE7" "\xA1" "\xFD" "\xA1" " se.";
  const std::string row = "Čeština je krásná, říká se: žluťoučký kůň úpí, šíří se.";
  WriteFile(magazine_ / "uvodnik.txt", ArticleText({czech, czech, czech}));
  std::string page = row + "\n" + row + "\n" + row + "\n";
  page += std::string(24, '\n');
  FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "0"});
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  folio.MoveTo(kQuietX, kQuietY);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio.Describe();
  folio.Click();
  // "Če" and "ština": the editorial is shown.
  const auto editorial = [](const Image& s) { return ShowsGlyph(s, 0, 1, 'e', false) && ShowsGlyph(s, 0, 3, 't', false); };
  ASSERT_TRUE(folio.CaptureUntil(editorial)) << folio.Describe();
  folio.Key("ctrl+c");
  EXPECT_EQ(ClipboardOnceItIs(page), page);
  folio.Key("Escape");
  EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
}

// Whole pixels only, from the command line or the settings file: a
// resized window keeps the picture at its largest integer scale, centred
// with black borders, and the pointer follows it.
TEST_F(WindowUnderX, WithWholePixelsAResizedWindowKeepsThePictureIntegerScaledAndCentred) {
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "whole-pixels = yes" : "--whole-pixels");
    TempDir config;
    std::vector<std::string> args = {"--scale", "1", "--delay-scale", "0"};
    if (fromFile) {
      fs::create_directories(config / "folio");
      WriteFile(config / "folio/settings", std::string_view("whole-pixels = yes\n"));
    } else {
      args.push_back("--whole-pixels");
    }
    FolioWindow folio(magazine_.path(), args, {}, config.path());
    ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
    folio.MoveTo(kQuietX, kQuietY);
    const Image logo = ExpectedLogo();
    ASSERT_TRUE(folio.CaptureUntil([&](const Image& s) { return s == logo; })) << folio.Describe();
    // At the desktop's corner, so that all of it can be grabbed.
    RunTool({"xdotool", "windowmove", std::to_string(folio.window()), "0", "0"});
    const struct {
      uint32_t width, height, scale, left, top;
    } sizes[] = {{900, 700, 1, 130, 110}, {1280, 1010, 2, 0, 25}};
    for (const auto& size : sizes) {
      SCOPED_TRACE(size.width);
      RunTool({"xdotool", "windowsize", std::to_string(folio.window()), std::to_string(size.width),
               std::to_string(size.height)});
      std::optional<Image> window;
      EXPECT_TRUE(Eventually([&] {
        window = GrabWindow(folio.window());
        if (!window || window->width != size.width || window->height != size.height) return false;
        for (uint32_t y = 0; y < size.height; ++y)
          for (uint32_t x = 0; x < size.width; ++x) {
            const bool inside = x >= size.left && x < size.left + 640 * size.scale && y >= size.top &&
                                y < size.top + 480 * size.scale;
            const uint32_t expected =
                inside ? logo.At((x - size.left) / size.scale, (y - size.top) / size.scale) : 0u;
            if (window->At(x, y) != expected) return false;
          }
        return true;
      })) << "the logo never showed whole, integer-scaled and centred";
    }
    // The pointer follows the picture: window (21, 145) is picture (10, 60).
    folio.Click();
    ASSERT_TRUE(folio.CaptureUntil(ShowsReadingScreen)) << folio.Describe();
    folio.MoveTo(21, 145);
    ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s.At(2, 14) == Grey(211) && s.At(10, 60) == Grey(202); }))
        << folio.Describe();
    folio.Key("Escape");
    EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
    // The file's setting is written back as it was.
    if (fromFile) {
      EXPECT_NE(ReadText(config / "folio/settings").find("whole-pixels = yes"), std::string::npos);
    }
  }
}

// A window resized to `width` x `height` at the desktop's corner, once
// xdotool says it has the size.
void ResizeWindow(FolioWindow& folio, uint32_t width, uint32_t height) {
  const std::string id = std::to_string(folio.window());
  RunTool({"xdotool", "windowmove", id, "0", "0"});
  RunTool({"xdotool", "windowsize", id, std::to_string(width), std::to_string(height)});
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  ASSERT_TRUE(Eventually([&] { return RunTool({"xdotool", "getwindowgeometry", id}).out.find(size) != std::string::npos; }))
      << "the window never became " << size;
}

// The red component of each picture pixel, as a number.
double Red(const Image& s, uint32_t x, uint32_t y) { return double(s.At(x, y) >> 16); }

// A window of no whole scale is filled edge to edge and sharp: each
// window pixel shows the picture pixels under it, or a mix of only
// those (as an enlargement by a whole number, then reduced, gives), never
// a smear of pixels beside it. The pointer maps through the same scale.
TEST_F(WindowUnderX, AWindowOfNoWholeScaleIsFilledWithTheSharpPicture) {
  WriteFile(magazine_ / "uvodnik.txt", RowsEditorial());
  FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "0"});
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  folio.MoveTo(kQuietX, kQuietY);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio.Describe();
  folio.Click();
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsTopRow(s, 0); })) << folio.Describe();
  // 1000 x 750: 1.5625 window pixels a picture pixel, where scale 1 would fill 41 % of it.
  constexpr uint32_t kWidth = 1000, kHeight = 750;
  ASSERT_NO_FATAL_FAILURE(ResizeWindow(folio, kWidth, kHeight));
  // Window (984, 469) is picture (629.76, 300.16): the pointer's tip at (629, 300).
  folio.MoveTo(984, 469);
  const std::optional<Image> picture =
      folio.CaptureUntil([](const Image& s) { return ShowsTopRow(s, 0) && s.At(631, 302) == Grey(202); });
  ASSERT_TRUE(picture) << folio.Describe();
  std::string fault;
  const bool shown = Eventually([&] {
    const std::optional<Image> window = GrabWindow(folio.window());
    if (!window || window->width != kWidth || window->height != kHeight) {
      fault = "the window was not grabbed at its size";
      return false;
    }
    uint32_t mixed = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        // The picture pixels under window pixel (x, y).
        const uint32_t x0 = x * 640 / kWidth, x1 = ((x + 1) * 640 + kWidth - 1) / kWidth;
        const uint32_t y0 = y * 480 / kHeight, y1 = ((y + 1) * 480 + kHeight - 1) / kHeight;
        double low = 255, high = 0;
        bool same = false;
        for (uint32_t py = y0; py < y1; ++py)
          for (uint32_t px = x0; px < x1; ++px) {
            low = std::min(low, Red(*picture, px, py));
            high = std::max(high, Red(*picture, px, py));
            same = same || window->At(x, y) == picture->At(px, py);
          }
        const double shows = Red(*window, x, y);
        if (shows < low - 1 || shows > high + 1) {
          fault = "window pixel " + std::to_string(x) + ", " + std::to_string(y) + " is " + std::to_string(shows) +
                  ", outside the picture's " + std::to_string(low) + " to " + std::to_string(high) + " under it";
          return false;
        }
        mixed += !same;
      }
    // Smooth where an edge falls inside a window pixel: mixes there.
    if (mixed == 0) {
      fault = "no pixel is a mix: the picture is not reduced smoothly";
      return false;
    }
    return true;
  });
  EXPECT_TRUE(shown) << fault;
  // Window (16, 94) is picture (10.24, 60.16): on the left arrow, which lights.
  folio.MoveTo(16, 94);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s.At(2, 14) == Grey(211) && s.At(10, 60) == Grey(202); }))
      << folio.Describe();
  folio.Key("Escape");
  EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
}

// Each window row's share of the picture's rows, when the picture's
// `from` rows are reduced to `to`: the part of each picture row it covers.
std::vector<std::vector<double>> AreaShares(uint32_t from, uint32_t to) {
  std::vector<std::vector<double>> shares(to, std::vector<double>(from, 0));
  const double step = double(from) / to;
  for (uint32_t j = 0; j < to; ++j)
    for (uint32_t k = 0; k < from; ++k) {
      const double lo = std::max(j * step, double(k)), hi = std::min((j + 1) * step, double(k + 1));
      if (hi > lo) shares[j][k] = (hi - lo) / step;
    }
  return shares;
}

// A window smaller than the picture reduces it smoothly: every row of the
// text panel's glyphs counts in the window. The ink of each window row
// across the panel is that of the picture's rows it covers, by the share
// it covers (dropping rows, as nearest-neighbour reduction does, loses
// whole rows of the glyphs and puts others in twice), and no picture row
// with ink is blank in the window row that holds its middle.
TEST_F(WindowUnderX, AWindowSmallerThanThePictureStillShowsEveryGlyphRow) {
  WriteFile(magazine_ / "uvodnik.txt", RowsEditorial());
  FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "0"});
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  folio.MoveTo(kQuietX, kQuietY);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio.Describe();
  folio.Click();
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsTopRow(s, 0); })) << folio.Describe();
  // 500 x 400: the picture 500 x 375 from row 12, 0.78125 of its size.
  constexpr uint32_t kWidth = 500, kHeight = 400, kTop = 12, kRows = 375;
  ASSERT_NO_FATAL_FAILURE(ResizeWindow(folio, kWidth, kHeight));
  // Window (468, 246) is picture (599.04, 299.52), away from the text.
  folio.MoveTo(468, 246);
  const std::optional<Image> picture =
      folio.CaptureUntil([](const Image& s) { return ShowsTopRow(s, 0) && s.At(601, 301) == Grey(202); });
  ASSERT_TRUE(picture) << folio.Describe();
  // The panel's first six columns ("row NN") of its first 20 rows, and the
  // window columns wholly inside them.
  constexpr uint32_t kLeft = 125, kRight = 125 + 6 * 8, kPanelTop = 24, kPanelBottom = 24 + 20 * 16;
  const uint32_t left = (kLeft * kWidth + 639) / 640, right = kRight * kWidth / 640;
  const std::vector<std::vector<double>> columns = AreaShares(640, kWidth), rows = AreaShares(480, kRows);
  // The picture's ink in each row, across what the window columns show of it.
  std::vector<double> ink(480, 0);
  for (uint32_t k = kPanelTop; k < kPanelBottom; ++k)
    for (uint32_t x = left; x < right; ++x)
      for (uint32_t px = 0; px < 640; ++px)
        if (columns[x][px] > 0) ink[k] += columns[x][px] * Red(*picture, px, k);
  double most = 0;
  for (double v : ink) most = std::max(most, v);
  ASSERT_GT(most, 0) << "the panel holds no text";
  const uint32_t first = (kPanelTop * kRows + 479) / 480, last = kPanelBottom * kRows / 480;
  std::string fault;
  const bool shown = Eventually([&] {
    const std::optional<Image> window = GrabWindow(folio.window());
    if (!window || window->width != kWidth || window->height != kHeight) {
      fault = "the window was not grabbed at its size";
      return false;
    }
    std::vector<double> shows(kRows, 0);
    for (uint32_t j = first; j < last; ++j)
      for (uint32_t x = left; x < right; ++x) shows[j] += Red(*window, x, kTop + j);
    for (uint32_t j = first; j < last; ++j) {
      double expected = 0;
      for (uint32_t k = 0; k < 480; ++k) expected += rows[j][k] * ink[k];
      if (std::abs(shows[j] - expected) > 0.03 * most + 2.0 * (right - left)) {
        fault = "window row " + std::to_string(j) + " holds ink " + std::to_string(shows[j]) + ", not " +
                std::to_string(expected);
        return false;
      }
    }
    for (uint32_t k = kPanelTop; k < kPanelBottom; ++k) {
      const uint32_t j = uint32_t((k + 0.5) * kRows / 480);
      if (j >= first && j < last && ink[k] > 0 && shows[j] == 0) {
        fault = "picture row " + std::to_string(k) + " has ink, window row " + std::to_string(j) + " none";
        return false;
      }
    }
    return true;
  });
  EXPECT_TRUE(shown) << fault;
  folio.Key("Escape");
  EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
}

// The reader started again on `magazine` in the same window: its logo,
// its name in the title, then, after a click, its editorial beginning with
// `first`.
void ShowsRestartOn(FolioWindow& folio, const fs::path& magazine, uint8_t first) {
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio.Describe();
  EXPECT_TRUE(Eventually([&] {
    return WindowName(folio.window()).find(magazine.filename().string()) != std::string::npos;
  })) << WindowName(folio.window());
  folio.Click();
  ASSERT_TRUE(folio.CaptureUntil([&](const Image& s) { return ShowsGlyph(s, 0, 0, first, false); }))
      << folio.Describe();
}

TEST_F(WindowUnderX, ADroppedMagazineRestartsTheReaderOnIt) {
  TempDir other, empty;
  WriteFixtureMagazine(other.path(), "Z\r\n#");
  FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "0"});
  ASSERT_NO_FATAL_FAILURE(ShowReadingScreenAwayFromTheIcons(folio));

  // A folder with no magazine: said, and the reader goes on.
  ASSERT_TRUE(DropPath(folio.window(), empty.path()));
  EXPECT_TRUE(Eventually([&] { return folio.Err().find("holds no magazine") != std::string::npos; })) << folio.Err();
  EXPECT_TRUE(Eventually([&] { return WindowName(folio.window()).find("holds no magazine") != std::string::npos; }));
  auto shot = folio.Capture();
  ASSERT_TRUE(shot);
  EXPECT_TRUE(ShowsReadingScreen(*shot));

  // The other magazine: its logo, then its editorial, in the same window.
  ASSERT_TRUE(DropPath(folio.window(), other.path()));
  ASSERT_NO_FATAL_FAILURE(ShowsRestartOn(folio, other.path(), 'Z'));
  folio.Key("Escape");
  EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
  // The first run was left, not ended: only the second wrote its result.
  EXPECT_FALSE(fs::exists(magazine_ / "aa.aa"));
  EXPECT_TRUE(fs::exists(other / "aa.aa"));
}

// An archive dropped from a mount that holds its reads: its open waits,
// the reader runs on meanwhile and the title says what opens. Two more drops
// while it waits: the last wins, and the reader starts again on it once the
// held read is answered. (The held read must be answered within the file
// system's 10 s limit of the program, or the open fails as a stalled one.)
TEST_F(WindowUnderX, ADroppedArchiveOpensWhileTheReaderRunsOnAndTheLastDropWins) {
  TempDir source, mountPoint, held, other;
  WriteFixtureMagazine(held.path(), "Y\r\n#");
  WriteFixtureMagazine(other.path(), "Z\r\n#");
  ASSERT_TRUE(WriteArchive(source / "held.zip", ArchiveFormat::kZip, MembersOf(held.path())));
  HungFileMount mount(source.path(), "held.zip");
  if (const std::string why = mount.Mount(mountPoint.path()); !why.empty()) GTEST_SKIP() << why;
  FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "0"});
  ASSERT_NO_FATAL_FAILURE(ShowReadingScreenAwayFromTheIcons(folio));

  ASSERT_TRUE(DropPath(folio.window(), mountPoint / "held.zip"));
  ASSERT_TRUE(Eventually([&] { return mount.HoldsARead(); })) << folio.Err();
  const fs::path gone = source / "gone";
  ASSERT_TRUE(DropPath(folio.window(), gone));
  ASSERT_TRUE(DropPath(folio.window(), other.path()));
  EXPECT_TRUE(Eventually([&] { return WindowName(folio.window()).find("opening \"" + other.path().string()) != std::string::npos; }))
      << WindowName(folio.window());
  // The reader draws the left arrow lit under the pointer.
  folio.MoveTo(10, 60);
  EXPECT_TRUE(folio.CaptureUntil([](const Image& s) { return s.At(2, 14) == Grey(211); }))
      << "the reader stopped while the drop opened" << folio.Describe();
  EXPECT_EQ(folio.Err().find("has not answered"), std::string::npos) << "the open was given up first: " << folio.Err();
  mount.Resume();

  // The held archive opened and was dropped, "gone" never opened: the other
  // magazine's logo, then its editorial, in the same window.
  folio.MoveTo(kQuietX, kQuietY);
  ASSERT_NO_FATAL_FAILURE(ShowsRestartOn(folio, other.path(), 'Z'));
  EXPECT_EQ(folio.Err().find(gone.string()), std::string::npos) << folio.Err();
  folio.Key("Escape");
  EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
  EXPECT_TRUE(fs::exists(other / "aa.aa"));
}

// The width of a window as xdotool's getwindowgeometry gives it; 0 when it gives none.
uint32_t GeometryWidth(const std::string& geometry) {
  const size_t at = geometry.find("Geometry: ");
  return at == std::string::npos ? 0 : uint32_t(std::strtoul(geometry.c_str() + at + 10, nullptr, 10));
}

TEST_F(WindowUnderX, SettingsAreRememberedAndTheCommandLineWins) {
  TempDir config;
  const fs::path settings = config / "folio/settings";
  std::string err;  // the last run's standard error
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--delay-scale", "0"});
    FolioWindow folio(magazine_.path(), args, {}, config.path());
    std::string geometry;
    if (folio.WaitForWindow())
      geometry = RunTool({"xdotool", "getwindowgeometry", std::to_string(folio.window())}).out;
    SendWindowClose(folio.window());
    EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
    err = folio.Err();
    return geometry;
  };
  EXPECT_NE(run({"--scale", "1"}).find("640x480"), std::string::npos);
  EXPECT_NE(ReadText(settings).find("scale = 1"), std::string::npos);
  // Remembered: scale 1, not the largest that fits (2 here).
  EXPECT_NE(run({}).find("640x480"), std::string::npos);
  EXPECT_NE(run({"--scale", "2"}).find("1280x960"), std::string::npos);
  EXPECT_NE(run({}).find("1280x960"), std::string::npos);
  // --strict reads and writes none.
  EXPECT_NE(run({"--strict", "--scale", "1"}).find("640x480"), std::string::npos);
  EXPECT_NE(ReadText(settings).find("scale = 2"), std::string::npos);

  // A window resized and ended with Esc comes back at its size: the
  // reader's end closes the window before the settings are taken.
  {
    WriteFile(settings, std::string_view("scale = 1\n"));
    FolioWindow folio(magazine_.path(), {"--delay-scale", "0"}, {}, config.path());
    ASSERT_NO_FATAL_FAILURE(ShowReadingScreenAwayFromTheIcons(folio));
    const std::string id = std::to_string(folio.window());
    RunTool({"xdotool", "windowsize", id, "1300", "1000"});
    EXPECT_TRUE(Eventually([&] {
      return RunTool({"xdotool", "getwindowgeometry", id}).out.find("1300x1000") != std::string::npos;
    }));
    folio.Key("Escape");
    EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
  }
  EXPECT_GE(GeometryWidth(run({})), 1200u) << ReadText(settings);

  // A scale past the command line's range is not taken: the window opens at
  // the largest that fits, and one sentence says what was ignored.
  WriteFile(settings, std::string_view("scale = 64\nfullscreen = no\n"));
  EXPECT_NE(run({}).find("1280x960"), std::string::npos) << err;
  EXPECT_NE(err.find("folio: the settings file \"" + settings.string() + "\" is read without line 1, \"scale = 64\""),
            std::string::npos)
      << err;
}

TEST_F(WindowUnderX, TheMouseWarningWaitsForEscTypedOnStandardInput) {
  FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "0", "--mouse-buttons", "3"},
                    "x\x1b");
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  EXPECT_EQ(folio.Out(),
            "WARNING! Please, switch your mouse to two-button-mode\n"
            "              ....... press ESC to continue\n");
  ASSERT_TRUE(SendWindowClose(folio.window()));
  EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
}

// Text mode, before the window: the mouse warning waits for an Esc that
// standard input never types. A signal ends the reader in order there too.
TEST_F(WindowUnderX, ASignalWhileTheMouseWarningWaitsEndsTheReader) {
  FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "100", "--mouse-buttons", "3"}, "x");
  ASSERT_TRUE(Eventually([&] { return folio.Out().find("press ESC to continue\n") != std::string::npos; }))
      << folio.Out();
  folio.Signal(SIGTERM);
  EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
  EXPECT_EQ(Result(), Bytes{0});
}

TEST_F(WindowUnderX, AStartUpThatStopsShowsItsMessageInABox) {
  // Its OK button, and a signal while the box waits: either ends the run
  // with the reader's exit code.
  for (const bool signalled : {false, true}) {
    SCOPED_TRACE(signalled ? "SIGTERM" : "Return");
    // Standard output is a file here, not a terminal: the box is the message.
    FolioWindow folio(magazine_.path(), {"--no-mouse"});
    ASSERT_TRUE(folio.WaitForMessageBox()) << "no message box: " << folio.Err();
    std::optional<int> code;
    if (signalled) {
      folio.Signal(SIGTERM);
      code = folio.WaitExit();
    } else {
      // The button takes Return once the box is up and has the focus (an
      // earlier window may have left the focus elsewhere).
      Eventually([&] {
        RunTool({"xdotool", "windowfocus", std::to_string(folio.window())});
        folio.Key("Return");
        return (code = folio.ExitWithin(milliseconds(500))).has_value();
      });
    }
    EXPECT_EQ(code, 0) << folio.Err();
    EXPECT_EQ(folio.Out(), "SORRY! You need a mouse to run this program\n");
  }
}

// A click right after a jump of the pointer, both in one xdotool command,
// acts where the pointer lands, as a slow one does: the icon's article
// opens, and the title names it as it does after a slow click.
TEST_F(WindowUnderX, AQuickClickAfterAJumpActsWhereThePointerLands) {
  FolioWindow folio(magazine_.path(), {"--scale", "1", "--delay-scale", "0"});
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  folio.MoveTo(kQuietX, kQuietY);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio.Describe();
  folio.Click();
  ASSERT_TRUE(folio.CaptureUntil(ShowsReadingScreen)) << folio.Describe();
  std::string editorial;
  ASSERT_TRUE(Eventually([&] { return (editorial = WindowName(folio.window())).find(", E\n") != std::string::npos; }))
      << editorial;

  // Slow: a frame shows the pointer on the icon before the click.
  folio.MoveTo(50, 50);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s.At(52, 52) != Grey(114) && ShowsReadingScreen(s); }))
      << folio.Describe();
  folio.Click();
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsGlyph(s, 0, 0, 'W', true); }))
      << "the slow click did not open the icon's article" << folio.Describe();
  std::string slow;
  ASSERT_TRUE(Eventually([&] { return (slow = WindowName(folio.window())) != editorial; })) << slow;
  EXPECT_NE(slow.find(", WX\n"), std::string::npos) << slow;

  // Back to the editorial, away from the icon; then quick.
  folio.MoveTo(kQuietX, kQuietY);
  folio.Key("BackSpace");
  ASSERT_TRUE(folio.CaptureUntil(ShowsReadingScreen)) << folio.Describe();
  ASSERT_TRUE(Eventually([&] { return WindowName(folio.window()) == editorial; })) << WindowName(folio.window());
  RunTool({"xdotool", "mousemove", "--window", std::to_string(folio.window()), "50", "50", "click", "1"});
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return ShowsGlyph(s, 0, 0, 'W', true); }))
      << "the quick click did not open the icon's article" << folio.Describe();
  std::string quick;
  EXPECT_TRUE(Eventually([&] { return (quick = WindowName(folio.window())) == slow; }))
      << "quick: " << quick << "slow: " << slow;
  folio.Key("Escape");
  EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
  EXPECT_EQ(Result(), Bytes{176});
}

// With no terminal, an error that ends folio before the reader runs (a
// file that holds no magazine, a bad option) is also a message box; once it
// is closed, folio exits with 2.
TEST_F(WindowUnderX, AnErrorBeforeTheReaderIsAMessageBoxWithoutATerminal) {
  TempDir dir;
  const fs::path notes = dir.path() / "notes.zip";
  WriteFile(notes, std::string_view("not an archive"));
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* sentence;
  } cases[] = {
      {"no magazine", {}, "notes.zip"},
      {"a bad option", {"--scale", "none"}, "--scale"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Standard error is a file here, not a terminal.
    FolioWindow folio(notes, c.args);
    ASSERT_TRUE(folio.WaitForMessageBox()) << "no message box: " << folio.Err();
    std::optional<int> code;
    Eventually([&] {
      RunTool({"xdotool", "windowfocus", std::to_string(folio.window())});
      folio.Key("Return");
      return (code = folio.ExitWithin(milliseconds(500))).has_value();
    });
    EXPECT_EQ(code, 2);
    EXPECT_NE(folio.Err().find(c.sentence), std::string::npos) << folio.Err();
  }
}

// An article on a FUSE mount whose reads of it are never answered: the
// window stays live while the read is pending (F12 saves the screen), and
// closing it ends the reader without waiting for the read's time limit.
// The title says what the reader waits for.
TEST_F(WindowUnderX, AReadThatNeverEndsKeepsTheWindowLiveAndItsCloseEndsTheReader) {
  TempDir mountPoint;
  HungFileMount mount(magazine_.path(), "clanek.176");
  if (const std::string why = mount.Mount(mountPoint.path()); !why.empty()) GTEST_SKIP() << why;
  FolioWindow folio(mountPoint.path(), {"--scale", "1", "--delay-scale", "0"});
  ASSERT_TRUE(folio.WaitForWindow()) << folio.Err();
  folio.MoveTo(50, 50);
  ASSERT_TRUE(folio.CaptureUntil([](const Image& s) { return s == ExpectedLogo(); })) << folio.Describe();
  folio.Click();
  ASSERT_TRUE(folio.CaptureUntil(
      [](const Image& s) { return ShowsReadingScreen(s) && s.At(52, 52) == Grey(202); }))
      << folio.Describe();
  folio.Click();  // on the first icon: its article's read is held
  ASSERT_TRUE(Eventually([&] { return mount.HoldsARead(); })) << folio.Err();
  EXPECT_TRUE(folio.Capture()) << "the window took no keys while the read was pending" << folio.Describe();
  EXPECT_TRUE(Eventually(
      [&] { return WindowName(folio.window()).find("waiting for the file system") != std::string::npos; }))
      << WindowName(folio.window());
  ASSERT_TRUE(SendWindowClose(folio.window()));
  EXPECT_TRUE(Eventually([&] {
    const ToolResult r = RunTool({"xdotool", "search", "--onlyvisible", "--name", "^Folio"});
    return r.exitCode != 0 || r.out.empty();
  })) << "the window stayed after its close";
  // The kernel may keep the process until its pending read is answered.
  mount.Release();
  EXPECT_EQ(folio.WaitExit(), 0) << folio.Err();
  EXPECT_EQ(folio.Err().find("has not answered"), std::string::npos) << folio.Err();
}

}  // namespace
}  // namespace folio::test
