// The window's picture: palette indices to 32-bit pixels through the colour
// registers, and screenshots that never overwrite an earlier one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace folio::frontend::window {

using ColourTable = std::array<uint32_t, 256>;

// One ARGB8888 pixel (alpha FFh) per index from the 256 colour registers
// (red, green, blue, 6-bit each), each component v shown as round(v * 255 / 63).
void BuildColourTable(const std::array<uint8_t, 768>& registers, ColourTable& table);

// Converts a width x height picture of indices (rows of `width` bytes) into
// pixels, rows `pitchPixels` apart.
void ConvertPicture(const uint8_t* indices, uint32_t width, uint32_t height, const ColourTable& table,
                    uint32_t* pixels, size_t pitchPixels);

// Saves a 640 x 480 RGB picture into dir as folio-NNNN.png, with the first
// number whose file does not exist yet; the file appears complete or not at
// all. Returns its path, or nothing with the reason in `error`.
std::optional<std::filesystem::path> SaveCapture(const std::filesystem::path& dir,
                                                 std::span<const uint8_t> rgb, std::string& error);

}  // namespace folio::frontend::window
