#include "tests/support/archives.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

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

// RAR in the format of RAR 1.5 to 4.x, every member stored (method 0x30):
// a marker block, the archive header, a file header and the bytes of each
// member, and the end block. Each block's header begins with the low 16
// bits of the CRC-32 of the header after that field; a file header also
// holds the CRC-32 of the member's bytes. Members are written as from a
// Unix host, whose attributes are the file's mode: a link's bytes are its
// target.
class RarWriter {
 public:
  Bytes Archive(const std::vector<ArchiveMember>& members) {
    out_ = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};  // the marker block
    Block(kArchiveHeader, 0, Bytes(6, 0));           // two reserved fields
    for (const ArchiveMember& member : members) File(member);
    Block(kEnd, kOldVersionsSkip, {});
    return out_;
  }

 private:
  static constexpr uint8_t kArchiveHeader = 0x73, kFileHeader = 0x74, kEnd = 0x7B;
  static constexpr uint16_t kOldVersionsSkip = 0x4000, kDataFollows = 0x8000, kDirectory = 0x00E0;
  static constexpr uint8_t kUnixHost = 3, kVersion20 = 20, kStored = 0x30;
  // 1 January 2000, 00:00, as MS-DOS writes a date and time.
  static constexpr uint32_t kDosTime = uint32_t((2000 - 1980) << 9 | 1 << 5 | 1) << 16;

  static void Put16(Bytes& bytes, uint32_t value) {
    for (int shift = 0; shift < 16; shift += 8) bytes.push_back(uint8_t(value >> shift));
  }
  static void Put32(Bytes& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
  }
  static uint32_t Crc32(const Bytes& bytes) {
    return uint32_t(crc32(crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size())));
  }

  // A block: its type, flags and size, then `fields`; the CRC before them.
  void Block(uint8_t type, uint16_t flags, const Bytes& fields) {
    Bytes header = {type};
    Put16(header, flags);
    Put16(header, uint32_t(2 + header.size() + 2 + fields.size()));
    header.insert(header.end(), fields.begin(), fields.end());
    Put16(out_, Crc32(header) & 0xFFFF);
    out_.insert(out_.end(), header.begin(), header.end());
  }

  void File(const ArchiveMember& member) {
    const bool folder = !member.path.empty() && member.path.back() == '/';
    const bool link = !member.linkTarget.empty();
    const std::string name = folder ? member.path.substr(0, member.path.size() - 1) : member.path;
    const Bytes data = link ? Bytes(member.linkTarget.begin(), member.linkTarget.end()) : member.bytes;
    Bytes fields;
    Put32(fields, uint32_t(data.size()));  // packed: stored as it is
    Put32(fields, uint32_t(data.size()));
    fields.push_back(kUnixHost);
    Put32(fields, Crc32(data));
    Put32(fields, kDosTime);
    fields.push_back(kVersion20);
    fields.push_back(kStored);
    Put16(fields, uint32_t(name.size()));
    Put32(fields, folder ? 040755u : link ? 0120777u : 0100644u);
    fields.insert(fields.end(), name.begin(), name.end());
    Block(kFileHeader, uint16_t(kDataFollows | (folder ? kDirectory : 0)), fields);
    out_.insert(out_.end(), data.begin(), data.end());
  }

  Bytes out_;
};

}  // namespace

bool WriteArchive(const fs::path& archive, ArchiveFormat format, const std::vector<ArchiveMember>& members,
                  const char* options) {
  if (format == ArchiveFormat::kLha) return WriteLha(archive, members);
  if (format == ArchiveFormat::kRar) {
    try {
      WriteFile(archive, RarWriter().Archive(members));
    } catch (const std::runtime_error&) {
      return false;
    }
    return true;
  }
  struct archive* a = NewArchiveWriter(archive, format, options);
  bool ok = a != nullptr;
  for (const ArchiveMember& member : members) {
    if (!ok) break;
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.path.c_str());
    const bool folder = !member.path.empty() && member.path.back() == '/';
    const bool link = !member.linkTarget.empty();
    archive_entry_set_filetype(entry, folder ? AE_IFDIR : link ? AE_IFLNK : AE_IFREG);
    archive_entry_set_perm(entry, folder ? 0755 : 0644);
    if (link) archive_entry_set_symlink(entry, member.linkTarget.c_str());
    archive_entry_set_size(entry, la_int64_t(member.bytes.size()));
    ok = archive_write_header(a, entry) == ARCHIVE_OK &&
         (member.bytes.empty() ||
          archive_write_data(a, member.bytes.data(), member.bytes.size()) == la_ssize_t(member.bytes.size()));
    archive_entry_free(entry);
  }
  if (a != nullptr) {
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
  }
  return ok;
}

}  // namespace folio::test
