/*
 * Finds and reads a magazine's files through its MagazineSource and makes names fit for messages.
 * LookUp settles what a name leads to and whether it opens; ReadBlocks takes the resulting Entry
 * and streams that file. No file stays open between the two, so each read finds its file anew.
 */
#include "tools/common/archive_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "platform/emu/host_io.h"

namespace folio::archive {

std::vector<std::string> ListNames(emu::MagazineSource& magazine) { return magazine.Names(); }

Entry LookUp(emu::MagazineSource& magazine, std::string_view name) {
  Entry entry;
  entry.asked = std::string(name);
  // The same lookup as the reader's.
  const std::optional<emu::SourceEntry> found = magazine.Find(name);
  if (!found) return entry;
  entry.found = found->name;
  switch (found->kind) {
    case emu::SourceEntryKind::kSymlink: entry.kind = EntryKind::kSymlink; break;
    case emu::SourceEntryKind::kDirectory: entry.kind = EntryKind::kDirectory; break;
    case emu::SourceEntryKind::kOther: entry.kind = EntryKind::kOther; break;
    case emu::SourceEntryKind::kUnreadable: entry.kind = EntryKind::kUnreadable; break;
    case emu::SourceEntryKind::kRegular: {
      // A regular file may still refuse to open, so it is opened once as a test and closed again
      // at once.
      const std::optional<emu::OpenedFile> opened = magazine.Open(*found);
      entry.kind = opened ? EntryKind::kRegular : EntryKind::kUnreadable;
      entry.size = found->size;
      if (opened) emu::CloseOpened(*opened, emu::DefaultHostIo());
      break;
    }
  }
  return entry;
}

bool ReadBlocks(emu::MagazineSource& magazine, const Entry& entry,
                const std::function<bool(std::span<const uint8_t>)>& consume) {
  const std::optional<emu::SourceEntry> found = magazine.Find(entry.found);
  // Find can fall back to another letter case. If the entry seen by LookUp has gone since, this
  // refuses such a substitute.
  if (!found || found->name != entry.found) return false;
  return emu::ReadEntry(magazine, *found, consume);
}

std::string Printable(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto byte = uint8_t(c);
    // The backslash is escaped too, so that an escape cannot be mistaken for the same characters
    // in a name.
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
