// Sprites into the composition and opaque blocks into the background.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tests/video/video_fixture.h"

namespace folio::video::test {
namespace {

// A source of w x h bytes with index 0 in every third byte.
Bytes Source(uint32_t w, uint32_t h, uint32_t seed) {
  Bytes bytes(w * h);
  for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 3 == 1 ? 0 : Pattern(i, seed);
  return bytes;
}

// What drawing `source` (w wide) at (x, y) gives: `drawn` columns of each of
// h rows from column x on, the source stepping w bytes a row.
void Draw(Bytes& buffer, const Bytes& source, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t drawn,
          bool transparent) {
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < drawn; ++c) {
      const uint8_t v = source[r * w + c];
      if (v != 0 || !transparent) buffer[(y + r) * 640 + x + c] = v;
    }
}

struct DrawCase {
  const char* what;
  int16_t x, y, w, h;
  uint32_t drawn;  // columns drawn per row
};

const DrawCase kDrawCases[] = {
    {"last column: first byte of each row", 639, 10, 20, 5, 1},
    {"ten bytes, ten skipped", 630, 10, 20, 5, 10},
    {"exactly at the right edge", 620, 10, 20, 5, 20},
    {"row 102 column 300: chunk 1 offset 44", 300, 102, 20, 20, 20},
    {"starts on the last byte of chunk 0", 255, 102, 8, 3, 8},
    {"crosses chunk 1 between two bytes", 250, 100, 20, 5, 20},
    {"crosses chunks 3 and 4 at row 409", 380, 400, 8, 16, 8},
    {"pointer at row 478", 300, 478, 20, 20, 20},
    {"clipped, the row step crossing into chunk 2", 630, 203, 20, 3, 10},
};

using Drawing = EngineTest;

TEST_F(Drawing, DrawSpriteIntoCompositionWithIndexZeroTransparent) {
  Start();
  for (const DrawCase& c : kDrawCases) {
    SCOPED_TRACE(c.what);
    FillAll();
    const Bytes screen = Screen(), background = Background();
    Bytes composition = Composition();
    const Bytes sprite = Source(uint32_t(c.w), uint32_t(c.h), uint32_t(c.x));
    engine->DrawSprite(sprite.data(), c.x, c.y, c.w, c.h);
    Draw(composition, sprite, uint32_t(c.x), uint32_t(c.y), uint32_t(c.w), uint32_t(c.h), c.drawn, true);
    EXPECT_EQ(FirstDifference(Composition(), composition), -1);
    EXPECT_EQ(FirstDifference(Background(), background), -1);
    EXPECT_EQ(FirstDifference(Screen(), screen), -1);
  }
}

TEST_F(Drawing, DrawBlockIntoBackgroundOpaquely) {
  Start();
  for (const DrawCase& c : kDrawCases) {
    SCOPED_TRACE(c.what);
    FillAll();
    const Bytes screen = Screen(), composition = Composition();
    Bytes background = Background();
    const Bytes block = Source(uint32_t(c.w), uint32_t(c.h), uint32_t(c.y));
    engine->DrawBlock(block.data(), c.x, c.y, c.w, c.h);
    Draw(background, block, uint32_t(c.x), uint32_t(c.y), uint32_t(c.w), uint32_t(c.h), c.drawn, false);
    EXPECT_EQ(FirstDifference(Background(), background), -1);
    EXPECT_EQ(FirstDifference(Composition(), composition), -1);
    EXPECT_EQ(FirstDifference(Screen(), screen), -1);
  }
}

// KeepBlock, for a block the background already holds, leaves the page
// frame and CurrentChunk as DrawBlock of the same place leaves them, and
// writes nothing.
TEST_F(Drawing, KeepBlockMapsAsDrawBlockAndWritesNothing) {
  Start();
  std::vector<DrawCase> cases(std::begin(kDrawCases), std::end(kDrawCases));
  cases.push_back({"past row 1023", 300, 1015, 20, 20, 20});
  cases.push_back({"above row 0", 300, -3, 20, 20, 20});
  cases.push_back({"a text row of the panel", 125, 440, 488, 16, 488});
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.what);
    FillAll();
    const Bytes block = Source(uint32_t(c.w), uint32_t(c.h), uint32_t(c.y));
    engine->DrawBlock(block.data(), c.x, c.y, c.w, c.h);
    const uint16_t chunk = engine->CurrentChunk();
    std::array<const uint8_t*, 4> mapped{};
    for (uint8_t p = 0; p < 4; ++p) mapped[p] = services->ems.PhysicalPage(p);
    engine->RestoreComposition();  // maps other pages and another chunk
    const Bytes screen = Screen(), composition = Composition(), background = Background();
    engine->KeepBlock(c.x, c.y, c.w, c.h);
    EXPECT_EQ(engine->CurrentChunk(), chunk);
    for (uint8_t p = 0; p < 4; ++p) EXPECT_EQ(services->ems.PhysicalPage(p), mapped[p]) << "physical page " << int(p);
    EXPECT_EQ(FirstDifference(Background(), background), -1);
    EXPECT_EQ(FirstDifference(Composition(), composition), -1);
    EXPECT_EQ(FirstDifference(Screen(), screen), -1);
  }
}

// MoveBlock copies a rectangle of the background to another place in it, as
// DrawBlock of the bytes it held would draw them there, whatever pages and
// chunks either place crosses and however the two overlap; a place outside
// the screen writes nothing.
TEST_F(Drawing, MoveBlockCopiesWithinTheBackground) {
  Start();
  struct Move {
    const char* what;
    int16_t x, fromY, toY, w, h;
    bool moved;
  };
  const Move moves[] = {
      {"a text row two rows up", 125, 56, 24, 488, 16, true},
      {"a text row two rows down", 125, 24, 56, 488, 16, true},
      {"across a 16 KB page at both places", 125, 20, 52, 488, 16, true},
      {"across chunk 0 and 1 (row 102 from column 256)", 200, 130, 95, 120, 16, true},
      {"overlapping, one row down", 0, 100, 101, 640, 30, true},
      {"overlapping, one row up", 0, 101, 100, 640, 30, true},
      {"the last rows", 600, 400, 464, 40, 16, true},
      {"past the last row", 125, 24, 470, 488, 16, false},
      {"past the right edge", 200, 24, 56, 488, 16, false},
      {"a negative row", 125, -1, 56, 488, 16, false},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    FillAll();
    const Bytes screen = Screen(), composition = Composition();
    Bytes background = Background();
    const uint32_t versionBefore = engine->BackgroundVersion();
    EXPECT_EQ(engine->MoveBlock(m.x, m.fromY, m.toY, m.w, m.h), m.moved);
    if (m.moved) {
      Bytes block;
      for (int16_t r = 0; r < m.h; ++r) {
        const size_t at = size_t(m.fromY + r) * 640 + size_t(m.x);
        block.insert(block.end(), background.begin() + long(at), background.begin() + long(at) + m.w);
      }
      Draw(background, block, uint32_t(m.x), uint32_t(m.toY), uint32_t(m.w), uint32_t(m.h), uint32_t(m.w), false);
    }
    EXPECT_EQ(FirstDifference(Background(), background), -1);
    EXPECT_EQ(FirstDifference(Composition(), composition), -1);
    EXPECT_EQ(FirstDifference(Screen(), screen), -1);
    EXPECT_EQ(engine->BackgroundVersion() != versionBefore, m.moved);
  }
}

// The background's version changes with every write to it the engine makes
// or is told of, and with nothing else.
TEST_F(Drawing, TheBackgroundVersionFollowsItsWrites) {
  Start();
  const uint8_t pixel = 7;
  struct Step {
    const char* what;
    void (*act)(Engine&, const uint8_t*);
    bool writes;
  };
  const Step steps[] = {
      {"a block drawn", [](Engine& e, const uint8_t* p) { e.DrawBlock(p, 10, 10, 1, 1); }, true},
      {"a capture", [](Engine& e, const uint8_t*) { e.CaptureScreen(); }, true},
      {"a write it was told of", [](Engine& e, const uint8_t*) { e.ForgetDrawnRects(); }, true},
      {"a sprite", [](Engine& e, const uint8_t* p) { e.DrawSprite(p, 10, 10, 1, 1); }, false},
      {"a whole restore", [](Engine& e, const uint8_t*) { e.RestoreComposition(); }, false},
      {"a refresh", [](Engine& e, const uint8_t*) { e.RefreshComposition(); }, false},
      {"a block kept", [](Engine& e, const uint8_t*) { e.KeepBlock(10, 10, 1, 1); }, false},
      {"the composition shown", [](Engine& e, const uint8_t*) { e.ShowComposition(); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const uint32_t before = engine->BackgroundVersion();
    ASSERT_TRUE(engine->BackgroundKept(before));
    step.act(*engine, &pixel);
    EXPECT_EQ(engine->BackgroundKept(before), !step.writes);
  }
  // Without two distinct buffers nothing counts as kept.
  const uint32_t now = engine->BackgroundVersion();
  engine->FreeFrameBuffers();
  EXPECT_FALSE(engine->BackgroundKept(engine->BackgroundVersion()));
  EXPECT_NE(engine->BackgroundVersion(), now);
}

// Row 102 begins in chunk 0 at offset 65280; column 300 of it is chunk 1
// offset 44, that is logical page 4.
TEST_F(Drawing, ChunkOfRow102Column300) {
  Start();
  FillAll();
  const uint8_t pixel = 0x77;
  engine->DrawSprite(&pixel, 300, 102, 1, 1);
  EXPECT_EQ(pc->LogicalPage(engine->CompositionHandle(), 4)[44], 0x77);
  engine->DrawBlock(&pixel, 300, 102, 1, 1);
  EXPECT_EQ(pc->LogicalPage(engine->BackgroundHandle(), 4)[44], 0x77);
}

// A cell of zeros: the sprite leaves the composition as it was, the block
// paints colour 0 over the whole cell.
TEST_F(Drawing, ZerosAreTransparentForSpritesOnly) {
  Start();
  FillAll();
  const Bytes zeros(8 * 16, 0);
  const Bytes composition = Composition();
  Bytes background = Background();
  engine->DrawSprite(zeros.data(), 125, 24, 8, 16);
  engine->DrawBlock(zeros.data(), 125, 24, 8, 16);
  Draw(background, zeros, 125, 24, 8, 16, 8, false);
  EXPECT_EQ(FirstDifference(Composition(), composition), -1);
  EXPECT_EQ(FirstDifference(Background(), background), -1);
}

// The pointer drawn below the screen stays there through the restore.
TEST_F(Drawing, PointerBelowTheScreenSurvivesRestore) {
  Start();
  FillAll();
  const Bytes pointer = Source(20, 20, 1);
  engine->DrawSprite(pointer.data(), 300, 478, 20, 20);
  Bytes composition = Composition();
  const Bytes background = Background();
  engine->RestoreComposition();
  std::copy_n(background.begin(), 307200, composition.begin());
  EXPECT_EQ(FirstDifference(Composition(), composition), -1);
  // Rows 480 to 497 still hold the pointer's rows 2 to 19.
  for (uint32_t r = 2; r < 20; ++r) {
    for (uint32_t c = 0; c < 20; ++c) {
      if (pointer[r * 20 + c] != 0) {
        ASSERT_EQ(composition[(478 + r) * 640 + 300 + c], pointer[r * 20 + c]);
      }
    }
  }
}

struct OutsideCase {
  const char* what;
  int16_t x, y, w, h;
};

// Rows above row 0 or past row 1023 would name pages the buffer does not
// have: they are left out, and nothing else is written, not even the pages
// that another handle left in the page frame.
TEST_F(Drawing, RowsOutsideTheBufferAreLeftOut) {
  const OutsideCase cases[] = {
      {"past row 1023", 300, 1015, 20, 20},
      {"above row 0", 300, -3, 20, 20},
      {"wholly past the buffer", 0, 1100, 20, 3},
  };
  Start();
  uint16_t other = 0;
  ASSERT_EQ(services->ems.AllocatePages(4, other), 0);
  for (const OutsideCase& c : cases) {
    SCOPED_TRACE(c.what);
    FillAll();
    for (uint16_t p = 0; p < 4; ++p) {
      const std::span<uint8_t> page = pc->LogicalPage(other, p);
      std::fill(page.begin(), page.end(), 0x5A);
      services->ems.MapHandlePage(uint8_t(p), p, other);
    }
    Bytes composition = Composition();
    const Bytes sprite = Source(uint32_t(c.w), uint32_t(c.h), 9);
    engine->DrawSprite(sprite.data(), c.x, c.y, c.w, c.h);
    for (int32_t r = 0; r < c.h; ++r)
      for (int32_t col = 0; col < c.w; ++col) {
        const int32_t linear = (c.y + r) * 640 + c.x + col;
        const uint8_t v = sprite[size_t(r * c.w + col)];
        if (linear >= 0 && linear < int32_t(kBufferBytes) && v != 0) composition[size_t(linear)] = v;
      }
    EXPECT_EQ(FirstDifference(Composition(), composition), -1);
    for (uint16_t p = 0; p < 4; ++p) {
      const std::span<uint8_t> page = pc->LogicalPage(other, p);
      EXPECT_EQ(std::count(page.begin(), page.end(), 0x5A), int64_t(kPageBytes)) << p;
    }
  }
}

}  // namespace
}  // namespace folio::video::test
