// The sample magazine's artwork: its palette, the logo and menu screens, the
// lit controls, the article icons and the pointer images. Everything is drawn
// from code and from the textual descriptions in tools/magazine/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mkmagazine/canvas.h"
#include "tools/mkmagazine/psf_font.h"

namespace folio::tools {

// Palette layout. Entries 0, 22 and 253 are the reader's cell background,
// link ink and plain ink.
namespace ramps {
inline constexpr Ramp kSteel{32, 48};
inline constexpr Ramp kCopper{80, 48};
inline constexpr Ramp kGlow{128, 48};
inline constexpr Ramp kViolet{176, 32};
inline constexpr Ramp kGreen{208, 16};
inline constexpr Ramp kRed{224, 16};
inline constexpr Ramp kGrey{240, 13};
}  // namespace ramps
inline constexpr uint8_t kPanelColour = 0;
inline constexpr uint8_t kOutline = 1;
inline constexpr uint8_t kLinkColour = 22;
inline constexpr uint8_t kTextColour = 253;
inline constexpr uint8_t kPanelFrame = 254;
inline constexpr uint8_t kWhite = 255;

Palette MagazinePalette();

struct Rect {
  int x, y, w, h;
};
// Where the reading screen's controls lie.
inline constexpr Rect kIconFrame{20, 17, 76, 71};
inline constexpr Rect kLeftArrow{0, 12, 20, 83};
inline constexpr Rect kRightArrow{98, 14, 20, 81};
inline constexpr Rect kScrollUp{13, 105, 93, 36};
inline constexpr Rect kScrollDown{13, 437, 94, 35};
inline constexpr Rect kTopStrip{121, 0, 479, 16};
inline constexpr Rect kBottomStrip{121, 461, 479, 18};
inline constexpr Rect kTextPanel{125, 24, 488, 432};

inline constexpr int kScreenWidth = 640, kScreenHeight = 480;

// The reading screen's picture; with `lit`, every control drawn lit (the
// lit sprites are cut from it).
Canvas DrawMenu(const ReaderFont& font, bool lit);
// The title screen.
Canvas DrawLogo(const ReaderFont& font);

// One icon of the icon browser, as tools/magazine/icons.txt describes it:
// "<article id> <symbol> <colour> <label>". Symbols: book, mouse, floppy,
// star, heart, pointer, document, swatches, chip, monitor, note, invader,
// sparkle, envelope, smiley, chain, lifebuoy, list, or glyph:<text>.
// Colours: steel, copper, glow, violet, green, red.
struct IconEntry {
  uint8_t article = 0;
  std::string symbol;
  std::string colour;
  std::string label;  // UTF-8, at most kMaxIconLabel characters
  uint32_t line = 0;
};
inline constexpr size_t kMaxIconLabel = 8;
std::optional<std::vector<IconEntry>> ParseIcons(std::string_view text, std::string& fault);
// 76 × 71 pixels, no pixel 0 (the icon is opaque). `number` is shown in its
// corner (1 to 22).
Canvas DrawIcon(const ReaderFont& font, const IconEntry& entry, int number);

// A pointer image from tools/magazine/pointers.txt: "pointer <file> <w> <h>"
// followed by h rows of w characters: "." transparent (0), "#" outline,
// "o" white, "+" light and "-" mid grey.
struct PointerArt {
  std::string file;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
std::optional<std::vector<PointerArt>> ParsePointers(std::string_view text, std::string& fault);

}  // namespace folio::tools
