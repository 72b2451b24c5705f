// Block copies between the screen and the frame buffers.
#include <algorithm>
#include <cstring>

#include "video/engine_internal.h"
#include "video/video.h"

namespace folio::video {

using namespace internal;

namespace {

uint32_t VisibleBytesOfChunk(uint16_t chunk) { return chunk < kLastChunk ? ChunkBytes : kLastChunkBytes; }

// RestoreComposition's 32 KB pieces: 0 to 8 whole, then part of piece 9.
constexpr uint32_t kPieceBytes = 2 * kPageBytes;
constexpr uint32_t kPieceShift = kPageShift + 1;
constexpr uint16_t kLastPiece = VisibleBytes / kPieceBytes;
constexpr uint32_t kLastPieceBytes = VisibleBytes % kPieceBytes;
static_assert(kLastPieceBytes <= kPageBytes && kLastPieceBytes % 64 == 0);

}  // namespace

void Engine::CaptureScreen() {
  wholeRestoreNeeded_ = true;
  screenHoldsRestore_ = false;
  ++backgroundVersion_;
  for (uint16_t chunk = 0; chunk <= kLastChunk; ++chunk) {
    currentChunk_ = chunk;
    MapScreenAndComposition();
    CopyWindowToFrame(window_, frame_, VisibleBytesOfChunk(chunk));
  }
  for (uint16_t chunk = 0; chunk <= kLastChunk; ++chunk) {
    currentChunk_ = chunk;
    MapScreenAndBackground();
    CopyWindowToFrame(window_, frame_, VisibleBytesOfChunk(chunk));
  }
}

void Engine::RestoreComposition() { RestorePieces(false); }

void Engine::RestorePieces(bool toScreen) {
  // From here the composition's visible rows are the background's.
  wholeRestoreNeeded_ = !buffersAllocated_;
  screenHoldsRestore_ = false;
  drawnRectCount_ = 0;
  // Only two distinct buffers give the screen the composition's bytes.
  bool linear = toScreen && buffersAllocated_;
  const uint8_t* firstWindow = nullptr;
  // 32 KB pieces: the background half of the page frame to the composition half.
  for (uint16_t piece = 0; piece <= kLastPiece; ++piece) {
    currentChunk_ = piece;
    MapRestoreHalves();
    const uint32_t bytes = piece < kLastPiece ? kPieceBytes : kLastPieceBytes;
    // CopyPage, not memcpy: a handle mapped on both halves would show the
    // same page on both sides.
    CopyPage(frame_[2], frame_[0], std::min(bytes, kPageBytes));
    if (bytes > kPageBytes) CopyPage(frame_[3], frame_[1], bytes - kPageBytes);
    if (!linear) continue;
    // The chunk's window, entered at its first piece; windows that overlap
    // or repeat end the copies to the screen (the whole copy that follows
    // then writes every byte they wrote).
    const uint16_t chunk = uint16_t(piece >> 1);
    if ((piece & 1) == 0) {
      MoveWindow(chunk);
      if (chunk == 0) firstWindow = window_;
      else if (window_ != firstWindow + size_t(chunk) * ChunkBytes) {
        linear = false;
        continue;
      }
    }
    uint8_t* const target = window_ + (piece & 1) * kPieceBytes;
    std::memcpy(target, frame_[0], std::min(bytes, kPageBytes));
    if (bytes > kPageBytes) std::memcpy(target + kPageBytes, frame_[1], bytes - kPageBytes);
  }
  screenHoldsRestore_ = linear;
}

void Engine::RefreshComposition(bool wholeShowFollows) {
  if (wholeRestoreNeeded_) {
    RestorePieces(wholeShowFollows);
    return;
  }
  screenHoldsRestore_ = false;
  RestoreDrawnRects();
  drawnRectCount_ = 0;
}

void Engine::NoteDrawn(int16_t x, int16_t y, int32_t length, int16_t h) {
  if (length <= 0 || h <= 0 || y >= int16_t(ScreenHeight)) return;  // nothing visible drawn
  if (x < 0 || y < 0 || drawnRectCount_ == kDrawnRectCapacity) {
    // Offsets that wrap, or more sprites than kept: not worth tracking.
    wholeRestoreNeeded_ = true;
    return;
  }
  // Rows below the screen are not restored by RestoreComposition either.
  const int32_t rows = std::min<int32_t>(h, int32_t(ScreenHeight) - y);
  drawnRects_[drawnRectCount_++] = {LinearOffset(x, y), uint16_t(length), uint16_t(rows)};
}

void Engine::RestoreDrawnRects() {
  // The same mapping as RestoreComposition, a piece at a time, as the rows
  // need them; the last piece is mapped at the end, as it leaves it.
  uint32_t mapped = ~0u;
  for (uint8_t i = 0; i < drawnRectCount_; ++i) {
    const DrawnRect& rect = drawnRects_[i];
    uint32_t rowStart = rect.start;
    for (uint16_t row = 0; row < rect.rows; ++row, rowStart += ScreenWidth) {
      uint32_t linear = rowStart;
      for (uint32_t left = rect.length; left != 0;) {
        const uint32_t piece = linear >> kPieceShift;
        if (piece != mapped) {
          currentChunk_ = uint16_t(piece);
          MapRestoreHalves();
          mapped = piece;
        }
        const uint32_t within = linear & kPageMask;
        const uint32_t page = (linear >> kPageShift) & 1;
        const uint32_t run = std::min(left, kPageBytes - within);
        CopyRun(frame_[2 + page] + within, frame_[page] + within, run);
        linear += run;
        left -= run;
      }
    }
  }
  currentChunk_ = kLastPiece;
  if (mapped != kLastPiece) MapRestoreHalves();
}

void Engine::ShowDrawnRects() {
  for (uint8_t i = 0; i < drawnRectCount_; ++i) {
    const DrawnRect& rect = drawnRects_[i];
    WalkRows(
        currentChunk_, rect.start, rect.length, ScreenWidth, rect.rows, [this] { MapScreenAndComposition(); },
        [this](uint16_t offset, uint32_t bytes, uint32_t, uint32_t) {
          CopyRun(window_ + offset, frame_[offset >> kPageShift] + (offset & kPageMask), bytes);
        });
  }
}

void Engine::ShowComposition() {
  if (screenHoldsRestore_ && !wholeRestoreNeeded_) {
    // Only what was drawn since the restore differs; the mappings end as
    // the whole copy leaves them.
    screenHoldsRestore_ = false;
    ShowDrawnRects();
    currentChunk_ = kLastChunk;
    MapScreenAndComposition();
    return;
  }
  screenHoldsRestore_ = false;
  for (uint16_t chunk = 0; chunk <= kLastChunk; ++chunk) {
    currentChunk_ = chunk;
    MapScreenAndComposition();
    CopyFrameToWindow(frame_, window_, VisibleBytesOfChunk(chunk));
  }
}

void Engine::ShowRect(int16_t x, int16_t y, int16_t w, int16_t h) {
  // Whole 4-byte columns: X rounded down, W rounded down plus one unit.
  const int16_t alignedX = int16_t(x & ~3);
  const int32_t alignedW = int32_t(int16_t(w & ~3)) + 4;
  const int32_t length = ClipRight(alignedX, alignedW).length;
  WalkRows(
      currentChunk_, LinearOffset(alignedX, y), length, RowAdvance(length), h,
      [this] { MapScreenAndComposition(); },
      [this](uint16_t offset, uint32_t bytes, uint32_t, uint32_t) {
        CopyRun(window_ + offset, frame_[offset >> kPageShift] + (offset & kPageMask), bytes);
      });
}

}  // namespace folio::video
