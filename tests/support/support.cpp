/*
 * Gives tests temporary folders, file helpers, a made-up magazine, PNG reading and child
 * processes. RunProgram and FolioRun both redirect a child's standard streams to files in a
 * TempDir; the first waits and returns the output, the second leaves the child running for the
 * test to signal, read and wait for. With files instead of pipes, a child can write a lot without
 * anyone reading meanwhile. The child branches end in exec or _exit, since returning would run the
 * child's copy of ~TempDir and delete the folder the parent uses.
 */
#include "tests/support/support.h"

#include <fcntl.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace folio::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "folio-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so the path is taken from the pattern only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code keeps a failed removal from throwing, which in a destructor would end the
  // process.
  fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const fs::path& path, std::string_view text) {
  WriteFile(path, Bytes(text.begin(), text.end()));
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const fs::path& path) {
  const Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

Bytes PictureFile(const Bytes& colourMap, const Bytes& pixels) {
  // An uncompressed colour-mapped image: 256 entries of 24 bits, 640 x 480 x 8,
  // origin at the top left.
  Bytes file = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 8, 0x20};
  file.insert(file.end(), colourMap.begin(), colourMap.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

Bytes FullPicture(uint8_t (*pixelAt)(uint32_t x, uint32_t y)) {
  Bytes colourMap(768);
  // Entry i is the grey (i, i, i), so a pixel's index is also its shade.
  for (uint32_t i = 0; i < 256; ++i) colourMap[3 * i] = colourMap[3 * i + 1] = colourMap[3 * i + 2] = uint8_t(i);
  Bytes pixels(640 * 480);
  for (uint32_t y = 0; y < 480; ++y)
    for (uint32_t x = 0; x < 640; ++x) pixels[y * 640 + x] = pixelAt(x, y);
  return PictureFile(colourMap, pixels);
}

// The colour map is one shade throughout, so the pixels differ by index and not by colour.
Bytes PointerFile(const Bytes& pixels) { return PictureFile(Bytes(768, 0x40), pixels); }

std::string ArticleText(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\r\n";
  // Rows "a" and "b" give "a\r\nb\r\n#"; no rows give just "#".
  return text + "#";
}

void WriteFixtureMagazine(const fs::path& dir, std::string_view editorial) {
  WriteFile(dir / "vornlogo.sec", FullPicture(FixtureLogoPixel));
  WriteFile(dir / "menu.tga", FullPicture([](uint32_t, uint32_t y) { return FixtureMenuPixel(y); }));
  // The solid blocks below each have a value of their own, so a test can tell them apart by a
  // single byte.
  auto solid = [](size_t n, uint8_t v) { return Bytes(n, v); };
  WriteFile(dir / "c_kur.tga", PointerFile(solid(400, 201)));
  WriteFile(dir / "k1.tga", PointerFile(solid(400, 202)));
  WriteFile(dir / "k4.tga", PointerFile(solid(400, 203)));
  WriteFile(dir / "kup.tga", PointerFile(solid(425, 204)));
  WriteFile(dir / "kdn.tga", PointerFile(solid(425, 205)));
  Bytes sip;
  // The four runs start at 0, 1660, 3280 and 6628, 9918 bytes in all.
  for (auto [n, v] : {std::pair<size_t, uint8_t>{1660, 211}, {1620, 212}, {3348, 213}, {3290, 214}})
    sip.insert(sip.end(), n, v);
  WriteFile(dir / "sip.sec", sip);
  Bytes ico;
  // The values run from 151 to 172, over 22 * 5396 = 118712 bytes.
  for (uint8_t i = 1; i <= 22; ++i) ico.insert(ico.end(), 5396, uint8_t(150 + i));
  WriteFile(dir / "ico.sec", ico);
  // Every glyph differs and most rows have ink.
  Bytes font(4096);
  // Glyph c takes 16 bytes from 16 * c: glyph 65 starts at 1040.
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t r = 0; r < 16; ++r) font[16 * c + r] = FixtureGlyphRow(uint8_t(c), r);
  WriteFile(dir / "vorn.fnt", font);
  WriteFile(dir / "uvodnik.txt", editorial);
}

RgbImage ReadPngRgb(const fs::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  RgbImage result;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
  // Must be set between the two libpng calls, as the buffer size and the conversion follow from
  // it: a 2 x 2 picture takes 2 * 2 * 3 = 12 bytes whatever the file's own format.
  image.format = PNG_FORMAT_RGB;
  result.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return RgbImage{};
  }
  result.width = image.width;
  result.height = image.height;
  return result;
}

namespace {

std::string Slurp(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // An error ends the loop like the end of the file, so output that could not be opened (fd -1)
    // reads as empty.
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  return text;
}

}  // namespace

RunResult RunFolio(const std::vector<std::string>& args, std::string_view input) {
  return RunProgram(FOLIO_BINARY, args, input);
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, std::string_view input,
                     const std::filesystem::path& workingDirectory) {
  TempDir io;
  fs::path in = io / "stdin", out = io / "stdout", err = io / "stderr";
  WriteFile(in, input);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int fdIn = open(in.c_str(), O_RDONLY);
    int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fdIn, 0);
    dup2(fdOut, 1);
    dup2(fdErr, 2);
    // Comes after the opens, whose paths are resolved from the parent's directory; a relative
    // program path with a slash is resolved from the new one. 126 marks this failure, 127 a failed
    // exec.
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    std::string binary = program;
    argv.push_back(binary.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(binary.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  // A child killed by signal 9 gives 128 + 9 = 137, as shells report it.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  int fdOut = open(out.c_str(), O_RDONLY), fdErr = open(err.c_str(), O_RDONLY);
  result.out = Slurp(fdOut);
  result.err = Slurp(fdErr);
  close(fdOut);
  close(fdErr);
  return result;
}

bool Eventually(const std::function<bool()>& check, std::chrono::steady_clock::duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so the check runs at least once, even with a zero timeout, and
    // once more after the last sleep.
    if (check()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Polls every 10 ms. An empty result means a timeout or a waitpid error. After a timeout without
// killLate the child still runs and is left for the caller to reap; with killLate it is killed and
// reaped here.
std::optional<int> WaitChild(pid_t pid, std::chrono::steady_clock::duration timeout, bool killLate) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) {
      if (!killLate) return std::nullopt;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

FolioRun::FolioRun(const std::vector<std::string>& args, const FolioRunOptions& options) {
  WriteFile(io_ / "stdin", options.input);
  const fs::path input = options.inputFrom.empty() ? io_ / "stdin" : options.inputFrom;
  std::vector<std::string> words = {FOLIO_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open((io_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open((io_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // No display but the one a test gives: a run that fails with no
    // terminal would show its error on the desktop's, in a box none closes.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Comes after the unsetenv calls, so a display given in options.env is kept.
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(FOLIO_BINARY, argv.data());
    _exit(127);
  }
}

FolioRun::~FolioRun() {
  // The members are destroyed after this body, so the child is gone before its folder io_ is
  // removed.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> FolioRun::WaitExit(std::chrono::steady_clock::duration timeout, bool killLate) {
  const std::optional<int> code = WaitChild(pid_, timeout, killLate);
  // A child that gave its exit code or was killed late has been reaped, and its pid may go to
  // another process, so ~FolioRun and Signal must not use it again. After a plain timeout pid_
  // stays, for another wait.
  if (code || killLate) pid_ = -1;
  return code;
}

// While the child runs, this returns what has reached the file so far.
std::string FolioRun::Written(const char* name) const {
  // Nothing before the child has opened the file.
  std::error_code error;
  return fs::exists(io_ / name, error) ? ReadText(io_ / name) : std::string();
}

void FolioRun::Signal(int signal) const {
  // The test matters once pid_ is -1: kill would then signal every process this one may signal.
  if (pid_ > 0) kill(pid_, signal);
}

}  // namespace folio::test
