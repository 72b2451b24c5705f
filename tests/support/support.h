// Shared test helpers: temporary magazine directories, fixture files, and
// runs of the `folio` command.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folio::test {

using Bytes = std::vector<uint8_t>;

// A fresh directory, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
void WriteFile(const std::filesystem::path& path, std::string_view text);
Bytes ReadFile(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);

// A picture file: 18 header bytes, the colour map (blue, green, red per
// entry) and the pixels, as given (pass fewer or more bytes for damaged files).
Bytes PictureFile(const Bytes& colourMap, const Bytes& pixels);
// A full picture whose colour map gives entry i blue i, green i, red i and
// whose pixel (x, y) is pixelAt(x, y).
Bytes FullPicture(uint8_t (*pixelAt)(uint32_t x, uint32_t y));
// A pointer image: the 786 bytes of a picture's header and colour map,
// then the sprite's pixels.
Bytes PointerFile(const Bytes& pixels);

// An article of the given rows, each ended by CR LF, then "#".
std::string ArticleText(const std::vector<std::string>& rows);

// Writes every resource of a small magazine into dir: both pictures, the
// five pointer images, both sprite sets and the font, each filled with a
// recognisable pattern, and an editorial "uvodnik.txt" of the given text.
// Articles are written by the test itself.
void WriteFixtureMagazine(const std::filesystem::path& dir, std::string_view editorial);
// The fixture's patterns. Logo pixel (x, y); menu pixel of row y, never 0,
// 22 or 253; row r of the font's glyph c (glyph 0 empty).
inline uint8_t FixtureLogoPixel(uint32_t x, uint32_t y) { return uint8_t((x + y) % 7 + 1); }
inline uint8_t FixtureMenuPixel(uint32_t y) { return uint8_t(100 + y % 32); }
inline uint8_t FixtureGlyphRow(uint8_t c, uint32_t r) { return uint8_t(c == 0 ? 0 : (c ^ (r * 17))); }

// A PNG file read back as 8-bit RGB, 3 bytes a pixel, rows top first;
// 0 x 0 with no pixels when it cannot be read.
struct RgbImage {
  uint32_t width = 0, height = 0;
  Bytes rgb;
};
RgbImage ReadPngRgb(const std::filesystem::path& path);

struct RunResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs build/folio with the arguments and the given standard input.
RunResult RunFolio(const std::vector<std::string>& args, std::string_view input = {});
// Runs a program (a path, or a name looked up on PATH) in a working
// directory (empty: the current one).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     std::string_view input = {}, const std::filesystem::path& workingDirectory = {});

// A deadline for a condition to come true, generous: a loaded machine may
// be slow, and only a failure waits it out.
inline constexpr std::chrono::seconds kConditionTimeout{30};
// Polls `check` until it is true (then true) or `timeout` has passed.
bool Eventually(const std::function<bool()>& check, std::chrono::steady_clock::duration timeout = kConditionTimeout);

// Waits for a child for at most `timeout`: its exit code, 128 + N for a
// death by signal N, or nothing when it has not ended, in which case it is
// killed unless asked not to be.
std::optional<int> WaitChild(pid_t pid, std::chrono::steady_clock::duration timeout, bool killLate = true);

// A run of build/folio in the background: standard input from `input` (or
// from the file `inputFrom`, a FIFO say), standard output and error kept in
// files, `env` set in its environment. A run still going at the end of the
// scope is killed.
struct FolioRunOptions {
  std::string input;
  std::filesystem::path inputFrom;
  std::vector<std::pair<std::string, std::string>> env;
};
class FolioRun {
 public:
  explicit FolioRun(const std::vector<std::string>& args, const FolioRunOptions& options = {});
  ~FolioRun();
  FolioRun(const FolioRun&) = delete;
  FolioRun& operator=(const FolioRun&) = delete;

  // The exit code once the run has ended within `timeout` (WaitChild).
  std::optional<int> WaitExit(std::chrono::steady_clock::duration timeout, bool killLate = true);
  void Signal(int signal) const;
  pid_t pid() const { return pid_; }
  // What it has written so far.
  std::string Out() const { return Written("stdout"); }
  std::string Err() const { return Written("stderr"); }

 private:
  std::string Written(const char* name) const;

  TempDir io_;
  pid_t pid_ = -1;
};

// Sets (or, with a null value, removes) an environment variable for its
// lifetime, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace folio::test
