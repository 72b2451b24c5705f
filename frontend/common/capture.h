// What a front end saves of the emulated screen: a PNG picture of what is
// visible, or an exact dump of the palette indices and colour registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/codepage.h"
#include "platform/emu/machine.h"

namespace folio::frontend {

inline constexpr uint32_t kScreenWidth = platform::DisplayAdapter::kGraphicsWidth;
inline constexpr uint32_t kScreenHeight = platform::DisplayAdapter::kGraphicsHeight;
inline constexpr size_t kVisibleScreenBytes = size_t{kScreenWidth} * kScreenHeight;
inline constexpr size_t kColourRegisterBytes = 768;
inline constexpr size_t kScreenDumpBytes = kVisibleScreenBytes + kColourRegisterBytes;

// A capture name is a relative path inside the capture directory: the
// system's own limits on its length (PATH_MAX - 1 bytes) and on each part
// (NAME_MAX bytes), and at most kMaxCaptureDepth directories.
inline constexpr size_t kMaxCaptureNameBytes = 4095;
inline constexpr size_t kMaxCapturePartBytes = 255;
inline constexpr size_t kMaxCaptureDepth = 32;

// Why `name` cannot be a capture name, as a phrase ("the file name \"x\"
// is absolute"), or nothing when it can. Checked byte by byte as the system
// will see the name: a NUL or any other control byte is refused.
std::optional<std::string> CaptureNameFault(std::string_view name);

// The 307200 palette indices of the visible screen (display memory bytes 0
// to 307199), then the 768 colour-register bytes (red, green, blue, 6-bit).
std::vector<uint8_t> ScreenDump(const emu::EmulatedPc& pc);

// Writes a capture file `name` inside `directory`, its subdirectories made
// as needed, with `write` filling it. The file appears complete or not at
// all: a failure leaves what the name held. Nothing is opened through a
// symbolic link, and only a regular file is replaced, so a capture never
// lands outside the directory, and a FIFO or a device at the name is
// refused rather than opened. False with the reason in `error`.
bool WriteCapture(const std::filesystem::path& directory, std::string_view name,
                  const std::function<bool(std::FILE*)>& write, std::string& error);

bool WriteScreenDump(const std::filesystem::path& directory, std::string_view name,
                     const emu::EmulatedPc& pc, std::string& error);
// The visible screen as a 640 x 480 RGB PNG.
bool WriteScreenPng(const std::filesystem::path& directory, std::string_view name,
                    const emu::EmulatedPc& pc, std::string& error);
// The text panel's page as 27 lines of UTF-8 (PageText).
bool WritePageText(const std::filesystem::path& directory, std::string_view name, const emu::EmulatedPc& pc,
                   archive::CodePage page, std::string& error);

}  // namespace folio::frontend
