// Sprites into the composition (index 0 transparent) and opaque blocks into
// the background.
#include <algorithm>
#include <cstring>

#include "video/engine_internal.h"
#include "video/video.h"

namespace folio::video {

using namespace internal;

void Engine::DrawSprite(const uint8_t* sprite, int16_t x, int16_t y, int16_t w, int16_t h) {
  const int32_t length = ClipRight(x, w).length;
  if (!wholeRestoreNeeded_) NoteDrawn({sprite, x, y, w, h}, length);
  else boxedRestore_ = false;  // a sprite not noted: only a whole restore removes it
  if (length > 0 && h > 0) NoteChanged({x, y, x + length, y + h});
  DrawSpriteRows({sprite, x, y, w, h}, length);
}

void Engine::DrawSpriteRows(const Sprite& sprite, int32_t length) {
  const uint32_t stride = uint32_t(int32_t(sprite.w));  // used only when length > 0, so w > 0
  WalkRows(
      currentChunk_, LinearOffset(sprite.x, sprite.y), length, RowAdvance(length), sprite.h,
      [this] { MapComposition(); },
      [&](uint16_t offset, uint32_t bytes, uint32_t row, uint32_t column) {
        const uint8_t* source = sprite.pixels + size_t(row) * stride + column;
        CopyNonZero(frame_[offset >> kPageShift] + (offset & kPageMask), source, bytes);
      });
}

void Engine::DrawBlock(const uint8_t* block, int16_t x, int16_t y, int16_t w, int16_t h) {
  const int32_t length = ClipRight(x, w).length;
  const uint32_t stride = uint32_t(int32_t(w));
  NoteBackgroundChanged({x, y, x + length, y + h});
  screenHoldsRestore_ = false;
  ++backgroundVersion_;
  WalkRows(
      currentChunk_, LinearOffset(x, y), length, RowAdvance(length), h, [this] { MapBackground(); },
      [&](uint16_t offset, uint32_t bytes, uint32_t row, uint32_t column) {
        CopyRun(frame_[offset >> kPageShift] + (offset & kPageMask), block + size_t(row) * stride + column, bytes);
      });
}

bool Engine::MoveBlock(int16_t x, int16_t fromY, int16_t toY, int16_t w, int16_t h) {
  const auto inside = [&](int16_t y) {
    return x >= 0 && y >= 0 && w > 0 && h > 0 && int32_t(x) + w <= int32_t(ScreenWidth) &&
           int32_t(y) + h <= int32_t(ScreenHeight);
  };
  if (!inside(fromY) || !inside(toY)) return false;
  NoteBackgroundChanged({x, toY, x + w, toY + h});
  screenHoldsRestore_ = false;
  ++backgroundVersion_;
  // A line at a time, the source's pages shown at physical page 0, the
  // target's at 2, each mapped when a line reaches another one, so the two
  // places may lie anywhere in the buffer. Lines go from the bottom up when
  // the target lies lower, so that a line is read before it is written over.
  const uint32_t length = uint32_t(w);
  std::array<uint32_t, 2> shown = {~0u, ~0u};
  const auto show = [&](uint8_t side, uint32_t linear) {
    const uint32_t page = linear >> kPageShift;
    if (page != shown[side]) {
      shown[side] = page;
      MapPage(uint8_t(2 * side), uint16_t(page), backgroundHandle_);
    }
    return frame_[2 * side] + (linear & kPageMask);
  };
  uint8_t line[ScreenWidth];
  for (int16_t step = 0; step < h; ++step) {
    const int16_t row = toY > fromY ? int16_t(h - 1 - step) : step;
    const uint32_t source = LinearOffset(x, int16_t(fromY + row));
    const uint32_t target = LinearOffset(x, int16_t(toY + row));
    if ((source & kPageMask) + length <= kPageBytes && (target & kPageMask) + length <= kPageBytes) {
      // Most lines lie within one page at both places: one copy. (The same
      // page shown at both is the same memory: memmove.)
      const uint8_t* from = show(0, source);
      std::memmove(show(1, target), from, length);
      continue;
    }
    for (uint32_t done = 0; done < length;) {
      const uint32_t run = std::min(length - done, kPageBytes - ((source + done) & kPageMask));
      CopyRun(line + done, show(0, source + done), run);
      done += run;
    }
    for (uint32_t done = 0; done < length;) {
      const uint32_t run = std::min(length - done, kPageBytes - ((target + done) & kPageMask));
      CopyRun(show(1, target + done), line + done, run);
      done += run;
    }
  }
  return true;
}

void Engine::NoteBackgroundChanged(const Box& box) {
  // Rows past the screen's last are restored by no refresh; a box that
  // starts left of or above the screen wraps its offsets.
  const bool inside = box.x0 >= 0 && box.y0 >= 0 && box.x1 <= int32_t(ScreenWidth);
  const Box visible{box.x0, box.y0, box.x1, std::min(box.y1, int32_t(ScreenHeight))};
  const bool empty = visible.x0 >= visible.x1 || visible.y0 >= visible.y1;
  if (!wholeRestoreNeeded_) {
    boxedRestore_ = inside;
    backgroundBox_ = empty ? Box{0, 0, 0, 0} : visible;
  } else if (boxedRestore_ && !inside) {
    boxedRestore_ = false;
  } else if (boxedRestore_ && !empty) {
    const Box& b = backgroundBox_;
    backgroundBox_ = b.x0 >= b.x1 || b.y0 >= b.y1
                         ? visible
                         : Box{std::min(b.x0, visible.x0), std::min(b.y0, visible.y0), std::max(b.x1, visible.x1),
                               std::max(b.y1, visible.y1)};
  }
  wholeRestoreNeeded_ = true;
}

void Engine::KeepBlock(int16_t x, int16_t y, int16_t w, int16_t h) {
  const int32_t length = ClipRight(x, w).length;
  WalkRows(
      currentChunk_, LinearOffset(x, y), length, RowAdvance(length), h, [this] { MapBackground(); },
      [](uint16_t, uint32_t, uint32_t, uint32_t) {});
}

}  // namespace folio::video
