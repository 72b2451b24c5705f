// Files of a magazine (a directory, or an archive held in memory), found as
// the reader finds them: by plain name, exactly or else ignoring ASCII letter
// case, opened only when they are regular files reached without a symbolic
// link.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emu/magazine_source.h"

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

// The entry the reader's lookup of `name` in the magazine finds: the exact
// name when it exists, else the lowest name in byte order that equals it
// ignoring ASCII case.
Entry LookUp(emu::MagazineSource& magazine, std::string_view name);

// The names of the magazine's entries, sorted; empty when it cannot be read.
std::vector<std::string> ListNames(emu::MagazineSource& magazine);

// Streams a regular file's bytes in blocks to `consume`, which returns false
// to stop. False when the entry cannot be opened as a regular file without
// following a link, or a read fails (an I/O error, a file system that does
// not answer).
bool ReadBlocks(emu::MagazineSource& magazine, const Entry& entry,
                const std::function<bool(std::span<const uint8_t>)>& consume);

// A name for messages: printable ASCII as it is, other bytes as \xNN.
std::string Printable(std::string_view name);

}  // namespace folio::archive
