/*
 * Resolves a DOS-style name to a real directory entry, and opens files so that only regular ones
 * are kept. FindDosEntry gives the name as the host spells it; OpenRegularFile opens a path and
 * hands the descriptor to KeepIfRegular, which checks the type on the descriptor itself, so the
 * file checked is the file read. KeepLocalIfRegular is its counterpart for folders that
 * OnLocalFileSystem accepts, and OpenCachedBeneath is an open that fails rather than waits. Both
 * Keep functions take over the descriptor: they return it, or close it and return -1.
 */
#include "platform/emu/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#if defined(__linux__) && !defined(__EMSCRIPTEN__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define FOLIO_HAS_OPENAT2 1
#endif

namespace folio::emu {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::optional<std::string> FindDosEntry(const std::string& directory, const std::string& name) {
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link counts as found even when its target is
  // gone.
  if (::lstat((directory + "/" + name).c_str(), &info) == 0) return name;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> match;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    // With README.TXT and Readme.txt present, readme.txt gives README.TXT, since 'E' (45h) sorts
    // before 'e' (65h).
    if (EqualIgnoringAsciiCase(candidate, name) && (!match || candidate < *match)) {
      match = std::string(candidate);
    }
  }
  ::closedir(dir);
  return match;
}

int OpenRegularFile(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return KeepIfRegular(fd, flags);
}

int KeepIfRegular(int fd, int flags) {
  if (fd < 0) return -1;
  struct stat info {};
  // F_SETFL sets the status flags it may change (O_NONBLOCK, O_APPEND and
  // the like) as given: the open's own, so only O_NONBLOCK goes.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int KeepLocalIfRegular(int fd, uint64_t& size) {
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Written only on success; after -1 the caller's size is unchanged.
  size = uint64_t(info.st_size);
  return fd;
}

bool OnLocalFileSystem(int dir) {
  // statfs's magic numbers of file systems on a disk or in memory.
  static constexpr std::array<uint32_t, 11> kLocal = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // XFS
      0x9123683E,  // Btrfs
      0x01021994,  // tmpfs
      0x858458F6,  // ramfs
      0xF2F52010,  // F2FS
      0x4D44,      // FAT
      0x2011BAB0,  // exFAT
      0x9660,      // ISO 9660
      0x15013346,  // UDF
      0x73717368,  // SquashFS
  };
  struct statfs info {};
  if (::fstatfs(dir, &info) != 0) return false;
  // The cast to 32 bits lets 0x9123683E match even where f_type is a signed type.
  for (const uint32_t magic : kLocal)
    if (uint32_t(info.f_type) == magic) return true;
  return false;
}

int OpenCachedBeneath(int dir, const char* name, int flags) {
#if defined(FOLIO_HAS_OPENAT2) && defined(SYS_openat2)
  open_how how{};
  // Going through unsigned keeps a set top bit from being sign-extended into the upper half of the
  // 64-bit field.
  how.flags = static_cast<__u64>(static_cast<unsigned>(flags | O_CLOEXEC));
  how.resolve = RESOLVE_CACHED | RESOLVE_NO_XDEV | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int fd;
  do {
    fd = int(::syscall(SYS_openat2, dir, name, &how, sizeof how));
  } while (fd < 0 && errno == EINTR);
  // An older kernel knows no openat2 (ENOSYS) or no RESOLVE_CACHED (EINVAL).
  if (fd < 0 && errno == EINVAL) errno = ENOSYS;
  return fd;
#else
  (void)dir;
  (void)name;
  (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace folio::emu
