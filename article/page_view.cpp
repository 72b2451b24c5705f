// The page view: 27 rows of the store copied into the PageMap, and their
// drawing glyph by glyph into the background buffer.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "article/article.h"
#include "article/wide_moves.h"

namespace folio::article {

namespace {

constexpr char kFontFile[] = "vorn.fnt";
constexpr uint16_t kGlyphWidth = 8;
constexpr uint16_t kGlyphHeight = 16;
constexpr uint16_t kUnderlineRow = 14;

using GlyphRow = std::array<uint8_t, kGlyphWidth>;
using GlyphRows = std::array<GlyphRow, 256>;

// Every font row byte expanded to its 8 pixels, bit 7 leftmost, for one ink:
// a glyph row is then one table look-up.
constexpr GlyphRows ExpandedRows(uint8_t ink) {
  GlyphRows rows{};
  for (uint16_t bits = 0; bits < 256; ++bits)
    for (uint16_t x = 0; x < kGlyphWidth; ++x)
      rows[bits][x] = (bits & (0x80u >> x)) ? ink : CellBackground;
  return rows;
}

constexpr GlyphRows kPlainRows = ExpandedRows(PlainInk);
constexpr GlyphRows kLinkRows = ExpandedRows(LinkInk);
constexpr GlyphRow kUnderline = ExpandedRows(LinkInk)[0xFF];

}  // namespace

PageView::PageView(platform::Platform& platform, TextStore& store, video::Engine& engine)
    : platform_(platform),
      store_(store),
      engine_(engine),
      rowBlock_(std::make_unique<uint8_t[]>(RowBlockBytes)),
      glyphRows_(std::make_unique<uint64_t[]>(size_t(2) * 256 * kGlyphHeight)) {
  ExpandFont();
}

void PageView::LoadFont() {
  // What a missing or short file does not supply is left as empty glyphs.
  drawnValid_ = false;  // the rows drawn so far used the old glyphs
  font_.fill(0);
  const platform::Runtime::File file = platform_.runtime.Open(kFontFile);
  platform_.runtime.Read(file, font_.data(), uint32_t(font_.size()));
  platform_.runtime.Close(file);
  ExpandFont();
}

void PageView::ExpandFont() {
  for (uint16_t link = 0; link < 2; ++link)
    for (uint16_t character = 0; character < 256; ++character)
      for (uint16_t r = 0; r < kGlyphHeight; ++r) {
        const uint8_t bits = font_[size_t(kGlyphHeight) * character + r];
        // A link's underline replaces the font's row 14.
        const GlyphRow& pixels = link == 0 ? kPlainRows[bits] : r == kUnderlineRow ? kUnderline : kLinkRows[bits];
        std::memcpy(&glyphRows_[GlyphIndex(uint8_t(character), link != 0) + r], pixels.data(), kGlyphWidth);
      }
}

void PageView::ShowPage(int16_t topLine) {
  store_.MapStore();
  store_.CopyCells(uint16_t(uint16_t(topLine) * RowBytes), reinterpret_cast<uint8_t*>(pageMap_.data()), PageMapBytes);
}

// A text row at a time: the 61 cells' glyph blocks side by side, then one
// opaque block copy of 488 x 16 into the background. The cells lie side by
// side and never reach the right edge, so this writes the same bytes as one
// 8 x 16 copy a cell, in rows of 488 bytes instead of 8, and leaves the
// buffer mapped as the last cell's copy would.
//
// While the background still holds the rows drawn last, a row whose 61
// cells are those of one of them is not laid out again: at its own place it
// is already there and is not written at all; two rows off (a scroll step)
// it is moved within the background. A row is moved only from a place not
// yet written over in this drawing: the rows go from the bottom up when
// more of them come from above, as after a step back.
void PageView::DrawPage() {
  const bool drawnKept = drawnValid_ && store_.Allocated() && engine_.BackgroundKept(drawnVersion_);
  // Where each row's cells were drawn last: the row itself, two rows below
  // or above it, or nowhere (-1).
  std::array<int8_t, PageRows> from{};
  from.fill(-1);
  int fromAbove = 0, fromBelow = 0;
  if (drawnKept) {
    for (uint16_t row = 0; row < PageRows; ++row) {
      const Cell* cells = pageMap_.data() + PageColumns * row;
      for (const int offset : {0, 2, -2}) {
        const int source = int(row) + offset;
        if (source < 0 || source >= int(PageRows)) continue;
        if (std::memcmp(cells, drawnCells_.data() + PageColumns * source, RowBytes) == 0) {
          from[row] = int8_t(source);
          fromAbove += offset < 0;
          fromBelow += offset > 0;
          break;
        }
      }
    }
  }
  const bool upwards = fromAbove > fromBelow;
  std::array<bool, PageRows> written{};
  bool lastDrawn = false;  // the bottom row was drawn last, so the mapping is its own
  for (uint16_t step = 0; step < PageRows; ++step) {
    const uint16_t row = upwards ? uint16_t(PageRows - 1 - step) : step;
    const int16_t y = int16_t(PanelY + kGlyphHeight * row);
    lastDrawn = false;
    if (from[row] == int(row)) continue;  // already in place
    written[row] = true;
    if (from[row] >= 0 && !written[size_t(from[row])] &&
        engine_.MoveBlock(PanelX, int16_t(PanelY + kGlyphHeight * from[row]), y, RowBlockWidth, kGlyphHeight))
      continue;
    LayOutRow(rowBlock_.get(), pageMap_.data() + PageColumns * row);
    engine_.DrawBlock(rowBlock_.get(), PanelX, y, RowBlockWidth, kGlyphHeight);
    lastDrawn = row == PageRows - 1;
  }
  // The buffer is left mapped as the last row's copy would leave it.
  if (!lastDrawn)
    engine_.KeepBlock(PanelX, int16_t(PanelY + kGlyphHeight * (PageRows - 1)), RowBlockWidth, kGlyphHeight);
  drawnCells_ = pageMap_;
  drawnValid_ = true;
  drawnVersion_ = engine_.BackgroundVersion();
}

void PageView::DrawGlyph(uint16_t col, uint16_t row, uint8_t character) {
  DrawCell(col, row, character, false);
}

void PageView::DrawLinkGlyph(uint16_t col, uint16_t row, uint8_t character) {
  DrawCell(col, row, character, true);
}

void PageView::ExpandGlyph(uint8_t* target, uint16_t stride, uint8_t character, bool link) const {
  const uint64_t* glyph = &glyphRows_[GlyphIndex(character, link)];
  for (uint16_t r = 0; r < kGlyphHeight; ++r) std::memcpy(target + stride * r, glyph + r, kGlyphWidth);
}

#if FOLIO_WIDE_MOVES
namespace {

// Four cells at a time: rows r to r + 3 of each glyph in one load, the four
// glyphs' row r side by side one 32-byte store. Returns the cells laid out.
[[gnu::target("avx2")]] uint16_t LayOutFours(uint8_t* block, const Cell* cells, const uint64_t* glyphRows,
                                             size_t (*index)(uint8_t, bool)) {
  constexpr uint16_t kWidth = PageColumns * 8;
  uint16_t col = 0;
  for (; col + 4 <= PageColumns; col += 4) {
    const uint64_t* g[4];
    for (int k = 0; k < 4; ++k) g[k] = glyphRows + index(cells[col + k].character, cells[col + k].linkId != 0);
    uint8_t* target = block + 8 * col;
    for (uint16_t r = 0; r < 16; r += 4) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g[0] + r));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g[1] + r));
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g[2] + r));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g[3] + r));
      const __m256i abEven = _mm256_unpacklo_epi64(a, b);  // rows r, r + 2 of a and b
      const __m256i abOdd = _mm256_unpackhi_epi64(a, b);   // rows r + 1, r + 3
      const __m256i cdEven = _mm256_unpacklo_epi64(c, d);
      const __m256i cdOdd = _mm256_unpackhi_epi64(c, d);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + kWidth * r), _mm256_permute2x128_si256(abEven, cdEven, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + kWidth * (r + 1)), _mm256_permute2x128_si256(abOdd, cdOdd, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + kWidth * (r + 2)), _mm256_permute2x128_si256(abEven, cdEven, 0x31));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + kWidth * (r + 3)), _mm256_permute2x128_si256(abOdd, cdOdd, 0x31));
    }
  }
  return col;
}

}  // namespace
#endif

namespace {
#if FOLIO_WIDE_MOVES
bool gWideLayout = internal::ProcessorHasWideMoves();
#else
bool gWideLayout = false;
#endif
}  // namespace

bool PageView::SetWideLayout(bool wide) {
  const bool before = gWideLayout;
#if FOLIO_WIDE_MOVES
  gWideLayout = wide && internal::ProcessorHasWideMoves();
#else
  (void)wide;
#endif
  return before;
}

// Four cells at a time where the processor has 32-byte moves, then two
// cells at a time: row r of both glyphs side by side is one 16-byte store
// into the block; the last, odd cell a row of 8 bytes at a time.
void PageView::LayOutRow(uint8_t* block, const Cell* cells) const {
  const uint64_t* const glyphRows = glyphRows_.get();
  uint16_t col = 0;
#if FOLIO_WIDE_MOVES
  if (gWideLayout) col = LayOutFours(block, cells, glyphRows, GlyphIndex);
#endif
#if defined(__SSE2__)
  for (; col + 2 <= PageColumns; col += 2) {
    const Cell& a = cells[col];
    const Cell& b = cells[col + 1];
    const uint64_t* left = glyphRows + GlyphIndex(a.character, a.linkId != 0);
    const uint64_t* right = glyphRows + GlyphIndex(b.character, b.linkId != 0);
    uint8_t* target = block + kGlyphWidth * col;
    // Two rows of each glyph in one load; rows r and r + 1 of the pair are
    // their low and their high halves side by side.
    for (uint16_t r = 0; r < kGlyphHeight; r += 2) {
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + r));
      const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + RowBlockWidth * r), _mm_unpacklo_epi64(l, h));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + RowBlockWidth * (r + 1)), _mm_unpackhi_epi64(l, h));
    }
  }
#endif
  for (; col < PageColumns; ++col) {
    const uint64_t* glyph = glyphRows + GlyphIndex(cells[col].character, cells[col].linkId != 0);
    for (uint16_t r = 0; r < kGlyphHeight; ++r)
      std::memcpy(block + kGlyphWidth * col + RowBlockWidth * r, glyph + r, kGlyphWidth);
  }
}

void PageView::DrawCell(uint16_t col, uint16_t row, uint8_t character, bool link) {
  std::array<uint8_t, kGlyphWidth * kGlyphHeight> block;
  ExpandGlyph(block.data(), kGlyphWidth, character, link);
  engine_.DrawBlock(block.data(), int16_t(PanelX + kGlyphWidth * col), int16_t(PanelY + kGlyphHeight * row),
                    kGlyphWidth, kGlyphHeight);
}

}  // namespace folio::article
