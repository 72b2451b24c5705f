// The video and memory engine: two full-screen frame buffers in expanded
// memory, the bank-switched screen, pictures with palette fades, transfers
// between buffers and screen, and sprite drawing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

class Engine {
 public:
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
  // since. The screen, the buffers and the mappings end as without it.
  void RefreshComposition(bool wholeShowFollows = false);
  // For writes to the buffers that bypass the engine: the next refresh is a
  // whole RestoreComposition, and the background counts as changed.
  void ForgetDrawnRects() {
    wholeRestoreNeeded_ = true;
    screenHoldsRestore_ = false;
    ++backgroundVersion_;
  }
  // A number that changes whenever the background may have been written: a
  // block drawn, a capture, the buffers allocated or freed, a write the
  // engine was told of.
  uint32_t BackgroundVersion() const { return backgroundVersion_; }
  // Whether the background still holds what it held at `version`: nothing
  // wrote it since, and the two buffers are distinct allocations, so that no
  // write to the composition reached it either.
  bool BackgroundKept(uint32_t version) const { return buffersAllocated_ && version == backgroundVersion_; }
  void ShowComposition();
  void ShowRect(int16_t x, int16_t y, int16_t w, int16_t h);

  // Drawing: DrawSprite into CompositionBuffer with index 0 transparent,
  // DrawBlock into BackgroundBuffer opaquely.
  void DrawSprite(const uint8_t* sprite, int16_t x, int16_t y, int16_t w, int16_t h);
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
  // Keeps the visible part of a sprite's rectangle for the next refresh.
  void NoteDrawn(int16_t x, int16_t y, int32_t length, int16_t h);
  // Copies the noted rectangles from the background to the composition.
  void RestoreDrawnRects();
  // RestoreComposition, each piece also copied to the screen when `toScreen`
  // and every chunk's window lies after the one before (screenHoldsRestore_
  // then says so).
  void RestorePieces(bool toScreen);
  // Copies the noted rectangles from the composition to the screen.
  void ShowDrawnRects();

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
  };
  static constexpr uint8_t kDrawnRectCapacity = 16;
  std::array<DrawnRect, kDrawnRectCapacity> drawnRects_{};
  uint8_t drawnRectCount_ = 0;
  bool wholeRestoreNeeded_ = true;
  bool buffersAllocated_ = false;  // both allocations answered success
  // The visible screen equals the composition but inside the noted
  // rectangles: a restore copied itself to the screen, and since then only
  // sprites (noted) and ShowRect changed either.
  bool screenHoldsRestore_ = false;
  uint32_t backgroundVersion_ = 0;

  std::array<uint8_t, 768> colourMap_{};    // blue, green, red per entry, 8-bit
  std::array<uint8_t, 768> fadePalette_{};  // red, green, blue per entry, 6-bit
};

}  // namespace folio::video
