#include "frontend/common/capture.h"

#include <cstdio>
#include <system_error>

#include "frontend/common/png.h"

namespace folio::frontend {

std::vector<uint8_t> ScreenDump(const emu::EmulatedPc& pc) {
  const std::span<const uint8_t> memory = pc.DisplayMemory();
  const std::array<uint8_t, 768>& registers = pc.ColourRegisters();
  std::vector<uint8_t> dump;
  dump.reserve(kScreenDumpBytes);
  dump.insert(dump.end(), memory.begin(), memory.begin() + kVisibleScreenBytes);
  dump.insert(dump.end(), registers.begin(), registers.end());
  return dump;
}

bool WriteScreenDump(const std::filesystem::path& path, const emu::EmulatedPc& pc) {
  const std::vector<uint8_t> dump = ScreenDump(pc);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(dump.data(), 1, dump.size(), file) == dump.size();
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return false;
}

bool WriteScreenPng(const std::filesystem::path& path, const emu::EmulatedPc& pc) {
  const std::vector<uint8_t> rgb = pc.VisibleScreenRgb();
  return WritePng(path, rgb, kScreenWidth, kScreenHeight);
}

}  // namespace folio::frontend
