// Block copies between the screen and the frame buffers.
#include <cstring>

#include "video/engine_internal.h"
#include "video/video.h"

namespace folio::video {

using namespace internal;

namespace {

uint32_t VisibleBytesOfChunk(uint16_t chunk) { return chunk < kLastChunk ? ChunkBytes : kLastChunkBytes; }

}  // namespace

void Engine::CaptureScreen() {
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

void Engine::RestoreComposition() {
  // 32 KB pieces: the background half of the page frame to the composition half.
  constexpr uint32_t kPieceBytes = 2 * kPageBytes;
  constexpr uint16_t kLastPiece = VisibleBytes / kPieceBytes;
  constexpr uint32_t kLastPieceBytes = VisibleBytes % kPieceBytes;
  static_assert(kLastPieceBytes <= kPageBytes && kLastPieceBytes % 64 == 0);
  for (uint16_t piece = 0; piece <= kLastPiece; ++piece) {
    currentChunk_ = piece;
    MapRestoreHalves();
    // CopyPage, not memcpy: a handle mapped on both halves would show the
    // same page on both sides.
    if (piece < kLastPiece) {
      CopyPage(frame_[2], frame_[0], kPageBytes);
      CopyPage(frame_[3], frame_[1], kPageBytes);
    } else {
      CopyPage(frame_[2], frame_[0], kLastPieceBytes);
    }
  }
}

void Engine::ShowComposition() {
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
