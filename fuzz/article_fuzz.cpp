// An article file into the text store and the page view: LoadArticle, then
// ShowPage at the rows the scroll controls reach and at wrapping rows, then
// DrawPage at the last page and a scroll step from it. The store is compared with an independent one-pass layout of the
// same bytes, the page map with the store, and the drawn panel with the font.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "article/article.h"
#include "fuzz/fuzz_support.h"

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
// One layout for the process, overwritten by each input.
const Layout& LayOut(const uint8_t* data, size_t size) {
  static Layout layout;
  std::fill(layout.store.begin(), layout.store.end(), uint8_t{0});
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

// The page map is the store's bytes from topLine * 122, the offset wrapping
// in 16 bits: one run, or two where it wraps.
void CheckPageMap(const article::PageView& page, std::span<const uint8_t> store, int16_t topLine) {
  const auto* map = reinterpret_cast<const uint8_t*>(page.PageMap().data());
  const uint32_t offset = uint16_t(uint16_t(topLine) * RowBytes);
  const uint32_t first = std::min<uint32_t>(article::PageMapBytes, kStoreBytes - offset);
  fuzz::Check(std::memcmp(map, store.data() + offset, first) == 0 &&
                  std::memcmp(map + first, store.data(), article::PageMapBytes - first) == 0,
              "the page map differs from the store rows it shows");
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
  fuzz::Rig& rig = fuzz::Drawing();
  emu::EmulatedPc& pc = rig.pc;
  article::TextStore& store = rig.store;
  article::PageView& page = rig.page;
  // The same font for every input: loaded once (the font target loads fonts).
  static const bool fontLoaded = [&] {
    fuzz::Memory().Clear();
    fuzz::Memory().Put("vorn.fnt", font);
    page.LoadFont();
    return page.Font() == font;
  }();
  fuzz::Check(fontLoaded, "the font differs from its file");
  fuzz::Memory().Clear();
  fuzz::Memory().Put(kArticleName, {data, size});

  store.LoadArticle(kArticleName);
  fuzz::Check(rig.runtime.OpenFiles() == 0, "the article was left open");
  const Layout& expected = LayOut(data, size);
  const std::span<const uint8_t> stored = fuzz::HandleBytes(pc, store.Handle(), article::TextStorePages);
  fuzz::Check(std::equal(stored.begin(), stored.end(), expected.store.begin(), expected.store.end()),
              "the text store differs from the article's layout");
  fuzz::Check(store.LastTopLine() == expected.lastTopLine, "LastTopLine differs from the line count");

  // The pages the scroll controls reach, and offsets that wrap in 16 bits.
  const int16_t last = store.LastTopLine();
  const int16_t topLines[] = {0, last, int16_t(last + 1), -1, 537, INT16_MAX, INT16_MIN};
  for (const int16_t topLine : topLines) {
    page.ShowPage(topLine);
    CheckPageMap(page, stored, topLine);
  }
  // The last page, then a scroll step from it: the step draws again only
  // the rows that did not come back.
  const int16_t shown = last > 0 ? last : 0;
  for (const int16_t topLine : {shown, int16_t(shown >= 2 ? shown - 2 : shown + 2)}) {
    page.ShowPage(topLine);
    page.DrawPage();
    fuzz::CheckPanel(rig, font);
  }
  return 0;
}
