// Archives made by the tests themselves: ZIP, 7z, tar (plain or gzipped) and
// ISO 9660 images through libarchive, LHA through the `lha` program, RAR by
// its own writer here (no Debian program writes RAR).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/archive_writer.h"
#include "tests/support/support.h"

namespace folio::test {

struct ArchiveMember {
  std::string path;  // inside the archive, "/" between folders; a folder ends in "/"
  Bytes bytes;
  std::string linkTarget = {};  // set: a symbolic link to it
};

// Every file, link and folder (not what is inside it) of a directory as members
// under `prefix` (empty or ending in "/"), their names upper-cased when asked.
std::vector<ArchiveMember> MembersOf(const std::filesystem::path& dir, const std::string& prefix = "",
                                     bool upperCase = false);

// Writes the members into a new archive; false when it cannot be made.
// `options` are libarchive's writer options ("7zip:compression=store"),
// not for LHA or RAR.
bool WriteArchive(const std::filesystem::path& archive, ArchiveFormat format,
                  const std::vector<ArchiveMember>& members, const char* options = nullptr);

}  // namespace folio::test
