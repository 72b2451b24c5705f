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
#include <cerrno>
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

// The index of a directory: lower-case name to the lowest entry of that
// name in byte order. Used only by calls on the I/O helper, one at a time.
class DirectoryIndex {
 public:
  explicit DirectoryIndex(std::string path) : path_(std::move(path)), base_(path_ + "/") {}

  std::optional<SourceEntry> Find(const std::string& asked) {
    struct stat info {};
    if (::lstat((base_ + asked).c_str(), &info) == 0) return Entry(asked, info);
    Refresh();
    const auto found = index_.find(detail::LowerAscii(asked));
    if (found == index_.end() || ::lstat((base_ + found->second).c_str(), &info) != 0) return std::nullopt;
    return Entry(found->second, info);
  }

  template <typename Visit>
  bool ReadEntries(Visit visit) const {
    DIR* dir = ::opendir(path_.c_str());
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") visit(name);
    }
    ::closedir(dir);
    return true;
  }

 private:
  static SourceEntry Entry(const std::string& name, const struct stat& info) {
    return SourceEntry{name, KindOf(info), S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0};
  }

  // Builds the index again when the directory has changed since it was
  // built, or when it was built too soon after a change to be sure of it.
  void Refresh() {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
      index_.clear();
      indexed_ = false;
      return;
    }
    const bool same = indexed_ && settled_ && info.st_dev == stamp_.st_dev && info.st_ino == stamp_.st_ino &&
                      info.st_mtim.tv_sec == stamp_.st_mtim.tv_sec &&
                      info.st_mtim.tv_nsec == stamp_.st_mtim.tv_nsec &&
                      info.st_ctim.tv_sec == stamp_.st_ctim.tv_sec && info.st_ctim.tv_nsec == stamp_.st_ctim.tv_nsec;
    if (same) return;
    index_.clear();
    ReadEntries([&](std::string_view name) {
      auto [slot, added] = index_.try_emplace(detail::LowerAscii(name), name);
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
  std::unordered_map<std::string, std::string> index_;
  struct stat stamp_ {};
  bool indexed_ = false;
  bool settled_ = false;
};

// Every call that reaches the directory runs through the I/O helper, so
// that a directory on a mount that stopped answering costs a bounded wait.
class Directory final : public MagazineSource {
 public:
  explicit Directory(const std::filesystem::path& directory)
      : path_(directory.string()), base_(path_ + "/"), index_(std::make_shared<DirectoryIndex>(path_)) {}

  std::optional<SourceEntry> Find(std::string_view name) override {
    if (!ValidFileName(name)) return std::nullopt;
    auto found = std::make_shared<std::optional<SourceEntry>>();
    const std::string asked(name);
    if (DefaultHostIo().Run([index = index_, asked, found] { *found = index->Find(asked); },
                            "looking up " + Quoted(asked)) != HostIo::Outcome::kDone)
      return std::nullopt;
    return *found;
  }

  std::vector<std::string> Names() override {
    auto names = std::make_shared<std::vector<std::string>>();
    if (DefaultHostIo().Run(
            [index = index_, names] { index->ReadEntries([&](std::string_view name) { names->emplace_back(name); }); },
            "listing " + Quoted(path_)) != HostIo::Outcome::kDone)
      return {};
    std::sort(names->begin(), names->end());
    return std::move(*names);
  }

  std::optional<OpenedFile> Open(const SourceEntry& entry) override {
    if (!ValidFileName(entry.name)) return std::nullopt;
    // Reading only: a magazine on read-only media must still open.
    const int fd = DefaultHostIo().OpenRegular(base_ + entry.name, O_RDONLY, entry.name);
    if (fd < 0) return std::nullopt;
    return OpenedFile{fd, nullptr};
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
    if (DefaultHostIo().Run(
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
  std::string path_;
  std::string base_;
  std::shared_ptr<DirectoryIndex> index_;
};

}  // namespace

namespace detail {

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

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

bool ValidFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::shared_ptr<MagazineSource> DirectorySource(const std::filesystem::path& directory) {
  return std::make_shared<Directory>(directory);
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
