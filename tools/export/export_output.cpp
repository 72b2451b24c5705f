#include "tools/export/export_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frontend/common/png.h"
#include "tools/common/archive_files.h"

namespace folio::archive {

namespace {

bool PlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

int OpenDirectory(int at, const char* name) {
  return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string Quoted(const std::filesystem::path& path) { return "\"" + Printable(path.string()) + "\""; }

}  // namespace

std::unique_ptr<OutputDirectory> OutputDirectory::Open(const std::filesystem::path& path,
                                                       const std::filesystem::path& magazine, bool force,
                                                       std::string& error) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) {
      error = "the output " + Quoted(path) + " is a symbolic link; give a directory's own path.";
      return nullptr;
    }
    if (!S_ISDIR(info.st_mode)) {
      error = "the output " + Quoted(path) + " exists and is not a directory.";
      return nullptr;
    }
    if (!force) {
      error = "the output " + Quoted(path) + " exists already; --force writes into it.";
      return nullptr;
    }
    struct stat source {};
    if (::stat(magazine.c_str(), &source) == 0 && source.st_dev == info.st_dev && source.st_ino == info.st_ino) {
      error = "the output " + Quoted(path) + " is the magazine directory itself.";
      return nullptr;
    }
  } else if (::mkdir(path.c_str(), 0755) != 0) {
    error = "the output " + Quoted(path) + " cannot be created: " + std::strerror(errno) + ".";
    return nullptr;
  }

  const int fd = OpenDirectory(AT_FDCWD, path.c_str());
  if (fd < 0) {
    error = "the output " + Quoted(path) + " cannot be opened: " + std::strerror(errno) + ".";
    return nullptr;
  }
  if (::mkdirat(fd, ImagesDirectory, 0755) != 0 && errno != EEXIST) {
    error = "the folder " + Quoted(path / ImagesDirectory) + " cannot be created: " + std::strerror(errno) + ".";
    ::close(fd);
    return nullptr;
  }
  const int imagesFd = OpenDirectory(fd, ImagesDirectory);
  if (imagesFd < 0) {
    error = Quoted(path / ImagesDirectory) + " is not a directory of its own (a link or a file stands there).";
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<OutputDirectory>(new OutputDirectory(path, fd, imagesFd));
}

OutputDirectory::~OutputDirectory() {
  if (imagesFd_ >= 0) ::close(imagesFd_);
  if (fd_ >= 0) ::close(fd_);
}

bool OutputDirectory::Resolve(std::string_view name, int& dirFd, std::string& leaf) {
  const std::string_view images = std::string_view(ImagesDirectory);
  if (name.size() > images.size() + 1 && name.substr(0, images.size()) == images && name[images.size()] == '/') {
    dirFd = imagesFd_;
    leaf = std::string(name.substr(images.size() + 1));
  } else {
    dirFd = fd_;
    leaf = std::string(name);
  }
  if (!PlainName(leaf)) {
    error_ = "the name \"" + Printable(name) + "\" is not one the exporter writes.";
    return false;
  }
  return true;
}

bool OutputDirectory::Clear(int dirFd, const std::string& leaf, std::string_view name) {
  struct stat info {};
  if (::fstatat(dirFd, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return true;
  if (!S_ISREG(info.st_mode)) {
    error_ = Quoted(path_ / std::string(name)) + " exists and is not a regular file.";
    return false;
  }
  if (::unlinkat(dirFd, leaf.c_str(), 0) != 0) {
    error_ = Quoted(path_ / std::string(name)) + " cannot be replaced: " + std::strerror(errno) + ".";
    return false;
  }
  return true;
}

bool OutputDirectory::WriteText(std::string_view name, std::string_view text) {
  int dirFd = -1;
  std::string leaf;
  if (!Resolve(name, dirFd, leaf) || !Clear(dirFd, leaf, name)) return false;
  const int fd = ::openat(dirFd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error_ = Quoted(path_ / std::string(name)) + " cannot be written: " + std::strerror(errno) + ".";
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  const bool closed = ::close(fd) == 0;
  if (done != text.size() || !closed) {
    error_ = Quoted(path_ / std::string(name)) + " could not be written whole.";
    return false;
  }
  return true;
}

bool OutputDirectory::WriteImage(std::string_view name, const Image& image) {
  int dirFd = -1;
  std::string leaf;
  if (!Resolve(name, dirFd, leaf) || !Clear(dirFd, leaf, name)) return false;
  // The PNG writer takes a path: the directory is reached through its own
  // descriptor, and the name has just been cleared, so no link is followed.
  static const bool viaDescriptors = ::access("/proc/self/fd", X_OK) == 0;
  const std::filesystem::path through =
      viaDescriptors ? std::filesystem::path("/proc/self/fd") / std::to_string(dirFd) / leaf : path_ / std::string(name);
  if (!frontend::WritePng(through, image.rgb, image.width, image.height)) {
    error_ = Quoted(path_ / std::string(name)) + " cannot be written.";
    return false;
  }
  return true;
}

}  // namespace folio::archive
