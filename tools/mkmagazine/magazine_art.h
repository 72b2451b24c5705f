// The sample magazine's artwork: its palette, the logo and menu screens, the
// lit controls, the article icons and the pointer images. Everything is drawn
// from code and from the textual descriptions in tools/magazine/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/layout.h"
#include "tools/mkmagazine/canvas.h"
#include "tools/source/psf_font.h"

namespace folio::tools {

// Palette layout. The reader's cell background, link ink and plain ink are
// entries of their own.
namespace ramps {
inline constexpr Ramp kSteel{32, 48};
inline constexpr Ramp kCopper{80, 48};
inline constexpr Ramp kGlow{128, 48};
inline constexpr Ramp kViolet{176, 32};
inline constexpr Ramp kGreen{208, 16};
inline constexpr Ramp kRed{224, 16};
inline constexpr Ramp kGrey{240, 13};
}  // namespace ramps
inline constexpr uint8_t kPanelColour = article::CellBackground;
inline constexpr uint8_t kOutline = 1;
inline constexpr uint8_t kLinkColour = article::LinkInk;
inline constexpr uint8_t kTextColour = article::PlainInk;
inline constexpr uint8_t kPanelFrame = 254;
inline constexpr uint8_t kWhite = 255;

Palette MagazinePalette();

// Where the reading screen's controls lie.
using app::layout::Rect;
using app::layout::kIcon;
using app::layout::kLeftArrow;
using app::layout::kRightArrow;
using app::layout::kScrollDown;
using app::layout::kScrollUp;
using app::layout::kTextPanel;
// The scroll strips are drawn over their hot areas, the bottom one a row short
// of the screen's edge.
inline constexpr Rect kTopStrip{app::layout::kTopStripArea.left + 1, 0,
                                app::layout::kTopStripArea.right - app::layout::kTopStripArea.left - 1,
                                app::layout::kTopStripArea.bottom};
inline constexpr Rect kBottomStrip{kTopStrip.x, app::layout::kBottomStripArea.top + 1, kTopStrip.w, 18};

inline constexpr int kScreenWidth = video::ScreenWidth, kScreenHeight = video::ScreenHeight;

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
