// The page view: the font, the copy of 27 rows into the PageMap, and the
// glyphs drawn into the background buffer.
#include <gtest/gtest.h>

#include <array>

#include "article/article.h"
#include "tests/article/article_fixture.h"
#include "video/video.h"

namespace folio::article {
namespace {

using fixture::Bytes;
using fixture::Machine;
using fixture::Seq;

constexpr uint8_t CR = 13, LF = 10;

// Rows of 'A' in the test font: row 14 and row 15 differ so that the
// underline and the row below it can be told apart.
constexpr std::array<uint8_t, 16> kGlyphA = {0x18, 0x24, 0x42, 0x81, 0xFF, 0x81, 0x81, 0x00,
                                            0x3C, 0x5A, 0xA5, 0xC3, 0x99, 0x66, 0xF0, 0x0F};

Bytes TestFont() {
  Bytes font(4096);
  for (uint32_t i = 0; i < font.size(); ++i) font[i] = uint8_t(i * 37 + (i >> 4) * 11);
  for (uint32_t r = 0; r < 16; ++r) {
    font[r] = 0;               // glyph 0: one dot top left, one bottom right
    font[16 * ' ' + r] = 0;    // the space is empty
    font[16 * 'A' + r] = kGlyphA[r];
  }
  font[0] = 0x80;
  font[15] = 0x01;
  return font;
}

// Never 0, 22 or 253.
uint8_t Picture(uint32_t offset) { return uint8_t(100 + offset % 31); }

// What a cell's pixel (x, r) must be, from the font alone.
uint8_t CellPixel(const Bytes& font, Cell cell, uint32_t x, uint32_t r) {
  const bool link = cell.linkId != 0;
  if (link && r == 14) return LinkInk;
  const bool ink = font[16 * cell.character + r] & (0x80 >> x);
  return ink ? (link ? LinkInk : PlainInk) : CellBackground;
}

class PageViewTest : public ::testing::Test {
 protected:
  PageViewTest() {
    store.OpenTextStore();
    engine.LocatePageFrame();
    engine.AllocateFrameBuffers();
    machine.FillHandle(engine.BackgroundHandle(), video::FrameBufferPages, Picture);
    machine.Write("vorn.fnt", font);
    page.LoadFont();
  }

  uint8_t& Background(uint32_t x, uint32_t y) { return machine.BufferPixel(engine.BackgroundHandle(), x, y); }
  void ShowArticle(const Bytes& file) {
    machine.Write("clanek.181", file);
    store.LoadArticle("clanek.181");
    page.ShowPage(0);
    page.DrawPage();
  }
  // The 8 pixels of one row of the cell (row, col).
  std::array<uint8_t, 8> CellRow(uint32_t col, uint32_t row, uint32_t r) {
    std::array<uint8_t, 8> pixels{};
    for (uint32_t x = 0; x < 8; ++x) pixels[x] = Background(125 + 8 * col + x, 24 + 16 * row + r);
    return pixels;
  }

  // Every pixel of the text panel is its cell's glyph, as the page map says.
  ::testing::AssertionResult PanelShowsPageMap(const std::string& step) {
    const auto& map = page.PageMap();
    for (uint32_t row = 0; row < PageRows; ++row)
      for (uint32_t col = 0; col < PageColumns; ++col)
        for (uint32_t r = 0; r < 16; ++r)
          for (uint32_t x = 0; x < 8; ++x)
            if (Background(125 + 8 * col + x, 24 + 16 * row + r) != CellPixel(font, map[61 * row + col], x, r))
              return ::testing::AssertionFailure()
                     << step << ": row " << row << " col " << col << " pixel " << x << "," << r;
    return ::testing::AssertionSuccess();
  }

  Bytes font = TestFont();
  Machine machine;
  TextStore store{machine.services};
  video::Engine engine{machine.services};
  PageView page{machine.services, store, engine};
};

TEST_F(PageViewTest, LoadFontReadsTheFileAndZeroesWhatIsMissing) {
  struct Case {
    const char* name;
    bool present;
    size_t size;
  };
  const Case cases[] = {{"whole", true, 4096}, {"longer", true, 5000}, {"short", true, 100}, {"missing", false, 0}};
  Bytes longer = font;
  longer.resize(5000, 0xAA);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine.Write("vorn.fnt", font);
    page.LoadFont();
    std::filesystem::remove(machine.dir / "vorn.fnt");
    if (c.present) machine.Write("vorn.fnt", Bytes(longer.begin(), longer.begin() + c.size));
    page.LoadFont();
    Bytes expected(4096, 0);
    std::copy(font.begin(), font.begin() + std::min<size_t>(c.size, 4096), expected.begin());
    EXPECT_TRUE(Bytes(page.Font().begin(), page.Font().end()) == expected);
  }
}

TEST_F(PageViewTest, GlyphStyles) {
  page.DrawGlyph(3, 2, 'A');
  page.DrawLinkGlyph(60, 26, 'A');

  using Row = std::array<uint8_t, 8>;
  constexpr uint8_t P = PlainInk, L = LinkInk;
  EXPECT_EQ(CellRow(3, 2, 0), (Row{0, 0, 0, P, P, 0, 0, 0}));
  EXPECT_EQ(CellRow(3, 2, 14), (Row{P, P, P, P, 0, 0, 0, 0}));  // font row 14 shows in plain text
  EXPECT_EQ(CellRow(3, 2, 15), (Row{0, 0, 0, 0, P, P, P, P}));
  EXPECT_EQ(CellRow(60, 26, 0), (Row{0, 0, 0, L, L, 0, 0, 0}));
  EXPECT_EQ(CellRow(60, 26, 13), (Row{0, L, L, 0, 0, L, L, 0}));
  EXPECT_EQ(CellRow(60, 26, 14), (Row{L, L, L, L, L, L, L, L}));  // the underline, not font row 14
  EXPECT_EQ(CellRow(60, 26, 15), (Row{0, 0, 0, 0, L, L, L, L}));  // row 15 below it
  for (uint32_t r = 0; r < 16; ++r)
    for (uint32_t x = 0; x < 8; ++x) {
      ASSERT_EQ(CellRow(3, 2, r)[x], CellPixel(font, {0, 'A'}, x, r)) << r << "," << x;
      ASSERT_EQ(CellRow(60, 26, r)[x], CellPixel(font, {181, 'A'}, x, r)) << r << "," << x;
    }

  // Only the two cells changed: their neighbours keep the picture.
  for (auto [x, y] : {std::pair<uint32_t, uint32_t>{148, 56}, {157, 56}, {149, 55}, {149, 72}, {604, 439}, {612, 456}})
    EXPECT_EQ(Background(x, y), Picture(y * 640 + x)) << x << "," << y;
}

// Every character code a cell can hold, plain and linked, laid out in rows
// of the page, and every byte value through the single-glyph calls: each
// pixel as the font gives it.
TEST_F(PageViewTest, EveryCharacterInBothStylesIsDrawnAsTheFontSays) {
  Bytes text;
  uint32_t column = 0;
  for (uint32_t c = 1; c < 256; ++c) {
    if (c == CR || c == '#' || (c >= FirstArticleId && c <= LastArticleId)) continue;
    for (const bool link : {false, true}) {
      if (link) text.push_back(uint8_t(FirstArticleId + c % 51));
      text.push_back(uint8_t(c));
      if (link) text.push_back(0);
      if (++column == 60) {
        text = Seq({text, CR, LF});
        column = 0;
      }
    }
  }
  text.push_back('#');
  ShowArticle(text);
  ASSERT_TRUE(PanelShowsPageMap("every character"));
  // The same rows laid out again 16 bytes at a time, and then as the
  // processor allows, over a background painted over.
  for (const bool wide : {false, true}) {
    const bool before = PageView::SetWideLayout(wide);
    machine.FillHandle(engine.BackgroundHandle(), video::FrameBufferPages, Picture);
    engine.ForgetDrawnRects();
    page.DrawPage();
    PageView::SetWideLayout(before);
    ASSERT_TRUE(PanelShowsPageMap(wide ? "every character, wide moves" : "every character, 16-byte moves"));
  }

  for (uint32_t c = 0; c < 256; ++c) {
    page.DrawGlyph(uint16_t(c % 61), uint16_t(c / 61), uint8_t(c));
    page.DrawLinkGlyph(uint16_t(c % 61), uint16_t(10 + c / 61), uint8_t(c));
    for (uint32_t r = 0; r < 16; ++r)
      for (uint32_t x = 0; x < 8; ++x) {
        ASSERT_EQ(CellRow(c % 61, c / 61, r)[x], CellPixel(font, {0, uint8_t(c)}, x, r)) << c;
        ASSERT_EQ(CellRow(c % 61, 10 + c / 61, r)[x], CellPixel(font, {181, uint8_t(c)}, x, r)) << c;
      }
  }
}

TEST_F(PageViewTest, DrawPageCoversThePanelWithOpaqueCells) {
  ShowArticle(Seq({"Plain A", CR, LF, 181, "linked A ", 0, "and", 190, " more", CR, LF, "carried", 0, LF, "#"}));

  ASSERT_TRUE(PanelShowsPageMap("the page"));
  const auto& map = page.PageMap();

  // Blank cells are glyph 0 in the plain style: its two dots show.
  EXPECT_EQ(map[61 * 5].linkId, 0);
  EXPECT_EQ(map[61 * 5].character, 0);
  EXPECT_EQ(CellRow(0, 5, 0)[0], PlainInk);
  EXPECT_EQ(CellRow(0, 5, 15)[7], PlainInk);
  // A link that runs on after the line break is drawn linked on both rows.
  EXPECT_EQ(map[61 * 2].linkId, 190);
  EXPECT_EQ(CellRow(0, 2, 14), (std::array<uint8_t, 8>{22, 22, 22, 22, 22, 22, 22, 22}));

  // Around the panel the picture is untouched.
  for (uint32_t x = 124; x <= 613; ++x) {
    ASSERT_EQ(Background(x, 23), Picture(23 * 640 + x));
    ASSERT_EQ(Background(x, 456), Picture(456 * 640 + x));
  }
  for (uint32_t y = 24; y < 456; ++y) {
    ASSERT_EQ(Background(124, y), Picture(y * 640 + 124));
    ASSERT_EQ(Background(613, y), Picture(y * 640 + 613));
  }
}

// Every drawn page is the layout of its own cells, whatever was drawn
// before it: scroll steps both ways, jumps, a page drawn twice, articles
// whose rows repeat, another article, and a new font.
TEST_F(PageViewTest, EveryPageIsDrawnFromItsOwnCellsAfterAnyEarlierPage) {
  Bytes text;
  for (uint32_t r = 0; r < 90; ++r) {
    const std::string label = "row " + std::to_string(r % 30 == 7 ? 7 : r);  // some rows alike
    text = Seq({text, r % 3 ? Bytes{} : Bytes{uint8_t(181 + r % 5)}, label, 0, " tail", CR, LF});
  }
  text.push_back('#');
  ShowArticle(text);
  ASSERT_TRUE(PanelShowsPageMap("first page"));
  const int16_t topLines[] = {2, 4, 6, 4, 2, 0, 0, 30, 32, 30, 60, 63, 61, 59, 0};
  for (const int16_t top : topLines) {
    page.ShowPage(top);
    page.DrawPage();
    ASSERT_TRUE(PanelShowsPageMap("top line " + std::to_string(top)));
  }
  // Rows that repeat every fourth: a step down finds the last two rows'
  // cells two rows above them, at places the step has already drawn over.
  Bytes periodic;
  for (uint32_t r = 0; r < 60; ++r) periodic = Seq({periodic, "cycle " + std::to_string(r % 4), CR, LF});
  periodic.push_back('#');
  ShowArticle(periodic);
  for (const int16_t top : {2, 0, 2, 4}) {
    page.ShowPage(top);
    page.DrawPage();
    ASSERT_TRUE(PanelShowsPageMap("a text of four rows, top line " + std::to_string(top)));
  }
  ShowArticle(Seq({"other", CR, LF, "text#"}));
  ASSERT_TRUE(PanelShowsPageMap("another article"));
  font = TestFont();
  for (uint8_t& b : font) b = uint8_t(~b);
  machine.Write("vorn.fnt", font);
  page.LoadFont();
  page.DrawPage();
  ASSERT_TRUE(PanelShowsPageMap("a new font"));
}

// A page drawn again over a background nothing wrote since writes none of
// its rows (a byte changed behind the engine's back shows it) and leaves the
// page frame and CurrentChunk as drawing it did. After any write to the
// background that the engine makes or is told of, every row is drawn again.
TEST_F(PageViewTest, APageDrawnAgainOverAnUntouchedBackgroundWritesNothing) {
  ShowArticle(Seq({"Plain A", CR, LF, 181, "linked A", 0, CR, LF, "last#"}));
  const uint16_t chunk = engine.CurrentChunk();
  std::array<const uint8_t*, 4> mapped{};
  for (uint8_t p = 0; p < 4; ++p) mapped[p] = machine.services.ems.PhysicalPage(p);
  const Cell first = page.PageMap()[0];
  const uint8_t drawn = Background(125, 24);
  ASSERT_EQ(drawn, CellPixel(font, first, 0, 0));

  Background(125, 24) = uint8_t(drawn ^ 0x40);  // behind the engine's back
  page.ShowPage(0);                            // maps the store
  page.DrawPage();
  EXPECT_EQ(Background(125, 24), uint8_t(drawn ^ 0x40));
  EXPECT_EQ(engine.CurrentChunk(), chunk);
  for (uint8_t p = 0; p < 4; ++p) EXPECT_EQ(machine.services.ems.PhysicalPage(p), mapped[p]) << int(p);

  struct Write {
    const char* what;
    void (*act)(video::Engine&);
  };
  const Write writes[] = {
      {"told of a write", [](video::Engine& e) { e.ForgetDrawnRects(); }},
      {"a capture of the screen", [](video::Engine& e) { e.CaptureScreen(); }},
      {"a block drawn elsewhere", [](video::Engine& e) {
         const uint8_t pixel = 1;
         e.DrawBlock(&pixel, 0, 0, 1, 1);
       }},
  };
  for (const Write& write : writes) {
    SCOPED_TRACE(write.what);
    Background(125, 24) = uint8_t(drawn ^ 0x40);
    write.act(engine);
    page.ShowPage(0);
    page.DrawPage();
    EXPECT_EQ(Background(125, 24), drawn);
    for (uint32_t row = 0; row < PageRows; ++row)
      for (uint32_t col = 0; col < PageColumns; col += 7)
        for (uint32_t r = 0; r < 16; ++r)
          ASSERT_EQ(Background(125 + 8 * col + 3, 24 + 16 * row + r),
                    CellPixel(font, page.PageMap()[61 * row + col], 3, r))
              << "row " << row << " col " << col;
  }
}

TEST_F(PageViewTest, ConsecutiveLinkCellsGiveOneUnbrokenUnderline) {
  ShowArticle(Seq({"x", 181, "     ", 0, " #"}));
  for (uint32_t x = 133; x < 173; ++x) {
    EXPECT_EQ(Background(x, 24 + 14), LinkInk) << x;
    EXPECT_EQ(Background(x, 24 + 13), CellBackground) << x;
    EXPECT_EQ(Background(x, 24 + 15), CellBackground) << x;
  }
  EXPECT_NE(Background(132, 24 + 14), LinkInk);
  EXPECT_EQ(Background(173, 24 + 14), CellBackground);
}

uint8_t StorePattern(uint32_t offset) { return uint8_t(offset * 7 + offset / 256); }

TEST_F(PageViewTest, ShowPageCopiesFromTopLineTimes122Modulo65536) {
  machine.FillHandle(store.Handle(), TextStorePages, StorePattern);
  const int16_t topLines[] = {0, 1, 2, 133, 509, 510, 511, 537, 538, 540, -1, -27, 32767, -32768};
  for (int16_t topLine : topLines) {
    SCOPED_TRACE(topLine);
    engine.MapBackground();  // the frame shows a frame buffer: ShowPage maps the store itself
    page.ShowPage(topLine);
    const auto* map = reinterpret_cast<const uint8_t*>(page.PageMap().data());
    const uint16_t start = uint16_t(uint32_t(uint16_t(topLine)) * 122u);
    for (uint32_t i = 0; i < PageMapBytes; ++i) ASSERT_EQ(map[i], StorePattern(uint16_t(start + i))) << i;
  }
}

TEST_F(PageViewTest, ShowPageDrawsNothing) {
  ShowArticle(Seq({"A#"}));
  const Bytes before = machine.HandleBytes(engine.BackgroundHandle(), video::FrameBufferPages);
  machine.Write("clanek.181", Seq({181, "AAA", LF, "#"}));
  store.LoadArticle("clanek.181");
  page.ShowPage(0);
  EXPECT_EQ(page.PageMap()[0].linkId, 181);
  EXPECT_TRUE(machine.HandleBytes(engine.BackgroundHandle(), video::FrameBufferPages) == before);
}

}  // namespace
}  // namespace folio::article
