// Files that appear under their name complete or not at all: written under a
// private name in the same directory, then renamed over the name. A run that
// is killed, a full disk or a failed write leaves what the name held before.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace folio::emu {

// A plain name of one directory entry, as the system sees it: not empty, not
// "." or "..", no "/" and no NUL, at most NAME_MAX bytes.
bool PlainEntryName(std::string_view name);

// What may stand at a name that is replaced.
enum class Replacing : uint8_t {
  kRegularFile,  // nothing, or a regular file (whatever its links)
  kLonelyFile,   // nothing, or a regular file with no other name
};

class ReplacementFile {
 public:
  // Opens a fresh private file in the directory `dirFd` (not owned; it must
  // stay open until Commit) for the entry `leaf`. The private file is made
  // with O_EXCL and O_NOFOLLOW, so nothing planted there is followed.
  ReplacementFile(int dirFd, std::string leaf, Replacing replacing = Replacing::kRegularFile);
  // The same for `leaf` in the directory at `directory`, which it opens and
  // keeps open itself.
  ReplacementFile(const std::string& directory, std::string leaf, Replacing replacing);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // A stream on the private file, null when it could not be made; then
  // FailedErrno() is the system's reason.
  std::FILE* get() const { return file_; }
  int FailedErrno() const { return failedErrno_; }
  bool Write(std::span<const uint8_t> bytes);
  bool Write(std::string_view text);

  // Flushes and closes the file and, when everything was written, renames it
  // over the name. On any failure the private file is removed, the name
  // keeps what it held, and Error() says why.
  bool Commit(bool written = true);
  const std::string& Error() const { return error_; }

 private:
  void Fail(std::string why);

  void Open();

  int dirFd_;
  bool ownsDir_ = false;
  int failedErrno_ = 0;
  std::string leaf_;
  std::string private_;
  Replacing replacing_;
  std::FILE* file_ = nullptr;
  std::string error_;
};

}  // namespace folio::emu
