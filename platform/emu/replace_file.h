// Files and folders that appear under their name complete or not at all:
// written under a private name in the same directory, synced to the disk,
// renamed over the name, and the directory synced. A run that is killed, a
// full disk, a failed write or a power cut leaves what the name held before.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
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
  kNothing,      // nothing: whatever stands there is kept, and the file is not put in place
};

// The steps of putting a file or folder in place, each of which can fail.
enum class ReplaceStep : uint8_t { kWrite, kFlush, kSync, kClose, kRename, kSyncFolder };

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
  // Buffered writes through get(); false, and the reason kept for Commit,
  // when one falls short.
  bool Write(std::span<const uint8_t> bytes);
  bool Write(std::string_view text);
  // An unbuffered write of what it can (never mixed with the buffered ones):
  // the bytes written; a shortfall is kept for Commit.
  size_t WriteNow(std::span<const uint8_t> bytes);

  // Flushes the file, syncs it to the disk and closes it, renames it over
  // the name when everything was written (`written`, and no write fell
  // short), then syncs the directory. On any failure before the rename the
  // private file is removed, the name keeps what it held, and Error() says
  // which step failed and why; a failed sync of the directory comes after
  // the rename: Renamed() is then true, as the file stands at its name but
  // may not survive a power cut.
  bool Commit(bool written = true);
  // Commit for a file that replaces none (Replacing::kNothing): it takes the
  // first free name of those `nameOf` gives for 0, 1, 2, ..., up to an empty
  // one; a name that is taken is passed over. Leaf() is the name it took.
  bool CommitUnderFreeName(const std::function<std::string(uint32_t)>& nameOf, bool written = true);
  const std::string& Error() const { return error_; }
  bool Renamed() const { return renamed_; }
  const std::string& Leaf() const { return leaf_; }

 private:
  void Fail(std::string why);
  void Open();
  bool Finish(bool written);
  bool PlaceOver();
  int PlaceNew(const std::string& leaf);
  bool SyncDirectory();

  int dirFd_;
  bool ownsDir_ = false;
  int failedErrno_ = 0;
  int writeErrno_ = 0;
  bool shortWrite_ = false;
  bool renamed_ = false;
  std::string leaf_;
  std::string private_;
  Replacing replacing_;
  std::FILE* file_ = nullptr;
  std::string error_;
};

// A folder that appears under its name complete or not at all: made under a
// private name beside it, filled (its files each a ReplacementFile of
// Replacing::kNothing in Fd()), then renamed over the name, which may hold
// nothing or an empty folder, and the directory it is in synced.
class ReplacementFolder {
 public:
  // In the directory at `directory`, for the entry `leaf`; the private
  // folder takes the mode of the empty folder it replaces, or that of a new
  // folder.
  ReplacementFolder(const std::string& directory, std::string leaf);
  // Removes the private folder and what it holds, unless committed.
  ~ReplacementFolder();
  ReplacementFolder(const ReplacementFolder&) = delete;
  ReplacementFolder& operator=(const ReplacementFolder&) = delete;

  // The private folder's descriptor and path, or -1 and empty with Error()
  // when it could not be made.
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Renames the folder over the name and syncs the directory; as
  // ReplacementFile::Commit, a failure before the rename keeps what the name
  // held and removes the private folder.
  bool Commit();
  const std::string& Error() const { return error_; }
  bool Renamed() const { return renamed_; }

 private:
  void Remove();

  int dirFd_ = -1;
  int fd_ = -1;
  std::string leaf_;
  std::string private_;
  std::string path_;
  std::string error_;
  bool renamed_ = false;
};

// What each step says when it fails: "the sync to the disk failed".
std::string_view StepFailure(ReplaceStep step);

// For tests: while one lives, the `skip`+1-th time any file or folder
// reaches `step` it fails there with the system's reason `error`, as the
// system's own failure would. One at a time; nothing else costs anything.
class ScopedReplaceFault {
 public:
  ScopedReplaceFault(ReplaceStep step, int error, uint32_t skip = 0);
  ~ScopedReplaceFault();
  ScopedReplaceFault(const ScopedReplaceFault&) = delete;
  ScopedReplaceFault& operator=(const ScopedReplaceFault&) = delete;
  // Whether the fault was met.
  bool Met() const;
};

}  // namespace folio::emu
