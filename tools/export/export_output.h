// The directory a website is written into. Every file goes inside it by a
// name the exporter builds itself; no link is followed out of it, and
// nothing outside it is created or changed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tools/export/export_render.h"

namespace folio::archive {

class OutputDirectory {
 public:
  // Creates `path` (its parent must exist), or with `force` takes an
  // existing directory; refuses a symbolic link, anything that is not a
  // directory, and the magazine directory itself. Makes its images folder
  // unless told not to. On failure, nullptr and a sentence in `error`.
  static std::unique_ptr<OutputDirectory> Open(const std::filesystem::path& path,
                                               const std::filesystem::path& magazine, bool force,
                                               std::string& error, bool withImages = true);
  ~OutputDirectory();
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;

  // A plain name, or a folder's ("images/", or one made by MakeFolder) and
  // a plain name. False, with a sentence in `error`, when it cannot be
  // written.
  bool WriteText(std::string_view name, std::string_view text);
  bool WriteImage(std::string_view name, const Image& image);
  bool WriteBytes(std::string_view name, std::span<const uint8_t> bytes);

  // Makes a folder of the site ("reader", then "reader/magazine": its parent
  // first), or takes the one there; refuses a link or a file in its place.
  bool MakeFolder(std::string_view folder);

  // True for a name the exporter writes in a folder: letters, digits, "-",
  // "_" and ".", not "." or "..".
  static bool PlainName(std::string_view name);

  const std::string& Error() const { return error_; }

 private:
  OutputDirectory(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  OutputDirectory(std::filesystem::path path, int fd, int imagesFd) : path_(std::move(path)), fd_(fd) {
    folders_[ImagesDirectoryName()] = imagesFd;
  }
  static std::string ImagesDirectoryName();
  // The directory descriptor and the plain name for `name`; false if the
  // name is not one this directory takes.
  bool Resolve(std::string_view name, int& dirFd, std::string& leaf);
  // False if something other than a regular file stands at the name.
  bool Clear(int dirFd, const std::string& leaf, std::string_view name);
  // Writes the file whole by `fill`, or leaves what stood at its name.
  bool Write(std::string_view name, const std::function<bool(std::FILE*)>& fill);

  std::filesystem::path path_;
  int fd_ = -1;
  std::map<std::string, int, std::less<>> folders_;  // by their names in the site, each open
  std::string error_;
};

inline constexpr char ImagesDirectory[] = "images";

}  // namespace folio::archive
