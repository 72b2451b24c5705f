// The headless script parser. Every line is either a command or a fault, in
// line order; a capture command names a file inside the capture directory,
// whatever the line says.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "frontend/headless/script.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace folio;
namespace fs = std::filesystem;
using Kind = frontend::headless::Command::Kind;

uint32_t LineCount(std::string_view text) {
  uint32_t lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines + (text.empty() || text.back() == '\n' ? 0 : 1);
}

void CheckInsideCaptureDirectory(const fs::path& file) {
  const fs::path captureDir = "/capture/dir";
  fuzz::Check(!file.empty() && file.is_relative() && !file.has_root_name() && !file.has_root_directory(),
              "a capture file name is not relative");
  for (const fs::path& part : file) fuzz::Check(part != "..", "a capture file name leaves its directory");
  const fs::path joined = (captureDir / file).lexically_normal();
  const fs::path relative = joined.lexically_relative(captureDir);
  fuzz::Check(!relative.empty() && *relative.begin() != ".." && relative != ".",
              "a capture file resolves outside the capture directory");
  fuzz::Check(file.has_filename() && file.filename() != ".", "a capture file name names no file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const frontend::headless::Script script = frontend::headless::ParseScript(text);
  const uint32_t lines = LineCount(text);

  uint32_t previous = 0;
  for (const frontend::headless::Command& command : script.commands) {
    fuzz::Check(command.line > previous && command.line <= lines, "commands are not in line order");
    previous = command.line;
    if (command.kind == Kind::kShot || command.kind == Kind::kDump) CheckInsideCaptureDirectory(command.file);
  }
  previous = 0;
  for (const frontend::headless::ScriptFault& fault : script.faults) {
    fuzz::Check(fault.line > previous && fault.line <= lines, "faults are not in line order");
    fuzz::Check(!fault.what.empty(), "a fault has no reason");
    previous = fault.line;
  }
  return 0;
}
