// A font file: LoadFont, then every glyph drawn in both styles. The font is
// the file's first 4096 bytes (glyphs past a short file's end are empty), and
// each drawn cell shows its glyph's bits.
#include <array>
#include <cstdint>
#include <vector>

#include "article/article.h"
#include "fuzz/fuzz_support.h"
#include "video/video.h"

namespace {

using namespace folio;
using article::PageColumns;

constexpr uint32_t kFontBytes = 4096;

void CheckCell(const std::vector<uint8_t>& buffer, const std::array<uint8_t, kFontBytes>& font, uint32_t col,
               uint32_t row, uint8_t character, bool link) {
  const uint8_t ink = link ? article::LinkInk : article::PlainInk;
  for (uint32_t r = 0; r < 16; ++r) {
    const uint8_t bits = link && r == 14 ? 0xFF : font[16u * character + r];
    const uint32_t y = article::PanelY + 16 * row + r;
    for (uint32_t x = 0; x < 8; ++x) {
      const uint8_t expected = (bits & (0x80u >> x)) ? ink : article::CellBackground;
      fuzz::Check(buffer[y * video::ScreenWidth + article::PanelX + 8 * col + x] == expected,
                  "a drawn glyph differs from the font");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Memory().Clear();
  fuzz::Memory().Put("vorn.fnt", {data, size});

  fuzz::DrawingRig& rig = fuzz::Drawing();
  emu::EmulatedPc& pc = rig.pc;
  video::Engine& engine = rig.engine;
  article::PageView& page = rig.page;
  page.LoadFont();

  std::array<uint8_t, kFontBytes> expected{};
  for (uint32_t i = 0; i < kFontBytes && i < size; ++i) expected[i] = data[i];
  fuzz::Check(page.Font() == expected, "the font differs from the file's first 4096 bytes");

  // Glyph c plain in cell c, and as a link in cell 256 + c, row by row.
  for (uint32_t c = 0; c < 256; ++c) {
    page.DrawGlyph(uint16_t(c % PageColumns), uint16_t(c / PageColumns), uint8_t(c));
    const uint32_t cell = 256 + c;
    page.DrawLinkGlyph(uint16_t(cell % PageColumns), uint16_t(cell / PageColumns), uint8_t(c));
  }
  const std::vector<uint8_t>& buffer = fuzz::HandleBytes(pc, engine.BackgroundHandle(), video::FrameBufferPages);
  for (uint32_t c = 0; c < 256; ++c) {
    CheckCell(buffer, page.Font(), c % PageColumns, c / PageColumns, uint8_t(c), false);
    const uint32_t cell = 256 + c;
    CheckCell(buffer, page.Font(), cell % PageColumns, cell / PageColumns, uint8_t(c), true);
  }
  return 0;
}
