/*
 * Builds new contents beside a directory entry and moves them into place with a single rename. A
 * constructor makes the private file, Write adds to its stream, and Commit closes, checks the
 * target and renames. Two members carry the state: file_ is set while writing is possible, and
 * private_ is non-empty while a private file remains to be removed. Errors are stored rather than
 * thrown, and an object destroyed without Commit discards its work.
 */
#include "platform/emu/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace folio::emu {

namespace {

constexpr int kNameTries = 16;

// The 64 random bits become 16 hex digits. Without system randomness the process id fills the
// upper half and a counter the lower, so successive names still differ.
std::string PrivateName() {
  uint64_t random = 0;
  if (::getentropy(&random, sizeof random) != 0) {
    static uint64_t counter = 0;
    random = (uint64_t(::getpid()) << 32) ^ ++counter;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = ".folio-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(random >> shift) & 15];
  return name + ".tmp";
}

}  // namespace

bool PlainEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX) return false;
  // The explicit length 2 keeps the NUL in the set; a plain literal would end before it.
  return name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

ReplacementFile::ReplacementFile(int dirFd, std::string leaf, Replacing replacing)
    : dirFd_(dirFd), leaf_(std::move(leaf)), replacing_(replacing) {
  Open();
}

ReplacementFile::ReplacementFile(const std::string& directory, std::string leaf, Replacing replacing)
    : dirFd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)),
      ownsDir_(true),
      leaf_(std::move(leaf)),
      replacing_(replacing) {
  if (dirFd_ < 0) {
    failedErrno_ = errno;
    error_ = std::strerror(errno);
    // With file_ still null, Write and Commit simply return false.
    return;
  }
  Open();
}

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
    // Only a taken name or an interrupted call is worth another try; other errors end the loop
    // with errno intact for the report below.
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) {
    failedErrno_ = errno;
    error_ = std::strerror(errno);
    // No file was made here, so the destructor must not unlink this name, which may belong to
    // someone else.
    private_.clear();
    return;
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    error_ = std::strerror(errno);
    ::close(fd);
    ::unlinkat(dirFd_, private_.c_str(), 0);
    private_.clear();
  }
}

ReplacementFile::~ReplacementFile() {
  if (file_) std::fclose(file_);
  if (!private_.empty()) ::unlinkat(dirFd_, private_.c_str(), 0);
  if (ownsDir_ && dirFd_ >= 0) ::close(dirFd_);
}

bool ReplacementFile::Write(std::span<const uint8_t> bytes) {
  return file_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool ReplacementFile::Write(std::string_view text) {
  return file_ && std::fwrite(text.data(), 1, text.size(), file_) == text.size();
}

void ReplacementFile::Fail(std::string why) {
  // The first reason is kept.
  if (error_.empty()) error_ = std::move(why);
  if (!private_.empty()) ::unlinkat(dirFd_, private_.c_str(), 0);
  private_.clear();
}

bool ReplacementFile::Commit(bool written) {
  if (!file_) return false;
  // A full disk shows at the flush or the close at the latest.
  errno = 0;
  // ferror also catches a write that failed earlier, even if this flush succeeds. errno may then
  // still be 0, and EIO stands in.
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  int failure = flushed ? 0 : (errno != 0 ? errno : EIO);
  if (std::fclose(file_) != 0 && failure == 0) failure = errno;
  // fclose ends the stream even when it fails, so the destructor must not close it again.
  file_ = nullptr;
  if (failure != 0 || !written) {
    Fail(failure != 0 ? std::strerror(failure) : "it could not be written whole");
    return false;
  }
  struct stat info {};
  // Looks at the entry itself, not at a link's target. If nothing can be read there, the rename
  // goes ahead and reports its own error.
  if (::fstatat(dirFd_, leaf_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(info.st_mode)) {
      Fail(S_ISLNK(info.st_mode) ? "a symbolic link stands at its name" : "something other than a file stands at its name");
      return false;
    }
    // A rename would replace just this name and leave the other names on the old contents.
    if (replacing_ == Replacing::kLonelyFile && info.st_nlink != 1) {
      Fail("the file at its name has another name as well");
      return false;
    }
  }
  // A link planted after the check is replaced, never followed.
  if (::renameat(dirFd_, private_.c_str(), dirFd_, leaf_.c_str()) != 0) {
    Fail(std::strerror(errno));
    return false;
  }
  // The private name is gone after the rename; clearing it tells the destructor there is nothing
  // to remove.
  private_.clear();
  return true;
}

}  // namespace folio::emu
