// How the emulated PC finds and opens files in a host directory, for every
// part of the program that must find the same file the reader finds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace folio::emu {

// True when two names are equal ignoring the letter case of ASCII letters.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// The entry that a DOS lookup of `name` in `directory` finds: the exact name
// when it exists, else the entry equal to it ignoring ASCII case (the lowest
// in byte order when several are, so that the choice does not depend on
// directory order).
std::optional<std::string> FindDosEntry(const std::string& directory, const std::string& name);

// Opens `path` with `flags` without following a symbolic link and without
// blocking (a FIFO with no writer, a device); keeps the descriptor, in
// blocking mode, only for a regular file. -1 otherwise.
int OpenRegularFile(const std::string& path, int flags);
// The rest of it: `fd`, opened with `flags` and O_NONBLOCK, back in
// blocking mode when it is a regular file; else closed, and -1.
int KeepIfRegular(int fd, int flags);
// The same for a descriptor on a file system that OnLocalFileSystem
// accepts, which stays non-blocking: there a regular file reads the same
// with O_NONBLOCK as without (a read gives up rather than wait only when it
// asks to, with RWF_NOWAIT; the flag matters to pipes, sockets and
// devices), so no call is spent to clear it. `size` gets the file's size.
int KeepLocalIfRegular(int fd, uint64_t& size);

// True for a file system whose calls never wait for anything but a local
// disk or memory (ext4, XFS, Btrfs, tmpfs, FAT, ISO 9660 and the like);
// false for network and FUSE file systems, overlays and any other. `dir`
// is a descriptor of a folder on it; the call may wait as any call there may.
bool OnLocalFileSystem(int dir);

// Opens `name` in the folder `dir` only when the kernel's caches answer
// the whole lookup and it crosses no mount point (a file bound over another
// lies on another file system): -1 with errno EAGAIN when they do not,
// EXDEV for a mount point, ENOSYS where the system cannot say, else as
// openat.
int OpenCachedBeneath(int dir, const char* name, int flags);

}  // namespace folio::emu
