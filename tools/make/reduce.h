// True-colour pictures reduced to palette indices with libimagequant: to a
// palette of their own, or onto a palette they must share (the screen's,
// for the sprites, the pointers and a menu replaced in true colour).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/source/png_image.h"

namespace folio::make {

struct Reduced {
  std::vector<uint8_t> indices;
  source::Palette palette{};
};

// 256 colours chosen for the picture, dithered. Alpha is ignored.
std::optional<Reduced> ReduceToOwnPalette(const source::PngImage& image, std::string& fault);

// Onto the given palette. With transparentZero, pixels of alpha below 128
// become index 0 and no other pixel does; otherwise alpha is ignored.
// Dithered only when `dither` (pictures, not pixel art).
std::optional<std::vector<uint8_t>> ReduceOntoPalette(const source::PngImage& image, const source::Palette& palette,
                                                      bool transparentZero, bool dither, std::string& fault);

}  // namespace folio::make
