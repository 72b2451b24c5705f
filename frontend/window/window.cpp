#include "frontend/window/window.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.h"
#include "frontend/common/reader_end.h"
#include "frontend/common/stop_signals.h"
#include "frontend/interactive/host_input.h"
#include "frontend/interactive/pacer.h"
#include "frontend/window/comfort.h"
#include "frontend/window/drop_open.h"
#include "frontend/window/input_map.h"
#include "frontend/window/presenter.h"
#include "frontend/window/sdl_handle.h"
#include "frontend/window/picture.h"
#include "frontend/window/terminal_keys.h"
#include "frontend/window/x_errors.h"
#include "platform/emu/quoted.h"

namespace folio::frontend::window {

namespace {

constexpr uint16_t kGraphicsMode = platform::DisplayAdapter::kGraphicsMode;
constexpr uint32_t kScreenBytes = kPictureWidth * kPictureHeight;
// The longest wait for SDL's events: a stop signal does not end one.
constexpr uint64_t kLongestEventWaitMs = 50;
// Console text kept for the message box.
constexpr size_t kConsoleTextLimit = 16384;

// How long the title says that a linked article is missing, or that a
// dropped path holds no magazine.
constexpr uint64_t kNoticeMicros = 2500000;
// How long the title still says that a read waits for the file system,
// after the last moment it did.
constexpr uint64_t kWaitNoticeMicros = 500000;

// Thrown from an event handler to end the run and start one on a dropped magazine.
struct RestartOn {
  std::shared_ptr<emu::MagazineSource> magazine;
};

// SDL's video, with no signal handlers of SDL's: the run's own
// (StopSignals) stay.
int StartVideo() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

class WindowHost final : public emu::StdioHost, private Clock, public emu::IoWaiter {
 public:
  explicit WindowHost(const WindowOptions& options)
      : options_(options),
        comfort_(!options.strict),
        input_(comfort_),
        opener_([](const std::string& path) { return emu::OpenMagazine(path); }),
        pacer_(*this, options.fps),
        fullscreen_(options.fullscreen),
        shown_(kScreenBytes) {
    waiter_.emplace(*this);
  }
  ~WindowHost() override { CloseWindow(); }

  void Attach(emu::EmulatedPc& pc, const std::string& magazineTitle) {
    pc_ = &pc;
    input_.Attach(pc);
    magazineTitle_ = magazineTitle;
    articleTitle_.clear();
    noticeUntil_ = 0;
    UpdateTitle();
  }

  // The reader's requests, when the conveniences are on.
  platform::HostRequests* Requests() { return input_.Requests(); }

  // Before a run on a dropped magazine: the window stays, the run's state goes.
  void PrepareRestart() {
    input_.Restart();
    end_.Restart();
    pacer_.Restart();
  }

  // --- Host hooks ---

  // Once the program waits on its own, each poll sleeps up to kIdleWaitMs,
  // unless an event comes first.
  void OnPoll(emu::EmulatedPc&) override {
    input_.OnPoll();
    CheckForEnd();
    if (end_.Begun()) {
      end_.OnPoll(*pc_);
      return;
    }
    if (!input_.Idle()) return;
    if (!Shown()) {
      terminal_.Poll(*pc_);
      SleepUntilUnlessStopped(MonotonicMicros() + 1000);
      return;
    }
    PumpEvents();
    Present(false);
    UpdateTitle();
    if (end_.Begun() || !Shown()) return;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, int(kIdleWaitMs))) {
      HandleEvent(event);
      PumpEvents();
    }
  }

  void OnPort60Read(emu::EmulatedPc&) override {
    input_.OnPort60Read();
    UpdateTitle();
    CheckForEnd();
    end_.OnPort60Read(*pc_);
    if (end_.Begun()) return;
    if (!Shown()) terminal_.Poll(*pc_);
    PumpEvents();
    Present(pacer_.Paced());
    pacer_.FrameEnd();
  }

  void OnDelay(emu::EmulatedPc&, uint32_t milliseconds) override {
    CheckForEnd();
    if (end_.Begun()) return;
    if (!Shown()) {
      if (options_.delayScale > 0) SleepUntilUnlessStopped(MonotonicMicros() + ScaledMicros(milliseconds));
      return;
    }
    // Only a fade that takes time is one that a click can finish.
    input_.BeginDelay(options_.delayScale > 0);
    PumpEvents();
    Present(false);
    // A click or a key during a fade has finished it: its steps still run,
    // so the screen and the colours end as the whole fade leaves them.
    if (options_.delayScale > 0 && !input_.FadeFinished()) WaitUntil(MonotonicMicros() + ScaledMicros(milliseconds));
    input_.EndDelay();
  }

  void OnFileOpen(emu::EmulatedPc&, std::string_view name, bool opened) override {
    input_.OnFileOpen();
    if (!comfort_) return;
    const std::string article = ArticleOfFileName(name);
    if (article.empty()) return;
    if (opened) {
      articleTitle_ = article;
      noticeUntil_ = 0;
    } else {
      notice_ = article + " is missing";
      noticeUntil_ = MonotonicMicros() + kNoticeMicros;
    }
    UpdateTitle();
  }

  void OnVideoMode(emu::EmulatedPc&, uint16_t mode) override {
    end_.OnVideoMode(mode);
    if (mode == kGraphicsMode) {
      graphicsSeen_ = true;
      terminal_.Release();
      OpenWindow();
      Present(true);
    } else {
      CloseWindow();
    }
  }

  void WriteConsole(std::string_view text) override {
    emu::StdioHost::WriteConsole(text);
    if (consoleText_.size() < kConsoleTextLimit)
      consoleText_.append(text.substr(0, kConsoleTextLimit - consoleText_.size()));
  }

  std::optional<std::string> ReadConsoleLine() override { return console_.ReadLine(); }

  // A read of the magazine's files that the file system has not answered
  // yet: the window stays live, and closing it (or a stop signal) gives
  // the read up, so that the program goes on to its end at once; the
  // shutdown's write of the result file is waited for.
  bool KeepWaiting() override {
    waitingForFile_ = true;
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clear{waitingForFile_};
    return KeepWaitingForFile();
  }

  // After the program has ended: the window goes, if the reader's end left it.
  void Finish() {
    CloseWindow();
    if (!options_.settingsFile.empty()) settingsToKeep_ = CurrentSettings();
    terminal_.Release();
  }
  // What Finish found worth remembering.
  const std::optional<Settings>& KeptSettings() const { return settingsToKeep_; }

  // Last of all: a start-up that stopped with a message while no terminal
  // shows it gets a message box (not when the run was told to stop), then
  // SDL ends. Neither once the display is gone.
  void ShowStartUpMessageAndQuit() {
    if (displayLost_) return;
    if (!graphicsSeen_ && !consoleText_.empty() && !isatty(STDOUT_FILENO) && StopSignals::Received() == 0)
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Folio", consoleText_.c_str(), nullptr);
    SDL_Quit();
  }

  bool LostDisplay() const { return displayLost_; }

 private:
  // --- Clock, for the pacer ---
  uint64_t NowMicros() override { return MonotonicMicros(); }
  void SleepUntil(uint64_t micros) override { WaitUntil(micros); }

  bool KeepWaitingForFile() {
    CheckForEnd();
    if (end_.GivesUpWaits()) return false;
    if (!Shown()) {
      SleepUntilUnlessStopped(MonotonicMicros() + 1000);
      CheckForEnd();
      return !end_.GivesUpWaits();
    }
    if (comfort_) {
      notice_ = "waiting for the file system";
      noticeUntil_ = MonotonicMicros() + kWaitNoticeMicros;
    }
    PumpEvents();
    Present(false);
    UpdateTitle();
    CheckForEnd();
    return !end_.GivesUpWaits();
  }

  uint64_t ScaledMicros(uint32_t milliseconds) const { return ScaledDelayMicros(milliseconds, options_.delayScale); }

  // Sleeps until the time, handling events as they come; returns early when
  // the window is closed or the run is to end.
  void WaitUntil(uint64_t deadline) {
    for (;;) {
      CheckForEnd();
      if (end_.Begun() || !Shown() || input_.FadeFinished()) break;
      const uint64_t now = MonotonicMicros();
      if (now >= deadline) return;
      const uint64_t left = deadline - now;
      if (left < 2000) break;
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, int(std::min(left / 1000 - 1, kLongestEventWaitMs)))) {
        HandleEvent(event);
        PumpEvents();
      }
      Present(false);
    }
    if (!end_.Begun() && !input_.FadeFinished()) SleepUntilUnlessStopped(deadline);
  }

  // A stop signal, or the display lost, ends the run as closing the window
  // does; a dropped magazine whose open has ended is taken.
  void CheckForEnd() {
    Shown();
    if (!end_.Begun() && StopSignals::Received() != 0) BeginClose();
    TakeDropped();
  }

  // Whether the window is there, once a lost display has been looked for.
  bool Shown() {
    if (window_ && DisplayLost()) LoseDisplay();
    return window_ != nullptr;
  }

  // The connection is gone: SDL's objects on it are let go without a call,
  // and none follows.
  void LoseDisplay() {
    displayLost_ = true;
    surface_.Close();
    texture_.Abandon();
    renderer_.Abandon();
    window_.Abandon();
    videoStarted_ = false;
    BeginClose();
  }

  void OpenWindow() {
    // Not for a run that is ending: the reader's end needs none.
    if (window_ || displayLost_ || end_.Begun()) return;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The click that gives the window the focus counts (the logo waits for one).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Before SDL's video starts and after (x_errors.h): SDL then ends with ours.
    HandleXErrors();
    if (StartVideo() != 0) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    videoStarted_ = true;
    HandleSdlXErrors();
    // Only a window that takes dropped magazines says it does.
    SDL_EventState(SDL_DROPFILE, comfort_ ? SDL_ENABLE : SDL_DISABLE);
    uint32_t scale = options_.scale;
    if (scale == 0) {
      SDL_Rect usable;
      scale = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? LargestScale(usable.w, usable.h) : 1;
    }
    // Hidden until the renderer exists: creating an OpenGL renderer may
    // replace the window with a new one, and only that one is shown.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    shownTitle_ = Title();
    window_ = SDL_CreateWindow(shownTitle_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               int(kPictureWidth * scale), int(kPictureHeight * scale), flags);
    WatchDisplayOf(window_);
    // The renderer and its streaming texture, or the window closed again and why.
    const auto openRenderer = [this] {
      if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
      if (renderer_)
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     kPictureWidth, kPictureHeight);
      if (!texture_) {
        std::string reason = SDL_GetError();
        CloseWindow();
        throw std::runtime_error("cannot open a window: " + reason);
      }
    };
    openRenderer();
    // With no GPU the window's own surface takes only what changed.
    if (SoftwareRenderer(renderer_)) {
      texture_.reset();
      renderer_.reset();
      if (!surface_.Open(window_)) openRenderer();
    }
    SDL_ShowWindow(window_);
    fullscreen_ = WindowIsFullscreen();
    SDL_ShowCursor(SDL_DISABLE);
    SDL_DisplayMode mode;
    int rate = SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0;
    refreshMicros_ = 1000000u / uint64_t(rate > 0 ? rate : 60);
    pictureValid_ = false;
    needsRedraw_ = true;
    UpdatePictureRects();
  }

  void CloseWindow() {
    if (window_) TakeWindowScale();  // no call to the display: SDL keeps the size
    surface_.Close();
    texture_.reset();
    renderer_.reset();
    window_.reset();
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
  }

  void UpdatePictureRects() {
    if (!Shown()) return;
    TakeWindowScale();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    mouseRect_ = FitPicture(w, h);
    if (surface_.Active()) drawRect_ = mouseRect_;
    else if (SDL_GetRendererOutputSize(renderer_, &w, &h) == 0) drawRect_ = FitPicture(w, h);
  }

  // Shows display memory through the colour registers. Unless forced, at
  // most once per refresh interval. Only the band of rows that changed since
  // the last picture is converted and sent (a moved pointer touches a few
  // dozen); new colours change every row.
  void Present(bool force) {
    if (!Shown()) return;
    const uint64_t now = MonotonicMicros();
    if (!force && now - lastPresent_ < refreshMicros_) return;
    lastPresent_ = now;
    if (surface_.Active()) {
      surface_.Show(pc_->DisplayMemory().data(), pc_->ColourRegisters(), drawRect_, needsRedraw_);
      needsRedraw_ = false;
      return;
    }
    const uint8_t* screen = pc_->DisplayMemory().data();
    const std::array<uint8_t, 768>& registers = pc_->ColourRegisters();
    const bool coloursChanged = !pictureValid_ || registers != shownRegisters_;
    const RowSpan rows = coloursChanged ? RowSpan{0, kPictureHeight}
                                        : ChangedRows(screen, shown_.data(), kPictureWidth, kPictureHeight);
    if (rows.count > 0) {
      if (coloursChanged) {
        shownRegisters_ = registers;
        ColourTable colours;
        BuildColourTable(registers, colours);
        pairs_.Build(colours);
      }
      const size_t offset = size_t(rows.first) * kPictureWidth;
      std::memcpy(shown_.data() + offset, screen + offset, size_t(rows.count) * kPictureWidth);
      // What a locked texture holds is undefined: every row locked is written.
      const SDL_Rect band{0, int(rows.first), int(kPictureWidth), int(rows.count)};
      void* pixels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(texture_, &band, &pixels, &pitch) != 0) {
        pictureValid_ = false;
        return;
      }
      ConvertPicture(shown_.data() + offset, kPictureWidth, rows.count, pairs_, static_cast<uint32_t*>(pixels),
                     size_t(pitch) / sizeof(uint32_t));
      SDL_UnlockTexture(texture_);
      pictureValid_ = true;
      needsRedraw_ = true;
    }
    if (!needsRedraw_) return;
    needsRedraw_ = false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect dst{drawRect_.x, drawRect_.y, drawRect_.w, drawRect_.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
  }

  void PumpEvents() {
    SDL_Event event;
    while (Shown() && SDL_PollEvent(&event)) HandleEvent(event);
    input_.ApplyDueReleases();
  }

  void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        BeginClose();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          BeginClose();
        } else {
          if (event.window.event == SDL_WINDOWEVENT_RESIZED) resized_ = true;
          UpdatePictureRects();
          needsRedraw_ = true;
        }
        break;
      case SDL_MOUSEWHEEL:
        input_.Wheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
        break;
      case SDL_DROPFILE:
        if (event.drop.file != nullptr) {
          const std::string path = event.drop.file;
          SDL_free(event.drop.file);
          // Not while a read is pending: its wait cannot be left for a new run.
          if (comfort_ && !end_.Begun() && !waitingForFile_) OpenDropped(path);
        }
        break;
      case SDL_MOUSEMOTION:
        MovePointer(event.motion.x, event.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_RIGHT) break;
        MovePointer(event.button.x, event.button.y);
        input_.Button(event.button.button == SDL_BUTTON_LEFT ? emu::MouseButton::kLeft : emu::MouseButton::kRight,
                      event.type == SDL_MOUSEBUTTONDOWN);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        HandleKey(event.key);
        break;
      default:
        break;
    }
  }

  void MovePointer(int32_t x, int32_t y) {
    const DriverPosition p = WindowToDriver(x, y, mouseRect_);
    input_.Move(p.column, p.row);
  }

  void HandleKey(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    const bool down = key.type == SDL_KEYDOWN;
    if (code < 0 || code >= SDL_NUM_SCANCODES) return;
    // The window's own keys never reach the PC, their releases neither.
    if (swallowed_[size_t(code)]) {
      if (!down) swallowed_[size_t(code)] = false;
      return;
    }
    if (down && !key.repeat) {
      if (code == SDL_SCANCODE_F12) {
        swallowed_[size_t(code)] = true;
        Capture();
        return;
      }
      if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (key.keysym.mod & KMOD_ALT)) {
        swallowed_[size_t(code)] = true;
        ToggleFullscreen();
        return;
      }
    }
    input_.Key(HostKeyOf(code, key.keysym.mod), down, key.repeat != 0);
  }

  std::string Title() const {
    if (!comfort_) return "Folio";
    if (noticeUntil_ == 0 && !waiter_) return WindowTitle(magazineTitle_, "opening \"" + openingPath_ + "\"", false);
    return WindowTitle(magazineTitle_, noticeUntil_ != 0 ? notice_ : articleTitle_, false);
  }

  void UpdateTitle() {
    if (noticeUntil_ != 0 && MonotonicMicros() >= noticeUntil_) noticeUntil_ = 0;
    if (!Shown()) return;
    std::string title = Title();
    if (title == shownTitle_) return;
    shownTitle_ = std::move(title);
    SDL_SetWindowTitle(window_, shownTitle_.c_str());
  }

  // A magazine dropped onto the window is opened on the opener's worker,
  // while the reader runs on; the title says so. The waiter goes while the
  // worker runs: it is the program's one, called by whichever thread's file
  // call waits, and the worker's must not reach the window.
  void OpenDropped(const std::string& path) {
    waiter_.reset();
    opener_.Start(path);
    openingPath_ = path;
    noticeUntil_ = 0;
    UpdateTitle();
  }

  // Once the worker has ended, the waiter is back and the reader starts
  // again on the magazine it opened; a path that holds none is said in the
  // title for a moment, and the reader goes on. Not within a file call's
  // wait, which cannot be left for a new run, nor once the run ends.
  void TakeDropped() {
    if (waiter_ || waitingForFile_ || opener_.Busy()) return;
    std::optional<DropOpener::Opened> dropped = opener_.Take();
    waiter_.emplace(*this);
    if (!dropped || end_.Begun()) return;
    if (!dropped->magazine.source) {
      std::fprintf(stderr, "folio: %s\n", dropped->magazine.fault.c_str());
      notice_ = "\"" + dropped->path + "\" holds no magazine that can be read";
      noticeUntil_ = MonotonicMicros() + kNoticeMicros;
      UpdateTitle();
      return;
    }
    throw RestartOn{std::move(dropped->magazine.source)};
  }

  // The window's size as a scale, while it is a window (full screen has
  // the screen's size): taken at every change and as it closes, since the
  // reader's end closes it before the settings are taken.
  void TakeWindowScale() {
    if (fullscreen_) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    windowScale_ = std::min(LargestScale(w, h), kMaxScale);
  }

  // The settings to remember: the scale when it was chosen or the window
  // was resized, full screen, the delay scale.
  Settings CurrentSettings() const {
    Settings settings;
    settings.fullscreen = fullscreen_;
    settings.delayScale = options_.delayScale;
    if (windowScale_ != 0 && (resized_ || options_.scaleChosen)) settings.scale = windowScale_;
    else if (options_.scaleChosen && options_.scale != 0) settings.scale = options_.scale;
    return settings;
  }

  void Capture() {
    std::string error;
    std::vector<uint8_t> rgb = pc_->VisibleScreenRgb();
    std::filesystem::path dir = options_.captureDir;
    if (!options_.captureDirGiven) {
      dir = PicturesFolder();
      std::error_code made;
      if (dir.empty() || (!std::filesystem::create_directories(dir, made) && made)) dir = ".";
    }
    if (auto path = SaveCapture(dir, rgb, error))
      std::fprintf(stderr, "folio: screen saved as %s\n", path->c_str());
    else
      std::fprintf(stderr, "folio: cannot save the screen: %s.\n", error.c_str());
  }

  // What SDL has the window be: a switch that fails leaves it as it was.
  bool WindowIsFullscreen() { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

  void ToggleFullscreen() {
    if (!Shown()) return;
    const bool wanted = !fullscreen_;
    if (SDL_SetWindowFullscreen(window_, wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
      std::fprintf(stderr, "folio: the window cannot switch to %s: %s.\n", wanted ? "full screen" : "a window",
                   SDL_GetError());
    fullscreen_ = WindowIsFullscreen();
    UpdatePictureRects();
    needsRedraw_ = true;
  }

  // Closing the window ends the program as releasing Esc does; the delays
  // and the pacing that remain are skipped.
  void BeginClose() {
    if (end_.Begun()) return;
    pacer_.Stop();
    input_.Stop();
    end_.Begin(*pc_);
    if (Shown()) SDL_HideWindow(window_);
  }

  WindowOptions options_;
  bool comfort_;
  emu::EmulatedPc* pc_ = nullptr;
  HostInput input_;
  bool resized_ = false;
  uint32_t windowScale_ = 0;  // the window's size as a scale, when last a window; 0 before
  std::string magazineTitle_, articleTitle_, notice_, shownTitle_;
  uint64_t noticeUntil_ = 0;  // the notice replaces the article in the title until then
  std::optional<Settings> settingsToKeep_;
  DropOpener opener_;
  std::string openingPath_;  // the last dropped path, for the title while it opens
  // The program's waiter for its file calls; none while the opener's worker runs.
  std::optional<emu::ScopedIoWaiter> waiter_;
  FramePacer pacer_;
  TerminalKeyboard terminal_;
  ConsoleInput console_;
  ReaderEnd end_;
  bool displayLost_ = false;  // no call to SDL or X may follow

  // Destroyed in the reverse order: the texture, the renderer, the window.
  SdlWindow window_;
  SdlRenderer renderer_;
  SurfacePresenter surface_;  // in place of the renderer when it runs on the processor
  SdlTexture texture_;
  bool videoStarted_ = false;
  bool fullscreen_ = false;
  PictureRect mouseRect_{0, 0, kPictureWidth, kPictureHeight};
  PictureRect drawRect_{0, 0, kPictureWidth, kPictureHeight};

  // What the window shows: the indices and colours it was made from.
  std::vector<uint8_t> shown_;
  std::array<uint8_t, 768> shownRegisters_{};
  PairTable pairs_;
  bool pictureValid_ = false;
  bool needsRedraw_ = false;
  uint64_t lastPresent_ = 0;
  uint64_t refreshMicros_ = 16667;

  bool graphicsSeen_ = false;
  bool waitingForFile_ = false;  // in KeepWaiting
  std::array<bool, SDL_NUM_SCANCODES> swallowed_{};
  std::string consoleText_;
};

}  // namespace

uint64_t ScaledDelayMicros(uint32_t milliseconds, double scale) {
  constexpr double kLimit = 1e15;
  const double micros = double(milliseconds) * scale * 1000.0 + 0.5;
  return micros < kLimit ? uint64_t(micros) : uint64_t(kLimit);
}

bool DisplayAvailable() {
  if (StartVideo() != 0) return false;
  // Also loads the X library for good, so that the window's error handlers
  // are in place before its video starts (x_errors.h).
  HandleSdlXErrors();
  bool available = SDL_GetNumVideoDisplays() > 0;
  // With no display SDL falls back to drivers that show nothing; they count
  // only when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(asked && SDL_strcasecmp(asked, driver) == 0))
    available = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return available;
}

int Run(const emu::MachineConfig& machine, const WindowOptions& options) {
  const StopSignals stopSignals;
  // A write to a connection that is gone fails, rather than end the process.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    WindowHost host(options);
    emu::MachineConfig config = machine;
    config.requests = host.Requests();
    int exitCode = 0;
    std::vector<std::string> fileFaults;
    for (;;) {
      emu::EmulatedPc pc(config, host);
      host.Attach(pc, config.source ? config.source->Title() : std::string());
      platform::Platform services = pc.Services();
      try {
        app::RunProgram(services);
      } catch (const platform::ProgramEnd& end) {
        exitCode = end.exitCode;
        fileFaults = pc.FileFaults();
        break;
      } catch (RestartOn& restart) {
        // The dropped magazine replaces the one shown; the window stays.
        config.source = std::move(restart.magazine);
        config.directory = config.source->Path();
        host.PrepareRestart();
      }
    }
    host.Finish();
    // Settings not kept are said, and change neither the result nor the exit code.
    if (std::string fault; host.KeptSettings() && !WriteSettings(options.settingsFile, *host.KeptSettings(), fault))
      std::fprintf(stderr, "folio: %s\n", fault.c_str());
    // A result file lost to a full disk is a failure, not a success.
    for (const std::string& fault : fileFaults) std::fprintf(stderr, "%s\n", fault.c_str());
    if (host.LostDisplay()) {
      std::fprintf(stderr, "folio: the display %s was lost; the reader was ended as the release of Esc ends it.\n",
                   emu::Quoted(WatchedDisplayName()).c_str());
      return kDisplayLostExitCode;
    }
    const int code = fileFaults.empty() || exitCode != 0 ? exitCode : 2;
    // All is written: a signal during the message box, whose wait nothing
    // else ends, ends the process with the run's code.
    stopSignals.EndProcessOnSignal(code);
    host.ShowStartUpMessageAndQuit();
    return code;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "folio: %s.\n", error.what());
    return 2;
  }
}

}  // namespace folio::frontend::window
