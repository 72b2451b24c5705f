// An indexed-colour drawing surface for the magazine's pictures and sprites,
// the palette it is drawn in, and the few primitives the artwork is made of.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tools/source/psf_font.h"

namespace folio::tools {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};
using Palette = std::array<Rgb, 256>;

// A run of palette entries from dark (t = 0) to light (t = 1).
struct Ramp {
  uint8_t first = 0;
  uint8_t count = 1;
  uint8_t At(double t) const;
  // Ordered (4 × 4 Bayer) dithering between the two nearest entries.
  uint8_t Dithered(double t, int x, int y) const;
};

struct Point {
  double x = 0, y = 0;
};

class Canvas {
 public:
  Canvas(int width, int height, uint8_t fill = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  std::span<const uint8_t> pixels() const { return pixels_; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // 0 outside the canvas.
  uint8_t Get(int x, int y) const { return Inside(x, y) ? pixels_[size_t(y) * width_ + x] : 0; }
  // Clipped to the canvas.
  void Set(int x, int y, uint8_t colour) {
    if (Inside(x, y)) pixels_[size_t(y) * width_ + x] = colour;
  }

  void FillRect(int x, int y, int w, int h, uint8_t colour);
  // Vertical gradient over the rectangle, t0 at its top row, t1 at its last.
  void GradientRect(int x, int y, int w, int h, Ramp ramp, double t0, double t1);
  // Raised (light top and left) or, swapped, sunken edges of the given width.
  void Bevel(int x, int y, int w, int h, int width, uint8_t light, uint8_t dark);
  void FillPolygon(std::span<const Point> points, uint8_t colour);
  void FillEllipse(double cx, double cy, double rx, double ry, uint8_t colour);
  void ThickLine(Point a, Point b, double width, uint8_t colour);
  // Kamenický bytes in the reader's font, each glyph scaled by `scale`;
  // only ink pixels are drawn.
  void Text(const ReaderFont& font, int x, int y, std::span<const uint8_t> bytes, uint8_t colour, int scale = 1);
  // Copies src to (x, y); with skipZero, src's zero pixels are left out.
  void Blit(const Canvas& src, int x, int y, bool skipZero = false);
  // The rectangle's pixels, row by row: a sprite.
  std::vector<uint8_t> Crop(int x, int y, int w, int h) const;

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
};

// UTF-8 text in Kamenický bytes; characters outside the code page become "?".
std::vector<uint8_t> KamenickyText(std::string_view utf8);

// The ink bounds of a text drawn at (0, 0) with the given scale: x0, y0, x1,
// y1 exclusive. All zero when the text has no ink.
std::array<int, 4> TextInkBounds(const ReaderFont& font, std::span<const uint8_t> bytes, int scale);

// A mask (values 0 for outside, 1 and up for regions) painted as raised
// shapes: each region filled from its ramp top to bottom, with a light edge
// on its top and left, a dark edge on its bottom and right, an outline
// around the whole and a drop shadow.
struct Emboss {
  std::vector<Ramp> regionRamps;  // ramp of region v is regionRamps[v - 1]
  double top = 0.85, bottom = 0.45;
  double highlight = 1.0, shade = 0.2;
  int outlineWidth = 1;
  uint8_t outline = 1;
  int shadowX = 2, shadowY = 2;
  uint8_t shadow = 1;
  bool drawShadow = true;
};
void PaintEmbossed(Canvas& target, const Canvas& mask, int x, int y, const Emboss& style);

}  // namespace folio::tools
