/*
 * Turns the emulated screen into files below a capture directory: raw dump, PNG or page text. Each
 * of the three writers builds its content from the machine first, then hands WriteCapture a
 * callback that puts it into an open file. WriteCapture checks the name, walks down from the
 * capture directory one descriptor at a time, and commits the file only if the callback reports
 * success. The name check and the walk split the path with the same helper, so both see the same
 * parts.
 */
#include "frontend/common/capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "frontend/common/page_text.h"
#include "frontend/common/png.h"
#include "platform/emu/quoted.h"
#include "platform/emu/replace_file.h"
#include "platform/emu/unique_fd.h"

namespace folio::frontend {

namespace {

std::string Quoted(std::string_view name) { return emu::Quoted(name, emu::kQuotedWordBytes); }

// The parts of a capture name: "." and empty parts dropped.
std::vector<std::string_view> Parts(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The bound is inclusive so that the piece after a final slash is visited too; it is empty and
  // dropped. "a//./b" yields "a" and "b". The views point into the caller's name, which must
  // outlive them.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::optional<std::string> CaptureNameFault(std::string_view name) {
  const std::string quoted = "the file name " + Quoted(name);
  for (const char c : name) {
    // Without the casts, a signed char would make UTF-8 bytes such as 0xC3 negative, and they
    // would be refused as control bytes.
    if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) return quoted + " holds a control byte";
  }
  if (name.empty() || name.front() == '/') return quoted + " is absolute";
  if (name.size() > kMaxCaptureNameBytes) {
    return quoted + " is longer than " + std::to_string(kMaxCaptureNameBytes) + " bytes";
  }
  const std::vector<std::string_view> parts = Parts(name);
  for (const std::string_view part : parts) {
    if (part == "..") return quoted + " leaves the capture directory";
    if (part.size() > kMaxCapturePartBytes) {
      return quoted + " has a part longer than " + std::to_string(kMaxCapturePartBytes) + " bytes";
    }
  }
  // The raw name is checked as well because splitting hides such endings: "shots/." would leave
  // the single part "shots" and pass as a file name.
  if (parts.empty() || name.back() == '/' || name.ends_with("/.") || name == ".") return quoted + " names no file";
  // The check above guarantees at least one part, so the subtraction cannot wrap. "a/./b/c.png"
  // counts as two directories.
  if (parts.size() - 1 > kMaxCaptureDepth) {
    return quoted + " is more than " + std::to_string(kMaxCaptureDepth) + " directories deep";
  }
  return std::nullopt;
}

std::vector<uint8_t> ScreenDump(const emu::EmulatedPc& pc) {
  const std::span<const uint8_t> memory = pc.DisplayMemory();
  const std::array<uint8_t, 768>& registers = pc.ColourRegisters();
  std::vector<uint8_t> dump;
  dump.reserve(kScreenDumpBytes);
  // Display memory must hold at least kVisibleScreenBytes; the copy does not check its length.
  dump.insert(dump.end(), memory.begin(), memory.begin() + kVisibleScreenBytes);
  dump.insert(dump.end(), registers.begin(), registers.end());
  return dump;
}

bool WriteCapture(const std::filesystem::path& directory, std::string_view name,
                  const std::function<bool(std::FILE*)>& write, std::string& error) {
  if (std::optional<std::string> fault = CaptureNameFault(name)) {
    error = *fault;
    return false;
  }
  const std::vector<std::string_view> parts = Parts(name);
  emu::UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (!dir.valid()) {
    error = "the capture directory cannot be opened: " + std::string(std::strerror(errno));
    return false;
  }
  // Each directory is entered by its descriptor, never through a link.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string part(parts[i]);
    // An existing entry is accepted here whatever its kind; the open below rejects anything but a
    // real directory.
    if (::mkdirat(dir.get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "the directory " + Quoted(part) + " cannot be made: " + std::strerror(errno);
      return false;
    }
    emu::UniqueFd sub(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!sub.valid()) {
      error = Quoted(part) + " is not a directory of the capture directory's own: " + std::strerror(errno);
      return false;
    }
    // The next part is resolved relative to this descriptor, so renaming a parent meanwhile cannot
    // redirect the walk.
    dir = std::move(sub);
  }
  bool written = false;
  {
    emu::ReplacementFile file(dir.get(), std::string(parts.back()), emu::Replacing::kLonelyFile);
    if (file.get()) {
      const bool filled = write(file.get());
      // The callback's result goes to Commit, so a short write is not reported as a finished
      // capture.
      written = file.Commit(filled);
    }
    if (!written) error = file.Error().empty() ? "it could not be written whole" : file.Error();
  }
  return written;
}

bool WriteScreenDump(const std::filesystem::path& directory, std::string_view name, const emu::EmulatedPc& pc,
                     std::string& error) {
  const std::vector<uint8_t> dump = ScreenDump(pc);
  return WriteCapture(
      directory, name,
      [&](std::FILE* file) { return std::fwrite(dump.data(), 1, dump.size(), file) == dump.size(); }, error);
}

bool WriteScreenPng(const std::filesystem::path& directory, std::string_view name, const emu::EmulatedPc& pc,
                    std::string& error) {
  const std::vector<uint8_t> rgb = pc.VisibleScreenRgb();
  return WriteCapture(
      directory, name, [&](std::FILE* file) { return WritePng(file, rgb, kScreenWidth, kScreenHeight); }, error);
}

bool WritePageText(const std::filesystem::path& directory, std::string_view name, const emu::EmulatedPc& pc,
                   CodePage page, std::string& error) {
  const std::string text = PageText(pc.Text(), page);
  return WriteCapture(
      directory, name,
      [&](std::FILE* file) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); }, error);
}

}  // namespace folio::frontend
