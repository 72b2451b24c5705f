// An article file into the text store and the page view: LoadArticle, then
// ShowPage at the rows the scroll controls reach and at wrapping rows, then
// DrawPage. The store is compared with an independent one-pass layout of the
// same bytes, the page map with the store, and the drawn panel with the font.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "article/article.h"
#include "fuzz/fuzz_support.h"
#include "video/video.h"

namespace {

using namespace folio;
using article::PageColumns;
using article::PageRows;
using article::RowBytes;

constexpr char kArticleName[] = "uvodnik.txt";
constexpr uint32_t kStoreBytes = article::TextStoreBytes;

// Glyph c, row r: a pattern where every glyph differs and most rows have ink.
uint8_t FontByte(uint32_t c, uint32_t r) { return uint8_t(c ^ (r * 37u + 5u)); }

struct Layout {
  std::vector<uint8_t> store = std::vector<uint8_t>(kStoreBytes, 0);
  int16_t lastTopLine = 0;
};

// The article layout: cells of (link id, character) from offset 0; a CR
// closes its row and drops the byte after it; "#" or the end of the file
// closes the row in progress and ends the text. Cells past the store's end
// are dropped, and LastTopLine stops where the scroll's last page still ends
// inside the store.
Layout LayOut(const uint8_t* data, size_t size) {
  Layout layout;
  size_t next = 0;
  auto read = [&]() -> int { return next < size ? data[next++] : -1; };
  uint64_t offset = 0;
  uint8_t column = 1;
  uint8_t link = 0;
  int32_t lines = 0;
  auto closeRow = [&] {
    // One blank cell (zeros) for each column from the counter to 61; the
    // counter is 0 after 255 characters.
    if (column <= PageColumns) offset += 2u * (PageColumns + 1u - column);
    column = 1;
  };
  for (;;) {
    const int byte = read();
    if (byte < 0 || byte == '#') {
      closeRow();
      break;
    }
    if (byte == 0) {
      link = 0;
    } else if (byte >= article::FirstArticleId && byte <= article::LastArticleId) {
      link = uint8_t(byte);
    } else if (byte == 13) {
      const int dropped = read();
      ++lines;
      closeRow();
      if (dropped < 0 || dropped == '#') {
        closeRow();
        break;
      }
    } else {
      if (offset < kStoreBytes) {
        layout.store[offset] = link;
        layout.store[offset + 1] = uint8_t(byte);
      }
      offset += 2;
      column = uint8_t(column + 1);
    }
  }
  const int32_t last = lines - (PageRows - 1);
  layout.lastTopLine = int16_t(last < article::MaxLastTopLine ? last : article::MaxLastTopLine);
  return layout;
}

void CheckPageMap(const article::PageView& page, const std::vector<uint8_t>& store, int16_t topLine) {
  const auto* map = reinterpret_cast<const uint8_t*>(page.PageMap().data());
  uint16_t offset = uint16_t(uint16_t(topLine) * RowBytes);
  for (uint32_t i = 0; i < article::PageMapBytes; ++i, offset = uint16_t(offset + 1)) {
    fuzz::Check(map[i] == store[offset], "the page map differs from the store rows it shows");
  }
}

// Every cell of the panel in BackgroundBuffer: background 0, ink from the
// font, and for a link, ink 22 with row 14 replaced by the underline.
void CheckPanel(emu::EmulatedPc& pc, const video::Engine& engine, const article::PageView& page) {
  const std::vector<uint8_t>& buffer = fuzz::HandleBytes(pc, engine.BackgroundHandle(), video::FrameBufferPages);
  for (uint32_t row = 0; row < PageRows; ++row) {
    for (uint32_t col = 0; col < PageColumns; ++col) {
      const article::Cell cell = page.PageMap()[PageColumns * row + col];
      const bool link = cell.linkId != 0;
      const uint8_t ink = link ? article::LinkInk : article::PlainInk;
      for (uint32_t r = 0; r < 16; ++r) {
        const uint8_t bits = link && r == 14 ? 0xFF : FontByte(cell.character, r);
        const uint32_t y = article::PanelY + 16 * row + r;
        for (uint32_t x = 0; x < 8; ++x) {
          const uint32_t at = y * video::ScreenWidth + article::PanelX + 8 * col + x;
          const uint8_t expected = (bits & (0x80u >> x)) ? ink : article::CellBackground;
          fuzz::Check(buffer[at] == expected, "a drawn cell differs from its glyph");
        }
      }
    }
  }
}

std::array<uint8_t, 4096> Font() {
  std::array<uint8_t, 4096> font{};
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t r = 0; r < 16; ++r) font[16 * c + r] = FontByte(c, r);
  return font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::array<uint8_t, 4096> font = Font();
  fuzz::Memory().Clear();
  fuzz::Memory().Put("vorn.fnt", font);
  fuzz::Memory().Put(kArticleName, {data, size});

  fuzz::DrawingRig& rig = fuzz::Drawing();
  emu::EmulatedPc& pc = rig.pc;
  video::Engine& engine = rig.engine;
  article::TextStore& store = rig.store;
  article::PageView& page = rig.page;
  page.LoadFont();
  fuzz::Check(page.Font() == font, "the font differs from its file");

  store.LoadArticle(kArticleName);
  const Layout expected = LayOut(data, size);
  const std::vector<uint8_t>& stored = fuzz::HandleBytes(pc, store.Handle(), article::TextStorePages);
  fuzz::Check(stored == expected.store, "the text store differs from the article's layout");
  fuzz::Check(store.LastTopLine() == expected.lastTopLine, "LastTopLine differs from the line count");

  // The pages the scroll controls reach, and offsets that wrap in 16 bits.
  const int16_t last = store.LastTopLine();
  const int16_t topLines[] = {0, last, int16_t(last + 1), -1, 537, INT16_MAX, INT16_MIN};
  for (const int16_t topLine : topLines) {
    page.ShowPage(topLine);
    CheckPageMap(page, stored, topLine);
  }
  page.ShowPage(last > 0 ? last : 0);
  page.DrawPage();
  CheckPanel(pc, engine, page);
  return 0;
}
