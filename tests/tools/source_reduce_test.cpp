// True-colour images reduced onto the screen's palette and to one of their own.
#include <gtest/gtest.h>

#include "tools/make/reduce.h"

namespace folio::make {
namespace {

using source::Palette;
using source::PngImage;

// Checks two ways of turning true-colour pixels into palette indices: matching them to a given
// palette whose entry 0 is kept for clear pixels, and building a palette from the image's own
// colours. Both tests lay out their pixels with Rgba and compare the result pixel by pixel.
PngImage Rgba(uint32_t width, uint32_t height, const std::vector<std::array<uint8_t, 4>>& pixels) {
  PngImage image;
  image.width = width;
  image.height = height;
  for (const auto& p : pixels) image.rgba.insert(image.rgba.end(), p.begin(), p.end());
  return image;
}

TEST(SourceReduceTest, SpritesTakeThePaletteEntryOfTheirColourAndClearPixelsIndexZero) {
  Palette palette{};
  for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
  palette[0] = {10, 20, 30};  // the transparent entry: no opaque pixel takes it, even of its colour
  // Entry 200 is (200, 255 - 200, 200 / 2), so the first pixel must give 200; the last has the
  // same colour but alpha 0 and must give 0.
  const PngImage image = Rgba(4, 1, {{200, 55, 100, 255}, {10, 20, 30, 255}, {3, 252, 1, 255}, {200, 55, 100, 0}});
  std::string fault;
  const std::optional<std::vector<uint8_t>> indices = ReduceOntoPalette(image, palette, true, false, fault);
  ASSERT_TRUE(indices) << fault;
  EXPECT_EQ((*indices)[0], 200);
  EXPECT_NE((*indices)[1], 0);
  EXPECT_EQ((*indices)[2], 3);
  EXPECT_EQ((*indices)[3], 0);
}

TEST(SourceReduceTest, APictureOfFewColoursKeepsThemExactly) {
  std::vector<std::array<uint8_t, 4>> pixels;
  // Red steps through 0, 4, 8 up to 252, so the 64 colours are all different.
  for (int i = 0; i < 64; ++i) pixels.push_back({uint8_t(i * 4), uint8_t(255 - i * 4), uint8_t(i % 2 ? 255 : 0), 255});
  const PngImage image = Rgba(8, 8, pixels);
  std::string fault;
  const std::optional<Reduced> reduced = ReduceToOwnPalette(image, fault);
  ASSERT_TRUE(reduced) << fault;
  for (size_t p = 0; p < pixels.size(); ++p) {
    const source::Rgb shown = reduced->palette[reduced->indices[p]];
    EXPECT_EQ(shown, (source::Rgb{pixels[p][0], pixels[p][1], pixels[p][2]})) << p;
  }
}

}  // namespace
}  // namespace folio::make
