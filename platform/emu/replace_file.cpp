/*
 * Fills a randomly named entry beside the final name, then moves it there by rename. A file's
 * commit goes through Finish, then PlaceOver or PlaceNew, then SyncDirectory; a folder's commit
 * syncs the folder, renames it and syncs its parent. Between those calls private_ names the
 * temporary entry still to be cleaned up, so it is cleared as soon as that entry is renamed or
 * removed, and the destructors rely on this. The steps named by ReplaceStep also consult
 * process-wide atomics, through which ScopedReplaceFault makes one of them report a failure.
 */
#include "platform/emu/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace folio::emu {

namespace {

// Bounds the retries when a private name is already taken or the call is interrupted; other errors
// end the loop at once.
constexpr int kNameTries = 16;

// Sixteen hex digits, highest first with leading zeros kept, so the length is fixed: 2Ah gives
// ".folio-000000000000002a.tmp". The name needs no check here, as the callers create it
// exclusively and ask for another on EEXIST.
std::string PrivateName() {
  uint64_t random = 0;
  if (::getentropy(&random, sizeof random) != 0) {
    static uint64_t counter = 0;
    // Process id in the high half, counter in the low: process 5 gets 0000000500000001h on its
    // first fallback, and a different value on the next.
    random = (uint64_t(::getpid()) << 32) ^ ++counter;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = ".folio-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(random >> shift) & 15];
  return name + ".tmp";
}

// A test's fault: the step (plus one; 0 for none) and the reason in one
// word, and the number of times the step is still passed.
std::atomic<uint64_t> gFault{0};
std::atomic<uint32_t> gSkip{0};
// Set when the fault fires and cleared by the next ScopedReplaceFault, not by the destructor.
std::atomic<bool> gMet{false};

// The test's fault at `step`, or 0. A relaxed load when no test asks.
int Injected(ReplaceStep step) {
  const uint64_t fault = gFault.load(std::memory_order_relaxed);
  // The high half is the step plus one, because kWrite is 0 and would otherwise look like no
  // fault. kSync (2) with error 5 is stored as 3 << 32 | 5.
  if (fault == 0 || ReplaceStep((fault >> 32) - 1) != step) return 0;
  uint32_t skip = gSkip.load();
  // Each passage takes one off the count. A failed exchange reloads `skip`, so threads arriving
  // together each use up a passage of their own.
  while (skip > 0)
    if (gSkip.compare_exchange_weak(skip, skip - 1)) return 0;
  // Swapping the fault for 0 lets one caller alone take it, so it fires once.
  uint64_t expected = fault;
  if (!gFault.compare_exchange_strong(expected, 0)) return 0;
  gMet = true;
  return int(fault & 0xFFFFFFFFu);
}

// 0, or the reason the step failed: the test's, else the system's.
int Failure(ReplaceStep step, bool done) {
  // `done` was worked out before this call, so here an injected fault overrides the result of a
  // step that really ran. Sync and Rename ask first and skip the system call.
  if (const int injected = Injected(step)) return injected;
  // EIO stands in when errno is 0, since returning 0 would mean success. Callers clear errno
  // before the step so that an old value is not reported.
  return done ? 0 : (errno != 0 ? errno : EIO);
}

// A file system that has no sync for a file or a directory has nothing
// more to give.
int Sync(int fd, ReplaceStep step) {
  if (const int injected = Injected(step)) return injected;
  if (::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP) return 0;
  return errno != 0 ? errno : EIO;
}

// 0, or the reason the rename failed (a test's fault before it is made).
int Rename(int dirFd, const std::string& from, const std::string& to) {
  if (const int injected = Injected(ReplaceStep::kRename)) return injected;
  return ::renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0 ? 0 : errno;
}

std::string Said(ReplaceStep step, int failure) {
  return std::string(StepFailure(step)) + ": " + std::strerror(failure);
}

std::string UnsyncedFolder(int failure) {
  return Said(ReplaceStep::kSyncFolder, failure) + ", so it may not survive a power cut";
}

// O_DIRECTORY makes the open fail on anything but a directory. Returns -1 with errno set, which
// both constructors read straight away.
int OpenDirectory(const std::string& directory) {
  return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

std::string_view StepFailure(ReplaceStep step) {
  switch (step) {
    case ReplaceStep::kWrite: return "a write failed";
    case ReplaceStep::kFlush: return "the flush failed";
    case ReplaceStep::kSync: return "the sync to the disk failed";
    case ReplaceStep::kClose: return "the close failed";
    case ReplaceStep::kRename: return "the rename over its name failed";
    case ReplaceStep::kSyncFolder: return "the sync of its folder failed";
  }
  return "a step failed";
}

ScopedReplaceFault::ScopedReplaceFault(ReplaceStep step, int error, uint32_t skip) {
  gMet = false;
  gSkip = skip;
  // Stored last, as a non-zero value is what arms the fault. The cast to uint32_t keeps a negative
  // error from spreading its sign bits over the step.
  gFault = (uint64_t(step) + 1) << 32 | uint32_t(error);
}

ScopedReplaceFault::~ScopedReplaceFault() { gFault = 0; }

bool ScopedReplaceFault::Met() const { return gMet; }

bool PlainEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX) return false;
  // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
  return name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// --- ReplacementFile ---

ReplacementFile::ReplacementFile(int dirFd, std::string leaf, Replacing replacing)
    : dirFd_(dirFd), leaf_(std::move(leaf)), replacing_(replacing) {
  Open();
}

ReplacementFile::ReplacementFile(const std::string& directory, std::string leaf, Replacing replacing)
    : dirFd_(OpenDirectory(directory)), ownsDir_(true), leaf_(std::move(leaf)), replacing_(replacing) {
  if (dirFd_ < 0) {
    failedErrno_ = errno;
    error_ = std::strerror(errno);
    return;
  }
  Open();
}

// On failure file_ stays null, which Write, WriteNow and both commits test before doing anything.
void ReplacementFile::Open() {
  if (!PlainEntryName(leaf_)) {
    error_ = "it is not a plain file name";
    return;
  }
  int fd = -1;
  for (int i = 0; i < kNameTries && fd < 0; ++i) {
    private_ = PrivateName();
    fd = ::openat(dirFd_, private_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0644);
    // EEXIST means the random name is in use, so the next round draws a new one.
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) {
    failedErrno_ = errno;
    error_ = std::strerror(errno);
    // After a failed O_EXCL open the name may belong to someone else's file, so it is forgotten
    // before the destructor could unlink it.
    private_.clear();
    return;
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    // Read before the calls below, which may change errno. No stream owns the descriptor yet, so
    // it has to be closed directly.
    error_ = std::strerror(errno);
    ::close(fd);
    ::unlinkat(dirFd_, private_.c_str(), 0);
    private_.clear();
  }
}

// A file never committed is dropped here. The directory is closed last because unlinkat still
// needs it.
ReplacementFile::~ReplacementFile() {
  if (file_) std::fclose(file_);
  if (!private_.empty()) ::unlinkat(dirFd_, private_.c_str(), 0);
  if (ownsDir_ && dirFd_ >= 0) ::close(dirFd_);
}

bool ReplacementFile::Write(std::span<const uint8_t> bytes) {
  return Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool ReplacementFile::Write(std::string_view text) {
  if (!file_) return false;
  errno = 0;
  const bool done = text.empty() || std::fwrite(text.data(), 1, text.size(), file_) == text.size();
  const int failure = Failure(ReplaceStep::kWrite, done);
  if (failure == 0) return true;
  shortWrite_ = true;
  // The first reason is kept, and Finish reports it even if later writes succeed.
  if (writeErrno_ == 0) writeErrno_ = failure;
  return false;
}

// Loops over partial writes: of 10 bytes, one call may move 6 and the next 4. An interrupted call
// is repeated before Failure sees it, so it does not count as a passage of the step.
size_t ReplacementFile::WriteNow(std::span<const uint8_t> bytes) {
  if (!file_) return 0;
  size_t moved = 0;
  int failure = 0;
  while (moved < bytes.size() && failure == 0) {
    errno = 0;
    const ssize_t n = ::write(::fileno(file_), bytes.data() + moved, bytes.size() - moved);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && errno == 0) errno = ENOSPC;  // a write that moves nothing finds no room
    failure = Failure(ReplaceStep::kWrite, n > 0);
    if (failure == 0) moved += size_t(n);
  }
  if (failure != 0) {
    shortWrite_ = true;
    if (writeErrno_ == 0) writeErrno_ = failure;
  }
  return moved;
}

// Keeps the first reason if one is already set. Clearing private_ stops the destructor from
// unlinking the name again.
void ReplacementFile::Fail(std::string why) {
  if (error_.empty()) error_ = std::move(why);
  if (!private_.empty()) ::unlinkat(dirFd_, private_.c_str(), 0);
  private_.clear();
}

// Everything written reaches the disk before the file takes its name, so
// that a power cut after the rename cannot leave an empty or short file.
// A fill that fell short learns its reason from the flush.
bool ReplacementFile::Finish(bool written) {
  int failure = shortWrite_ ? writeErrno_ : 0;
  // When `written` is false this stays kWrite, so an error that surfaces in the flush is told as
  // "a write failed".
  ReplaceStep failed = ReplaceStep::kWrite;
  if (failure == 0) {
    errno = 0;
    // ferror catches an earlier failed write made directly through get(), even when this last
    // flush succeeds.
    failure = Failure(ReplaceStep::kFlush, std::fflush(file_) == 0 && !std::ferror(file_));
    if (written) failed = ReplaceStep::kFlush;
  }
  if (failure == 0 && written) {
    failure = Sync(::fileno(file_), ReplaceStep::kSync);
    failed = ReplaceStep::kSync;
  }
  errno = 0;
  // Runs on every path, since fclose releases the stream even when it fails. With file_ null, a
  // second commit returns false.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failure == 0 && written) {
    failure = Failure(ReplaceStep::kClose, closed);
    failed = ReplaceStep::kClose;
  }
  if (failure != 0 || !written) {
    Fail(failure != 0 ? Said(failed, failure) : "it could not be written whole");
    return false;
  }
  return true;
}

// The name holds nothing, or a file that may be replaced.
bool ReplacementFile::PlaceOver() {
  // Looks at the entry itself, not a link's target. If the call fails, for a missing name or
  // another reason, the rename below decides.
  struct stat info {};
  if (::fstatat(dirFd_, leaf_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(info.st_mode)) {
      Fail(S_ISLNK(info.st_mode) ? "a symbolic link stands at its name"
                                 : "something other than a file stands at its name");
      return false;
    }
    // A count of 2 means a second hard link, which would keep the old contents while this name
    // moved on to the new file.
    if (replacing_ == Replacing::kLonelyFile && info.st_nlink != 1) {
      Fail("the file at its name has another name as well");
      return false;
    }
  }
  // A link planted after the check is replaced, never followed.
  if (const int failure = Rename(dirFd_, private_, leaf_)) {
    Fail(Said(ReplaceStep::kRename, failure));
    return false;
  }
  return true;
}

// 0 when the private file took `leaf`, EEXIST when something stands there,
// else the system's reason.
int ReplacementFile::PlaceNew(const std::string& leaf) {
  if (const int injected = Injected(ReplaceStep::kRename)) return injected;
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(dirFd_, private_.c_str(), dirFd_, leaf.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These three errors mean the flag or call is not supported, so the next method is tried.
  // Others, EEXIST among them, are final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
  // Without the flag: a second name, which link() refuses where one stands.
  if (::linkat(dirFd_, private_.c_str(), dirFd_, leaf.c_str(), 0) == 0) {
    ::unlinkat(dirFd_, private_.c_str(), 0);
    return 0;
  }
  if (errno == EEXIST || (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)) return errno;
  // Nor hard links (FAT): the name is claimed exclusively, then the file is
  // renamed over the empty claim.
  const int claimed = ::openat(dirFd_, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (claimed < 0) return errno;
  ::close(claimed);
  if (::renameat(dirFd_, private_.c_str(), dirFd_, leaf.c_str()) != 0) {
    // Saved before the empty claim is removed, as unlinkat may overwrite errno.
    const int failure = errno;
    ::unlinkat(dirFd_, leaf.c_str(), 0);
    return failure;
  }
  return 0;
}

bool ReplacementFile::SyncDirectory() {
  if (const int failure = Sync(dirFd_, ReplaceStep::kSyncFolder)) {
    // Sets the error without Fail: the file already stands at its name, so there is no private
    // file to remove.
    error_ = UnsyncedFolder(failure);
    return false;
  }
  return true;
}

bool ReplacementFile::Commit(bool written) {
  if (replacing_ == Replacing::kNothing)
    return CommitUnderFreeName([leaf = leaf_](uint32_t i) { return i == 0 ? leaf : std::string(); }, written);
  if (!file_ || !Finish(written) || !PlaceOver()) return false;
  private_.clear();
  renamed_ = true;
  return SyncDirectory();
}

bool ReplacementFile::CommitUnderFreeName(const std::function<std::string(uint32_t)>& nameOf, bool written) {
  if (!file_ || !Finish(written)) return false;
  for (uint32_t i = 0;; ++i) {
    std::string leaf = nameOf(i);
    if (leaf.empty()) {
      // At i == 1 a single name was offered, as Commit does for kNothing. With two names taken, i
      // is 2 and the other sentence is used.
      Fail(i == 1 ? "something stands at its name" : "every name it may take is taken");
      return false;
    }
    if (!PlainEntryName(leaf)) {
      Fail("it is not a plain file name");
      return false;
    }
    const int failure = PlaceNew(leaf);
    // The finished private file is untouched by a taken name, so it can be offered under the next.
    // The loop relies on `nameOf` ending with an empty name if none is free.
    if (failure == EEXIST) continue;
    if (failure != 0) {
      Fail(Said(ReplaceStep::kRename, failure));
      return false;
    }
    leaf_ = std::move(leaf);
    private_.clear();
    renamed_ = true;
    return SyncDirectory();
  }
}

// --- ReplacementFolder ---

ReplacementFolder::ReplacementFolder(const std::string& directory, std::string leaf)
    : dirFd_(OpenDirectory(directory)), leaf_(std::move(leaf)) {
  if (dirFd_ < 0) {
    error_ = std::strerror(errno);
    return;
  }
  if (!PlainEntryName(leaf_)) {
    error_ = "it is not a plain file name";
    return;
  }
  struct stat old {};
  // Only a directory passes its mode on. Anything else at the name is left for the rename in
  // Commit to deal with.
  const bool replaces = ::fstatat(dirFd_, leaf_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode);
  for (int i = 0; i < kNameTries && private_.empty(); ++i) {
    std::string name = PrivateName();
    if (::mkdirat(dirFd_, name.c_str(), 0777) == 0)
      private_ = std::move(name);
    else if (errno != EEXIST && errno != EINTR)
      break;
  }
  if (private_.empty()) {
    error_ = std::strerror(errno);
    return;
  }
  path_ = (std::filesystem::path(directory) / private_).string();
  fd_ = ::openat(dirFd_, private_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // fchmod is not subject to the umask, unlike the mode given to mkdirat. The mask drops the file
  // type: 040755 becomes 0755.
  if (fd_ < 0 || (replaces && ::fchmod(fd_, old.st_mode & 07777) != 0)) {
    error_ = std::strerror(errno);
    Remove();
  }
}

ReplacementFolder::~ReplacementFolder() {
  Remove();
  if (dirFd_ >= 0) ::close(dirFd_);
}

// May be called repeatedly: after a commit or an earlier removal fd_ is -1 and private_ is empty,
// so nothing is closed or deleted. The error_code overload keeps a file system error from throwing
// out of the destructor.
void ReplacementFolder::Remove() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!private_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  private_.clear();
  path_.clear();
}

bool ReplacementFolder::Commit() {
  if (fd_ < 0) return false;
  // Makes the folder's own entries durable before it takes its name. Nothing has been renamed yet,
  // so a failure here removes the private folder.
  if (const int failure = Sync(fd_, ReplaceStep::kSyncFolder)) {
    error_ = Said(ReplaceStep::kSyncFolder, failure);
    Remove();
    return false;
  }
  // Over nothing or an empty folder, as one step: a folder that has gained
  // a file meanwhile is kept, as rename() refuses it.
  if (const int failure = Rename(dirFd_, private_, leaf_)) {
    error_ = Said(ReplaceStep::kRename, failure);
    Remove();
    return false;
  }
  ::close(fd_);
  fd_ = -1;
  // The folder now stands at its final name, so Remove must no longer treat it as private, even if
  // the sync below fails.
  private_.clear();
  renamed_ = true;
  if (const int failure = Sync(dirFd_, ReplaceStep::kSyncFolder)) {
    error_ = UnsyncedFolder(failure);
    return false;
  }
  return true;
}

}  // namespace folio::emu
