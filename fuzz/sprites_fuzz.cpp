// The raw sprite sets: the input is both "sip.sec" and "ico.sec".
// LoadButtonSprites and LoadIcons fill the sprites in file order as far as
// the file reaches; every sprite is then drawn where the interaction loop
// draws it, and both sets are released, every block it allocated.
#include <cstdint>
#include <span>
#include <utility>

#include "article/article.h"
#include "fuzz/fuzz_support.h"
#include "video/video.h"

using namespace folio;
using Sprites = article::InterfaceSprites;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Memory().Clear();
  fuzz::Memory().Put("sip.sec", {data, size});
  fuzz::Memory().Put("ico.sec", {data, size});

  fuzz::Rig& rig = fuzz::Drawing();
  video::Engine& engine = rig.engine;
  Sprites sprites(rig.services);
  sprites.LoadButtonSprites();
  sprites.LoadIcons();
  fuzz::Check(rig.runtime.OpenFiles() == 0, "a sprite file was left open");

  size_t offset = 0;
  const std::pair<const uint8_t*, uint32_t> buttons[] = {
      {sprites.LeftArrowLit(), Sprites::LeftArrowBytes},
      {sprites.RightArrowLit(), Sprites::RightArrowBytes},
      {sprites.ScrollUpLit(), Sprites::ScrollUpBytes},
      {sprites.ScrollDownLit(), Sprites::ScrollDownBytes},
  };
  for (const auto& [sprite, bytes] : buttons) {
    fuzz::CheckFileBytes(sprite, bytes, {data, size}, offset, "a sprite differs from its bytes in the file");
    offset += bytes;
  }
  for (uint16_t i = 1; i <= Sprites::IconCount; ++i) {
    fuzz::CheckFileBytes(sprites.Icon(i), Sprites::IconBytes, {data, size}, size_t(Sprites::IconBytes) * (i - 1u),
                         "an icon differs from its bytes in the file");
  }

  engine.DrawSprite(sprites.LeftArrowLit(), 0, 12, 20, 83);
  engine.DrawSprite(sprites.RightArrowLit(), 98, 14, 20, 81);
  engine.DrawSprite(sprites.ScrollUpLit(), 13, 105, 93, 36);
  engine.DrawSprite(sprites.ScrollDownLit(), 13, 437, 94, 35);
  for (uint16_t i = 1; i <= Sprites::IconCount; ++i) {
    engine.DrawSprite(sprites.Icon(i), 20, 17, Sprites::IconWidth, Sprites::IconHeight);
  }
  // The last icon drawn shows wherever its pixels are not 0.
  const std::span<const uint8_t> composition =
      fuzz::HandleBytes(rig.pc, engine.CompositionHandle(), video::FrameBufferPages);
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
  fuzz::Check(rig.runtime.LiveBlocks() == 0, "a sprite was not released");
  return 0;
}
