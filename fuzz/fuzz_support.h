// What the fuzz targets share: files held in memory, one machine on them for
// the whole run with its run-time checked, a scratch directory for what a
// target must write, and checks that stop the run with a message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "article/article.h"
#include "platform/emu/machine.h"
#include "platform/forwarding_runtime.h"
#include "platform/platform.h"
#include "video/video.h"

namespace folio::fuzz {

// This process's own directory under /dev/shm (or the temporary directory),
// removed when the process ends.
const std::filesystem::path& ScratchDirectory();
// The same in the temporary directory: for a file read as a magazine's, on
// a file system whose page cache answers a read at once (tmpfs does not,
// which sends every read through the I/O helper's thread). Made and removed
// with ScratchDirectory.
const std::filesystem::path& DiskScratchDirectory();

// Files held in memory: the magazine of a target that needs no file system.
// Found as the reader finds them (exactly, else ignoring ASCII case); read
// only; reads never go past a file's bytes. A file put again under its name
// reuses its buffer once no open file holds it, so that an input costs no
// fresh memory (and its page faults).
class MemoryFiles : public emu::MagazineSource {
 public:
  void Clear();
  void Put(std::string_view name, std::span<const uint8_t> bytes);

  std::optional<emu::SourceEntry> Find(std::string_view name) override;
  std::vector<std::string> Names() override;
  std::optional<emu::OpenedFile> Open(const emu::SourceEntry& entry) override;
  std::unique_ptr<emu::ReplacementFile> Create(std::string_view, std::string&) override { return nullptr; }
  const std::string& Path() const override { return path_; }
  std::string Title() const override { return path_; }
  bool Writable() const override { return false; }

 private:
  struct File {
    std::string name;
    std::shared_ptr<std::vector<uint8_t>> bytes;
    bool present = false;
  };
  std::string path_ = "memory";
  std::vector<File> files_;
};

// One set of memory files for the process, and a machine whose files they are.
MemoryFiles& Memory();
emu::MachineConfig MemoryMachine();

// The run-time as the logic sees it, with every call passed on to the
// machine's and checked on the way: each read of a memory file moves what
// is left of the file up to the request (never a byte past its end), and
// exactly the file's bytes; a read into a heap block asks for no more than
// the block holds; each heap block is freed once, with the size it was
// allocated with. A fresh heap block holds kFreshHeapByte throughout, as a
// real heap's reused block holds what it held before.
class CheckedRuntime final : public platform::ForwardingRuntime {
 public:
  static constexpr uint8_t kFreshHeapByte = 0xEE;

  CheckedRuntime(platform::Runtime& inner, MemoryFiles& files) : ForwardingRuntime(inner), files_(files) {}

  File Open(std::string_view name) override;
  uint32_t Read(File file, void* destination, uint32_t count) override;
  void Close(File file) override;
  uint8_t* Allocate(uint16_t bytes) override;
  void Free(uint8_t* block, uint16_t bytes) override;

  size_t OpenFiles() const { return open_.size(); }
  size_t LiveBlocks() const { return blocks_.size(); }

 private:
  struct Reading {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    size_t position = 0;
  };
  MemoryFiles& files_;
  std::map<File, Reading> open_;
  std::map<const uint8_t*, uint16_t> blocks_;  // live heap blocks and their sizes
};

// One machine on the memory files, built once for the process rather than
// for every input (a machine is megabytes of fresh memory), with the logic's
// run-time checked: the text store open, both frame buffers allocated, the
// graphics mode set. Every input must overwrite what it checks.
struct Rig {
  explicit Rig(uint32_t granularityKB = 64);
  emu::Host host;  // quiet
  emu::EmulatedPc pc;
  CheckedRuntime runtime;
  platform::Platform services;
  video::Engine engine;
  article::TextStore store;
  article::PageView page;
};
// The rig of the adapter's default window granularity, and of the others
// (64, 16 or 4 KB).
Rig& Drawing();
Rig& RigWithGranularity(uint32_t granularityKB);

// A frame buffer or the text store as one run of bytes, read in place
// where the handle's pages lie back to back, else copied into a buffer
// that the next call reuses.
std::span<const uint8_t> HandleBytes(emu::EmulatedPc& pc, uint16_t handle, uint16_t pages);

// Every cell of the text panel in the rig's BackgroundBuffer as the page
// map shows it in `font`: background 0, plain ink where a glyph bit is set,
// and for a link, link ink with row 14 replaced by the underline.
void CheckPanel(Rig& rig, const std::array<uint8_t, 4096>& font);

// `block` holds the file's bytes [offset, offset + bytes), and 0 (the
// transparent colour) where the file does not reach.
void CheckFileBytes(const uint8_t* block, uint32_t bytes, std::span<const uint8_t> file, size_t offset,
                    const char* what);

// True when a message holds a byte below 20h or 7Fh: messages quote what
// they cite with escapes, so that each stays one line of text.
bool HasControlByte(std::string_view message);

// A fault in the behaviour under test: prints the reason and aborts, which
// libFuzzer records as a crash.
[[noreturn]] void Fail(const char* what);
inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

}  // namespace folio::fuzz
