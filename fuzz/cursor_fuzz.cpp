// The pointer images: the input is each reading-screen cursor file
// ("k1.tga", "k4.tga", "kup.tga", "kdn.tga"), and twice over the start-up
// pointer "c_kur.tga". They are read into their sprites as start-up reads
// them (the arrow's block takes "c_kur.tga", then "k1.tga" over it), and
// each sprite is drawn as the pointer at the corners and edges of the
// screen. Each sprite holds the bytes that follow the picture header and
// colour map; what a file does not reach keeps what the block held
// (cleared when it was allocated); each drawn pointer shows its sprite's
// pixels but where they are transparent, clipped at the screen's right edge
// and at the frame buffer's end.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/app.h"
#include "fuzz/fuzz_support.h"
#include "video/video.h"

namespace {

using namespace folio;

constexpr uint32_t kSkippedBytes = 18 + 768;
constexpr uint16_t kArrowBytes = uint16_t(app::PointerWidth * app::PointerHeight);
constexpr uint16_t kScrollBytes = uint16_t(app::ScrollPointerWidth * app::ScrollPointerHeight);
constexpr uint32_t kBufferBytes = uint32_t{video::FrameBufferPages} * platform::ExpandedMemory::kPageBytes;

// The pointer's screen positions: the mouse ranges reach x 0 to 639 and y 0 to 478.
constexpr struct {
  int16_t x, y;
} kPointerPositions[] = {{0, 0}, {300, 200}, {5, 50}, {639, 0}, {0, 478}, {639, 478}, {625, 470}, {620, 463}};

// True when a drawn pointer differs from its sprite where the sprite is not
// transparent, on the screen and inside the buffer. Left unsanitized, as
// it is the oracle and not the code under test: it reads the buffer only
// below kBufferBytes, whose size is checked first.
__attribute__((no_sanitize("address", "undefined"))) bool DrawnDiffers(const uint8_t* buffer, const uint8_t* sprite,
                                                                     int16_t x, int16_t y, int16_t w, int16_t h) {
  bool differs = false;
  for (int32_t row = 0; row < h; ++row) {
    const int64_t start = int64_t(y + row) * video::ScreenWidth + x;
    const int32_t columns = std::min<int32_t>(w, video::ScreenWidth - x);
    for (int32_t col = 0; col < columns; ++col) {
      const int64_t at = start + col;
      const uint8_t pixel = sprite[row * w + col];
      if (at < int64_t{kBufferBytes}) differs |= pixel != 0 && buffer[at] != pixel;
    }
  }
  return differs;
}

void CheckDrawn(std::span<const uint8_t> buffer, const uint8_t* sprite, int16_t x, int16_t y, int16_t w, int16_t h) {
  fuzz::Check(buffer.size() >= kBufferBytes, "the composition buffer is short");
  fuzz::Check(!DrawnDiffers(buffer.data(), sprite, x, y, w, h), "a drawn pointer differs from its sprite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  static std::vector<uint8_t> twice;
  twice.assign(data, data + size);
  twice.insert(twice.end(), data, data + size);
  fuzz::Memory().Clear();
  fuzz::Memory().Put("c_kur.tga", twice);
  for (const char* name : {"k1.tga", "k4.tga", "kup.tga", "kdn.tga"}) fuzz::Memory().Put(name, file);

  fuzz::Rig& rig = fuzz::Drawing();
  platform::Runtime& runtime = rig.services.runtime;
  uint8_t* arrow = app::AllocatePointer(runtime, kArrowBytes);
  app::ReadCursorFile(runtime, "c_kur.tga", arrow, kArrowBytes);
  fuzz::CheckFileBytes(arrow, kArrowBytes, twice, kSkippedBytes, "the start-up pointer differs from its file");
  // "k1.tga" over it: its own bytes as far as it reaches, then what "c_kur.tga" left.
  std::array<uint8_t, kArrowBytes> before;
  std::copy(arrow, arrow + kArrowBytes, before.begin());
  app::ReadCursorFile(runtime, "k1.tga", arrow, kArrowBytes);
  const size_t reached = size > kSkippedBytes ? std::min<size_t>(kArrowBytes, size - kSkippedBytes) : 0;
  fuzz::CheckFileBytes(arrow, uint32_t(reached), file, kSkippedBytes, "the arrow differs from its file");
  fuzz::Check(std::equal(arrow + reached, arrow + kArrowBytes, before.begin() + reached),
              "the arrow lost what its file does not reach");

  uint8_t* hand = app::AllocatePointer(runtime, kArrowBytes);
  app::ReadCursorFile(runtime, "k4.tga", hand, kArrowBytes);
  uint8_t* up = app::AllocatePointer(runtime, kScrollBytes);
  app::ReadCursorFile(runtime, "kup.tga", up, kScrollBytes);
  uint8_t* down = app::AllocatePointer(runtime, kScrollBytes);
  app::ReadCursorFile(runtime, "kdn.tga", down, kScrollBytes);
  fuzz::CheckFileBytes(hand, kArrowBytes, file, kSkippedBytes, "the hand differs from its file");
  fuzz::CheckFileBytes(up, kScrollBytes, file, kSkippedBytes, "the up pointer differs from its file");
  fuzz::CheckFileBytes(down, kScrollBytes, file, kSkippedBytes, "the down pointer differs from its file");
  fuzz::Check(rig.runtime.OpenFiles() == 0, "a cursor file was left open");

  const struct {
    const uint8_t* sprite;
    int16_t w, h;
  } pointers[] = {{arrow, app::PointerWidth, app::PointerHeight},
                  {hand, app::PointerWidth, app::PointerHeight},
                  {up, app::ScrollPointerWidth, app::ScrollPointerHeight},
                  {down, app::ScrollPointerWidth, app::ScrollPointerHeight}};
  // The buffer in place, so that it shows every draw.
  const uint16_t composition = rig.engine.CompositionHandle();
  const std::span<const uint8_t> buffer = fuzz::HandleBytes(rig.pc, composition, video::FrameBufferPages);
  fuzz::Check(buffer.data() == rig.pc.LogicalPage(composition, 0).data(), "the composition buffer is not one block");
  for (const auto& position : kPointerPositions) {
    for (const auto& pointer : pointers) {
      rig.engine.DrawSprite(pointer.sprite, position.x, position.y, pointer.w, pointer.h);
      CheckDrawn(buffer, pointer.sprite, position.x, position.y, pointer.w, pointer.h);
    }
  }

  runtime.Free(arrow, kArrowBytes);
  runtime.Free(hand, kArrowBytes);
  runtime.Free(up, kScrollBytes);
  runtime.Free(down, kScrollBytes);
  fuzz::Check(rig.runtime.LiveBlocks() == 0, "a pointer block was not released");
  return 0;
}
