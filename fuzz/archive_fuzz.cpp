// An archive as the reader opens one (ZIP, LHA, RAR, 7z, ISO 9660, tar and
// whatever else libarchive reads, through every filter it has), read into
// memory with the magazine's folder found by its files' names, or, for an
// input of odd length, as the tools read one (at its top when it holds none
// of the reader's files). The input is the archive's file, written into the
// scratch directory on disk.
// The limits are small, so that an archive bomb is met within an input's
// bytes; they are the limits the reader has, scaled down: 1 MB a file, 2 MB
// of the magazine's files, 4 MB of the archive's, 64 entries (a magazine has about 40).
//
// Checked: an archive opens or fails with one sentence, never both, and no
// sentence carries a control byte; the entries of an opened one are single
// names, sorted and each once, each found under its name and, ignoring
// letter case, under its name in lower case; its files hold as many bytes
// as their entries say, each within the limit for one file and all within
// the limit for all; a magazine found by its files holds one of them; the
// archive's file is left as it was, and nothing else is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/emu/magazine_source.h"
#include "platform/emu/magazine_source_internal.h"

namespace {

using namespace folio;
namespace fs = std::filesystem;

constexpr emu::ArchiveLimits kLimits{1u << 20, 2u << 20, 64, 4u << 20};

const std::string& ArchivePath() {
  static const std::string path = (fuzz::DiskScratchDirectory() / "magazine.zip").string();
  return path;
}

void CheckSentence(const std::string& sentence) {
  fuzz::Check(!sentence.empty() && sentence.back() == '.', "a fault is not a sentence");
  fuzz::Check(!fuzz::HasControlByte(sentence), "a fault carries a control byte");
}

void CheckSource(emu::MagazineSource& source, bool anyFolder) {
  const std::vector<std::string> names = source.Names();
  fuzz::Check(std::is_sorted(names.begin(), names.end()) && std::adjacent_find(names.begin(), names.end()) == names.end(),
              "the entries are not sorted, each once");
  fuzz::Check(names.size() <= kLimits.entries, "more entries than the archive may hold");
  uint64_t total = 0;
  for (const std::string& name : names) {
    fuzz::Check(!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
                    name.find('\0') == std::string::npos,
                "an entry's name is no single name");
    if (!emu::ValidFileName(name)) continue;  // the run-time never looks it up
    const std::optional<emu::SourceEntry> entry = source.Find(name);
    fuzz::Check(entry && entry->name == name, "an entry is not found under its name");
    const std::optional<emu::SourceEntry> lower = source.Find(emu::LowerAscii(name));
    fuzz::Check(lower && emu::LowerAscii(lower->name) == emu::LowerAscii(name),
                "an entry is not found ignoring letter case");
    const std::optional<emu::OpenedFile> opened = source.Open(*entry);
    fuzz::Check(opened.has_value() == (entry->kind == emu::SourceEntryKind::kRegular),
                "only the files of an archive open");
    if (!opened) continue;
    fuzz::Check(opened->bytes && opened->bytes->size() == entry->size, "a file holds other than its entry's size");
    fuzz::Check(entry->size <= kLimits.memberBytes, "a file passes the limit for one file");
    total += entry->size;
  }
  fuzz::Check(total <= kLimits.totalBytes, "the files pass the limit for all");
  if (!anyFolder) fuzz::Check(emu::HoldsMagazine(source), "a magazine found holds none of the reader's files");
}

// The modification and change times of the archive's folder.
std::pair<timespec, timespec> FolderTimes() {
  struct stat info {};
  fuzz::Check(::stat(fuzz::DiskScratchDirectory().c_str(), &info) == 0, "the scratch folder is gone");
  return {info.st_mtim, info.st_ctim};
}

}  // namespace

// libarchive turns each entry's time into the host's with mktime, which
// looks at /etc/localtime again at every call unless TZ names a zone: a
// fixed one, as the times are never used.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("TZ", "UTC0", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One file for the run, overwritten by each input.
  static const int fd = ::open(ArchivePath().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  fuzz::Check(fd >= 0, "the scratch archive cannot be made");
  fuzz::Check((size == 0 || ::pwrite(fd, data, size, 0) == ssize_t(size)) && ::ftruncate(fd, off_t(size)) == 0,
              "the scratch archive cannot be written");

  // An input of odd length is read as the tools read an archive.
  const bool anyFolder = size % 2 == 1;
  const emu::OpenedMagazine opened = emu::detail::OpenArchive(ArchivePath(), kLimits, anyFolder);
  fuzz::Check((opened.source == nullptr) != opened.fault.empty(), "an archive both opens and fails, or neither");
  if (opened.source) CheckSource(*opened.source, anyFolder);
  else CheckSentence(opened.fault);

  // Nothing written: the archive as it was, and nothing beside it.
  static std::vector<uint8_t> back;
  back.resize(size + 1);
  fuzz::Check(::pread(fd, back.data(), back.size(), 0) == ssize_t(size) && std::memcmp(back.data(), data, size) == 0,
              "the archive's file changed");
  // The folder's own times change with every name made or taken in it:
  // cheaper than listing it at every input.
  static const std::pair<timespec, timespec> folder = FolderTimes();
  const std::pair<timespec, timespec> now = FolderTimes();
  fuzz::Check(std::memcmp(&now, &folder, sizeof now) == 0, "something was written beside the archive");
  return 0;
}
