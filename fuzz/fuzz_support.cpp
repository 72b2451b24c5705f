#include "fuzz/fuzz_support.h"

#include "platform/emu/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace folio::fuzz {

namespace fs = std::filesystem;

namespace {

fs::path MakeScratch() {
  std::error_code error;
  fs::path base = "/dev/shm";
  if (!fs::is_directory(base, error)) base = fs::temp_directory_path();
  std::string pattern = (base / "folio-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot create the scratch directory");
  return pattern;
}

void RemoveScratch() {
  std::error_code ignored;
  fs::remove_all(ScratchDirectory(), ignored);
}

}  // namespace

const fs::path& ScratchDirectory() {
  static const fs::path directory = [] {
    fs::path made = MakeScratch();
    std::atexit(RemoveScratch);
    return made;
  }();
  return directory;
}

void ClearScratch() {
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(ScratchDirectory(), ignored)) {
    fs::remove_all(entry.path(), ignored);
  }
}

void WriteScratchFile(std::string_view name, std::span<const uint8_t> bytes) {
  const fs::path path = ScratchDirectory() / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot write a scratch file");
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) Fail("cannot write a scratch file");
    written += size_t(n);
  }
  ::close(fd);
}

emu::MachineConfig ScratchMachine() {
  emu::MachineConfig config;
  config.directory = ScratchDirectory();
  return config;
}

void MemoryFiles::Put(std::string name, std::span<const uint8_t> bytes) {
  files_.emplace_back(std::move(name), std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()));
}

std::optional<emu::SourceEntry> MemoryFiles::Find(std::string_view name) {
  const std::pair<std::string, std::shared_ptr<const std::vector<uint8_t>>>* match = nullptr;
  for (const auto& file : files_) {
    if (file.first == name) {
      match = &file;
      break;
    }
    if (emu::EqualIgnoringAsciiCase(file.first, name) && (!match || file.first < match->first)) match = &file;
  }
  if (!match) return std::nullopt;
  return emu::SourceEntry{match->first, emu::SourceEntryKind::kRegular, match->second->size()};
}

std::vector<std::string> MemoryFiles::Names() {
  std::vector<std::string> names;
  for (const auto& file : files_) names.push_back(file.first);
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<emu::OpenedFile> MemoryFiles::Open(const emu::SourceEntry& entry) {
  for (const auto& file : files_) {
    if (file.first == entry.name) return emu::OpenedFile{-1, file.second};
  }
  return std::nullopt;
}

namespace {

const std::shared_ptr<MemoryFiles>& SharedMemory() {
  static const std::shared_ptr<MemoryFiles> files = std::make_shared<MemoryFiles>();
  return files;
}

}  // namespace

MemoryFiles& Memory() { return *SharedMemory(); }

emu::MachineConfig MemoryMachine() {
  emu::MachineConfig config;
  config.source = SharedMemory();
  return config;
}

DrawingRig::DrawingRig()
    : pc(MemoryMachine(), host), services(pc.Services()), engine(services), store(services), page(services, store, engine) {
  store.OpenTextStore();
  engine.LocatePageFrame();
  engine.AllocateFrameBuffers();
}

DrawingRig& Drawing() {
  static DrawingRig rig;
  return rig;
}

void Fail(const char* what) {
  std::fprintf(stderr, "folio fuzz: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

const std::vector<uint8_t>& HandleBytes(emu::EmulatedPc& pc, uint16_t handle, uint16_t pages) {
  // One buffer for the process: no fresh megabyte (and its page faults) per input.
  static std::vector<uint8_t> bytes;
  bytes.resize(size_t{pages} * platform::ExpandedMemory::kPageBytes);
  for (uint16_t p = 0; p < pages; ++p) {
    const std::span<uint8_t> page = pc.LogicalPage(handle, p);
    if (page.size() != platform::ExpandedMemory::kPageBytes) Fail("a handle has fewer pages than expected");
    std::memcpy(bytes.data() + size_t{p} * page.size(), page.data(), page.size());
  }
  return bytes;
}

}  // namespace folio::fuzz
