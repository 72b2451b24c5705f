// Where things lie on the reading screen, in screen pixels. The interaction
// loop, the sample magazine's artwork and the exporter all take them from here.
#pragma once

#include <cstdint>

#include "article/article.h"

namespace folio::app::layout {

// X, Y, W, H from the top left.
using Rect = video::Rect;

// Drawn into the composition and sent to the screen every frame.
inline constexpr Rect kIcon{20, 17, article::InterfaceSprites::IconWidth, article::InterfaceSprites::IconHeight};
inline constexpr Rect kLeftArrow{0, 12, 20, 83};
inline constexpr Rect kRightArrow{98, 14, 20, 81};
inline constexpr Rect kScrollUp{13, 105, 93, 36};
inline constexpr Rect kScrollDown{13, 437, 94, 35};
// The text panel's rows are kRowHeight pixels high; a step of its scrolling
// (the scroll controls, the wheel, the arrow keys) moves the text kStepRows rows.
inline constexpr int16_t kRowHeight = 16;
inline constexpr int16_t kStepRows = 2;
// The 27 rows of 61 glyph cells.
inline constexpr Rect kTextPanel{article::PanelX, article::PanelY, article::PageColumns * 8,
                                 article::PageRows * kRowHeight};

// A hot area: the pointer is inside when left < x < right and top < y <
// bottom, both bounds strict; a bound of -1 never excludes the unsigned
// pointer position.
struct Area {
  int32_t left, top, right, bottom;

  constexpr bool Contains(uint16_t x, uint16_t y) const {
    return int32_t{x} > left && int32_t{x} < right && int32_t{y} > top && int32_t{y} < bottom;
  }
};

inline constexpr Area kTopStripArea{120, -1, 600, 16};
inline constexpr Area kBottomStripArea{120, 460, 600, 65536};
inline constexpr Area kScrollUpArea{13, 105, 106, 140};
inline constexpr Area kScrollDownArea{13, 437, 106, 472};
inline constexpr Area kLeftArrowArea{-1, 11, 20, 95};
inline constexpr Area kRightArrowArea{98, 11, 118, 90};
inline constexpr Area kIconArea{19, 16, 96, 88};
inline constexpr Area kTextPanelArea{125, 24, 613, 456};

}  // namespace folio::app::layout
