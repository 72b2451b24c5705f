// A magazine inside an archive, read with libarchive into memory: the folder
// that holds the reader's files is found, and its files read, within the
// limits.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/emu/host_files.h"
#include "platform/emu/host_io.h"
#include "platform/emu/quoted.h"
#include "platform/emu/magazine_source_internal.h"

namespace folio::emu::detail {

namespace {

// The shift drops anything below a whole megabyte, so 1,572,864 bytes read as "1 MB".
std::string Megabytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// Frees the libarchive handle on every way out of a pass, the early returns with a fault included.
struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

// An entry's path split into its folder and its own name, with "." parts,
// empty parts and a leading "/" dropped; nothing for a path with "..".
struct SplitPath {
  std::string folder;  // "" for the archive's top
  std::string name;    // "" for a folder entry
};

// The file "./MAG//disk/a.sec" gives folder "MAG/disk" and name "a.sec". The folder entry
// "MAG/disk/" gives the same folder and an empty name, because isFolder keeps the last part in the
// folder.
std::optional<SplitPath> Split(std::string_view path, bool isFolder) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The test is <= so that a path ending in "/" yields one last empty part, which is dropped.
  // After the final part, start is size + 1 and the loop ends.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  SplitPath split;
  if (!isFolder && !parts.empty()) {
    split.name = std::string(parts.back());
    parts.pop_back();
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) split.folder += '/';
    split.folder += parts[i];
  }
  return split;
}

// libarchive returns null when a name cannot be converted to the current locale, so the UTF-8 form
// is tried next. That can be null too, and both passes skip such an entry.
const char* PathOf(archive_entry* entry) {
  const char* path = archive_entry_pathname(entry);
  return path != nullptr ? path : archive_entry_pathname_utf8(entry);
}

struct Member {
  SourceEntry entry;
  // Null for folders, links and other kinds, which is how Open tells them from an empty file,
  // whose vector exists but has no bytes.
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // of a regular file
};

class Archive final : public MagazineSource {
 public:
  Archive(std::string path, std::map<std::string, Member> members)
      : path_(std::move(path)), members_(std::move(members)) {
    // This must read members_, not the parameter, which has already been moved from. The index
    // maps each lower-case form to a stored spelling.
    for (const auto& [name, member] : members_) index_.try_emplace(LowerAscii(name), name);
  }

  std::optional<SourceEntry> Find(std::string_view name) override {
    if (!ValidFileName(name)) return std::nullopt;
    // An exact spelling wins over the index, so two names that differ only in case can both be
    // reached.
    auto exact = members_.find(std::string(name));
    if (exact != members_.end()) return exact->second.entry;
    // The map is in byte order, so the first name of each lower-case form
    // is the lowest.
    const auto found = index_.find(LowerAscii(name));
    if (found == index_.end()) return std::nullopt;
    return members_.at(found->second).entry;
  }

  std::vector<std::string> Names() override {
    std::vector<std::string> names;
    for (const auto& [name, member] : members_) names.push_back(name);
    return names;
  }

  // The lookup is by exact name, so pass an entry as Find returned it, with the stored spelling.
  // The file's bytes are handed on through the shared pointer.
  std::optional<OpenedFile> Open(const SourceEntry& entry) override {
    const auto found = members_.find(entry.name);
    if (found == members_.end() || !found->second.bytes) return std::nullopt;
    return OpenedFile{-1, found->second.bytes};
  }

  std::unique_ptr<ReplacementFile> Create(std::string_view, std::string&) override { return nullptr; }

  const std::string& Path() const override { return path_; }
  std::string Title() const override { return TitleOfPath(path_, true); }
  bool Writable() const override { return false; }

 private:
  std::string path_;
  std::map<std::string, Member> members_;
  std::unordered_map<std::string, std::string> index_;
};

// Reads an archive in one walk when it can, two when it must. A stream
// that a filter unpacks (tar.gz and the like) must be unpacked to be
// skipped, so its files are held as they pass and the magazine's are kept
// at the end; a second walk follows only when they are more than the
// magazine's limit together. Another format lists its entries without
// unpacking them (ZIP, 7z, ISO, RAR, LHA skip by their own directory or
// sizes), so a walk over the headers finds the folder and a second reads
// its files. Every entry counts towards the archive's limit, by the size
// its header gives or by what it unpacks to when that is more, and the
// walk stops once the limit is passed.
class Reader {
 public:
  Reader(const std::string& path, const ArchiveLimits& limits, bool anyFolder)
      : path_(path), limits_(limits), anyFolder_(anyFolder) {}
  // archive_read_open2 is given no close callback, so freeing a handle leaves the descriptor open
  // for the next pass, and it is closed here.
  ~Reader() { DefaultHostIo().Close(fd_); }

  OpenedMagazine Read() {
    fd_ = DefaultHostIo().OpenRegular(path_, O_RDONLY, path_);
    if (fd_ < 0 || !LookUpSize()) return Fail(Quoted(path_) + " cannot be read.");
    std::optional<std::string> folder;
    if (std::string fault = Walk(folder); !fault.empty()) return Fail(fault);
    if (!folder && anyFolder_) folder = "";
    if (!folder) return Fail(NoMagazineSentence(path_));
    std::map<std::string, Member> members;
    std::string fault = held_ ? KeepFolder(*folder, members) : ReadFolder(*folder, members);
    if (!fault.empty()) return Fail(fault);
    auto source = std::make_shared<Archive>(path_, std::move(members));
    // The folder was found by its files; a later entry of a file's name (a
    // folder, a link) replaces the file, and may leave it none of them.
    if (!anyFolder_ && !HoldsMagazine(*source)) return Fail(NoMagazineSentence(path_));
    return {std::move(source), {}};
  }

 private:
  // An entry of the first walk, with its bytes while files are held.
  struct Record {
    uint32_t folder;  // in folders_
    std::string name;
    mode_t type;
    std::shared_ptr<std::vector<uint8_t>> bytes;  // of a regular file
    bool tooLarge = false;
  };

  static OpenedMagazine Fail(std::string sentence) { return {nullptr, std::move(sentence)}; }

  std::string Unreadable(archive* a) const {
    const char* why = archive_error_string(a);
    return "the archive " + Quoted(path_) + " cannot be read" +
           (why != nullptr && *why != '\0' ? std::string(": ") + why : std::string()) + ".";
  }

  std::string TooLarge(const std::string& name) const {
    return "the file " + Quoted(name) + " in the archive " + Quoted(path_) + " is larger than " +
           Megabytes(limits_.memberBytes) + ", more than any file of a magazine; it is refused as a possible archive bomb.";
  }
  std::string TooMuchMagazine() const {
    return "the magazine in the archive " + Quoted(path_) + " holds more than " + Megabytes(limits_.totalBytes) +
           " of files; it is refused as a possible archive bomb.";
  }
  std::string TooMuchArchive() const {
    return "the archive " + Quoted(path_) + " holds more than " + Megabytes(limits_.archiveBytes) +
           " of files; it is refused as a possible archive bomb.";
  }

  // The file's size, for seeks from its end, asked of the helper.
  bool LookUpSize() {
    auto size = std::make_shared<int64_t>(-1);
    const int fd = fd_;
    const HostIo::Outcome outcome = DefaultHostIo().Run(
        [fd, size] {
          struct stat info {};
          if (::fstat(fd, &info) == 0) *size = int64_t(info.st_size);
        },
        "looking up " + Quoted(path_));
    if (outcome != HostIo::Outcome::kDone || *size < 0) return false;
    size_ = *size;
    return true;
  }

  // A fresh reader at the archive's start.
  ArchivePtr Start(std::string& fault) {
    ArchivePtr a(archive_read_new());
    if (!a) {
      fault = "the archive " + Quoted(path_) + " cannot be read: out of memory.";
      return nullptr;
    }
    archive_read_support_filter_all(a.get());
    archive_read_support_format_all(a.get());
    archive_read_set_seek_callback(a.get(), SeekArchive);
    position_ = 0;
    if (archive_read_open2(a.get(), this, nullptr, ReadArchive, SkipArchive, nullptr) != ARCHIVE_OK) {
      fault = Quoted(path_) + " is neither a folder nor an archive that can be read" +
              (archive_error_string(a.get()) ? std::string(" (") + archive_error_string(a.get()) + ")" : "") + ".";
      return nullptr;
    }
    return a;
  }

  // The archive's bytes come through the I/O helper, so that an archive on
  // a mount that stopped answering fails to read instead of hanging; at the
  // reader's own position, which a read answered too late cannot move.
  static la_ssize_t ReadArchive(archive* a, void* self, const void** block) {
    Reader& reader = *static_cast<Reader*>(self);
    *block = reader.block_.data();
    const int64_t n = DefaultHostIo().Read(reader.fd_, uint64_t(reader.position_), reader.block_.data(),
                                           uint32_t(reader.block_.size()), reader.path_);
    if (n < 0) {
      archive_set_error(a, EIO, "the file system does not answer, or the read failed");
      return ARCHIVE_FATAL;
    }
    reader.position_ += n;
    return la_ssize_t(n);
  }

  static la_int64_t SkipArchive(archive*, void* self, la_int64_t request) {
    Reader& reader = *static_cast<Reader*>(self);
    const la_int64_t skipped = std::clamp<la_int64_t>(reader.size_ - reader.position_, 0, std::max<la_int64_t>(request, 0));
    reader.position_ += skipped;
    return skipped;
  }

  static la_int64_t SeekArchive(archive* a, void* self, la_int64_t offset, int whence) {
    Reader& reader = *static_cast<Reader*>(self);
    const int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? reader.position_ : reader.size_;
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || offset < -from ||
        offset > INT64_MAX - from) {
      archive_set_error(a, EINVAL, "cannot seek in the archive");
      return ARCHIVE_FATAL;
    }
    reader.position_ = from + offset;
    return reader.position_;
  }

  // Counts `bytes` more of the archive's files: false once past the limit,
  // or once the unpacked stream (headers too) is.
  bool Count(archive* a, uint64_t bytes) {
    unpacked_ += bytes;
    if (unpacked_ > limits_.archiveBytes) return false;
    return !filtered_ || uint64_t(std::max<la_int64_t>(archive_filter_bytes(a, 0), 0)) <= limits_.archiveBytes;
  }

  // Reads the entry's data, counting what passes the size its header gave
  // (`counted`); `into` takes it while it stays within a magazine's file.
  // Empty, or the sentence that ends the walk.
  std::string ReadData(archive* a, uint64_t counted, std::vector<uint8_t>* into, bool& tooLarge) {
    uint8_t block[65536];
    uint64_t read = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(a, block, sizeof block);
      if (n == 0) return {};
      if (n < 0) {
        if (n == ARCHIVE_WARN) continue;
        return Unreadable(a);
      }
      read += uint64_t(n);
      if (read > counted) {
        const uint64_t more = read - counted;
        counted = read;
        if (!Count(a, more)) return TooMuchArchive();
      } else if (!Count(a, 0)) {
        return TooMuchArchive();
      }
      if (into == nullptr || tooLarge) continue;
      if (into->size() + size_t(n) > limits_.memberBytes) {
        tooLarge = true;
        heldBytes_ -= into->size();
        Release(*into);
        continue;
      }
      into->insert(into->end(), block, block + n);
      heldBytes_ += uint64_t(n);
    }
  }

  static void Release(std::vector<uint8_t>& bytes) { std::vector<uint8_t>().swap(bytes); }

  // Past the magazine's limit, the held files go: the magazine's are read
  // again by a second walk.
  void StopHolding() {
    holding_ = false;
    records_.clear();
    records_.shrink_to_fit();
    folders_.clear();
    folderIds_.clear();
  }

  uint32_t FolderId(const std::string& folder) {
    const auto [found, fresh] = folderIds_.try_emplace(folder, uint32_t(folders_.size()));
    if (fresh) {
      folders_.push_back(folder);
      heldBytes_ += folder.size();
    }
    return found->second;
  }

  // The first walk: every entry counted, the markers of each folder noted,
  // and, while held, the files. `best` is the folder with the most of the
  // reader's files; of equals, the one nearest the top, then the lowest in
  // byte order.
  std::string Walk(std::optional<std::string>& best) {
    std::string fault;
    ArchivePtr a = Start(fault);
    if (!a) return fault;
    filtered_ = archive_filter_count(a.get()) > 1;
    holding_ = filtered_;
    std::map<std::string, std::vector<std::string>> markers;  // folder: the lower-case markers in it
    archive_entry* entry = nullptr;
    uint64_t count = 0;
    for (;;) {
      const int status = archive_read_next_header(a.get(), &entry);
      if (status == ARCHIVE_EOF) break;
      if (status < ARCHIVE_WARN) return Unreadable(a.get());
      if (++count > limits_.entries)
        return "the archive " + Quoted(path_) + " holds more than " + std::to_string(limits_.entries) +
               " entries; it is refused as a possible archive bomb.";
      const bool sized = archive_entry_size_is_set(entry) != 0;
      const uint64_t declared = sized ? uint64_t(std::max<la_int64_t>(archive_entry_size(entry), 0)) : 0;
      // An image of a disc seeks past what it does not read, at no cost:
      // there only what is read counts, so a CD holding a magazine opens.
      const bool seeksPast = (archive_format(a.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ISO9660;
      if (!seeksPast && !Count(a.get(), declared)) return TooMuchArchive();
      const mode_t type = archive_entry_filetype(entry);
      const char* path = PathOf(entry);
      const std::optional<SplitPath> split =
          path == nullptr ? std::nullopt : Split(path, type == AE_IFDIR);
      Record* record = nullptr;
      if (split && holding_) {
        records_.push_back(Record{FolderId(split->folder), split->name, type, nullptr});
        record = &records_.back();
        heldBytes_ += sizeof(Record) + split->name.size();
      }
      if (split && type == AE_IFREG && !split->name.empty()) {
        const std::string lower = LowerAscii(split->name);
        if (IsMarker(lower)) {
          std::vector<std::string>& found = markers[split->folder];
          if (std::find(found.begin(), found.end(), lower) == found.end()) found.push_back(lower);
        }
      }
      // What is not held is left for the format to skip, which unpacks no
      // more than the size counted; an entry of no given size is read
      // through, to count it.
      const bool hold = record != nullptr && type == AE_IFREG && !split->name.empty();
      if (!hold && sized) continue;
      bool tooLarge = declared > limits_.memberBytes;
      std::vector<uint8_t> bytes;
      if (hold && !tooLarge) bytes.reserve(size_t(declared));
      if (std::string failed = ReadData(a.get(), declared, hold ? &bytes : nullptr, tooLarge); !failed.empty())
        return failed;
      if (hold) {
        record->tooLarge = tooLarge;
        record->bytes = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
      }
      if (heldBytes_ > limits_.totalBytes) StopHolding();
    }
    held_ = holding_;
    auto depth = [](const std::string& folder) {
      return folder.empty() ? 0 : 1 + std::count(folder.begin(), folder.end(), '/');
    };
    for (const auto& [folder, found] : markers) {
      if (!best) {
        best = folder;
        continue;
      }
      const size_t bestCount = markers[*best].size();
      if (found.size() > bestCount || (found.size() == bestCount && depth(folder) < depth(*best))) best = folder;
    }
    return {};
  }

  // The first part of `inner`'s path below `folder`, when it lies below it:
  // a folder inside the magazine's folder, by an entry of its own or by a
  // path through it.
  static std::optional<std::string> Inside(const std::string& folder, const std::string& inner) {
    if (inner.size() <= folder.size() ||
        !(folder.empty() || (inner.compare(0, folder.size(), folder) == 0 && inner[folder.size()] == '/')))
      return std::nullopt;
    std::string part = inner.substr(folder.empty() ? 0 : folder.size() + 1);
    return part.substr(0, part.find('/'));
  }

  // One entry of the magazine's folder, in the archive's order: a later one
  // of the same name replaces an earlier.
  static void Add(std::map<std::string, Member>& members, const std::string& name, mode_t type,
                  std::shared_ptr<std::vector<uint8_t>> bytes) {
    if (type == AE_IFREG) {
      const uint64_t size = bytes->size();
      members[name] = Member{SourceEntry{name, SourceEntryKind::kRegular, size}, std::move(bytes)};
      return;
    }
    members[name] = Member{SourceEntry{name, type == AE_IFLNK ? SourceEntryKind::kSymlink
                                             : type == AE_IFDIR ? SourceEntryKind::kDirectory
                                                                : SourceEntryKind::kOther, 0},
                           nullptr};
  }

  // The magazine's folder from the files held in the first walk.
  std::string KeepFolder(const std::string& folder, std::map<std::string, Member>& members) {
    for (Record& record : records_) {
      const std::string& in = folders_[record.folder];
      if (const std::optional<std::string> inner = Inside(folder, in)) {
        members[*inner] = Member{SourceEntry{*inner, SourceEntryKind::kDirectory, 0}, nullptr};
        continue;
      }
      if (in != folder || record.name.empty()) continue;
      if (record.type == AE_IFREG && record.tooLarge) return TooLarge(record.name);
      Add(members, record.name, record.type, std::move(record.bytes));
    }
    return {};
  }

  // The magazine's folder read by a second walk.
  std::string ReadFolder(const std::string& folder, std::map<std::string, Member>& members) {
    std::string fault;
    ArchivePtr a = Start(fault);
    if (!a) return fault;
    uint64_t total = 0;
    archive_entry* entry = nullptr;
    for (;;) {
      const int status = archive_read_next_header(a.get(), &entry);
      if (status == ARCHIVE_EOF) break;
      if (status < ARCHIVE_WARN) return Unreadable(a.get());
      const char* path = PathOf(entry);
      if (path == nullptr) continue;
      const mode_t type = archive_entry_filetype(entry);
      const std::optional<SplitPath> split = Split(path, type == AE_IFDIR);
      if (!split) continue;
      if (const std::optional<std::string> inner = Inside(folder, split->folder)) {
        members[*inner] = Member{SourceEntry{*inner, SourceEntryKind::kDirectory, 0}, nullptr};
        continue;
      }
      if (split->folder != folder || split->name.empty()) continue;
      const std::string& name = split->name;
      if (type != AE_IFREG) {
        Add(members, name, type, nullptr);
        continue;
      }
      if (archive_entry_size_is_set(entry) && uint64_t(archive_entry_size(entry)) > limits_.memberBytes)
        return TooLarge(name);
      auto bytes = std::make_shared<std::vector<uint8_t>>();
      uint8_t block[65536];
      for (;;) {
        const la_ssize_t n = archive_read_data(a.get(), block, sizeof block);
        if (n == 0) break;
        if (n < 0) {
          if (n == ARCHIVE_WARN) continue;
          return Unreadable(a.get());
        }
        if (bytes->size() + size_t(n) > limits_.memberBytes) return TooLarge(name);
        total += uint64_t(n);
        if (total > limits_.totalBytes) return TooMuchMagazine();
        bytes->insert(bytes->end(), block, block + n);
      }
      Add(members, name, type, std::move(bytes));
    }
    return {};
  }

  std::string path_;
  ArchiveLimits limits_;
  bool anyFolder_;
  int fd_ = -1;
  int64_t size_ = 0;
  int64_t position_ = 0;  // of the next read, in the file
  std::array<uint8_t, 65536> block_{};
  bool filtered_ = false;  // the stream is unpacked by a filter
  bool holding_ = false;   // the first walk holds the files it passes
  bool held_ = false;      // it held every one to its end
  uint64_t unpacked_ = 0;  // the archive's files so far
  uint64_t heldBytes_ = 0;
  std::vector<Record> records_;
  std::vector<std::string> folders_;
  std::unordered_map<std::string, uint32_t> folderIds_;
};

}  // namespace

// The Reader is a temporary, so its descriptor is closed by the time the caller has the result;
// the magazine is served from memory.
OpenedMagazine OpenArchive(const std::string& path, const ArchiveLimits& limits, bool anyFolder) {
  return Reader(path, limits, anyFolder).Read();
}

}  // namespace folio::emu::detail
