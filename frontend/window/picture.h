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
#include <vector>

namespace folio::frontend::window {

using ColourTable = std::array<uint32_t, 256>;

// One ARGB8888 pixel (alpha FFh) per index from the 256 colour registers
// (red, green, blue, 6-bit each), each component v shown as round(v * 255 / 63).
void BuildColourTable(const std::array<uint8_t, 768>& registers, ColourTable& table);

struct PixelPair {
  uint32_t first, second;
};

// The two pixels of every two neighbouring indices: entry (second << 8 | first)
// holds the pixels of index `first` and then of index `second`, so that one
// look-up converts two pixels. 512 KB, on the heap; built when the colours
// change, not for every picture.
class PairTable {
 public:
  static constexpr size_t kEntries = 65536;

  PairTable() : pairs_(kEntries) {}
  void Build(const ColourTable& colours);
  const PixelPair* data() const { return pairs_.data(); }
  const PixelPair& operator[](uint16_t pair) const { return pairs_[pair]; }

 private:
  std::vector<PixelPair> pairs_;
};

// Converts a width x height picture of indices (rows of `width` bytes) into
// pixels, rows `pitchPixels` apart.
void ConvertPicture(const uint8_t* indices, uint32_t width, uint32_t height, const PairTable& pairs,
                    uint32_t* pixels, size_t pitchPixels);

// A rectangle of the picture, in picture pixels: columns [x0, x1), rows [y0, y1).
struct PictureSpan {
  uint32_t x0, x1, y0, y1;
  bool operator==(const PictureSpan&) const = default;
};

// The rows in which two pictures of width x height indices differ, from the
// first that differs to the last; count 0 when they are the same.
struct RowSpan {
  uint32_t first = 0, count = 0;
};
RowSpan ChangedRows(const uint8_t* picture, const uint8_t* before, uint32_t width, uint32_t height);

// Saves a 640 x 480 RGB picture into dir as folio-NNNN.png, with the first
// number whose file does not exist yet; the file appears complete or not at
// all. Returns its path, or nothing with the reason in `error`.
std::optional<std::filesystem::path> SaveCapture(const std::filesystem::path& dir,
                                                 std::span<const uint8_t> rgb, std::string& error);

}  // namespace folio::frontend::window
