// PNG files of the screen.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

namespace folio::frontend {

// Writes an 8-bit RGB image, 3 bytes a pixel, rows top first. False when the
// file cannot be written.
bool WritePng(const std::filesystem::path& path, std::span<const uint8_t> rgb,
              uint32_t width, uint32_t height);
// The same into an open file, which the caller closes.
bool WritePng(std::FILE* file, std::span<const uint8_t> rgb, uint32_t width, uint32_t height);

}  // namespace folio::frontend
