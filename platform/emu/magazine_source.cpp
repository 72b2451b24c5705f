// The directory source, the magazine test and the choice between a
// directory and an archive.
#include "platform/emu/magazine_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "platform/emu/host_files.h"
#include "platform/emu/host_io.h"
#include "platform/emu/quoted.h"
#include "platform/emu/magazine_source_internal.h"

namespace folio::emu {

namespace {

constexpr std::array<std::string_view, 10> kMarkers = {
    "vornlogo.sec", "menu.tga", "c_kur.tga", "k1.tga", "k4.tga",
    "kup.tga",      "kdn.tga",  "sip.sec",   "ico.sec", "vorn.fnt"};

// A directory whose last change is this recent may still change within the
// same tick of its clock; its index is not trusted until it is older.
constexpr time_t kSettleSeconds = 2;

SourceEntryKind KindOf(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return SourceEntryKind::kSymlink;
  if (S_ISDIR(info.st_mode)) return SourceEntryKind::kDirectory;
  if (S_ISREG(info.st_mode)) return SourceEntryKind::kRegular;
  return SourceEntryKind::kOther;
}

// What a lookup from the caches alone found.
enum class CachedLook : uint8_t { kFound, kMissing, kCannotSay };

// A folder's lookups: the exact name, else through an index of the folder
// (lower-case name to the lowest entry of that name in byte order). Shared
// by the caller's thread (lookups from the caches) and the I/O helper (any
// lookup); a lookup the helper still holds keeps the caller's out.
class DirectoryIndex {
 public:
  explicit DirectoryIndex(std::string path) : path_(std::move(path)), base_(path_ + "/") {}
  ~DirectoryIndex() {
    if (dir_ >= 0) ::close(dir_);
  }

  // On the helper, once: the folder's descriptor, and whether its file
  // system may be asked from its caches on the caller's thread.
  void Classify() {
    const int dir = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    local_ = OnLocalFileSystem(dir);
    dir_ = dir;
  }
  bool Local() const { return local_; }
  int Descriptor() const { return dir_; }

  // Any lookup, on the helper.
  std::optional<SourceEntry> Find(const std::string& asked) {
    const std::lock_guard<std::mutex> lock(mutex_);
    struct stat info {};
    if (::lstat((base_ + asked).c_str(), &info) == 0) return Entry(asked, info);
    struct stat folder {};
    if (::stat(path_.c_str(), &folder) != 0) {
      Forget();
    } else if (!Current(folder)) {
      Rebuild(folder, ::opendir(path_.c_str()));
    }
    const auto found = index_.find(LowerAscii(asked));
    if (found == index_.end() || ::lstat((base_ + found->second).c_str(), &info) != 0) return std::nullopt;
    return Entry(found->second, info);
  }

  // The same from the caches alone, on a local file system, on the
  // caller's thread: kCannotSay when a call would have to wait, or a name
  // lies on another mount.
  CachedLook FindCached(const std::string& asked, SourceEntry& entry) {
    const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !local_) return CachedLook::kCannotSay;
    const CachedLook exact = LookCached(asked, entry);
    if (exact != CachedLook::kMissing) return exact;
    std::string name;
    const CachedLook indexed = IndexedLocked(asked, name);
    if (indexed != CachedLook::kFound) return indexed;
    return LookCached(name, entry);
  }

  // The entry the index gives for `asked`, whose exact name is missing, in
  // `name`: the same from the caches alone, on the caller's thread.
  CachedLook IndexedCached(const std::string& asked, std::string& name) {
    const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !local_) return CachedLook::kCannotSay;
    return IndexedLocked(asked, name);
  }

  template <typename Visit>
  bool ReadEntries(Visit visit) const {
    return ReadStream(::opendir(path_.c_str()), visit);
  }

 private:
  static SourceEntry Entry(const std::string& name, const struct stat& info) {
    return SourceEntry{name, KindOf(info), S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0};
  }

  template <typename Visit>
  static bool ReadStream(DIR* dir, Visit visit) {
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") visit(name);
    }
    ::closedir(dir);
    return true;
  }

  // IndexedCached's work, with the lock held.
  CachedLook IndexedLocked(const std::string& asked, std::string& name) {
    struct stat folder {};
    if (::fstat(dir_, &folder) != 0) return CachedLook::kCannotSay;
    if (!Current(folder)) {
      const int listing = ::openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (listing < 0) return CachedLook::kCannotSay;
      DIR* stream = ::fdopendir(listing);
      if (stream == nullptr) ::close(listing);
      Rebuild(folder, stream);
    }
    const auto found = index_.find(LowerAscii(asked));
    if (found == index_.end()) return CachedLook::kMissing;
    name = found->second;
    return CachedLook::kFound;
  }

  CachedLook LookCached(const std::string& name, SourceEntry& entry) const {
    const int fd = OpenCachedBeneath(dir_, name.c_str(), O_PATH | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? CachedLook::kMissing : CachedLook::kCannotSay;
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!known) return CachedLook::kCannotSay;
    entry = Entry(name, info);
    return CachedLook::kFound;
  }

  void Forget() {
    index_.clear();
    indexed_ = false;
  }

  // True when the index was built from the folder as it is now, and long
  // enough after its last change to be sure of it.
  bool Current(const struct stat& info) const {
    return indexed_ && settled_ && info.st_dev == stamp_.st_dev && info.st_ino == stamp_.st_ino &&
           info.st_mtim.tv_sec == stamp_.st_mtim.tv_sec && info.st_mtim.tv_nsec == stamp_.st_mtim.tv_nsec &&
           info.st_ctim.tv_sec == stamp_.st_ctim.tv_sec && info.st_ctim.tv_nsec == stamp_.st_ctim.tv_nsec;
  }

  // Builds the index again from the folder's listing.
  void Rebuild(const struct stat& info, DIR* listing) {
    index_.clear();
    ReadStream(listing, [&](std::string_view name) {
      auto [slot, added] = index_.try_emplace(LowerAscii(name), name);
      if (!added && name < slot->second) slot->second = std::string(name);
    });
    stamp_ = info;
    indexed_ = true;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    settled_ = now.tv_sec - std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec) >= kSettleSeconds;
  }

  std::string path_;
  std::string base_;
  std::atomic<bool> local_ = false;
  int dir_ = -1;
  std::mutex mutex_;
  std::unordered_map<std::string, std::string> index_;
  struct stat stamp_ {};
  bool indexed_ = false;
  bool settled_ = false;
};

// Every call that reaches the directory runs through the I/O helper, so
// that a directory on a mount that stopped answering costs a bounded wait;
// on a local file system, lookups and opens that the kernel's caches answer
// and that cross no mount point are made at once instead.
class Directory final : public MagazineSource {
 public:
  Directory(const std::filesystem::path& directory, HostIo& io)
      : path_(directory.string()), base_(path_ + "/"), index_(std::make_shared<DirectoryIndex>(path_)), io_(io) {}

  std::optional<SourceEntry> Find(std::string_view name) override {
    if (!ValidFileName(name)) return std::nullopt;
    const std::string asked(name);
    if (Local()) {
      SourceEntry entry;
      switch (index_->FindCached(asked, entry)) {
        case CachedLook::kFound: return entry;
        case CachedLook::kMissing: return std::nullopt;
        case CachedLook::kCannotSay: break;
      }
    }
    auto found = std::make_shared<std::optional<SourceEntry>>();
    // A lookup with no answer: the name may be there, but it cannot be read.
    if (io_.Run([index = index_, asked, found] { *found = index->Find(asked); }, "looking up " + Quoted(asked)) !=
        HostIo::Outcome::kDone)
      return SourceEntry{asked, SourceEntryKind::kUnreadable, 0};
    return *found;
  }

  std::vector<std::string> Names() override {
    auto names = std::make_shared<std::vector<std::string>>();
    if (io_.Run([index = index_, names] { index->ReadEntries([&](std::string_view name) { names->emplace_back(name); }); },
                "listing " + Quoted(path_)) != HostIo::Outcome::kDone)
      return {};
    std::sort(names->begin(), names->end());
    return std::move(*names);
  }

  std::optional<OpenedFile> Open(const SourceEntry& entry) override {
    if (!ValidFileName(entry.name)) return std::nullopt;
    // Reading only: a magazine on read-only media must still open.
    std::optional<OpenedFile> opened;
    if (Local() && OpenCached(entry.name, opened) != CachedLook::kCannotSay) return opened;
    const int fd = io_.OpenRegular(base_ + entry.name, O_RDONLY, entry.name);
    if (fd < 0) return std::nullopt;
    return OpenedFile{fd, nullptr};
  }

  // The exact name is what Find gives first: when it is there, its open
  // is the whole answer. When it is missing, the name the index gives is
  // opened as it stands. Whatever the caches cannot answer goes the long
  // way, the lookup and then the open.
  std::optional<OpenedFile> FindAndOpen(std::string_view name) override {
    if (!ValidFileName(name)) return std::nullopt;
    if (Local()) {
      const std::string asked(name);
      std::optional<OpenedFile> opened;
      CachedLook look = OpenCached(asked, opened);
      if (look == CachedLook::kMissing) {
        std::string indexed;
        look = index_->IndexedCached(asked, indexed);
        if (look == CachedLook::kFound) look = OpenCached(indexed, opened);
      }
      if (look != CachedLook::kCannotSay) return opened;
    }
    return MagazineSource::FindAndOpen(name);
  }

  std::unique_ptr<ReplacementFile> Create(std::string_view name, std::string& fault) override {
    if (!ValidFileName(name)) return nullptr;
    const std::optional<SourceEntry> existing = Find(name);
    const std::string entry = existing ? existing->name : std::string(name);
    // Only a regular file with no other name is replaced: a link, symbolic
    // or hard, may lead outside the directory. The private file's rename
    // replaces the name and never writes through it. Nothing is written
    // into a directory whose file system does not answer.
    auto replaceable = std::make_shared<bool>(false);
    if (io_.Run(
            [path = base_ + entry, replaceable] {
              struct stat info {};
              *replaceable = ::lstat(path.c_str(), &info) != 0 || (S_ISREG(info.st_mode) && info.st_nlink == 1);
            },
            "looking up " + Quoted(entry)) != HostIo::Outcome::kDone ||
        !*replaceable)
      return nullptr;
    auto file = std::make_unique<ReplacementFile>(path_, entry, Replacing::kLonelyFile);
    if (file->get()) return file;
    const int why = file->FailedErrno();
    if (why == ENOSPC || why == EDQUOT || why == EIO) fault = file->Error();
    return nullptr;
  }

  const std::string& Path() const override { return path_; }
  std::string Title() const override { return detail::TitleOfPath(path_, false); }
  bool Writable() const override { return true; }

 private:
  // Opens `name` for reading from the kernel's caches alone, on the
  // caller's thread: kFound with `opened` set, or left empty when the name
  // is not a regular file or does not open (a link, a folder, a FIFO, no
  // permission); kMissing when no such name is there; kCannotSay when the
  // open would wait or crosses a mount point.
  CachedLook OpenCached(const std::string& name, std::optional<OpenedFile>& opened) {
    const int fd = OpenCachedBeneath(index_->Descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && (errno == EAGAIN || errno == EXDEV || errno == ENOSYS)) return CachedLook::kCannotSay;
    if (fd < 0 && errno == ENOENT) return CachedLook::kMissing;
    uint64_t size = 0;
    const int kept = KeepLocalIfRegular(fd, size);
    if (kept >= 0) opened = OpenedFile{kept, nullptr, true, int64_t(size)};
    return CachedLook::kFound;
  }

  // Whether the folder lies on a local file system, found out once.
  bool Local() {
    if (!classified_) {
      classified_ = io_.Run([index = index_] { index->Classify(); }, "opening " + Quoted(path_)) ==
                    HostIo::Outcome::kDone;
    }
    return index_->Local();
  }

  std::string path_;
  std::string base_;
  std::shared_ptr<DirectoryIndex> index_;
  HostIo& io_;
  bool classified_ = false;
};

}  // namespace

namespace detail {

bool IsMarker(std::string_view lowerName) {
  return std::find(kMarkers.begin(), kMarkers.end(), lowerName) != kMarkers.end();
}

std::string TitleOfPath(std::string_view path, bool dropExtension) {
  std::string name(path);
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
  if (name == "." || name == "..") {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::string(path), error).lexically_normal();
    std::string last = absolute.filename().string();
    if (last.empty()) last = absolute.parent_path().filename().string();
    if (!last.empty()) name = last;
  }
  if (dropExtension) {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  return name;
}

}  // namespace detail

void CloseOpened(const OpenedFile& file, HostIo& io) {
  if (file.fd < 0) return;
  if (file.local) ::close(file.fd);
  else io.Close(file.fd);
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool ReadEntry(MagazineSource& magazine, const SourceEntry& entry,
               const std::function<bool(std::span<const uint8_t>)>& consume) {
  const std::optional<OpenedFile> opened = magazine.Open(entry);
  if (!opened) return false;
  constexpr size_t kBlock = 65536;
  if (opened->bytes) {
    const std::vector<uint8_t>& bytes = *opened->bytes;
    for (size_t at = 0; at < bytes.size(); at += kBlock)
      if (!consume(std::span<const uint8_t>(bytes.data() + at, std::min(kBlock, bytes.size() - at)))) break;
    return true;
  }
  HostIo& io = DefaultHostIo();
  std::array<uint8_t, kBlock> block;
  bool whole = true;
  uint64_t offset = 0;
  for (;;) {
    const int64_t n = io.Read(opened->fd, offset, block.data(), block.size(), entry.name);
    whole = n >= 0;
    if (n <= 0) break;
    offset += uint64_t(n);
    if (!consume(std::span<const uint8_t>(block.data(), size_t(n)))) break;
  }
  CloseOpened(*opened, io);
  return whole;
}

bool ValidFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::shared_ptr<MagazineSource> DirectorySource(const std::filesystem::path& directory, HostIo* io) {
  return std::make_shared<Directory>(directory, io != nullptr ? *io : DefaultHostIo());
}

std::span<const std::string_view> MagazineMarkerFiles() { return kMarkers; }

bool HoldsMagazine(MagazineSource& source) {
  for (const std::string_view name : kMarkers) {
    const std::optional<SourceEntry> entry = source.Find(name);
    if (entry && entry->kind == SourceEntryKind::kRegular) return true;
  }
  return false;
}

std::string NoMagazineSentence(std::string_view path) {
  std::string list;
  for (size_t i = 0; i < kMarkers.size(); ++i) {
    if (i > 0) list += i + 1 == kMarkers.size() ? " or " : ", ";
    list += kMarkers[i];
  }
  return (path == "." ? std::string("the current folder") : Quoted(path)) + " holds no magazine: none of the reader's files (" + list +
         ", in any letter case) is in it.";
}

OpenedMagazine OpenMagazine(const std::filesystem::path& path, const ArchiveLimits& limits, bool anyFolder) {
  const std::string shown = path.string();
  struct Look {
    struct stat info {};
    int error = 0;  // of the stat
    bool readable = false;
  };
  auto look = std::make_shared<Look>();
  const HostIo::Outcome outcome = DefaultHostIo().Run(
      [shown, look] {
        if (::stat(shown.c_str(), &look->info) != 0) look->error = errno;
        else look->readable = ::access(shown.c_str(), R_OK | X_OK) == 0;
      },
      "looking up " + Quoted(shown));
  if (outcome != HostIo::Outcome::kDone) return {nullptr, Quoted(shown) + " cannot be read: its file system does not answer."};
  const struct stat& info = look->info;
  if (look->error != 0) {
    if (look->error == ENAMETOOLONG) return {nullptr, "the path " + Quoted(shown) + " is too long."};
    if (look->error == EACCES) return {nullptr, Quoted(shown) + " cannot be reached (permission denied)."};
    return {nullptr, Quoted(shown) + " does not exist."};
  }
  if (S_ISDIR(info.st_mode)) {
    std::shared_ptr<MagazineSource> source = DirectorySource(path);
    if (!look->readable)
      return {nullptr, "the folder " + Quoted(shown) + " cannot be read (permission denied)."};
    if (!anyFolder && !HoldsMagazine(*source)) return {nullptr, NoMagazineSentence(shown)};
    return {std::move(source), {}};
  }
  if (!S_ISREG(info.st_mode))
    return {nullptr, Quoted(shown) + " is neither a folder nor an archive."};
  return detail::OpenArchive(shown, limits, anyFolder);
}

}  // namespace folio::emu
