// A font file: LoadFont, then a page of every character, plain and as a
// link, drawn as the reader draws its text panel. The font is the file's
// first 4096 bytes (glyphs past a short file's end are empty), and each
// drawn cell shows its glyph's bits.
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "article/article.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace folio;

constexpr uint32_t kFontBytes = 4096;

// The text store's first rows: character c plain in cell c, and as a link
// in cell 256 + c; every other cell blank.
void FillStore(fuzz::Rig& rig) {
  for (uint16_t p = 0; p < article::TextStorePages; ++p) {
    const std::span<uint8_t> page = rig.pc.LogicalPage(rig.store.Handle(), p);
    std::memset(page.data(), 0, page.size());
  }
  const std::span<uint8_t> first = rig.pc.LogicalPage(rig.store.Handle(), 0);
  for (uint32_t c = 0; c < 256; ++c) {
    first[2 * c + 1] = uint8_t(c);
    first[2 * (256 + c)] = article::FirstArticleId;
    first[2 * (256 + c) + 1] = uint8_t(c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Memory().Clear();
  fuzz::Memory().Put("vorn.fnt", {data, size});

  fuzz::Rig& rig = fuzz::Drawing();
  article::PageView& page = rig.page;
  page.LoadFont();
  fuzz::Check(rig.runtime.OpenFiles() == 0, "the font file was left open");

  std::array<uint8_t, kFontBytes> expected{};
  if (size > 0) std::memcpy(expected.data(), data, size < kFontBytes ? size : kFontBytes);
  fuzz::Check(page.Font() == expected, "the font differs from the file's first 4096 bytes");

  FillStore(rig);
  page.ShowPage(0);
  page.DrawPage();
  fuzz::CheckPanel(rig, expected);
  return 0;
}
