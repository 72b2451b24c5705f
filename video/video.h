// The video and memory engine: two full-screen frame buffers in expanded
// memory, the bank-switched screen, pictures with palette fades, transfers
// between buffers and screen, and sprite drawing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace folio::video {

// Screen geometry, the same for display memory and both frame buffers:
// pixel (x, y) at linear offset y * 640 + x.
inline constexpr uint16_t ScreenWidth = platform::DisplayAdapter::kGraphicsWidth;
inline constexpr uint16_t ScreenHeight = platform::DisplayAdapter::kGraphicsHeight;
inline constexpr uint32_t VisibleBytes = platform::DisplayAdapter::kGraphicsBytes;
inline constexpr uint32_t ChunkBytes = 65536;
inline constexpr uint16_t FrameBufferPages = 40;
inline constexpr uint16_t DefaultVideoSegment = 0xA000;

// A rectangle of the screen: X, Y, W, H from the top left.
struct Rect {
  int16_t x, y, w, h;
};

// A sprite to draw: w x h bytes at `pixels`, row after row, its top-left
// pixel at (x, y).
struct Sprite {
  const uint8_t* pixels;
  int16_t x, y, w, h;
};

class Engine {
 public:
  // Pixels x0 to x1 - 1 of rows y0 to y1 - 1.
  struct Box {
    int32_t x0, y0, x1, y1;
  };

  explicit Engine(platform::Platform& platform);

  // Start-up and shutdown.
  void SetGranularityShift(uint8_t shift);
  void CheckExpandedMemoryDriver();  // ends the program when none is installed
  void LocatePageFrame();
  void AllocateFrameBuffers();
  void SetGraphicsMode();
  void FreeFrameBuffers();

  // Mappings of chunk CurrentChunk (for MapRestoreHalves, of 32 KB piece
  // CurrentChunk); each leaves CurrentChunk unchanged.
  void MapScreenAndComposition();
  void MapScreenAndBackground();
  void MapRestoreHalves();
  void MapComposition();
  void MapBackground();

  // Full-screen pictures and fades. ShowPicture is LoadPicture, then FadeIn:
  // the file's header parked in display memory, its colour map kept, every
  // colour register black, its pixels streamed into display memory; then
  // the registers from black to the colour map, one step a delay.
  void ShowPicture(std::string_view fileName);
  void LoadPicture(std::string_view fileName);
  void FadeIn();
  // The registers set at once to where FadeIn ends: the colour map.
  void ShowColoursAtOnce();
  void FadeToBlack();

  // Transfers.
  void CaptureScreen();
  void RestoreComposition();
  // What RestoreComposition leaves, at the cost of what changed: when
  // nothing but DrawSprite wrote the buffers since the last restore, only
  // the rectangles those sprites covered are copied back; otherwise the
  // whole RestoreComposition runs. The buffers, CurrentChunk and the page
  // frame's mapping end the same either way.
  //
  // With `wholeShowFollows` (the caller draws sprites and then calls
  // ShowComposition, nothing else), a whole restore also copies each piece
  // to the screen as it goes, when the display's windows for the chunks
  // lie one after another; ShowComposition then copies only what was drawn
  // since. When, besides, the screen held the whole composition but for
  // what the last frame changed and showed, and only DrawBlock and
  // MoveBlock wrote the background since, only the box they wrote and the
  // sprites' rectangles are restored, onto the screen too. The screen, the
  // buffers and the mappings end as without either.
  void RefreshComposition(bool wholeShowFollows = false);
  // RefreshComposition, then DrawSprite of each sprite in order, with the
  // same buffers, CurrentChunk and page frame's mapping at the end. The
  // sprites that the frame before drew first, at the same places with the
  // same bytes, are left where they are when the rest of its sprites
  // covered none of their pixels: only the others are restored and drawn.
  void RefreshAndDraw(bool wholeShowFollows, std::span<const Sprite> sprites);
  // For writes to the buffers or the screen that bypass the engine: the
  // next refresh is a whole RestoreComposition, the background counts as
  // changed, and the next ShowRect copies its whole rectangle.
  void ForgetDrawnRects() {
    NeedWholeRestore();
    screenHoldsRestore_ = false;
    ++backgroundVersion_;
    ForgetScreen();
  }
  // A number that changes whenever the background may have been written: a
  // block drawn, a capture, the buffers allocated or freed, a write the
  // engine was told of.
  uint32_t BackgroundVersion() const { return backgroundVersion_; }
  // Whether the background still holds what it held at `version`: nothing
  // wrote it since, and the two buffers are distinct allocations, so that no
  // write to the composition reached it either.
  bool BackgroundKept(uint32_t version) const { return buffersAllocated_ && version == backgroundVersion_; }
  // Copies the composition's visible rows to the screen: after a restore
  // onto the screen, only what was drawn since; on a screen that held the
  // whole composition when the frame began, only the boxes changed since.
  void ShowComposition();
  // Copies the rectangle of the composition to the screen. A rectangle that
  // the last frame showed, on a display whose chunks' windows lie one after
  // another, holds the composition's bytes already outside what this
  // frame's refresh and sprites changed: only those parts are copied.
  void ShowRect(int16_t x, int16_t y, int16_t w, int16_t h);
  // ShowRect of each rectangle in order, leaving the same screen, mapping
  // and CurrentChunk.
  void ShowRects(std::span<const Rect> rects);

  // Drawing: DrawSprite into CompositionBuffer with index 0 transparent,
  // DrawBlock into BackgroundBuffer opaquely.
  void DrawSprite(const uint8_t* sprite, int16_t x, int16_t y, int16_t w, int16_t h);
  void DrawSprite(const Sprite& sprite) { DrawSprite(sprite.pixels, sprite.x, sprite.y, sprite.w, sprite.h); }
  void DrawBlock(const uint8_t* block, int16_t x, int16_t y, int16_t w, int16_t h);
  // For a block the background already holds at that place: the mapping
  // and CurrentChunk that DrawBlock would leave, with no byte written, so
  // the next refresh need not restore the whole composition for it.
  void KeepBlock(int16_t x, int16_t y, int16_t w, int16_t h);
  // Copies the background's rectangle at (x, fromY) to (x, toY), as
  // DrawBlock of its bytes would draw them there, but leaving the page
  // frame mapped otherwise (a KeepBlock after it maps it as DrawBlock
  // would). Both places lie within the screen; false, with nothing done,
  // when they do not.
  bool MoveBlock(int16_t x, int16_t fromY, int16_t toY, int16_t w, int16_t h);

  // State, read-only.
  const std::array<uint8_t, 768>& ColourMap() const { return colourMap_; }
  const std::array<uint8_t, 768>& FadePalette() const { return fadePalette_; }
  uint16_t PageFrameSegment() const { return pageFrameSegment_; }
  uint16_t CompositionHandle() const { return compositionHandle_; }
  uint16_t BackgroundHandle() const { return backgroundHandle_; }
  uint16_t CurrentChunk() const { return currentChunk_; }
  uint8_t GranularityShift() const { return granularityShift_; }

 private:
  // Moves window A to bank `chunk`, with the shift applied.
  void MoveWindow(uint16_t chunk);
  // Maps a handle's logical page to a physical page and takes the new
  // page-frame pointer.
  void MapPage(uint8_t physicalPage, uint16_t logicalPage, uint16_t handle);
  // Chunk `chunk` of a buffer: its pages 4c to 4c+3 to physical 0 to 3.
  void MapChunk(uint16_t handle, uint16_t chunk);
  // The copies of ShowRect, each chunk mapped through MapOnceForShow.
  void ShowRectCopies(const Rect& rect);
  // MapScreenAndComposition, unless ShowRects mapped that chunk last.
  void MapOnceForShow();
  // Draws a sprite into the composition, `length` bytes of each row.
  void DrawSpriteRows(const Sprite& sprite, int32_t length);
  // Keeps the visible part of a sprite's rectangle for the next refresh,
  // and the sprite's bytes when it lies on the screen whole.
  void NoteDrawn(const Sprite& sprite, int32_t length);
  // Copies the noted rectangles from `first` on from the background to the
  // composition, mapped as a restore of all of them leaves it.
  void RestoreDrawnRects(uint8_t first);
  // The start of a frame that restores only rectangles: what the screen
  // holds is known from here on (see ShowRect).
  void StartFrame();
  // The next refresh restores the whole composition.
  void NeedWholeRestore() {
    wholeRestoreNeeded_ = true;
    boxedRestore_ = false;
  }
  // The background written inside `box` by DrawBlock or MoveBlock.
  void NoteBackgroundChanged(const Box& box);
  // The screen's bytes are no longer known to be the composition's anywhere.
  void ForgetScreen() {
    screenKnown_ = false;
    screenWhole_ = false;
    shownCount_ = lastShownCount_ = changedCount_ = 0;
  }
  // A box of the composition whose bytes changed since the frame's start.
  void NoteChanged(const Box& box);
  // RestoreComposition, each piece also copied to the screen when `toScreen`
  // and every chunk's window lies after the one before (screenHoldsRestore_
  // then says so).
  void RestorePieces(bool toScreen);
  // Copies the noted rectangles from the composition to the screen.
  void ShowDrawnRects();
  // After a show of the whole composition: the screen holds all of it.
  void ScreenShownWhole();
  // Whether the visible screen holds the composition's bytes everywhere:
  // it did after the last whole show, and every box changed since lies
  // inside a box shown after the change.
  bool ScreenStillWhole() const;
  // The refresh that restores only the background's changed box and the
  // noted rectangles, onto the composition and the screen (see
  // RefreshComposition), mapped at the end as the whole restore leaves it.
  void RestoreChangedParts();
  // Copies a box of the background to the composition and the screen,
  // mapping a 32 KB piece and a window when the rows reach them.
  void RestoreBoxOntoScreen(const Box& box, uint32_t& mappedPiece, int32_t& windowChunk);

  platform::Platform& platform_;

  // What the processor sees after the last mapping: physical pages 0 to 3
  // (page-frame offsets p * 16384 on) and the display window.
  std::array<uint8_t*, 4> frame_{};
  uint8_t* window_ = nullptr;

  uint16_t pageFrameSegment_ = 0;
  uint16_t videoSegment_ = DefaultVideoSegment;
  uint16_t compositionHandle_ = 0;
  uint16_t backgroundHandle_ = 0;
  uint16_t currentChunk_ = 0;
  uint8_t granularityShift_ = 0;

  // Where the composition may differ from the background (rows 0 to 479):
  // the rectangles of the sprites drawn since the last restore, unless the
  // buffers were written otherwise, or more sprites were drawn than kept.
  struct DrawnRect {
    uint32_t start;  // linear offset of the top-left pixel
    uint16_t length;  // bytes a row
    uint16_t rows;
    Sprite drawn;     // as asked for, with its bytes kept at keptAt when kept
    uint32_t keptAt;  // kNotKept when the sprite's bytes were not kept
    uint32_t keptEnd; // where the next sprite's bytes may be kept
  };
  static constexpr uint32_t kNotKept = ~0u;
  static constexpr uint32_t kKeptBytes = 32768;
  // Whether a noted rectangle is that of the sprite, drawn with the same bytes.
  bool DrawnAgain(const DrawnRect& rect, const Sprite& sprite) const;
  static constexpr uint8_t kDrawnRectCapacity = 16;
  std::array<DrawnRect, kDrawnRectCapacity> drawnRects_{};
  uint8_t drawnRectCount_ = 0;
  bool wholeRestoreNeeded_ = true;
  // While the whole restore is needed only because DrawBlock or MoveBlock
  // wrote the background since the last restore, and only inside
  // backgroundBox_ (the noted rectangles still say where the composition
  // differs from the background otherwise).
  bool boxedRestore_ = false;
  Box backgroundBox_{};
  bool buffersAllocated_ = false;  // both allocations answered success
  // The visible screen equals the composition but inside the noted
  // rectangles: a restore copied itself to the screen, and since then only
  // sprites (noted) and ShowRect changed either.
  bool screenHoldsRestore_ = false;
  uint32_t backgroundVersion_ = 0;
  // The noted sprites' bytes, one after another.
  std::vector<uint8_t> keptSprites_;

  // Where the screen holds the composition's bytes (see ShowRect): the
  // boxes shown in the last frame, those shown in this one, and the boxes
  // whose composition bytes changed since this frame's start. Known only
  // while nothing but refreshes, sprites and ShowRect wrote either.
  static constexpr uint8_t kShownCapacity = 16;
  static constexpr uint8_t kChangedCapacity = 2 * kDrawnRectCapacity;
  std::array<Box, kShownCapacity> shown_{}, lastShown_{};
  std::array<Box, kChangedCapacity> changed_{};
  uint8_t shownCount_ = 0, lastShownCount_ = 0, changedCount_ = 0;
  bool screenKnown_ = false;
  // The visible screen held every byte of the composition when this
  // frame began, but for the boxes changed_ since (see ScreenStillWhole).
  bool screenWhole_ = false;
  int32_t mappedForShow_ = -1;  // the chunk ShowRects mapped last, or -1
  // Where chunk 0's window lies when every chunk's window seen so far lies
  // 64 KB past the one before (0 until one was seen); windowsApart_ until
  // one did not.
  uintptr_t windowBase_ = 0;
  bool windowsApart_ = true;

  std::array<uint8_t, 768> colourMap_{};    // blue, green, red per entry, 8-bit
  std::array<uint8_t, 768> fadePalette_{};  // red, green, blue per entry, 6-bit
};

}  // namespace folio::video
