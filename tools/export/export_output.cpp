/*
 * Writes files and folders below one directory that is held open, reaching them by descriptor and
 * name and not by the full path again. Open checks the directory or makes it; MakeFolder adds
 * folders to folders_, the table of open descriptors by their names in the site. The text, byte
 * and image writers all go through Write, which finds the folder with Resolve, checks the place
 * with Clear and puts the finished file there by renaming. A folder has to be made before a file
 * can go into it, and a parent before its child. A failed step leaves its sentence in error_,
 * which later success does not clear.
 */
#include "tools/export/export_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frontend/common/png.h"
#include "platform/emu/replace_file.h"
#include "tools/common/archive_files.h"

namespace folio::archive {

namespace {

// O_NOFOLLOW fails on a link and O_DIRECTORY on anything else that is no directory, so check and
// open are one step. O_NOFOLLOW covers only the last part of the name. O_CLOEXEC keeps the
// descriptor from programs started by this one.
int OpenDirectory(int at, const char* name) {
  return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string Quoted(const std::filesystem::path& path) { return "\"" + Printable(path.string()) + "\""; }

}  // namespace

// As "/" is not among the characters taken, a name that passes is a single step and cannot lead to
// another folder. "a..b" passes, since only the whole names "." and ".." have a meaning of their
// own.
bool OutputDirectory::PlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The constructor in the header needs the name before ImagesDirectory is declared there, so it
// gets it through this function.
std::string OutputDirectory::ImagesDirectoryName() { return ImagesDirectory; }

std::unique_ptr<OutputDirectory> OutputDirectory::Open(const std::filesystem::path& path,
                                                       const std::filesystem::path& magazine, bool force,
                                                       std::string& error, bool withImages) {
  // "link/" would resolve the link that "link" names: the check is made on
  // the name without its trailing slashes, and again on what was opened.
  std::string name = path.string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  struct stat info {};
  // lstat describes a link itself, where stat would describe its target and hide it. Any failure
  // counts as "not there"; mkdir then tells the real reason, such as a missing parent.
  const bool existed = ::lstat(name.c_str(), &info) == 0;
  if (existed) {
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
    // Device and inode together identify a directory however its path is spelled, so "mag" and
    // "./mag" are seen as one.
    if (::stat(magazine.c_str(), &source) == 0 && source.st_dev == info.st_dev && source.st_ino == info.st_ino) {
      error = "the output " + Quoted(path) + " is the magazine directory itself.";
      return nullptr;
    }
  } else if (::mkdir(name.c_str(), 0755) != 0) {
    error = "the output " + Quoted(path) + " cannot be created: " + std::strerror(errno) + ".";
    return nullptr;
  }

  const int fd = OpenDirectory(AT_FDCWD, name.c_str());
  if (fd < 0) {
    error = "the output " + Quoted(path) + " cannot be opened: " + std::strerror(errno) + ".";
    return nullptr;
  }
  struct stat opened {};
  // What was opened must be what was checked, since the name could have come to mean something
  // else in between. A directory just made has no earlier inode to compare with.
  if (::fstat(fd, &opened) != 0 || (existed && (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino))) {
    error = "the output " + Quoted(path) + " changed while it was opened; give a directory's own path.";
    ::close(fd);
    return nullptr;
  }
  // Without the images folder in the table, Resolve refuses a name under "images/" unless
  // MakeFolder makes it first.
  if (!withImages) return std::unique_ptr<OutputDirectory>(new OutputDirectory(path, fd));
  // EEXIST does not say what stands there; opening it below does, and turns down a link or a file.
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
  // From here the object owns both descriptors; until now every early return had to close `fd`
  // itself.
  return std::unique_ptr<OutputDirectory>(new OutputDirectory(path, fd, imagesFd));
}

OutputDirectory::~OutputDirectory() {
  // The images folder's descriptor is in this table like the others, so it needs no close of its
  // own.
  for (const auto& [name, fd] : folders_) ::close(fd);
  if (fd_ >= 0) ::close(fd_);
}

bool OutputDirectory::MakeFolder(std::string_view folder) {
  if (folders_.count(folder)) return true;
  // "reader/magazine" splits into the parent "reader", looked up among the folders made, and the
  // leaf "magazine". A name without a slash goes straight into the site's directory.
  const size_t slash = folder.rfind('/');
  int parent = fd_;
  if (slash != std::string_view::npos) {
    const auto found = folders_.find(folder.substr(0, slash));
    if (found == folders_.end()) {
      error_ = "the folder \"" + Printable(folder) + "\" has no parent folder made yet.";
      return false;
    }
    parent = found->second;
  }
  const std::string leaf(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
  // The leaf alone needs the check: the parent part matched a name already in the table, which was
  // checked when it went in.
  if (!PlainName(leaf)) {
    error_ = "the name \"" + Printable(folder) + "\" is not one the exporter writes.";
    return false;
  }
  if (::mkdirat(parent, leaf.c_str(), 0755) != 0 && errno != EEXIST) {
    error_ = "the folder " + Quoted(path_ / std::string(folder)) + " cannot be created: " + std::strerror(errno) + ".";
    return false;
  }
  const int fd = OpenDirectory(parent, leaf.c_str());
  if (fd < 0) {
    error_ = Quoted(path_ / std::string(folder)) + " is not a directory of its own (a link or a file stands there).";
    return false;
  }
  folders_.emplace(std::string(folder), fd);
  return true;
}

// "images/a.png" gives the descriptor of "images" and the leaf "a.png"; "a.html" gives the site's
// own directory. A name ending in "/" leaves an empty leaf, which PlainName refuses.
bool OutputDirectory::Resolve(std::string_view name, int& dirFd, std::string& leaf) {
  const size_t slash = name.rfind('/');
  dirFd = fd_;
  leaf = std::string(name);
  if (slash != std::string_view::npos) {
    const auto found = folders_.find(name.substr(0, slash));
    if (found == folders_.end()) {
      error_ = "the name \"" + Printable(name) + "\" is not one the exporter writes.";
      return false;
    }
    dirFd = found->second;
    leaf = std::string(name.substr(slash + 1));
  }
  if (!PlainName(leaf)) {
    error_ = "the name \"" + Printable(name) + "\" is not one the exporter writes.";
    return false;
  }
  return true;
}

bool OutputDirectory::Clear(int dirFd, const std::string& leaf, std::string_view name) {
  struct stat info {};
  // A name that is free, or cannot be looked at, counts as clear, and the write itself then
  // reports any trouble. A link is seen as a link, not as its target, and so is refused.
  if (::fstatat(dirFd, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(info.st_mode)) return true;
  error_ = Quoted(path_ / std::string(name)) + " exists and is not a regular file.";
  return false;
}

bool OutputDirectory::Write(std::string_view name, const std::function<bool(std::FILE*)>& fill) {
  int dirFd = -1;
  std::string leaf;
  if (!Resolve(name, dirFd, leaf) || !Clear(dirFd, leaf, name)) return false;
  // Written under a private name and renamed into place: a full disk or a
  // killed run leaves no half page, and a link planted meanwhile is
  // replaced, never followed.
  emu::ReplacementFile file(dirFd, leaf);
  // `fill` runs only when the file could be opened, and its result goes to Commit, so a failed
  // fill and a failed commit end in the same message.
  if (!file.get() || !file.Commit(fill(file.get()))) {
    // Renamed() parts a fault before the new file took its place from one after it, when saying
    // "cannot be written" would be untrue.
    error_ = Quoted(path_ / std::string(name)) + (file.Renamed() ? " is written, but " : " cannot be written: ") +
             file.Error() + ".";
    return false;
  }
  return true;
}

bool OutputDirectory::WriteText(std::string_view name, std::string_view text) {
  return WriteBytes(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool OutputDirectory::WriteBytes(std::string_view name, std::span<const uint8_t> bytes) {
  // An empty file's bytes may have no address, which fwrite may not be given.
  return Write(name, [&](std::FILE* file) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  });
}

bool OutputDirectory::WriteImage(std::string_view name, const Image& image) {
  return Write(name, [&](std::FILE* file) { return frontend::WritePng(file, image.rgb, image.width, image.height); });
}

}  // namespace folio::archive
