// Files of the run-time: plain names in the machine's directory, found
// case-insensitively as on a DOS disk, behind the emulator's own handles.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "platform/emu/host_files.h"
#include "platform/emu/machine_internal.h"

namespace folio::emu::detail {

namespace {

bool ValidName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

platform::Runtime::File RuntimeImpl::AddFile(int fd, std::string_view name) {
  File handle = kFirstHandle;
  while (files_.count(handle) != 0) ++handle;  // the lowest free number, as DOS gives
  files_.emplace(handle, OpenFile{fd, std::string(name)});
  return handle;
}

int RuntimeImpl::FileDescriptor(File file) const {
  const auto found = files_.find(file);
  return found == files_.end() ? -1 : found->second.fd;
}

platform::Runtime::File RuntimeImpl::Open(std::string_view name) {
  const std::string asked(name);
  const std::string directory = core_.config.directory.string();
  int fd = -1;
  if (ValidName(name)) {
    if (const std::optional<std::string> entry = FindDosEntry(directory, asked)) {
      // Reading only: a magazine on read-only media must still open.
      fd = OpenRegularFile(directory + "/" + *entry, O_RDONLY);
    }
  }
  if (fd < 0) {
    core_.Record("file.open-failed " + asked);
    return kNoFile;
  }
  core_.Record("file.open " + asked);
  return AddFile(fd, name);
}

platform::Runtime::File RuntimeImpl::Create(std::string_view name) {
  const std::string asked(name);
  const std::string directory = core_.config.directory.string();
  int fd = -1;
  if (ValidName(name)) {
    const std::string entry = FindDosEntry(directory, asked).value_or(asked);
    const std::string path = directory + "/" + entry;
    struct stat info {};
    const bool exists = ::lstat(path.c_str(), &info) == 0;
    // Only a regular file is replaced; nothing is truncated through a link,
    // symbolic or hard (a second name may lie outside the directory). The
    // check is made again on what was opened, before anything is cut.
    if (!exists || (S_ISREG(info.st_mode) && info.st_nlink == 1)) {
      fd = OpenRegularFile(path, O_WRONLY | O_CREAT);
      struct stat opened {};
      if (fd >= 0 && (::fstat(fd, &opened) != 0 || opened.st_nlink != 1 || ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        fd = -1;
      }
    }
  }
  if (fd < 0) {
    core_.Record("file.create-failed " + asked);
    return kNoFile;
  }
  core_.Record("file.create " + asked);
  return AddFile(fd, name);
}

uint32_t RuntimeImpl::Read(File file, void* destination, uint32_t count) {
  const int fd = FileDescriptor(file);
  if (fd < 0 || destination == nullptr) return 0;
  count = std::min(count, kMaxTransfer);
  auto* bytes = static_cast<uint8_t*>(destination);
  uint32_t moved = 0;
  while (moved < count) {
    const ssize_t n = ::read(fd, bytes + moved, count - moved);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    moved += static_cast<uint32_t>(n);
  }
  return moved;
}

uint32_t RuntimeImpl::WriteFile(File file, const void* source, uint32_t count) {
  const int fd = FileDescriptor(file);
  if (fd < 0 || source == nullptr) return 0;
  count = std::min(count, kMaxTransfer);
  const auto* bytes = static_cast<const uint8_t*>(source);
  uint32_t moved = 0;
  while (moved < count) {
    const ssize_t n = ::write(fd, bytes + moved, count - moved);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    moved += static_cast<uint32_t>(n);
  }
  return moved;
}

void RuntimeImpl::Close(File file) {
  const auto found = files_.find(file);
  if (found == files_.end()) return;
  ::close(found->second.fd);
  core_.Record("file.close " + found->second.name);
  files_.erase(found);
}

}  // namespace folio::emu::detail
