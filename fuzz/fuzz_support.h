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

#include "platform/emu/machine.h"
#include "platform/platform.h"

namespace folio::fuzz {

// This process's own directory under /dev/shm (or the temporary directory),
// emptied of the previous input's files before each use.
const std::filesystem::path& ScratchDirectory();
void ClearScratch();
void WriteScratchFile(std::string_view name, std::span<const uint8_t> bytes);

emu::MachineConfig ScratchMachine();

// A fault in the behaviour under test: prints the reason and aborts, which
// libFuzzer records as a crash.
[[noreturn]] void Fail(const char* what);
inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// The handle's pages back to back.
std::vector<uint8_t> HandleBytes(emu::EmulatedPc& pc, uint16_t handle, uint16_t pages);

}  // namespace folio::fuzz
