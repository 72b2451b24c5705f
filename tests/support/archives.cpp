/*
 * Turns a host folder into a list of members, and such a list into an archive. WriteArchive sends
 * LHA to an outside program, which packs a staging copy of the members, and streams the other
 * formats through libarchive, a header and then the data for each member. On both ways a trailing
 * "/" in the path marks a folder and a non-empty linkTarget a symbolic link.
 */
#include "tests/support/archives.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>

namespace folio::test {

namespace fs = std::filesystem;

std::vector<ArchiveMember> MembersOf(const fs::path& dir, const std::string& prefix, bool upperCase) {
  std::vector<ArchiveMember> members;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // Only the entry's own name changes case, not the prefix. The lambda takes an unsigned char
    // because toupper is undefined for negative values.
    if (upperCase) std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // Links come first: is_regular_file and is_directory follow them, so a link to a file would
    // otherwise be stored as a copy of its contents.
    if (entry.is_symlink())
      members.push_back({prefix + name, {}, fs::read_symlink(entry.path()).string()});
    else if (!entry.is_regular_file() && !entry.is_directory())
      continue;
    else if (entry.is_directory())
      members.push_back({prefix + name + "/", {}});
    else
      members.push_back({prefix + name, ReadFile(entry.path())});
  }
  // A directory is iterated in no fixed order; sorting gives the same member order on each run.
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return members;
}

namespace {

// LHA archives come from the `lha` program, run on a copy of the members.
bool WriteLha(const fs::path& archive, const std::vector<ArchiveMember>& members) {
  TempDir staging;
  std::vector<std::string> args = {"-aq", fs::absolute(archive).string()};
  for (const ArchiveMember& member : members) {
    const fs::path file = staging / member.path;
    args.push_back(member.path);
    if (!member.path.empty() && member.path.back() == '/') {
      fs::create_directories(file);
      continue;
    }
    if (!member.linkTarget.empty()) {
      fs::create_symlink(member.linkTarget, file);
      continue;
    }
    // A list may name "a/b.txt" without "a/", so the parent folder is made here.
    fs::create_directories(file.parent_path());
    WriteFile(file, member.bytes);
  }
  return RunProgram("lha", args, {}, staging.path()).exitCode == 0 && fs::exists(archive);
}

}  // namespace

bool WriteArchive(const fs::path& archive, ArchiveFormat format, const std::vector<ArchiveMember>& members) {
  if (format == ArchiveFormat::kLha) return WriteLha(archive, members);
  struct archive* a = archive_write_new();
  bool ok = a != nullptr;
  if (ok) {
    const int set = format == ArchiveFormat::kZip        ? archive_write_set_format_zip(a)
                    : format == ArchiveFormat::kSevenZip ? archive_write_set_format_7zip(a)
                    : format == ArchiveFormat::kIso      ? archive_write_set_format_iso9660(a)
                                                         : archive_write_set_format_pax_restricted(a);
    ok = set == ARCHIVE_OK && archive_write_open_filename(a, archive.c_str()) == ARCHIVE_OK;
  }
  for (const ArchiveMember& member : members) {
    if (!ok) break;
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.path.c_str());
    const bool folder = !member.path.empty() && member.path.back() == '/';
    const bool link = !member.linkTarget.empty();
    // A path ending in "/" wins over a link target when a member has both.
    archive_entry_set_filetype(entry, folder ? AE_IFDIR : link ? AE_IFLNK : AE_IFREG);
    archive_entry_set_perm(entry, folder ? 0755 : 0644);
    if (link) archive_entry_set_symlink(entry, member.linkTarget.c_str());
    archive_entry_set_size(entry, la_int64_t(member.bytes.size()));
    // Empty members, folders and links among them, are complete with their header. A short write
    // counts as a failure.
    ok = archive_write_header(a, entry) == ARCHIVE_OK &&
         (member.bytes.empty() ||
          archive_write_data(a, member.bytes.data(), member.bytes.size()) == la_ssize_t(member.bytes.size()));
    archive_entry_free(entry);
  }
  if (a != nullptr) {
    // The close stands before "&& ok" so that it runs even after a failed member; it also writes
    // the archive's end, and its own failure makes the result false.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
  }
  return ok;
}

}  // namespace folio::test
