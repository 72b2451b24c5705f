// PNG files of the magazine source: palette images written and read with
// every index and palette entry exact, and any other PNG read as 8-bit RGBA
// for colour reduction.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folio::source {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
using Palette = std::array<Rgb, 256>;

struct PngImage {
  uint32_t width = 0, height = 0;
  bool indexed = false;
  // Indexed: one palette index a pixel, rows top first; entries past those
  // the file holds are black.
  std::vector<uint8_t> indices;
  Palette palette{};
  uint32_t paletteEntries = 0;
  // Otherwise: red, green, blue, alpha a pixel.
  std::vector<uint8_t> rgba;
};

// Writes an 8-bit palette PNG of all 256 entries. With transparentZero,
// entry 0 is marked transparent (for sprites, where the reader skips it).
bool WriteIndexedPng(const std::filesystem::path& path, const std::vector<uint8_t>& indices, uint32_t width,
                     uint32_t height, const Palette& palette, bool transparentZero, std::string& fault);

// Reads a PNG of any colour type; on failure, nullopt and one sentence that
// names it as `shown`. When its size is not `width` × `height`, only its
// header is read: the image comes back with no pixels, and nothing of a huge
// one is decoded.
std::optional<PngImage> ReadPng(const std::filesystem::path& path, std::string_view shown, uint32_t width,
                                uint32_t height, std::string& fault);

}  // namespace folio::source
