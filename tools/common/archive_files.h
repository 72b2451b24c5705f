// Files of a magazine directory, found as the reader finds them: by plain
// name, exactly or else ignoring ASCII letter case, opened only when they are
// regular files reached without a symbolic link.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace folio::archive {

enum class EntryKind : uint8_t {
  kMissing,     // no entry of that name in any letter case
  kRegular,     // a regular file that can be opened for reading
  kUnreadable,  // a regular file that cannot be opened
  kDirectory,
  kSymlink,
  kOther,       // a device, a FIFO, a socket
};

struct Entry {
  std::string asked;  // the name the reader asks for
  std::string found;  // the entry it gets; empty when missing
  EntryKind kind = EntryKind::kMissing;
  uint64_t size = 0;  // of a regular file

  bool Opens() const { return kind == EntryKind::kRegular; }
  bool CaseDiffers() const { return !found.empty() && found != asked; }
};

// The entry the reader's lookup of `name` in `directory` finds: the exact
// name when it exists, else the lowest name in byte order that equals it
// ignoring ASCII case.
Entry LookUp(const std::filesystem::path& directory, std::string_view name);

// The names of the directory's entries, sorted; empty when it cannot be read.
std::vector<std::string> ListNames(const std::filesystem::path& directory);

// Streams a regular file's bytes in blocks to `consume`, which returns false
// to stop. False when the file cannot be opened as a regular file without
// following a link.
bool ReadBlocks(const std::filesystem::path& path,
                const std::function<bool(std::span<const uint8_t>)>& consume);

// A name for messages: printable ASCII as it is, other bytes as \xNN.
std::string Printable(std::string_view name);

}  // namespace folio::archive
