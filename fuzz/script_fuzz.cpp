// The headless script parser and the capture writer. Every line is either a
// command or a fault, in line order; a capture command names a file inside
// the capture directory as the system sees the name (up to a NUL, part by
// part, within its limits), whatever the line says. The first captures of each
// script are then written into a scratch capture directory, and the scratch
// directory is looked at: nothing appeared outside the capture directory,
// and each capture written is a regular file at its name. The writes of a
// script depend only on the names, in order, into an empty directory: a
// list of names already written in this process is not written again.
#include <climits>
#include <cstdint>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <unordered_set>
#include <vector>
#include <string>
#include <string_view>
#include <system_error>

#include "frontend/common/capture.h"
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

// A name a capture was accepted under, checked as the system will see it: a
// system call takes the bytes before the first NUL, and walks each part.
void CheckInsideCaptureDirectory(std::string_view name) {
  const std::string_view seen = name.substr(0, name.find('\0'));
  fuzz::Check(seen.size() == name.size(), "a capture name holds a NUL: the system would see only its start");
  fuzz::Check(!seen.empty() && seen.front() != '/', "a capture file name is not relative");
  fuzz::Check(seen.size() < PATH_MAX, "a capture file name is longer than the system takes");
  size_t start = 0, directories = 0;
  std::string_view last;
  while (start <= seen.size()) {
    size_t end = seen.find('/', start);
    if (end == std::string_view::npos) end = seen.size();
    const std::string_view part = seen.substr(start, end - start);
    fuzz::Check(part != "..", "a capture file name leaves its directory");
    fuzz::Check(part.size() <= NAME_MAX, "a part of a capture file name is longer than the system takes");
    for (const char c : part) fuzz::Check(uint8_t(c) >= 0x20 && uint8_t(c) != 0x7F, "a capture file name holds a control byte");
    if (end < seen.size() && !part.empty() && part != ".") ++directories;
    last = part;
    start = end + 1;
  }
  fuzz::Check(!last.empty() && last != ".", "a capture file name names no file");
  fuzz::Check(directories <= frontend::kMaxCaptureDepth, "a capture file name is deeper than the limit");
}

// Captures written per input: enough to combine names, few enough to stay fast.
constexpr int kCapturesWritten = 6;

const fs::path& CaptureRoot() {
  static const fs::path root = [] {
    const fs::path made = fuzz::ScratchDirectory() / "capture";
    fs::create_directories(made);
    return made;
  }();
  return root;
}

std::set<std::string>& WrittenLeaves() {
  static std::set<std::string> leaves;
  return leaves;
}

// Writes the capture; a capture that was written is a regular file at its name.
bool Write(const std::string& name) {
  WrittenLeaves().insert(fs::path(name).filename().string());
  std::string error;
  const bool written = frontend::WriteCapture(
      CaptureRoot(), name, [](std::FILE* file) { return std::fputc('x', file) != EOF; }, error);
  if (written) {
    CheckInsideCaptureDirectory(name);
    struct stat info {};
    fuzz::Check(::lstat((CaptureRoot() / name).c_str(), &info) == 0 && S_ISREG(info.st_mode),
                "a capture that was written is not a regular file at its name");
  } else {
    fuzz::Check(!error.empty(), "a capture failed without a reason");
  }
  return written;
}

// True the first time the process sees this list of names to write (a set
// that starts again when it grows large).
bool FirstTime(const std::vector<std::string>& names) {
  static std::unordered_set<std::string> seen;
  std::string key;
  for (const std::string& name : names) {
    key += std::to_string(name.size());
    key += ':';
    key += name;
  }
  if (seen.size() >= (1u << 18)) seen.clear();
  return seen.insert(key).second;
}

// Only the capture directory stands in the scratch directory, and it holds
// no link and no private file; then it is emptied for the next input.
void LookAndClear() {
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(fuzz::ScratchDirectory(), ignored)) {
    fuzz::Check(entry.path().filename() == "capture", "a capture was written outside its directory");
  }
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(CaptureRoot(), ignored)) {
    fuzz::Check(!entry.is_symlink(), "a capture made a link");
    // A private name is .folio- and 16 hex digits, .tmp; a script may name
    // a capture so too, so only names no capture had count.
    const std::string leaf = entry.path().filename().string();
    if (leaf.size() == 27 && leaf.rfind(".folio-", 0) == 0 && leaf.ends_with(".tmp")) {
      fuzz::Check(WrittenLeaves().count(leaf) != 0, "a capture left its private file");
    }
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(CaptureRoot(), ignored)) fs::remove_all(entry.path(), ignored);
  WrittenLeaves().clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const frontend::headless::Script script = frontend::headless::ParseScript(text);
  const uint32_t lines = LineCount(text);

  uint32_t previous = 0;
  std::vector<std::string> names;  // to write, in order
  size_t captures = 0;
  for (const frontend::headless::Command& command : script.commands) {
    fuzz::Check(command.line > previous && command.line <= lines, "commands are not in line order");
    previous = command.line;
    if (command.kind != Kind::kShot && command.kind != Kind::kDump) continue;
    const std::string name(script.Name(command));
    CheckInsideCaptureDirectory(name);
    if (captures++ < kCapturesWritten) names.push_back(name);
  }
  // The writer on its own, with the raw rest of each capture line (NUL
  // bytes, control bytes and all): it must refuse or stay inside too.
  size_t start = 0;
  const size_t accepted = names.size();
  while (start < text.size() && names.size() < accepted + kCapturesWritten) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.size() <= 5 || (line.substr(0, 5) != "dump " && line.substr(0, 5) != "shot ")) continue;
    names.emplace_back(line.substr(5));
  }
  if (!names.empty() && FirstTime(names)) {
    for (const std::string& name : names) Write(name);
    LookAndClear();
  }

  previous = 0;
  for (const frontend::headless::ScriptFault& fault : script.faults) {
    fuzz::Check(fault.line > previous && fault.line <= lines, "faults are not in line order");
    fuzz::Check(!fault.what.empty(), "a fault has no reason");
    previous = fault.line;
  }
  return 0;
}
