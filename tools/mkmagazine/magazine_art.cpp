/*
 * Draws all the magazine's artwork as palette indices and parses the two text files that describe
 * icons and pointers. MagazinePalette gives the indices their colours; DrawMenu, DrawLogo and
 * DrawIcon paint from back to front, so later steps cover earlier ones. Lettering and symbols are
 * mostly drawn first as small masks whose nonzero values number regions, and PaintEmbossed then
 * turns these into shaded shapes with the ramp of each region. ParseIcons accepts only symbols and
 * colours that DrawIcon can find, so an entry has to pass through it before it is drawn.
 */
#include "tools/mkmagazine/magazine_art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>

#include "tools/common/kamenicky.h"

namespace folio::tools {

namespace {

using namespace ramps;

// Colour stops of each ramp: dark, middle, light.
struct RampColours {
  Ramp ramp;
  Rgb dark, middle, light;
};
// MagazinePalette spreads these stops over the entries of each ramp. A ramp needs at least two
// entries, since the spacing there is divided by count - 1.
constexpr RampColours kRampColours[] = {
    {kSteel, {6, 9, 18}, {62, 78, 108}, {214, 224, 240}},
    {kCopper, {28, 8, 2}, {176, 82, 22}, {255, 232, 150}},
    {kGlow, {0, 16, 26}, {0, 142, 166}, {214, 255, 255}},
    {kViolet, {12, 4, 32}, {118, 28, 122}, {255, 150, 118}},
    {kGreen, {4, 22, 8}, {40, 140, 60}, {196, 255, 150}},
    {kRed, {30, 4, 6}, {180, 36, 40}, {255, 170, 140}},
    {kGrey, {28, 28, 32}, {128, 128, 136}, {250, 250, 250}},
};

Rgb Mix(Rgb a, Rgb b, double t) {
  const auto channel = [t](uint8_t from, uint8_t to) {
    // The difference is computed as int, so a falling channel works too. With t from 0 to 1 the
    // result stays between the two bytes: 6 to 62 at 0.5 gives 34.
    return static_cast<uint8_t>(std::lround(from + (to - from) * t));
  };
  return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

// A stable pseudo-random value in [0, 1) for a pair of integers.
double Noise(int x, int y) {
  // Unsigned arithmetic wraps by definition, so the same pair gives the same value on every
  // platform and the pictures come out identical on each run. Keeping 16 bits and dividing by
  // 65536 keeps the result below 1.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFF) / 65536.0;
}

// A mask of text in the reader's font, `bold` drawing each glyph twice.
Canvas TextMask(const ReaderFont& font, std::string_view utf8, int scale, bool bold = false) {
  const std::vector<uint8_t> bytes = KamenickyText(utf8);
  // The mask is cut to the ink, not to the character cells, so that PaintCentred centres what is
  // visible. Drawing at (-x0, -y0) moves the ink to the mask's corner.
  const auto [x0, y0, x1, y1] = TextInkBounds(font, bytes, scale);
  const int extra = bold ? scale : 0;
  // Text without ink has all-zero bounds; the minimum of 1 still gives a valid, empty mask. Bold
  // needs `scale` more columns for its second, shifted copy.
  Canvas mask(std::max(x1 - x0 + extra, 1), std::max(y1 - y0, 1), 0);
  mask.Text(font, -x0, -y0, bytes, 1, scale);
  if (bold) mask.Text(font, -x0 + scale, -y0, bytes, 1, scale);
  return mask;
}

// Places a mask's shape centred on (cx, cy).
void PaintCentred(Canvas& target, const Canvas& mask, int cx, int cy, const Emboss& style) {
  // Halves are rounded down: a mask 13 wide centred on 50 starts at column 44 and has its middle
  // column on 50.
  PaintEmbossed(target, mask, cx - mask.width() / 2, cy - mask.height() / 2, style);
}

// Plain text with a one-pixel shadow, left-aligned at (x, y).
void ShadowText(Canvas& target, const ReaderFont& font, int x, int y, std::string_view utf8, uint8_t ink,
                uint8_t shadow) {
  const std::vector<uint8_t> bytes = KamenickyText(utf8);
  // The shadow goes first, so the ink covers it wherever the two overlap.
  target.Text(font, x + 1, y + 1, bytes, shadow);
  target.Text(font, x, y, bytes, ink);
}

// Counts Kamenický bytes, one to a character, and not UTF-8 bytes: "diskový" has 8 bytes in UTF-8
// but 7 cells, so it is 56 pixels wide.
int TextWidth(std::string_view utf8) { return static_cast<int>(KamenickyText(utf8).size()) * 8; }

void Triangle(Canvas& target, double cx, double cy, double halfWidth, double halfHeight, char pointing,
              uint8_t colour) {
  std::vector<Point> points;
  switch (pointing) {
    case 'l': points = {{cx - halfWidth, cy}, {cx + halfWidth, cy - halfHeight}, {cx + halfWidth, cy + halfHeight}}; break;
    case 'r': points = {{cx + halfWidth, cy}, {cx - halfWidth, cy - halfHeight}, {cx - halfWidth, cy + halfHeight}}; break;
    case 'u': points = {{cx, cy - halfHeight}, {cx + halfWidth, cy + halfHeight}, {cx - halfWidth, cy + halfHeight}}; break;
    // Any letter other than l, r or u points down.
    default: points = {{cx, cy + halfHeight}, {cx - halfWidth, cy - halfHeight}, {cx + halfWidth, cy - halfHeight}}; break;
  }
  target.FillPolygon(points, colour);
}

// A raised button face with its bevel, lit or not.
void ButtonFace(Canvas& target, const Rect& r, bool lit) {
  if (lit) {
    target.GradientRect(r.x, r.y, r.w, r.h, kGlow, 0.78, 0.42);
    target.Bevel(r.x, r.y, r.w, r.h, 2, kGlow.At(1.0), kGlow.At(0.12));
  } else {
    target.GradientRect(r.x, r.y, r.w, r.h, kSteel, 0.62, 0.36);
    target.Bevel(r.x, r.y, r.w, r.h, 2, kSteel.At(0.92), kSteel.At(0.1));
  }
  // The one-pixel outline comes last, because it covers the outer edge of the face painted before
  // it.
  target.FillRect(r.x, r.y, r.w, 1, kOutline);
  target.FillRect(r.x, r.y + r.h - 1, r.w, 1, kOutline);
  target.FillRect(r.x, r.y, 1, r.h, kOutline);
  target.FillRect(r.x + r.w - 1, r.y, 1, r.h, kOutline);
}

Emboss ControlEmboss(bool lit) {
  Emboss style;
  // A single ramp, so the masks painted with this style may hold only 0 and 1.
  style.regionRamps = {kCopper};
  style.top = lit ? 1.0 : 0.85;
  style.bottom = lit ? 0.75 : 0.45;
  style.highlight = 1.0;
  style.shade = lit ? 0.45 : 0.25;
  style.shadowX = style.shadowY = 1;
  style.shadow = lit ? kGlow.At(0.2) : kSteel.At(0.15);
  return style;
}

void ArrowButton(Canvas& target, const Rect& r, char pointing, bool lit) {
  ButtonFace(target, r, lit);
  const int cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  Canvas mask(13, 27, 0);
  // The triangle reaches from 2 to 11 across and from 2 to 25 down in the 13 by 27 mask, which
  // leaves two pixels free on each side.
  Triangle(mask, 6.5, 13.5, 4.5, 11.5, pointing, 1);
  PaintCentred(target, mask, cx, cy, ControlEmboss(lit));
  // Engraved grips above and below the arrow.
  const uint8_t dark = lit ? kGlow.At(0.2) : kSteel.At(0.12);
  const uint8_t light = lit ? kGlow.At(0.95) : kSteel.At(0.8);
  for (int k = 0; k < 3; ++k) {
    // A dark row over a light one looks like a groove. The first pair takes rows cy - 21 and cy -
    // 20, its mirror image cy + 19 and cy + 20; the arrow itself ends within 13 rows of cy, so
    // they never touch.
    for (const int y : {cy - 21 - 4 * k, cy + 19 + 4 * k}) {
      target.FillRect(cx - 4, y, 8, 1, dark);
      target.FillRect(cx - 4, y + 1, 8, 1, light);
    }
  }
}

void ScrollButton(Canvas& target, const ReaderFont& font, const Rect& r, bool up, bool lit) {
  ButtonFace(target, r, lit);
  const int cy = r.y + r.h / 2;
  const Emboss style = ControlEmboss(lit);
  Canvas mask(15, 11, 0);
  Triangle(mask, 7.5, 5.5, 6.0, 4.5, up ? 'u' : 'd', 1);
  PaintCentred(target, mask, r.x + 15, cy, style);
  // The 15-pixel mask has a middle column, so equal margins need 15 on the left but 16 on the
  // right: both arrows then keep 8 pixels from the button's edge.
  PaintCentred(target, mask, r.x + r.w - 16, cy, style);
  PaintCentred(target, TextMask(font, up ? "UP" : "DOWN", 1, true), r.x + r.w / 2, cy, style);
}

// A sunken well.
void Well(Canvas& target, int x, int y, int w, int h, double t) {
  target.GradientRect(x, y, w, h, kSteel, t + 0.04, t);
  // Passing the dark colour as the light one puts the shade at the top and left, which makes the
  // area look sunken.
  target.Bevel(x, y, w, h, 1, kSteel.At(0.03), kSteel.At(0.7));
}

void Rivet(Canvas& target, int cx, int cy) {
  // The dark disc is larger and shifted by half a pixel, so a rim of it still shows below and to
  // the right of the bright disc.
  target.FillEllipse(cx + 0.5, cy + 0.5, 2.5, 2.5, kSteel.At(0.08));
  target.FillEllipse(cx, cy, 2.0, 2.0, kSteel.At(0.75));
  target.Set(cx - 1, cy - 1, kSteel.At(1.0));
}

// `up` decides more than the way the arrows point: the strip's border line lies on its bottom row
// when it is true and on its top row when it is false.
void Strip(Canvas& target, const ReaderFont& font, const Rect& r, bool up, std::string_view caption) {
  target.GradientRect(r.x, r.y, r.w, r.h, kSteel, 0.1, 0.16);
  target.FillRect(r.x, up ? r.y + r.h - 1 : r.y, r.w, 1, kSteel.At(up ? 0.6 : 0.02));
  const int width = TextWidth(caption);
  const int textX = r.x + (r.w - width) / 2;
  const int textY = r.y + (r.h - 16) / 2;
  ShadowText(target, font, textX, textY, caption, kCopper.At(0.85), kSteel.At(0.0));
  // Small arrows on both sides of the caption.
  const int cy = r.y + r.h / 2;
  for (int k = 0; k < 3; ++k) {
    for (const int cx : {textX - 16 - 20 * k, textX + width + 14 + 20 * k}) {
      // Leaves out an arrow that would reach beyond the strip, which happens with long captions.
      // The 6 covers the half width of 4.5 and the shadow's shift of 1.
      if (cx - 6 < r.x || cx + 6 > r.x + r.w) continue;
      Triangle(target, cx + 1, cy + 1, 4.5, 3.0, up ? 'u' : 'd', kSteel.At(0.0));
      // Each arrow further from the caption is darker: 0.62, 0.50, 0.38.
      Triangle(target, cx, cy, 4.5, 3.0, up ? 'u' : 'd', kSteel.At(0.62 - 0.12 * k));
    }
  }
}

}  // namespace

Palette MagazinePalette() {
  Palette palette{};
  // Entries that are neither named below nor part of a ramp keep this grey. The ramps are filled
  // in last, so one that overlapped a named colour would overwrite it.
  for (Rgb& entry : palette) entry = {96, 96, 96};
  palette[kPanelColour] = {10, 14, 34};
  palette[kOutline] = {6, 6, 12};
  palette[kLinkColour] = {255, 186, 52};
  palette[kTextColour] = {236, 232, 212};
  palette[kPanelFrame] = {2, 4, 12};
  palette[kWhite] = {255, 255, 255};
  for (const RampColours& ramp : kRampColours) {
    for (int i = 0; i < ramp.ramp.count; ++i) {
      // Two straight blends that meet at the middle stop. A five-entry ramp gets t = 0, 0.25, 0.5,
      // 0.75 and 1; for red in kSteel's colours that would be 6, 34, 62, 138, 214.
      const double t = double(i) / (ramp.ramp.count - 1);
      palette[ramp.ramp.first + i] =
          t < 0.5 ? Mix(ramp.dark, ramp.middle, t * 2) : Mix(ramp.middle, ramp.light, t * 2 - 1);
    }
  }
  return palette;
}

// `lit` is passed on only to the arrow and scroll buttons. BuildMagazine relies on this when it
// cuts the lit sprites out of one version to lay them over the other.
Canvas DrawMenu(const ReaderFont& font, bool lit) {
  Canvas menu(kScreenWidth, kScreenHeight, 0);
  // Brushed steel: the brush strokes run across, a little brighter at the top.
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // Dividing x by 29 gives runs of 29 pixels the same noise, which makes the horizontal
      // strokes; each shifts the brightness by at most 0.025.
      const double stroke = (Noise(x / 29, y) - 0.5) * 0.05;
      // The column left of x = 120 is lighter, 0.44 at the top and 0.30 in the last row; the rest
      // goes from 0.30 to 0.18.
      const double base = x < 120 ? 0.44 - 0.14 * y / 479.0 : 0.30 - 0.12 * y / 479.0;
      menu.Set(x, y, kSteel.Dithered(base + stroke, x, y));
    }
  }
  // A dark and a light line side by side form the seam between the left column and the rest, and
  // cover the brushed background there.
  menu.FillRect(119, 0, 1, kScreenHeight, kSteel.At(0.08));
  menu.FillRect(120, 0, 1, kScreenHeight, kSteel.At(0.6));

  // The icon browser: a well holding the icon between its two arrows.
  Well(menu, 0, 9, 119, 89, 0.05);
  menu.GradientRect(kIcon.x, kIcon.y, kIcon.w, kIcon.h, kGlow, 0.12, 0.04);
  ArrowButton(menu, kLeftArrow, 'l', lit);
  ArrowButton(menu, kRightArrow, 'r', lit);

  ScrollButton(menu, font, kScrollUp, true, lit);
  ScrollButton(menu, font, kScrollDown, false, lit);

  // The plate between the scroll buttons: the name and a few hints.
  Well(menu, 4, 148, 112, 283, 0.1);
  Emboss title;
  title.regionRamps = {kCopper};
  title.top = 0.95;
  title.bottom = 0.5;
  title.shade = 0.3;
  title.shadow = kSteel.At(0.0);
  PaintCentred(menu, TextMask(font, "FOLIO", 2), 60, 172, title);
  const char* const hints[] = {"ISSUE 01", "", "Click a word", "or the icon", "to read on.", "",
                               "Arrows page", "the icons.", "", "Bars scroll;", "right button",
                               "to the end.", "", "Esc quits."};
  // The ten text lines take 16 rows each and the four dividers 18, so the list ends at y = 428,
  // just inside the plate, which ends at 431. Another line needs a taller plate or less spacing.
  int y = 196;
  for (const char* hint : hints) {
    if (*hint == '\0') {
      menu.FillRect(16, y + 8, 88, 1, kSteel.At(0.02));
      menu.FillRect(16, y + 9, 88, 1, kSteel.At(0.35));
      y += 18;
      continue;
    }
    // Only the first hint is drawn at the starting height, so changing y above means changing this
    // number too.
    const bool heading = y == 196;
    const int x = 60 - TextWidth(hint) / 2;
    ShadowText(menu, font, x, y, hint, heading ? kCopper.At(0.8) : kSteel.At(0.88), kSteel.At(0.0));
    y += 16;
  }
  for (const int ry : {3, 102, 476}) {
    Rivet(menu, 6, ry);
    Rivet(menu, 113, ry);
  }

  // The escapes are the UTF-8 bytes of a middle dot. The space after them is needed: a hexadecimal
  // escape would swallow any following letter from A to F.
  Strip(menu, font, kTopStrip, true, "FOLIO \xC2\xB7 THE DISK MAGAZINE \xC2\xB7 ISSUE 01");
  Strip(menu, font, kBottomStrip, false, "LEFT BUTTON SCROLLS \xC2\xB7 RIGHT BUTTON GOES TO THE END");
  menu.FillRect(0, kScreenHeight - 1, kScreenWidth, 1, kSteel.At(0.05));

  // The text panel, sunk into its frame.
  const Rect& p = kTextPanel;
  // From the outside in: the bevel starts 4 pixels out and is 2 wide, the frame fills the next 2,
  // and the panel lies in the middle. The frame is a full rectangle, so the panel has to be
  // painted after it.
  menu.Bevel(p.x - 4, p.y - 4, p.w + 8, p.h + 8, 2, kSteel.At(0.02), kSteel.At(0.72));
  menu.FillRect(p.x - 2, p.y - 2, p.w + 4, p.h + 4, kPanelFrame);
  menu.FillRect(p.x, p.y, p.w, p.h, kPanelColour);

  // The rail on the right, with the name written down it.
  Well(menu, 619, 24, 18, 432, 0.08);
  const std::string_view letters = "FOLIO";
  for (size_t i = 0; i < letters.size(); ++i) {
    // Five letters 22 rows apart have their centres at 196, 218, 240, 262 and 284, so the middle
    // one lies at half the screen height. A longer name needs a new starting row.
    PaintCentred(menu, TextMask(font, letters.substr(i, 1), 1, true), 628, 196 + static_cast<int>(i) * 22, title);
  }
  for (const int ry : {36, 444}) Rivet(menu, 628, ry);
  return menu;
}

Canvas DrawLogo(const ReaderFont& font) {
  Canvas logo(kScreenWidth, kScreenHeight, 0);
  constexpr int kHorizon = 300;
  // Evening sky with a few stars.
  for (int y = 0; y < kHorizon; ++y) {
    // The power keeps the upper sky dark for longer: t is 0.02 at the top, about 0.32 halfway down
    // and nearly 1 at the horizon.
    const double t = std::pow(double(y) / kHorizon, 1.7) * 0.97 + 0.02;
    for (int x = 0; x < kScreenWidth; ++x) logo.Set(x, y, kViolet.Dithered(t, x, y));
  }
  for (int y = 0; y < 210; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // Adding 1000 to the row takes other noise values than the menu's background does. A pixel
      // in about 285 becomes a star, and the brightness stays above 0 even in row 209, where it is
      // at least 0.09.
      const double n = Noise(x, y + 1000);
      if (n < 0.0035) logo.Set(x, y, kGrey.At(1.0 - y / 300.0 - n * 60));
    }
  }
  // The sun, sinking, cut by the stripes of the era.
  constexpr double kSunX = 320, kSunY = 250, kSunR = 120;
  for (int y = static_cast<int>(kSunY - kSunR); y < kHorizon; ++y) {
    const int band = y - 190;
    // Leaves out rows so that the sky shows through, in gaps that widen downwards: one row at band
    // 24, two at 36, three from 48 to 50, and so on. Integer division by 13 sets the width, while
    // the gaps start every 12 rows.
    if (band > 0 && band % 12 < band / 13) continue;
    const double dy = y + 0.5 - kSunY;
    if (std::abs(dy) > kSunR) continue;
    // Half the width of the circle at this row's centre; the test above keeps the root's argument
    // from going negative.
    const double half = std::sqrt(kSunR * kSunR - dy * dy);
    // Falls from 1.0 at the sun's top row to about 0.45 at the horizon, which cuts the disc off 50
    // rows below its centre.
    const double t = 1.0 - (y - (kSunY - kSunR)) / (kHorizon - (kSunY - kSunR)) * 0.55;
    for (int x = static_cast<int>(std::ceil(kSunX - half)); x < kSunX + half; ++x) {
      logo.Set(x, y, kCopper.Dithered(t, x, y));
    }
  }
  // The ground: a grid running to the horizon.
  logo.FillRect(0, kHorizon, kScreenWidth, kScreenHeight - kHorizon, kViolet.At(0.02));
  // The lines fan out from 4 pixels apart at the horizon to 90 at the bottom edge. The outer ones
  // end far outside the picture (i = 16 at x = 1760), so the fan also fills the sides of the
  // ground.
  for (int i = -16; i <= 16; ++i) {
    logo.ThickLine({kSunX + i * 4.0, double(kHorizon)}, {kSunX + i * 90.0, double(kScreenHeight)}, 1.3,
                   kGlow.At(0.55));
  }
  for (int k = 1; k <= 14; ++k) {
    const double along = double(k) / 14;
    // Squaring crowds the cross lines together near the horizon: k = 7 lies 45 rows below it, k =
    // 13 already 155.
    const int y = kHorizon + static_cast<int>(std::lround(180 * along * along));
    logo.FillRect(0, y, kScreenWidth, k > 6 ? 2 : 1, kGlow.At(0.4 + 0.5 * along));
  }
  // Drawn after the grid, so it covers the upper ends of the lines and the cut edge of the sun.
  logo.FillRect(0, kHorizon, kScreenWidth, 2, kGlow.At(1.0));

  // The name, in chrome.
  Emboss chrome;
  // Region 1, the upper half of the letters, takes the first ramp, and region 2, which the loop
  // below marks in the lower half, takes the second.
  chrome.regionRamps = {kGlow, kCopper};
  chrome.top = 1.0;
  chrome.bottom = 0.25;
  chrome.highlight = 1.0;
  chrome.shade = 0.15;
  chrome.outlineWidth = 3;
  chrome.shadowX = chrome.shadowY = 7;
  chrome.shadow = kViolet.At(0.0);
  Canvas name = TextMask(font, "FOLIO", 10);
  for (int y = name.height() / 2; y < name.height(); ++y) {
    for (int x = 0; x < name.width(); ++x) {
      // Only ink is renumbered; a background pixel set to 2 would become part of the shape.
      if (name.Get(x, y) != 0) name.Set(x, y, 2);
    }
  }
  PaintCentred(logo, name, 320, 118, chrome);

  Emboss subtitle;
  subtitle.regionRamps = {kGrey};
  subtitle.top = 1.0;
  subtitle.bottom = 0.7;
  subtitle.shade = 0.45;
  subtitle.shadowX = subtitle.shadowY = 2;
  subtitle.shadow = kViolet.At(0.0);
  PaintCentred(logo, TextMask(font, "THE DISK MAGAZINE", 2), 320, 336, subtitle);
  // `small` starts as a copy of `subtitle`, and `hint` as a copy of `small`, so a change to an
  // earlier style reaches the later ones unless they set that field themselves.
  Emboss small = subtitle;
  small.regionRamps = {kCopper};
  small.shadowX = small.shadowY = 1;
  PaintCentred(logo, TextMask(font, "diskový magazín \xC2\xB7 číslo 1 \xC2\xB7 issue 1", 1), 320, 372, small);
  Emboss hint = small;
  hint.regionRamps = {kGlow};
  PaintCentred(logo, TextMask(font, "click the left mouse button to begin", 1), 320, 430, hint);
  PaintCentred(logo, TextMask(font, "začněte levým tlačítkem myši", 1), 320, 450, hint);
  return logo;
}

namespace {

using SymbolDrawer = std::function<void(Canvas&, const ReaderFont&)>;

// All symbol drawers work in these coordinates. DrawIcon places the mask at (25, 10) of the 76 by
// 71 icon, where it ends at column 72 and row 49, just above the label band at row 51.
constexpr int kSymbolWidth = 48, kSymbolHeight = 40;

void Box(Canvas& m, int x, int y, int w, int h, uint8_t v) { m.FillRect(x, y, w, h, v); }

void Ring(Canvas& m, double cx, double cy, double rx, double ry, double thickness, uint8_t v) {
  // Built on a canvas of its own, because cutting the hole straight into m would also erase
  // whatever the mask already holds there.
  Canvas ring(m.width(), m.height(), 0);
  ring.FillEllipse(cx, cy, rx, ry, 1);
  ring.FillEllipse(cx, cy, rx - thickness, ry - thickness, 0);
  for (int y = 0; y < m.height(); ++y) {
    for (int x = 0; x < m.width(); ++x) {
      if (ring.Get(x, y)) m.Set(x, y, v);
    }
  }
}

void GlyphSymbol(Canvas& m, const ReaderFont& font, std::string_view text) {
  const std::vector<uint8_t> bytes = KamenickyText(text);
  int scale = 4;
  // Tries scales 4, 3 and 2 until the ink fits into 44 by 38 pixels, and takes 1 without a test.
  // Ink 15 by 10 pixels at scale 1 is 60 wide at 4 and 45 at 3, so it ends up at 2.
  while (scale > 1) {
    const auto [x0, y0, x1, y1] = TextInkBounds(font, bytes, scale);
    if (x1 - x0 <= kSymbolWidth - 4 && y1 - y0 <= kSymbolHeight - 2) break;
    --scale;
  }
  const auto [x0, y0, x1, y1] = TextInkBounds(font, bytes, scale);
  const int x = (kSymbolWidth - (x1 - x0)) / 2 - x0, y = (kSymbolHeight - (y1 - y0)) / 2 - y0;
  m.Text(font, x, y, bytes, 1, scale);
  // A second copy one pixel to the right thickens the enlarged strokes; at scale 1 it could close
  // the gaps in a glyph.
  if (scale > 1) m.Text(font, x + 1, y, bytes, 1, scale);
}

const std::map<std::string, SymbolDrawer, std::less<>>& Symbols() {
  // Built once, on the first call. The values the drawers put into the mask number the ramps
  // DrawIcon lists: 1 grey, 2 the icon's own ramp, 3 copper, 4 red, 5 green, 6 glow, 7 violet, 8
  // steel. A 0 cuts a hole through which the icon's background shows.
  static const std::map<std::string, SymbolDrawer, std::less<>> symbols = {
      {"book",
       [](Canvas& m, const ReaderFont&) {
         const Point left[] = {{3, 8}, {23, 12}, {23, 36}, {3, 32}};
         const Point right[] = {{25, 12}, {45, 8}, {45, 32}, {25, 36}};
         m.FillPolygon(left, 1);
         m.FillPolygon(right, 1);
         for (int k = 0; k < 4; ++k) {
           // The text lines fall 2.6 over 13 columns, the same slope as the page edges, which fall
           // 4 over 20.
           m.ThickLine({7, 15.0 + 4 * k}, {20, 17.6 + 4 * k}, 1.3, 2);
           m.ThickLine({28, 17.6 + 4 * k}, {41, 15.0 + 4 * k}, 1.3, 2);
         }
       }},
      {"mouse",
       [](Canvas& m, const ReaderFont&) {
         m.ThickLine({24, 10}, {24, 4}, 2.2, 1);
         m.ThickLine({24, 4}, {36, 1}, 2.2, 1);
         m.FillEllipse(24, 25, 12, 14.5, 1);
         for (int y = 0; y < 22; ++y) {
           for (int x = 0; x < kSymbolWidth; ++x) {
             // Recolours only pixels already set in rows 11 to 21, so the buttons follow the
             // outline of the body while the cable above stays region 1.
             if (m.Get(x, y) && y > 10) m.Set(x, y, 2);
           }
         }
         Box(m, 23, 10, 2, 12, 0);
         Box(m, 11, 21, 27, 1, 0);
       }},
      {"floppy",
       [](Canvas& m, const ReaderFont&) {
         Box(m, 7, 2, 34, 37, 8);
         const Point corner[] = {{37, 2}, {41, 2}, {41, 6}};
         m.FillPolygon(corner, 0);
         Box(m, 14, 2, 19, 13, 1);
         Box(m, 26, 4, 4, 9, 8);
         Box(m, 11, 20, 26, 19, 1);
         for (int k = 0; k < 3; ++k) Box(m, 14, 24 + 5 * k, 20, 2, 2);
       }},
      {"star",
       [](Canvas& m, const ReaderFont&) {
         std::vector<Point> points;
         for (int k = 0; k < 10; ++k) {
           // Starts at the top, since y grows downwards, and goes round in steps of 36 degrees,
           // alternating between tips and notches.
           const double angle = -std::numbers::pi / 2 + k * std::numbers::pi / 5;
           const double radius = k % 2 == 0 ? 19.0 : 7.8;
           points.push_back({24 + radius * std::cos(angle), 21 + radius * std::sin(angle)});
         }
         m.FillPolygon(points, 3);
       }},
      {"heart",
       [](Canvas& m, const ReaderFont&) {
         m.FillEllipse(15, 14, 10, 10, 4);
         m.FillEllipse(33, 14, 10, 10, 4);
         // At row 17 the two discs reach out to about 5.5 and 42.5, so the triangle continues
         // their outline without a step.
         const Point tip[] = {{5.4, 17}, {42.6, 17}, {24, 38}};
         m.FillPolygon(tip, 4);
       }},
      {"pointer",
       [](Canvas& m, const ReaderFont&) {
         const Point arrow[] = {{13, 2}, {13, 34}, {20.5, 27}, {26, 38}, {31.5, 35.5}, {26, 25}, {36, 25}};
         m.FillPolygon(arrow, 1);
       }},
      {"document",
       [](Canvas& m, const ReaderFont&) {
         const Point page[] = {{9, 1}, {31, 1}, {39, 9}, {39, 39}, {9, 39}};
         m.FillPolygon(page, 1);
         const Point fold[] = {{31, 1}, {31, 9}, {39, 9}};
         m.FillPolygon(fold, 2);
         for (int k = 0; k < 5; ++k) Box(m, 14, 14 + 5 * k, k == 4 ? 12 : 20, 2, 2);
       }},
      {"swatches",
       [](Canvas& m, const ReaderFont&) {
         const uint8_t regions[] = {3, 4, 5, 6, 7, 1, 2, 8, 3};
         // Uses each of the eight regions at least once; region 3 fills both the first and the
         // last square.
         for (int j = 0; j < 3; ++j) {
           for (int i = 0; i < 3; ++i) Box(m, 5 + 14 * i, 2 + 13 * j, 11, 10, regions[3 * j + i]);
         }
       }},
      {"chip",
       [](Canvas& m, const ReaderFont& font) {
         for (int k = 0; k < 6; ++k) {
           Box(m, 10 + 5 * k, 2, 3, 7, 1);
           Box(m, 10 + 5 * k, 31, 3, 7, 1);
         }
         Box(m, 6, 9, 36, 22, 8);
         m.FillEllipse(10.5, 13.5, 1.6, 1.6, 0);
         const std::vector<uint8_t> label = KamenickyText("EMS");
         const auto [x0, y0, x1, y1] = TextInkBounds(font, label, 1);
         m.Text(font, 24 - (x1 - x0) / 2 - x0, 20 - (y1 - y0) / 2 - y0, label, 1);
       }},
      {"monitor",
       [](Canvas& m, const ReaderFont& font) {
         Box(m, 3, 1, 42, 30, 8);
         Box(m, 7, 4, 34, 23, 6);
         Box(m, 20, 31, 8, 3, 8);
         Box(m, 11, 34, 26, 4, 8);
         const std::vector<uint8_t> prompt = KamenickyText("A>_");
         const auto [x0, y0, x1, y1] = TextInkBounds(font, prompt, 1);
         m.Text(font, 10 - x0, 15 - (y1 - y0) / 2 - y0, prompt, 1);
       }},
      {"note",
       [](Canvas& m, const ReaderFont&) {
         m.FillEllipse(12, 32, 6.5, 4.8, 1);
         m.FillEllipse(33, 28, 6.5, 4.8, 1);
         Box(m, 16, 8, 3, 24, 1);
         Box(m, 37, 4, 3, 24, 1);
         const Point beam[] = {{16, 8}, {40, 3}, {40, 10}, {16, 15}};
         m.FillPolygon(beam, 1);
       }},
      {"invader",
       [](Canvas& m, const ReaderFont&) {
         constexpr const char* kRows[] = {"..#.....#..", "...#...#...", "..#######..", ".##.###.##.",
                                          "###########", "#.#######.#", "#.#.....#.#", "...##.##..."};
         for (int row = 0; row < 8; ++row) {
           for (int col = 0; col < 11; ++col) {
             // The 11 by 8 pattern in blocks of 4 is 44 by 32 pixels; starting at (2, 4) centres
             // it in the 48 by 40 mask.
             if (kRows[row][col] == '#') Box(m, 2 + 4 * col, 4 + 4 * row, 4, 4, 5);
           }
         }
       }},
      {"sparkle",
       [](Canvas& m, const ReaderFont&) {
         const auto star = [&m](double cx, double cy, double outer, double inner, uint8_t v) {
           std::vector<Point> points;
           for (int k = 0; k < 8; ++k) {
             const double angle = -std::numbers::pi / 2 + k * std::numbers::pi / 4;
             const double radius = k % 2 == 0 ? outer : inner;
             points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
           }
           m.FillPolygon(points, v);
         };
         star(21, 22, 18, 4.5, 3);
         star(39, 8, 7, 2, 1);
         star(40, 32, 5, 1.5, 1);
       }},
      {"envelope",
       [](Canvas& m, const ReaderFont&) {
         Box(m, 3, 7, 42, 28, 1);
         m.ThickLine({4, 8}, {24, 24}, 2.2, 2);
         m.ThickLine({24, 24}, {44, 8}, 2.2, 2);
         Box(m, 34, 11, 7, 7, 4);
       }},
      {"smiley",
       [](Canvas& m, const ReaderFont&) {
         m.FillEllipse(24, 20, 19, 19, 3);
         m.FillEllipse(17.5, 14, 2.6, 4, 0);
         m.FillEllipse(30.5, 14, 2.6, 4, 0);
         for (int k = 0; k < 12; ++k) {
           // Twelve short strokes approximate the mouth. Angles between 0.15 and 0.85 of pi have a
           // positive sine, which means downwards here, so the curve smiles.
           const double a0 = std::numbers::pi * (0.15 + 0.7 * k / 12), a1 = std::numbers::pi * (0.15 + 0.7 * (k + 1) / 12);
           m.ThickLine({24 + 12 * std::cos(a0), 20 + 11 * std::sin(a0)}, {24 + 12 * std::cos(a1), 20 + 11 * std::sin(a1)},
                       2.4, 0);
         }
       }},
      {"chain",
       [](Canvas& m, const ReaderFont&) {
         Ring(m, 13, 22, 11, 7.5, 3.5, 1);
         Ring(m, 35, 18, 11, 7.5, 3.5, 1);
         m.ThickLine({22, 5}, {25, 11}, 1.6, 3);
         m.ThickLine({27, 30}, {24, 37}, 1.6, 3);
         m.ThickLine({19, 7}, {20, 10}, 1.4, 3);
       }},
      {"lifebuoy",
       [](Canvas& m, const ReaderFont&) {
         Ring(m, 24, 20, 19, 19, 9, 1);
         for (int y = 0; y < kSymbolHeight; ++y) {
           for (int x = 0; x < kSymbolWidth; ++x) {
             if (!m.Get(x, y)) continue;
             const double angle = std::atan2(y + 0.5 - 20, x + 0.5 - 24) + std::numbers::pi / 4;
             // The added eighth of a turn centres the quarters on the axes: right and left give
             // even sectors (4), top and bottom odd ones (1). floor is needed because the top
             // gives -0.5, which a plain cast would turn into 0 and so into the wrong colour.
             const int sector = static_cast<int>(std::floor(angle / (std::numbers::pi / 2)));
             m.Set(x, y, (sector & 1) ? 1 : 4);
           }
         }
       }},
      {"list",
       [](Canvas& m, const ReaderFont&) {
         for (int k = 0; k < 4; ++k) {
           Box(m, 4, 3 + 9 * k, 7, 7, 3);
           Box(m, 15, 5 + 9 * k, k % 2 ? 22 : 29, 4, 1);
         }
       }},
  };
  return symbols;
}

// The colour names that icons.txt may use. ParseIcons rejects any other name.
std::optional<Ramp> RampNamed(std::string_view name) {
  static const std::map<std::string, Ramp, std::less<>> named = {
      {"steel", kSteel}, {"copper", kCopper}, {"glow", kGlow}, {"violet", kViolet}, {"green", kGreen}, {"red", kRed}};
  const auto found = named.find(name);
  if (found == named.end()) return std::nullopt;
  return found->second;
}

// Splits at spaces into at most `most` words, the last of which keeps its inner spaces: with 4,
// "180 book green Read  me " gives "180", "book", "green" and "Read  me". The views point into the
// caller's text, which must outlive them.
std::vector<std::string_view> Words(std::string_view line, size_t most) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size() && words.size() + 1 < most) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  while (i < line.size() && line[i] == ' ') ++i;
  std::string_view rest = line.substr(std::min(i, line.size()));
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  if (!rest.empty()) words.push_back(rest);
  return words;
}

// Lines with "\r" dropped; "#" starts a comment only at a line's start.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Empty lines are kept, so index + 1 is the line number in the file. Text ending in a newline
  // yields one more empty line at the end.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string AtLine(size_t n) { return "line " + std::to_string(n) + ": "; }

}  // namespace

// Checks each line by itself; the number of icons and their order are for BuildMagazine to check,
// which uses the stored line number in its message.
std::optional<std::vector<IconEntry>> ParseIcons(std::string_view text, std::string& fault) {
  std::vector<IconEntry> icons;
  const std::vector<std::string_view> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> words = Words(line, 4);
    if (words.size() != 4) {
      fault = AtLine(n + 1) + "an icon is \"<article> <symbol> <colour> <label>\"";
      return std::nullopt;
    }
    IconEntry icon;
    icon.line = static_cast<uint32_t>(n + 1);
    uint32_t id = 0;
    // Once a character is not a digit, or the number has reached 1000, id stays at 1000 or above,
    // and the range test below rejects it. "226" runs through 2, 22, 226.
    for (const char c : words[0]) id = (c >= '0' && c <= '9' && id < 1000) ? id * 10 + uint32_t(c - '0') : 1000;
    if (id < 176 || id > 226) {
      fault = AtLine(n + 1) + "\"" + std::string(words[0]) + "\" is not an article number (176 to 226)";
      return std::nullopt;
    }
    icon.article = static_cast<uint8_t>(id);
    icon.symbol = std::string(words[1]);
    if (!icon.symbol.starts_with("glyph:") && !Symbols().contains(icon.symbol)) {
      fault = AtLine(n + 1) + "there is no symbol \"" + icon.symbol + "\"";
      return std::nullopt;
    }
    // Tests with EncodeKamenicky, which can fail, while KamenickyText would quietly put "?" into
    // the artwork. The 6 is the length of "glyph:".
    if (icon.symbol == "glyph:" || (icon.symbol.starts_with("glyph:") && !EncodeKamenicky(icon.symbol.substr(6)))) {
      fault = AtLine(n + 1) + "the glyph symbol needs text of the Kamenický code page";
      return std::nullopt;
    }
    icon.colour = std::string(words[2]);
    if (!RampNamed(icon.colour)) {
      fault = AtLine(n + 1) + "there is no colour \"" + icon.colour + "\"";
      return std::nullopt;
    }
    icon.label = std::string(words[3]);
    const std::optional<std::vector<uint8_t>> label = EncodeKamenicky(icon.label);
    // Counts encoded bytes, so an accented letter is one character although UTF-8 needs two bytes
    // for it.
    if (!label || label->size() > kMaxIconLabel) {
      fault = AtLine(n + 1) + "the label \"" + icon.label + "\" is not at most " + std::to_string(kMaxIconLabel) +
              " characters of the Kamenický code page";
      return std::nullopt;
    }
    icons.push_back(std::move(icon));
  }
  return icons;
}

Canvas DrawIcon(const ReaderFont& font, const IconEntry& entry, int number) {
  const Ramp ramp = RampNamed(entry.colour).value_or(kSteel);
  constexpr int kW = 76, kH = 71;
  Canvas icon(kW, kH, kOutline);
  for (int y = 1; y < kH - 1; ++y) {
    for (int x = 1; x < kW - 1; ++x) {
      // x + y is constant along a diagonal, so dividing it by 5 gives slanting stripes five pixels
      // wide, every second one slightly brighter than the gradient.
      const double stripe = ((x + y) / 5) % 2 == 0 ? 0.035 : 0.0;
      icon.Set(x, y, ramp.Dithered(0.62 - 0.32 * y / kH + stripe, x, y));
    }
  }
  icon.Bevel(1, 1, kW - 2, kH - 2, 2, ramp.At(0.97), ramp.At(0.1));

  // The number, in a badge in the corner.
  const std::string digits = (number < 10 ? "0" : "") + std::to_string(number);
  icon.FillRect(5, 5, 19, 13, kOutline);
  icon.Bevel(5, 5, 19, 13, 1, ramp.At(0.15), ramp.At(0.75));
  const std::vector<uint8_t> digitBytes = KamenickyText(digits);
  const auto [dx0, dy0, dx1, dy1] = TextInkBounds(font, digitBytes, 1);
  // (14, 11) is the middle of the badge, and half the sum of the bounds is the middle of the ink.
  // Ink from column 1 up to 15 gives 14 - 8 + 1 = 7, so it covers columns 8 to 21 of the badge's 5
  // to 23.
  icon.Text(font, 14 - (dx0 + dx1) / 2 + 1, 11 - (dy0 + dy1) / 2 + 1, digitBytes, kGrey.At(0.95));

  // The symbol.
  Canvas mask(kSymbolWidth, kSymbolHeight, 0);
  if (entry.symbol.starts_with("glyph:")) {
    GlyphSymbol(mask, font, std::string_view(entry.symbol).substr(6));
  } else {
    // Dereferenced without a test: the entry's symbol must be one that ParseIcons accepted.
    Symbols().find(entry.symbol)->second(mask, font);
  }
  Emboss style;
  // The order is fixed by the region numbers in the masks of Symbols; moving a ramp here recolours
  // every symbol that uses it.
  style.regionRamps = {kGrey, ramp, kCopper, kRed, kGreen, kGlow, kViolet, kSteel};
  style.top = 1.0;
  style.bottom = 0.62;
  style.highlight = 1.0;
  style.shade = 0.35;
  style.shadowX = style.shadowY = 2;
  style.shadow = ramp.At(0.08);
  PaintEmbossed(icon, mask, 25, 10, style);

  // The label, in a dark band along the bottom.
  icon.FillRect(4, 51, kW - 8, 16, ramp.At(0.06));
  icon.FillRect(4, 51, kW - 8, 1, ramp.At(0.0));
  icon.FillRect(4, 66, kW - 8, 1, ramp.At(0.5));
  const std::vector<uint8_t> label = KamenickyText(entry.label);
  // Seven characters are 56 pixels wide and start at column 10.
  const int labelX = (kW - static_cast<int>(label.size()) * 8) / 2;
  icon.Text(font, labelX + 1, 52, label, kOutline);
  icon.Text(font, labelX, 51, label, kGrey.At(0.97));
  return icon;
}

std::optional<std::vector<PointerArt>> ParsePointers(std::string_view text, std::string& fault) {
  std::vector<PointerArt> pointers;
  const std::vector<std::string_view> lines = Lines(text);
  size_t n = 0;
  while (n < lines.size()) {
    const std::string_view line = lines[n];
    if (line.empty() || line.front() == '#') {
      ++n;
      continue;
    }
    // Asks for one word more than is allowed, so that surplus text shows up as a fifth word and
    // the line is refused.
    const std::vector<std::string_view> words = Words(line, 5);
    PointerArt art;
    if (words.size() != 4 || words[0] != "pointer") {
      fault = AtLine(n + 1) + "a pointer starts \"pointer <file> <width> <height>\"";
      return std::nullopt;
    }
    art.file = std::string(words[1]);
    const auto number = [](std::string_view w) {
      int value = 0;
      // Anything that is not a number ends at 1000, so the single range test below rejects bad
      // digits and bad sizes alike.
      for (const char c : w) value = (c >= '0' && c <= '9' && value < 1000) ? value * 10 + (c - '0') : 1000;
      return w.empty() ? 1000 : value;
    };
    art.width = number(words[2]);
    art.height = number(words[3]);
    if (art.width < 1 || art.width > 64 || art.height < 1 || art.height > 64) {
      fault = AtLine(n + 1) + "a pointer is 1 to 64 pixels wide and high";
      return std::nullopt;
    }
    // The rows are taken by count, without looking for comments, so a row of pixels may begin with
    // "#", the outline. Each must have exactly `width` characters; a trailing space is already a
    // fault.
    for (int row = 0; row < art.height; ++row) {
      const size_t at = n + 1 + size_t(row);
      if (at >= lines.size() || lines[at].size() != size_t(art.width)) {
        fault = AtLine(at + 1) + "the pointer " + art.file + " needs " + std::to_string(art.height) + " rows of " +
                std::to_string(art.width) + " characters";
        return std::nullopt;
      }
      for (const char c : lines[at]) {
        switch (c) {
          // Index 0 is the see-through part; WritePreviews leaves it out when it copies the
          // pointer onto its sheet.
          case '.': art.pixels.push_back(0); break;
          case '#': art.pixels.push_back(kOutline); break;
          case 'o': art.pixels.push_back(kWhite); break;
          case '+': art.pixels.push_back(kGrey.At(0.85)); break;
          case '-': art.pixels.push_back(kGrey.At(0.6)); break;
          default:
            fault = AtLine(at + 1) + "\"" + std::string(1, c) + "\" is not a pointer pixel (. # o + -)";
            return std::nullopt;
        }
      }
    }
    // Moves past the heading and all its pixel rows, so that none of them is read as a heading or
    // a comment.
    n += 1 + size_t(art.height);
    pointers.push_back(std::move(art));
  }
  return pointers;
}

}  // namespace folio::tools
