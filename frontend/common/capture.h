// What a front end saves of the emulated screen: a PNG picture of what is
// visible, or an exact dump of the palette indices and colour registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/emu/machine.h"

namespace folio::frontend {

inline constexpr uint32_t kScreenWidth = platform::DisplayAdapter::kGraphicsWidth;
inline constexpr uint32_t kScreenHeight = platform::DisplayAdapter::kGraphicsHeight;
inline constexpr size_t kVisibleScreenBytes = size_t{kScreenWidth} * kScreenHeight;
inline constexpr size_t kColourRegisterBytes = 768;
inline constexpr size_t kScreenDumpBytes = kVisibleScreenBytes + kColourRegisterBytes;

// The 307200 palette indices of the visible screen (display memory bytes 0
// to 307199), then the 768 colour-register bytes (red, green, blue, 6-bit).
std::vector<uint8_t> ScreenDump(const emu::EmulatedPc& pc);

// Captures are written to `name`, a relative path inside `directory`; its
// subdirectories are made as needed. Nothing is written through a symbolic
// link or into a file with a second name, so a capture never lands outside
// the directory. False when the file cannot be written.
bool WriteScreenDump(const std::filesystem::path& directory, const std::filesystem::path& name,
                     const emu::EmulatedPc& pc);
// The visible screen as a 640 x 480 RGB PNG.
bool WriteScreenPng(const std::filesystem::path& directory, const std::filesystem::path& name,
                    const emu::EmulatedPc& pc);

}  // namespace folio::frontend
