/*
 * Draws into a grid of palette indices, where a gradient is a run of consecutive indices mixed by
 * ordered dithering. Thick lines become polygons, and polygons, ellipses and glyphs end as
 * FillRect calls, which clip to the canvas. Gradients, copies and embossing go pixel by pixel
 * instead. Embossed lettering starts from a mask canvas whose nonzero values number the regions,
 * and is painted as shadow, outline and shaded fill.
 */
#include "tools/mkmagazine/canvas.h"

#include <algorithm>
#include <cmath>

#include "tools/common/kamenicky.h"

namespace folio::tools {

namespace {

// Holds each rank from 0 to 15 once, with low and high ranks interleaved so that the mixed pixels
// spread evenly.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

}  // namespace

// Both ends are reachable: t = 0 gives `first`, t = 1 gives first + count - 1. With first 32 and
// count 8, t = 0.5 lands on 3.5 and rounds to index 36.
uint8_t Ramp::At(double t) const {
  const double clamped = std::clamp(t, 0.0, 1.0);
  return static_cast<uint8_t>(first + std::lround(clamped * (count - 1)));
}

// Picks one of the two entries around the exact position, in proportion to the fraction. With
// count 5 and t = 0.4 the position is 1.6, so 10 of every 16 pixels take entry 2 and the others
// entry 1. At the last entry there is no step up, which keeps the result inside the ramp.
uint8_t Ramp::Dithered(double t, int x, int y) const {
  const double position = std::clamp(t, 0.0, 1.0) * (count - 1);
  const int base = static_cast<int>(std::floor(position));
  const double fraction = position - base;
  const double threshold = (kBayer[y & 3][x & 3] + 0.5) / 16.0;
  const int step = fraction > threshold && base < count - 1 ? 1 : 0;
  return static_cast<uint8_t>(first + base + step);
}

Canvas::Canvas(int width, int height, uint8_t fill)
    : width_(width), height_(height), pixels_(size_t(width) * height, fill) {}

void Canvas::FillRect(int x, int y, int w, int h, uint8_t colour) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, width_), y1 = std::min(y + h, height_);
  // Without this, a rectangle wholly to one side would hand std::fill a reversed range. An empty
  // height needs no such test, as the loop then does not run.
  if (x1 <= x0) return;
  for (int row = y0; row < y1; ++row) {
    std::fill(pixels_.begin() + size_t(row) * width_ + x0, pixels_.begin() + size_t(row) * width_ + x1, colour);
  }
}

void Canvas::GradientRect(int x, int y, int w, int h, Ramp ramp, double t0, double t1) {
  for (int row = 0; row < h; ++row) {
    // Dividing by h - 1 makes the last row reach t1 exactly; a single row would divide by zero, so
    // it takes t0. The dither pattern follows canvas coordinates, so adjoining rectangles continue
    // it.
    const double t = h > 1 ? t0 + (t1 - t0) * row / (h - 1) : t0;
    for (int col = 0; col < w; ++col) Set(x + col, y + row, ramp.Dithered(t, x + col, y + row));
  }
}

// Draws `width` nested frames from the outside in. Order decides the corners: the bottom edge
// overwrites the lower left one with dark, and the right edge starts a row lower to leave the
// upper right one light.
void Canvas::Bevel(int x, int y, int w, int h, int width, uint8_t light, uint8_t dark) {
  for (int k = 0; k < width; ++k) {
    FillRect(x + k, y + k, w - 2 * k, 1, light);          // top
    FillRect(x + k, y + k, 1, h - 2 * k, light);          // left
    FillRect(x + k, y + h - 1 - k, w - 2 * k, 1, dark);   // bottom
    FillRect(x + w - 1 - k, y + k + 1, 1, h - 2 * k - 1, dark);  // right
  }
}

void Canvas::FillPolygon(std::span<const Point> points, uint8_t colour) {
  if (points.size() < 3) return;
  // Even-odd scanlines through pixel centres.
  std::vector<double> crossings;
  for (int row = 0; row < height_; ++row) {
    const double yc = row + 0.5;
    crossings.clear();
    for (size_t i = 0; i < points.size(); ++i) {
      const Point a = points[i], b = points[(i + 1) % points.size()];
      // Each edge includes its upper end and excludes its lower one. A vertex exactly on the
      // scanline is thus not counted twice along a continuing side, and horizontal edges drop out,
      // which also rules out a division by zero.
      if ((a.y <= yc && b.y > yc) || (b.y <= yc && a.y > yc)) {
        crossings.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
      }
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // A pixel is filled when its centre lies at or after the left crossing and before the right
      // one: crossings 2.0 and 5.0 fill columns 2 to 4. Polygons sharing an edge therefore neither
      // overlap nor leave a gap.
      const int x0 = static_cast<int>(std::ceil(crossings[i] - 0.5));
      const int x1 = static_cast<int>(std::ceil(crossings[i + 1] - 0.5));
      FillRect(x0, row, x1 - x0, 1, colour);
    }
  }
}

void Canvas::FillEllipse(double cx, double cy, double rx, double ry, uint8_t colour) {
  for (int row = static_cast<int>(std::floor(cy - ry)); row <= static_cast<int>(std::ceil(cy + ry)); ++row) {
    const double dy = (row + 0.5 - cy) / ry;
    // Rows whose centre misses the ellipse are skipped, which also keeps the square root's
    // argument from going negative.
    if (dy * dy > 1.0) continue;
    const double half = rx * std::sqrt(1.0 - dy * dy);
    const int x0 = static_cast<int>(std::ceil(cx - half - 0.5));
    const int x1 = static_cast<int>(std::ceil(cx + half - 0.5));
    FillRect(x0, row, x1 - x0, 1, colour);
  }
}

// Builds a rectangle reaching half the width to either side of the segment, with flat ends at a
// and b. Equal points have no direction and draw nothing.
void Canvas::ThickLine(Point a, Point b, double width, uint8_t colour) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (length == 0) return;
  const double nx = -dy / length * width / 2, ny = dx / length * width / 2;
  const Point quad[] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
  FillPolygon(quad, colour);
}

void Canvas::Text(const ReaderFont& font, int x, int y, std::span<const uint8_t> bytes, uint8_t colour, int scale) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int left = x + static_cast<int>(i) * 8 * scale;
    for (int row = 0; row < 16; ++row) {
      // A glyph is 16 bytes, one per row from the top, with the high bit as the leftmost pixel.
      const uint8_t bits = font[size_t(bytes[i]) * 16 + row];
      for (int col = 0; col < 8; ++col) {
        if (bits & (0x80 >> col)) FillRect(left + col * scale, y + row * scale, scale, scale, colour);
      }
    }
  }
}

void Canvas::Blit(const Canvas& src, int x, int y, bool skipZero) {
  for (int row = 0; row < src.height(); ++row) {
    for (int col = 0; col < src.width(); ++col) {
      const uint8_t value = src.Get(col, row);
      if (!skipZero || value != 0) Set(x + col, y + row, value);
    }
  }
}

std::vector<uint8_t> Canvas::Crop(int x, int y, int w, int h) const {
  std::vector<uint8_t> out;
  out.reserve(size_t(w) * h);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) out.push_back(Get(x + col, y + row));
  }
  return out;
}

// Yields one byte per character, with "?" for those outside the code page. Invalid UTF-8 gives an
// empty result.
std::vector<uint8_t> KamenickyText(std::string_view utf8) {
  std::vector<uint8_t> out;
  const std::optional<std::u32string> characters = DecodeUtf8(utf8);
  if (!characters) return out;
  for (const char32_t c : *characters) out.push_back(KamenickyByte(c).value_or('?'));
  return out;
}

// Returns left, top, right and bottom, the last two one past the ink. A lone dot at column 2, row
// 3 of the first glyph at scale 2 gives {4, 6, 6, 8}; text without ink gives four zeros.
std::array<int, 4> TextInkBounds(const ReaderFont& font, std::span<const uint8_t> bytes, int scale) {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (int row = 0; row < 16; ++row) {
      const uint8_t bits = font[size_t(bytes[i]) * 16 + row];
      for (int col = 0; col < 8; ++col) {
        if (!(bits & (0x80 >> col))) continue;
        const int px = (static_cast<int>(i) * 8 + col) * scale, py = row * scale;
        x0 = std::min(x0, px);
        y0 = std::min(y0, py);
        x1 = std::max(x1, px + scale);
        y1 = std::max(y1, py + scale);
      }
    }
  }
  if (x1 < 0) return {0, 0, 0, 0};
  return {x0, y0, x1, y1};
}

// The ring has the mask's size, so the mask needs a margin of outlineWidth around the lettering or
// the outline is cut off. Ring and mask do not overlap, which lets the last pass treat each pixel
// as either outline or fill.
void PaintEmbossed(Canvas& target, const Canvas& mask, int x, int y, const Emboss& style) {
  // The outline: outside pixels within outlineWidth (square distance) of the shape.
  Canvas ring(mask.width(), mask.height(), 0);
  for (int row = 0; row < mask.height(); ++row) {
    for (int col = 0; col < mask.width(); ++col) {
      if (mask.Get(col, row) != 0) continue;
      bool near = false;
      for (int dy = -style.outlineWidth; dy <= style.outlineWidth && !near; ++dy) {
        for (int dx = -style.outlineWidth; dx <= style.outlineWidth && !near; ++dx) {
          near = mask.Get(col + dx, row + dy) != 0;
        }
      }
      if (near) ring.Set(col, row, 1);
    }
  }
  const auto shape = [&](int col, int row) { return mask.Get(col, row) != 0 || ring.Get(col, row) != 0; };
  if (style.drawShadow) {
    // The added rows and columns make room for a shadow falling below and to the right. It is
    // painted just where the shape itself does not cover it.
    for (int row = 0; row < mask.height() + style.shadowY; ++row) {
      for (int col = 0; col < mask.width() + style.shadowX; ++col) {
        if (shape(col - style.shadowX, row - style.shadowY) && !shape(col, row)) {
          target.Set(x + col, y + row, style.shadow);
        }
      }
    }
  }
  // Vertical extent of the shape, for the fill gradient.
  int top = mask.height(), bottom = -1;
  // Measured over all regions together, so that they share one gradient instead of each starting
  // anew.
  for (int row = 0; row < mask.height(); ++row) {
    for (int col = 0; col < mask.width(); ++col) {
      if (mask.Get(col, row) != 0) {
        top = std::min(top, row);
        bottom = std::max(bottom, row);
      }
    }
  }
  for (int row = 0; row < mask.height(); ++row) {
    for (int col = 0; col < mask.width(); ++col) {
      if (ring.Get(col, row)) {
        target.Set(x + col, y + row, style.outline);
        continue;
      }
      const uint8_t region = mask.Get(col, row);
      // Region 1 uses the first ramp; a region number without a ramp gets no fill.
      if (region == 0 || region > style.regionRamps.size()) continue;
      const Ramp ramp = style.regionRamps[region - 1];
      const auto differs = [&](int dx, int dy) { return mask.Get(col + dx, row + dy) != region; };
      double t;
      // Comparing with the pixel's own region gives borders between regions an edge too. Upper and
      // left edges are tested first, so a stroke one pixel wide takes the highlight.
      if (differs(-1, 0) || differs(0, -1)) {
        t = style.highlight;
      } else if (differs(1, 0) || differs(0, 1)) {
        t = style.shade;
      } else {
        // With rows 4 to 12, row 6 lies 0.25 along; style.top 0.2 and style.bottom 0.8 then give t
        // = 0.35.
        const double along = bottom > top ? double(row - top) / (bottom - top) : 0.0;
        t = style.top + (style.bottom - style.top) * along;
      }
      target.Set(x + col, y + row, ramp.Dithered(t, x + col, y + row));
    }
  }
}

}  // namespace folio::tools
