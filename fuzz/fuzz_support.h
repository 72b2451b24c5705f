// What the fuzz targets share: a scratch directory for the file under test,
// a quiet emulated PC in it, and checks that stop the run with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "article/article.h"
#include "platform/emu/machine.h"
#include "video/video.h"
#include "platform/platform.h"

namespace folio::fuzz {

// This process's own directory under /dev/shm (or the temporary directory),
// emptied of the previous input's files before each use.
const std::filesystem::path& ScratchDirectory();
void ClearScratch();
void WriteScratchFile(std::string_view name, std::span<const uint8_t> bytes);

emu::MachineConfig ScratchMachine();

// Files held in memory: the magazine of a target that needs no file system.
// Found as the reader finds them (exactly, else ignoring ASCII case); read
// only; reads never go past a file's bytes.
class MemoryFiles : public emu::MagazineSource {
 public:
  void Clear() { files_.clear(); }
  void Put(std::string name, std::span<const uint8_t> bytes);

  std::optional<emu::SourceEntry> Find(std::string_view name) override;
  std::vector<std::string> Names() override;
  std::optional<emu::OpenedFile> Open(const emu::SourceEntry& entry) override;
  std::unique_ptr<emu::ReplacementFile> Create(std::string_view, std::string&) override { return nullptr; }
  const std::string& Path() const override { return path_; }
  std::string Title() const override { return path_; }
  bool Writable() const override { return false; }

 private:
  std::string path_ = "memory";
  std::vector<std::pair<std::string, std::shared_ptr<const std::vector<uint8_t>>>> files_;
};

// One set of memory files for the process, and a machine whose files they are.
MemoryFiles& Memory();
emu::MachineConfig MemoryMachine();

// One machine for the whole process on the memory files, with the text
// store open and both frame buffers allocated, for targets whose unit reads
// a file and draws: built once rather than for every input (a machine is
// megabytes of fresh memory). Every input must overwrite what it checks.
struct DrawingRig {
  DrawingRig();
  emu::Host host;  // quiet
  emu::EmulatedPc pc;
  platform::Platform services;
  video::Engine engine;
  article::TextStore store;
  article::PageView page;
};
DrawingRig& Drawing();

// A fault in the behaviour under test: prints the reason and aborts, which
// libFuzzer records as a crash.
[[noreturn]] void Fail(const char* what);
inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// The handle's pages back to back, in a buffer that the next call reuses.
const std::vector<uint8_t>& HandleBytes(emu::EmulatedPc& pc, uint16_t handle, uint16_t pages);

}  // namespace folio::fuzz
