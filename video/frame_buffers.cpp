// Start-up and shutdown of the engine, and the mappings that bring a 64 KB
// stretch of the screen and of a frame buffer into view.
#include "video/engine_internal.h"
#include "video/video.h"

namespace folio::video {

Engine::Engine(platform::Platform& platform) : platform_(platform) {}

void Engine::SetGranularityShift(uint8_t shift) {
  granularityShift_ = shift;
  screenHoldsRestore_ = false;
  ForgetScreen();
  windowBase_ = 0;
  windowsApart_ = true;
}

void Engine::CheckExpandedMemoryDriver() {
  // Only a vector of 0000:0000 counts as no driver; a nonzero offset or segment passes.
  const platform::ExpandedMemory::Vector vector = platform_.ems.InterruptVector67();
  if (vector.offset == 0 && vector.segment == 0) {
    platform_.runtime.Write("SORRY,  EMS Driver not available");
    platform_.runtime.WriteLine();
    platform_.runtime.Halt(0);
  }
}

void Engine::LocatePageFrame() { platform_.ems.GetPageFrameAddress(pageFrameSegment_); }

void Engine::AllocateFrameBuffers() {
  // The statuses decide nothing the program does; a refresh copies only
  // rectangles when both buffers are known to exist and to be distinct.
  const uint8_t composition = platform_.ems.AllocatePages(FrameBufferPages, compositionHandle_);
  const uint8_t background = platform_.ems.AllocatePages(FrameBufferPages, backgroundHandle_);
  buffersAllocated_ = composition == 0 && background == 0 && compositionHandle_ != backgroundHandle_;
  ForgetDrawnRects();
}

void Engine::SetGraphicsMode() {
  screenHoldsRestore_ = false;
  ForgetScreen();
  windowBase_ = 0;
  windowsApart_ = true;
  platform_.display.SetVbeMode(internal::kGraphicsMode);
}

void Engine::FreeFrameBuffers() {
  buffersAllocated_ = false;
  ForgetDrawnRects();
  platform_.ems.DeallocatePages(compositionHandle_);
  platform_.ems.DeallocatePages(backgroundHandle_);
}

void Engine::MoveWindow(uint16_t chunk) {
  platform_.display.SetWindowPosition(0, internal::WindowPosition(chunk, granularityShift_));
  window_ = platform_.display.Window();
  // A window that overlaps another chunk's lets one rectangle's copy write
  // over another's: what the screen holds is no longer known.
  const uintptr_t base = reinterpret_cast<uintptr_t>(window_) - uintptr_t(chunk) * ChunkBytes;
  if (base != windowBase_ && windowsApart_) {
    if (windowBase_ == 0) {
      windowBase_ = base;
    } else {
      windowsApart_ = false;
      ForgetScreen();
    }
  }
}

void Engine::MapPage(uint8_t physicalPage, uint16_t logicalPage, uint16_t handle) {
  platform_.ems.MapHandlePage(physicalPage, logicalPage, handle);
  // Copies go through frame_, so a pointer kept from before a remapping must not be reused.
  frame_[physicalPage] = platform_.ems.PhysicalPage(physicalPage);
}

void Engine::MapChunk(uint16_t handle, uint16_t chunk) {
  const uint16_t first = uint16_t(chunk * 4u);
  for (uint8_t p = 0; p < platform::ExpandedMemory::kPhysicalPages; ++p)
    MapPage(p, uint16_t(first + p), handle);
}

void Engine::MapScreenAndComposition() {
  // Callers set currentChunk_ first. Window and frame then show the same chunk, so offset 20000 in
  // window_ matches frame_[1] + 3616.
  MoveWindow(currentChunk_);
  MapChunk(compositionHandle_, currentChunk_);
}

void Engine::MapScreenAndBackground() {
  MoveWindow(currentChunk_);
  MapChunk(backgroundHandle_, currentChunk_);
}

void Engine::MapRestoreHalves() {
  // currentChunk_ counts 32 KB pieces here: piece 9 takes logical pages 18 and 19, and frame_[0]
  // and frame_[1] are copied to frame_[2] and frame_[3].
  const uint16_t first = uint16_t(currentChunk_ * 2u);
  MapPage(0, first, backgroundHandle_);
  MapPage(1, uint16_t(first + 1), backgroundHandle_);
  MapPage(2, first, compositionHandle_);
  MapPage(3, uint16_t(first + 1), compositionHandle_);
}

void Engine::MapComposition() { MapChunk(compositionHandle_, currentChunk_); }

void Engine::MapBackground() { MapChunk(backgroundHandle_, currentChunk_); }

}  // namespace folio::video
