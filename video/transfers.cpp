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
  ForgetDrawnRects();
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
  boxedRestore_ = false;
  screenHoldsRestore_ = false;
  drawnRectCount_ = 0;
  // Every byte of the composition may change: nothing shown before counts.
  ForgetScreen();
  screenKnown_ = windowsApart_;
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

void Engine::RefreshComposition(bool wholeShowFollows) { RefreshAndDraw(wholeShowFollows, {}); }

namespace {

// The box where two boxes meet; empty when x0 >= x1 or y0 >= y1.
Engine::Box Meet(const Engine::Box& a, const Engine::Box& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool Overlap(const Engine::Box& a, const Engine::Box& b) {
  const Engine::Box m = Meet(a, b);
  return m.x0 < m.x1 && m.y0 < m.y1;
}

}  // namespace

void Engine::RefreshAndDraw(bool wholeShowFollows, std::span<const Sprite> sprites) {
  if (wholeRestoreNeeded_) {
    // The screen must hold the composition wherever the restore leaves
    // alone; then it ends holding every byte the whole restore would give it.
    if (boxedRestore_ && wholeShowFollows && buffersAllocated_ && windowsApart_ && ScreenStillWhole())
      RestoreChangedParts();
    else
      RestorePieces(wholeShowFollows);
    for (const Sprite& sprite : sprites) DrawSprite(sprite);
    return;
  }
  screenHoldsRestore_ = false;
  StartFrame();
  // The first sprites drawn again as before stay. One that another sprite
  // of the frame before covered in part is drawn again after that one's
  // restore, and so is every later one over it, so that each pixel ends
  // with the last sprite that is not transparent there.
  uint8_t same = 0;
  while (same < sprites.size() && same < drawnRectCount_ && DrawnAgain(drawnRects_[same], sprites[same])) ++same;
  const auto box = [](const DrawnRect& r) {
    return Box{r.drawn.x, r.drawn.y, r.drawn.x + r.length, r.drawn.y + r.rows};
  };
  uint32_t again = 0;
  for (uint8_t i = 0; i < same; ++i) {
    const Box a = box(drawnRects_[i]);
    for (uint8_t j = 0; j < drawnRectCount_; ++j)
      if ((j >= same || (j < i && (again >> j & 1u))) && Overlap(a, box(drawnRects_[j]))) again |= 1u << i;
  }
  RestoreDrawnRects(same);
  drawnRectCount_ = same;
  for (uint8_t i = 0; i < same; ++i)
    if (again >> i & 1u) {
      NoteChanged(box(drawnRects_[i]));
      DrawSpriteRows(sprites[i], drawnRects_[i].length);
    }
  for (size_t i = same; i < sprites.size(); ++i) DrawSprite(sprites[i]);
  if (same > 0 && same == sprites.size()) {
    // The mapping and CurrentChunk that drawing the last sprite leaves.
    const Sprite& last = sprites[same - 1];
    const int32_t length = ClipRight(last.x, last.w).length;
    EndWalk(currentChunk_, LinearOffset(last.x, last.y), length, RowAdvance(length), last.h,
            [this] { MapComposition(); });
  }
}

bool Engine::DrawnAgain(const DrawnRect& rect, const Sprite& sprite) const {
  const Sprite& drawn = rect.drawn;
  return rect.keptAt != kNotKept && drawn.x == sprite.x && drawn.y == sprite.y && drawn.w == sprite.w &&
         drawn.h == sprite.h &&
         std::memcmp(keptSprites_.data() + rect.keptAt, sprite.pixels, size_t(drawn.w) * size_t(drawn.h)) == 0;
}

void Engine::NoteDrawn(const Sprite& sprite, int32_t length) {
  const int16_t x = sprite.x, y = sprite.y, h = sprite.h;
  if (length <= 0 || h <= 0 || y >= int16_t(ScreenHeight)) return;  // nothing visible drawn
  if (x < 0 || y < 0 || drawnRectCount_ == kDrawnRectCapacity) {
    // Offsets that wrap, or more sprites than kept: not worth tracking.
    NeedWholeRestore();
    return;
  }
  // Rows below the screen are not restored by RestoreComposition either.
  const int32_t rows = std::min<int32_t>(h, int32_t(ScreenHeight) - y);
  const uint32_t keptAt = drawnRectCount_ == 0 ? 0 : drawnRects_[drawnRectCount_ - 1].keptEnd;
  DrawnRect& rect = drawnRects_[drawnRectCount_++];
  rect = {LinearOffset(x, y), uint16_t(length), uint16_t(rows), sprite, kNotKept, keptAt};
  // A sprite on the screen whole may be found drawn again by the next refresh.
  const uint32_t bytes = uint32_t(sprite.w) * uint32_t(h);
  if (rows == h && bytes <= kKeptBytes - keptAt) {
    if (keptSprites_.empty()) keptSprites_.resize(kKeptBytes);
    std::memcpy(keptSprites_.data() + keptAt, sprite.pixels, bytes);
    rect.keptAt = keptAt;
    rect.keptEnd = keptAt + bytes;
  }
}

bool Engine::ScreenStillWhole() const {
  if (!screenWhole_ || !screenKnown_) return false;
  for (uint8_t i = 0; i < changedCount_; ++i) {
    const Box& c = changed_[i];
    bool covered = false;
    for (uint8_t j = 0; j < shownCount_ && !covered; ++j) {
      const Box& s = shown_[j];
      covered = s.x0 <= c.x0 && s.y0 <= c.y0 && c.x1 <= s.x1 && c.y1 <= s.y1;
    }
    if (!covered) return false;
  }
  return true;
}

void Engine::RestoreChangedParts() {
  wholeRestoreNeeded_ = false;
  boxedRestore_ = false;
  ForgetScreen();
  screenKnown_ = windowsApart_;
  uint32_t mapped = ~0u;
  int32_t windowChunk = -1;
  RestoreBoxOntoScreen(backgroundBox_, mapped, windowChunk);
  for (uint8_t i = 0; i < drawnRectCount_; ++i) {
    const DrawnRect& rect = drawnRects_[i];
    RestoreBoxOntoScreen({rect.drawn.x, rect.drawn.y, rect.drawn.x + rect.length, rect.drawn.y + rect.rows}, mapped,
                         windowChunk);
  }
  drawnRectCount_ = 0;
  // As the whole restore ends: the last piece mapped, the window on the
  // last chunk.
  currentChunk_ = kLastPiece;
  if (mapped != kLastPiece) MapRestoreHalves();
  if (windowChunk != int32_t(kLastChunk)) MoveWindow(uint16_t(kLastChunk));
  // A window found out of its place on the way: the whole copy that
  // follows writes every byte anew.
  screenHoldsRestore_ = windowsApart_;
}

void Engine::RestoreBoxOntoScreen(const Box& box, uint32_t& mappedPiece, int32_t& windowChunk) {
  if (box.x0 >= box.x1) return;
  const uint32_t length = uint32_t(box.x1 - box.x0);
  uint32_t rowStart = LinearOffset(int16_t(box.x0), int16_t(box.y0));
  for (int32_t row = box.y0; row < box.y1; ++row, rowStart += ScreenWidth) {
    uint32_t linear = rowStart;
    for (uint32_t left = length; left != 0;) {
      const uint32_t piece = linear >> kPieceShift;
      if (piece != mappedPiece) {
        currentChunk_ = uint16_t(piece);
        MapRestoreHalves();
        mappedPiece = piece;
      }
      const int32_t chunk = int32_t(linear >> kChunkShift);
      if (chunk != windowChunk) {
        MoveWindow(uint16_t(chunk));
        windowChunk = chunk;
      }
      const uint32_t within = linear & kPageMask;
      const uint32_t page = (linear >> kPageShift) & 1;
      const uint32_t run = std::min(left, kPageBytes - within);
      const uint8_t* source = frame_[page] + within;
      uint8_t* const composition = frame_[2 + page] + within;
      uint8_t* const screen = window_ + (linear & kChunkMask);
      CopyRun(composition, source, run);
      CopyRun(screen, source, run);
      linear += run;
      left -= run;
    }
  }
}

void Engine::StartFrame() {
  screenWhole_ = ScreenStillWhole();
  lastShownCount_ = screenKnown_ && windowsApart_ ? shownCount_ : 0;
  std::copy(shown_.begin(), shown_.begin() + lastShownCount_, lastShown_.begin());
  shownCount_ = 0;
  changedCount_ = 0;
  screenKnown_ = windowsApart_;
}

void Engine::NoteChanged(const Box& box) {
  if (!screenKnown_) return;
  // A change after a rectangle was shown, or one that wraps: no longer known.
  if (shownCount_ > 0 || box.x0 < 0 || box.y0 < 0 || changedCount_ == kChangedCapacity) {
    ForgetScreen();
    return;
  }
  changed_[changedCount_++] = box;
}

void Engine::RestoreDrawnRects(uint8_t first) {
  // The same mapping as RestoreComposition, a piece at a time, as the rows
  // need them; the last piece is mapped at the end, as it leaves it.
  uint32_t mapped = ~0u;
  for (uint8_t i = first; i < drawnRectCount_; ++i) {
    const DrawnRect& rect = drawnRects_[i];
    NoteChanged({rect.drawn.x, rect.drawn.y, rect.drawn.x + rect.length, rect.drawn.y + rect.rows});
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
  if (!screenHoldsRestore_ && screenWhole_ && screenKnown_ && windowsApart_) {
    // The screen held the whole composition when the frame began: only the
    // boxes changed since differ, within the screen's rows.
    for (uint8_t i = 0; i < changedCount_; ++i) {
      const Box& b = changed_[i];
      const int32_t rows = std::min(b.y1, int32_t(ScreenHeight)) - b.y0;
      if (rows <= 0 || b.x1 <= b.x0) continue;
      WalkRows(
          currentChunk_, LinearOffset(int16_t(b.x0), int16_t(b.y0)), b.x1 - b.x0, RowAdvance(b.x1 - b.x0), rows,
          [this] { MapScreenAndComposition(); },
          [this](uint16_t offset, uint32_t bytes, uint32_t, uint32_t) {
            CopyRun(window_ + offset, frame_[offset >> kPageShift] + (offset & kPageMask), bytes);
          });
    }
    ForgetScreen();
    currentChunk_ = kLastChunk;
    MapScreenAndComposition();
    ScreenShownWhole();
    return;
  }
  ForgetScreen();
  if (screenHoldsRestore_ && !wholeRestoreNeeded_) {
    // Only what was drawn since the restore differs; the mappings end as
    // the whole copy leaves them.
    screenHoldsRestore_ = false;
    ShowDrawnRects();
    currentChunk_ = kLastChunk;
    MapScreenAndComposition();
    ScreenShownWhole();
    return;
  }
  screenHoldsRestore_ = false;
  for (uint16_t chunk = 0; chunk <= kLastChunk; ++chunk) {
    currentChunk_ = chunk;
    MapScreenAndComposition();
    CopyFrameToWindow(frame_, window_, VisibleBytesOfChunk(chunk));
  }
  ScreenShownWhole();
}

void Engine::ScreenShownWhole() {
  // Through windows that lie apart, every visible byte is the composition's.
  screenKnown_ = screenWhole_ = windowsApart_;
}

void Engine::ShowRect(int16_t x, int16_t y, int16_t w, int16_t h) {
  const Rect rect{x, y, w, h};
  ShowRects({&rect, 1});
}

void Engine::ShowRects(std::span<const Rect> rects) {
  // Within one call nothing else maps: a chunk mapped already is not mapped
  // again, and only the last rectangle's walk decides how the mapping ends.
  mappedForShow_ = -1;
  for (const Rect& rect : rects) ShowRectCopies(rect);
  if (rects.empty()) return;
  const Rect& last = rects.back();
  const int16_t alignedX = int16_t(last.x & ~3);
  const int32_t length = ClipRight(alignedX, int32_t(int16_t(last.w & ~3)) + 4).length;
  EndWalk(currentChunk_, LinearOffset(alignedX, last.y), length, RowAdvance(length), last.h,
          [this] { MapOnceForShow(); });
}

void Engine::MapOnceForShow() {
  if (int32_t(currentChunk_) == mappedForShow_) return;
  MapScreenAndComposition();
  mappedForShow_ = currentChunk_;
}

void Engine::ShowRectCopies(const Rect& rect) {
  // Whole 4-byte columns: X rounded down, W rounded down plus one unit.
  const int16_t alignedX = int16_t(rect.x & ~3);
  const int32_t alignedW = int32_t(int16_t(rect.w & ~3)) + 4;
  const int32_t length = ClipRight(alignedX, alignedW).length;
  const int16_t y = rect.y, h = rect.h;
  const auto map = [this] { MapOnceForShow(); };
  const auto copy = [this](uint16_t offset, uint32_t bytes, uint32_t, uint32_t) {
    CopyRun(window_ + offset, frame_[offset >> kPageShift] + (offset & kPageMask), bytes);
  };
  const bool boxed = screenKnown_ && alignedX >= 0 && y >= 0 && length > 0 && h > 0;
  const Box box{alignedX, y, alignedX + length, y + h};
  const auto shownBefore = [&] {
    for (uint8_t i = 0; i < lastShownCount_; ++i) {
      const Box& b = lastShown_[i];
      if (b.x0 <= box.x0 && b.y0 <= box.y0 && box.x1 <= b.x1 && box.y1 <= b.y1) return true;
    }
    return false;
  };
  std::array<Box, kChangedCapacity> parts;
  uint8_t partCount = 0;
  bool whole = !boxed || !shownBefore();
  // The screen holds the box as the frame began: only what changed since is
  // copied, unless one change covers all of it.
  for (uint8_t i = 0; i < changedCount_ && !whole; ++i) {
    const Box part = Meet(box, changed_[i]);
    if (part.x0 >= part.x1 || part.y0 >= part.y1) continue;
    whole = part.x0 == box.x0 && part.y0 == box.y0 && part.x1 == box.x1 && part.y1 == box.y1;
    parts[partCount++] = part;
  }
  if (whole) {
    WalkRows(currentChunk_, LinearOffset(alignedX, y), length, RowAdvance(length), h, map, copy);
  } else {
    for (uint8_t i = 0; i < partCount; ++i) {
      const Box& p = parts[i];
      WalkRows(currentChunk_, LinearOffset(int16_t(p.x0), int16_t(p.y0)), p.x1 - p.x0, RowAdvance(p.x1 - p.x0),
               p.y1 - p.y0, map, copy);
    }
  }
  if (boxed && shownCount_ < kShownCapacity) shown_[shownCount_++] = box;
}

}  // namespace folio::video
