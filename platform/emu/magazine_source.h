// Where the emulated PC's files come from: a host directory, or an archive
// read into memory. Every part of the program that must find the file the
// reader finds (the reader, the checker, the exporter) asks the same source.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emu/host_io.h"
#include "platform/emu/replace_file.h"

namespace folio::emu {

enum class SourceEntryKind : uint8_t {
  kRegular,     // a file that can be opened for reading
  kUnreadable,  // a regular file that cannot be opened, or a name whose file system does not answer
  kDirectory,
  kSymlink,
  kOther,       // a device, a FIFO, a socket
};

struct SourceEntry {
  std::string name;  // the entry's own name, in its own letter case
  SourceEntryKind kind = SourceEntryKind::kRegular;
  uint64_t size = 0;  // of a regular file
};

// A file opened for reading: a host descriptor, or bytes held in memory.
struct OpenedFile {
  int fd = -1;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  bool local = false;  // the descriptor is on a local file system: its close never waits
  // Of a local descriptor's file when it was opened: a short read that
  // reaches it met the file's end. -1 when not known.
  int64_t size = -1;
};

// Closes the file's descriptor, if it has one: at once when it is local,
// else on `io`'s helper (a close may wait for the file system).
void CloseOpened(const OpenedFile& file, HostIo& io);

class MagazineSource {
 public:
  virtual ~MagazineSource() = default;

  // The entry that a DOS lookup of `name` finds: the exact name when it
  // exists, else the entry equal to it ignoring ASCII case (the lowest in
  // byte order when several are).
  virtual std::optional<SourceEntry> Find(std::string_view name) = 0;
  // The names of every entry, sorted.
  virtual std::vector<std::string> Names() = 0;
  // Opens a regular entry that Find gave for reading; nothing for any other.
  virtual std::optional<OpenedFile> Open(const SourceEntry& entry) = 0;
  // Open of what Find(name) finds, as the reader opens a file: a source may
  // do it in fewer host calls, with the same outcome.
  virtual std::optional<OpenedFile> FindAndOpen(std::string_view name) {
    const std::optional<SourceEntry> entry = Find(name);
    if (!entry) return std::nullopt;
    return Open(*entry);
  }
  // A file to create or replace: written under a private name and put in
  // place whole when committed, so a full disk keeps the earlier file. Null
  // when the name may not be replaced (something other than a regular file
  // with no other name stands there) or the source cannot be written (an
  // archive); then `fault` is set only for a failure worth telling (the
  // disk is full), not for a refusal.
  virtual std::unique_ptr<ReplacementFile> Create(std::string_view name, std::string& fault) = 0;

  // For messages and the window title: the path as the user gave it, and the
  // magazine's own name (its folder's, or the archive's without extension).
  virtual const std::string& Path() const = 0;
  virtual std::string Title() const = 0;
  virtual bool Writable() const = 0;
};

// Streams a regular entry that Find gave in blocks to `consume`, which
// returns false to stop. False when it cannot be opened or a read fails
// (an I/O error, a file system that does not answer).
bool ReadEntry(MagazineSource& magazine, const SourceEntry& entry,
               const std::function<bool(std::span<const uint8_t>)>& consume);

// A name the run-time may look up: no path parts, no NUL.
bool ValidFileName(std::string_view name);

// ASCII letters in lower case, every other byte as it is: how the reader
// writes the names of its own files, and the key of a lookup ignoring case.
std::string LowerAscii(std::string_view text);

// A host directory. Lookups that miss the exact name go through an index of
// the directory, built once and built again only when the directory changes,
// so that a name looked up in every frame costs a few system calls, however
// many entries the directory has; on a local disk, FindAndOpen is the open
// of the name and the check of its kind (after the index, when the exact
// name is missing). Its calls wait through `io` (null: the process's own,
// DefaultHostIo).
std::shared_ptr<MagazineSource> DirectorySource(const std::filesystem::path& directory, HostIo* io = nullptr);

// Limits on what an archive may make the program hold in memory, and on
// how much of it is unpacked to open it.
struct ArchiveLimits {
  uint64_t memberBytes = 16u << 20;   // one file of the magazine
  uint64_t totalBytes = 256u << 20;   // the magazine's files together
  uint64_t entries = 200000;          // entries of the whole archive
  uint64_t archiveBytes = 512u << 20;  // every file of the archive together
};

// The reader's start-up files besides the articles: a folder holding one of
// them is a magazine (a damaged one, perhaps).
std::span<const std::string_view> MagazineMarkerFiles();
// True when the source holds at least one of them.
bool HoldsMagazine(MagazineSource& source);

struct OpenedMagazine {
  std::shared_ptr<MagazineSource> source;  // null on failure
  std::string fault;                       // one sentence, without a program prefix
};

// Opens the magazine at `path`: a directory holding the reader's files, or an
// archive (ZIP, LHA/LZH, RAR, 7z, ISO 9660, tar and others libarchive reads)
// holding them at its top or in a folder of its own, found by the files'
// names ignoring letter case. An archive is read whole into memory once and
// never unpacked to disk. Fails with a sentence when the path does not exist,
// holds no magazine, cannot be read, or passes a limit. With `anyFolder`, a
// directory is taken as it is, and an archive without the reader's files is
// read at its top (for tools that report what a magazine lacks).
OpenedMagazine OpenMagazine(const std::filesystem::path& path, const ArchiveLimits& limits = {},
                            bool anyFolder = false);

// The sentence for a source without a magazine, naming what was looked for.
std::string NoMagazineSentence(std::string_view path);

}  // namespace folio::emu
