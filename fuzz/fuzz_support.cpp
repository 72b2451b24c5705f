#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

void Fail(const char* what) {
  std::fprintf(stderr, "folio fuzz: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

std::vector<uint8_t> HandleBytes(emu::EmulatedPc& pc, uint16_t handle, uint16_t pages) {
  std::vector<uint8_t> bytes;
  for (uint16_t p = 0; p < pages; ++p) {
    const std::span<uint8_t> page = pc.LogicalPage(handle, p);
    if (page.empty()) Fail("a handle has fewer pages than expected");
    bytes.insert(bytes.end(), page.begin(), page.end());
  }
  return bytes;
}

}  // namespace folio::fuzz
