// Sprites into the composition (index 0 transparent) and opaque blocks into
// the background.
#include <cstring>

#include "video/engine_internal.h"
#include "video/video.h"

namespace folio::video {

using namespace internal;

void Engine::DrawSprite(const uint8_t* sprite, int16_t x, int16_t y, int16_t w, int16_t h) {
  const int32_t length = ClipRight(x, w).length;
  const uint32_t stride = uint32_t(int32_t(w));  // used only when length > 0, so w > 0
  if (!wholeRestoreNeeded_) NoteDrawn(x, y, length, h);
  WalkRows(
      currentChunk_, LinearOffset(x, y), length, RowAdvance(length), h, [this] { MapComposition(); },
      [&](uint16_t offset, uint32_t bytes, uint32_t row, uint32_t column) {
        const uint8_t* source = sprite + size_t(row) * stride + column;
        CopyNonZero(frame_[offset >> kPageShift] + (offset & kPageMask), source, bytes);
      });
}

void Engine::DrawBlock(const uint8_t* block, int16_t x, int16_t y, int16_t w, int16_t h) {
  const int32_t length = ClipRight(x, w).length;
  const uint32_t stride = uint32_t(int32_t(w));
  wholeRestoreNeeded_ = true;  // the background changed
  screenHoldsRestore_ = false;
  ++backgroundVersion_;
  WalkRows(
      currentChunk_, LinearOffset(x, y), length, RowAdvance(length), h, [this] { MapBackground(); },
      [&](uint16_t offset, uint32_t bytes, uint32_t row, uint32_t column) {
        CopyRun(frame_[offset >> kPageShift] + (offset & kPageMask), block + size_t(row) * stride + column, bytes);
      });
}

void Engine::KeepBlock(int16_t x, int16_t y, int16_t w, int16_t h) {
  const int32_t length = ClipRight(x, w).length;
  WalkRows(
      currentChunk_, LinearOffset(x, y), length, RowAdvance(length), h, [this] { MapBackground(); },
      [](uint16_t, uint32_t, uint32_t, uint32_t) {});
}

}  // namespace folio::video
