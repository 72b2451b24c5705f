// The raw sprite sets: the input is both "sip.sec" and "ico.sec".
// LoadButtonSprites and LoadIcons fill the sprites in file order as far as
// the file reaches; every sprite is then drawn where the interaction loop
// draws it, and both sets are released.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "article/article.h"
#include "fuzz/fuzz_support.h"
#include "video/video.h"

namespace {

using namespace folio;
using Sprites = article::InterfaceSprites;

// The sprite holds the file's bytes at [offset, offset + bytes); what the
// file does not reach is transparent (0).
void CheckSprite(const uint8_t* sprite, uint32_t bytes, const uint8_t* file, size_t size, size_t offset) {
  fuzz::Check(sprite != nullptr, "a sprite is not allocated");
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint8_t expected = offset + i < size ? file[offset + i] : 0;
    fuzz::Check(sprite[i] == expected, "a sprite differs from its bytes in the file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Memory().Clear();
  fuzz::Memory().Put("sip.sec", {data, size});
  fuzz::Memory().Put("ico.sec", {data, size});

  emu::Host host;  // quiet
  emu::EmulatedPc pc(fuzz::MemoryMachine(), host);
  platform::Platform services = pc.Services();
  video::Engine engine(services);
  engine.LocatePageFrame();
  engine.AllocateFrameBuffers();
  Sprites sprites(services);
  sprites.LoadButtonSprites();
  sprites.LoadIcons();

  size_t offset = 0;
  const std::pair<const uint8_t*, uint32_t> buttons[] = {
      {sprites.LeftArrowLit(), Sprites::LeftArrowBytes},
      {sprites.RightArrowLit(), Sprites::RightArrowBytes},
      {sprites.ScrollUpLit(), Sprites::ScrollUpBytes},
      {sprites.ScrollDownLit(), Sprites::ScrollDownBytes},
  };
  for (const auto& [sprite, bytes] : buttons) {
    CheckSprite(sprite, bytes, data, size, offset);
    offset += bytes;
  }
  for (uint16_t i = 1; i <= Sprites::IconCount; ++i) {
    CheckSprite(sprites.Icon(i), Sprites::IconBytes, data, size, size_t(Sprites::IconBytes) * (i - 1u));
  }

  engine.DrawSprite(sprites.LeftArrowLit(), 0, 12, 20, 83);
  engine.DrawSprite(sprites.RightArrowLit(), 98, 14, 20, 81);
  engine.DrawSprite(sprites.ScrollUpLit(), 13, 105, 93, 36);
  engine.DrawSprite(sprites.ScrollDownLit(), 13, 437, 94, 35);
  for (uint16_t i = 1; i <= Sprites::IconCount; ++i) {
    engine.DrawSprite(sprites.Icon(i), 20, 17, Sprites::IconWidth, Sprites::IconHeight);
  }
  // The last icon drawn shows wherever its pixels are not 0.
  const std::vector<uint8_t>& composition = fuzz::HandleBytes(pc, engine.CompositionHandle(), video::FrameBufferPages);
  const uint8_t* last = sprites.Icon(Sprites::IconCount);
  for (int32_t y = 0; y < Sprites::IconHeight; ++y) {
    for (int32_t x = 0; x < Sprites::IconWidth; ++x) {
      const uint8_t pixel = last[y * Sprites::IconWidth + x];
      if (pixel != 0) {
        fuzz::Check(composition[(17 + y) * video::ScreenWidth + 20 + x] == pixel,
                    "a drawn icon pixel differs from the sprite");
      }
    }
  }

  sprites.FreeButtonSprites();
  sprites.FreeIcons();
  engine.FreeFrameBuffers();
  return 0;
}
