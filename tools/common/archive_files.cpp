#include "tools/common/archive_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "platform/emu/host_files.h"

namespace folio::archive {

std::vector<std::string> ListNames(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

Entry LookUp(const std::filesystem::path& directory, std::string_view name) {
  Entry entry;
  entry.asked = std::string(name);
  const std::string base = directory.string() + "/";
  struct stat info {};
  // The same lookup as the reader's.
  const std::optional<std::string> found = emu::FindDosEntry(directory.string(), entry.asked);
  if (!found || ::lstat((base + *found).c_str(), &info) != 0) return entry;
  entry.found = *found;
  if (S_ISLNK(info.st_mode)) {
    entry.kind = EntryKind::kSymlink;
  } else if (S_ISDIR(info.st_mode)) {
    entry.kind = EntryKind::kDirectory;
  } else if (!S_ISREG(info.st_mode)) {
    entry.kind = EntryKind::kOther;
  } else {
    const int fd = emu::OpenRegularFile(base + entry.found, O_RDONLY);
    entry.kind = fd < 0 ? EntryKind::kUnreadable : EntryKind::kRegular;
    entry.size = uint64_t(info.st_size);
    if (fd >= 0) ::close(fd);
  }
  return entry;
}

bool ReadBlocks(const std::filesystem::path& path,
                const std::function<bool(std::span<const uint8_t>)>& consume) {
  const int fd = emu::OpenRegularFile(path.string(), O_RDONLY);
  if (fd < 0) return false;
  std::array<uint8_t, 65536> block;
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!consume(std::span<const uint8_t>(block.data(), size_t(n)))) break;
  }
  ::close(fd);
  return true;
}

std::string Printable(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto byte = uint8_t(c);
    if (byte >= 32 && byte < 127 && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace folio::archive
