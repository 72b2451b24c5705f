// Copies between the screen and the frame buffers.
#include <gtest/gtest.h>

#include "tests/video/video_fixture.h"

namespace folio::video::test {
namespace {

constexpr uint32_t kVisible = 307200;

struct Granularity {
  uint32_t kilobytes;
  uint8_t shift;
};
constexpr Granularity kGranularities[] = {{64, 0}, {16, 2}, {4, 4}};

using Transfers = EngineTest;

TEST_F(Transfers, CaptureScreenTakesTheVisibleScreenIntoBothBuffers) {
  for (const Granularity g : kGranularities) {
    SCOPED_TRACE(g.kilobytes);
    Start(g.kilobytes, g.shift);
    FillAll();
    const Bytes screen = Screen();
    Bytes composition = Composition(), background = Background();
    engine->CaptureScreen();
    std::copy_n(screen.begin(), kVisible, composition.begin());
    std::copy_n(screen.begin(), kVisible, background.begin());
    EXPECT_EQ(FirstDifference(Composition(), composition), -1);
    EXPECT_EQ(FirstDifference(Background(), background), -1);
    EXPECT_EQ(FirstDifference(Screen(), screen), -1);
  }
}

TEST_F(Transfers, ShowCompositionCopiesTheVisibleRowsOnly) {
  for (const Granularity g : kGranularities) {
    SCOPED_TRACE(g.kilobytes);
    Start(g.kilobytes, g.shift);
    FillAll();
    Bytes screen = Screen();
    const Bytes composition = Composition(), background = Background();
    engine->ShowComposition();
    std::copy_n(composition.begin(), kVisible, screen.begin());
    EXPECT_EQ(FirstDifference(Screen(), screen), -1);
    EXPECT_EQ(FirstDifference(Composition(), composition), -1);
    EXPECT_EQ(FirstDifference(Background(), background), -1);
  }
}

// Rows 480 and below of the composition keep what was drawn there.
TEST_F(Transfers, RestoreCompositionLeavesRowsBelowTheScreen) {
  Start();
  FillAll();
  const Bytes screen = Screen();
  const Bytes background = Background();
  Bytes composition = Composition();
  engine->RestoreComposition();
  std::copy_n(background.begin(), kVisible, composition.begin());
  EXPECT_EQ(FirstDifference(Composition(), composition), -1);
  EXPECT_EQ(FirstDifference(Background(), background), -1);
  EXPECT_EQ(FirstDifference(Screen(), screen), -1);
}

struct RectCase {
  const char* what;
  int16_t x, y, w, h;
  uint32_t x0, x1;  // the columns copied: [x0, x1)
};

// Each case copies columns [x0, x1) of rows y to y + h - 1, nothing else.
TEST_F(Transfers, ShowRectCopiesWholeFourByteColumns) {
  const RectCase cases[] = {
      {"whole screen", 0, 0, 640, 480, 0, 640},
      {"last column", 639, 100, 20, 20, 636, 640},
      {"aligned", 300, 100, 20, 20, 300, 324},
      {"unaligned", 303, 100, 20, 20, 300, 324},
      {"column 24 left out", 2, 0, 23, 1, 0, 24},
      {"crosses chunk 1 inside row 102", 240, 101, 40, 3, 240, 284},
      {"ends at the chunk boundary", 252, 102, 3, 1, 252, 256},
      {"starts at the chunk boundary", 256, 102, 1, 1, 256, 260},
      {"crosses chunk 4 inside row 409", 380, 408, 20, 3, 380, 404},
      {"reaches below row 479", 600, 470, 20, 28, 600, 624},
      {"below the screen, across chunk 5", 0, 510, 640, 4, 0, 640},
  };
  for (const Granularity g : {kGranularities[0], kGranularities[2]}) {
    Start(g.kilobytes, g.shift);
    for (const RectCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << ", " << g.kilobytes << " KB");
      FillAll();
      Bytes screen = Screen();
      const Bytes composition = Composition();
      engine->ShowRect(c.x, c.y, c.w, c.h);
      CopyRect(composition, screen, c.x0, c.x1, uint32_t(c.y), uint32_t(c.y + c.h));
      EXPECT_EQ(FirstDifference(Screen(), screen), -1);
      EXPECT_EQ(FirstDifference(Composition(), composition), -1);
    }
  }
}

// The walk leaves CurrentChunk past the chunk its last step reached.
TEST_F(Transfers, ShowRectLeavesCurrentChunkPastTheLastChunkReached) {
  Start();
  engine->ShowRect(0, 0, 640, 480);  // ends at 307200, chunk 4
  EXPECT_EQ(engine->CurrentChunk(), 5);
  engine->ShowRect(252, 101, 4, 1);  // the step to row 102 ends at 65532, chunk 0
  EXPECT_EQ(engine->CurrentChunk(), 1);
  engine->ShowRect(256, 101, 4, 1);  // row 102 column 256 is the first byte of chunk 1
  EXPECT_EQ(engine->CurrentChunk(), 2);
}

}  // namespace
}  // namespace folio::video::test

namespace folio::video::test {
namespace {

struct Sprite {
  int16_t x, y, w, h;
};

struct RefreshCase {
  const char* what;
  std::vector<Sprite> sprites;
  bool restoredWhole;  // whether the refresh had to restore the whole composition
};

// Sprites of a pattern with holes, drawn after a restore; then a refresh.
// Every case must end exactly as a whole RestoreComposition would.
TEST_F(Transfers, RefreshCompositionEndsAsRestoreCompositionDoes) {
  std::vector<Sprite> many;
  for (int16_t i = 0; i < 17; ++i) many.push_back({int16_t(30 * i), int16_t(10 * i), 20, 20});
  const RefreshCase cases[] = {
      {"nothing drawn", {}, false},
      {"the icon and the pointer", {{20, 17, 76, 71}, {300, 200, 20, 20}}, false},
      {"a row across chunk 0 and 1 (row 102 from column 256)", {{240, 100, 40, 8}}, false},
      {"across 32 KB pieces and 16 KB pages", {{0, 20, 640, 40}, {600, 51, 25, 17}}, false},
      {"at the right edge", {{630, 300, 20, 20}}, false},
      {"below the last row, as the pointer at the bottom edge", {{300, 470, 20, 20}, {0, 478, 25, 17}}, false},
      {"entirely below the screen", {{100, 500, 20, 20}}, false},
      {"a negative row", {{100, -5, 20, 20}}, true},
      {"more sprites than kept", many, true},
  };
  Bytes sprite(640 * 40);
  for (size_t i = 0; i < sprite.size(); ++i) sprite[i] = i % 3 == 0 ? 0 : Pattern(uint32_t(i), 7);

  for (const RefreshCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes ends[2][3];
    uint16_t chunks[2];
    bool mappedAsRestoreLeaves[2];
    for (int whole = 0; whole < 2; ++whole) {
      Start();
      FillAll();
      engine->RestoreComposition();
      for (const Sprite& s : c.sprites) engine->DrawSprite(sprite.data(), s.x, s.y, s.w, s.h);
      // A byte written behind the engine's back, outside every sprite.
      pc->LogicalPage(engine->CompositionHandle(), 17)[5] ^= 0x5A;
      if (whole) engine->ForgetDrawnRects();
      engine->RefreshComposition();
      ends[whole][0] = Composition();
      ends[whole][1] = Background();
      ends[whole][2] = Screen();
      chunks[whole] = engine->CurrentChunk();
      mappedAsRestoreLeaves[whole] =
          services->ems.PhysicalPage(0) == pc->LogicalPage(engine->BackgroundHandle(), 18).data() &&
          services->ems.PhysicalPage(1) == pc->LogicalPage(engine->BackgroundHandle(), 19).data() &&
          services->ems.PhysicalPage(2) == pc->LogicalPage(engine->CompositionHandle(), 18).data() &&
          services->ems.PhysicalPage(3) == pc->LogicalPage(engine->CompositionHandle(), 19).data();
    }
    // The foreign byte tells whether the refresh restored everything.
    const size_t foreign = 17 * kPageBytes + 5;
    EXPECT_EQ(ends[0][0][foreign] == ends[1][0][foreign], c.restoredWhole);
    ends[0][0][foreign] = ends[1][0][foreign];
    EXPECT_EQ(FirstDifference(ends[0][0], ends[1][0]), -1);
    EXPECT_EQ(FirstDifference(ends[0][1], ends[1][1]), -1);
    EXPECT_EQ(FirstDifference(ends[0][2], ends[1][2]), -1);
    EXPECT_EQ(chunks[0], chunks[1]);
    EXPECT_TRUE(mappedAsRestoreLeaves[0]);
    EXPECT_TRUE(mappedAsRestoreLeaves[1]);
  }
}

// A whole restore that also copies itself to the screen, then sprites, then
// ShowComposition: the screen, both buffers, CurrentChunk, the page frame
// and the display window end as after RestoreComposition, the same sprites
// and the whole copy. Windows that lie one after another take the shortcut;
// windows that overlap (4 KB, unshifted) or run past the display memory
// (64 KB shifted by 3) must end the same through the whole copy.
TEST_F(Transfers, ARefreshThatShowsTooEndsAsTheRestoreAndTheWholeCopy) {
  const Granularity granularities[] = {{64, 0}, {16, 2}, {4, 4}, {4, 0}, {64, 3}};
  const std::vector<Sprite> sprites[] = {
      {},
      {{20, 17, 76, 71}, {300, 200, 20, 20}},
      {{0, 20, 640, 40}, {600, 51, 25, 17}, {240, 100, 40, 8}},
      {{630, 300, 20, 20}, {0, 470, 25, 17}, {100, 500, 20, 20}},
  };
  Bytes sprite(640 * 40);
  for (size_t i = 0; i < sprite.size(); ++i) sprite[i] = i % 3 == 0 ? 0 : Pattern(uint32_t(i), 7);
  for (const Granularity g : granularities) {
    for (size_t k = 0; k < std::size(sprites); ++k) {
      SCOPED_TRACE(testing::Message() << g.kilobytes << " KB, shift " << int(g.shift) << ", sprites " << k);
      Bytes ends[2][3];
      uint16_t chunks[2];
      // Which handle's page each physical page shows, and the window's
      // offset in display memory.
      std::array<int64_t, 5> mapped[2];
      for (int shortcut = 0; shortcut < 2; ++shortcut) {
        Start(g.kilobytes, g.shift);
        FillAll();
        if (shortcut) engine->RefreshComposition(true);
        else engine->RestoreComposition();
        for (const Sprite& s : sprites[k]) engine->DrawSprite(sprite.data(), s.x, s.y, s.w, s.h);
        engine->ShowComposition();
        ends[shortcut][0] = Screen();
        ends[shortcut][1] = Composition();
        ends[shortcut][2] = Background();
        chunks[shortcut] = engine->CurrentChunk();
        for (uint8_t p = 0; p < 4; ++p) {
          mapped[shortcut][p] = -1;
          for (const uint16_t handle : {engine->CompositionHandle(), engine->BackgroundHandle()})
            for (uint16_t logical = 0; logical < 40; ++logical)
              if (pc->LogicalPage(handle, logical).data() == services->ems.PhysicalPage(p))
                mapped[shortcut][p] = int64_t(handle) * 100 + logical;
        }
        mapped[shortcut][4] = services->display.Window() - pc->DisplayMemory().data();
      }
      for (int i = 0; i < 3; ++i) EXPECT_EQ(FirstDifference(ends[1][i], ends[0][i]), -1) << i;
      EXPECT_EQ(chunks[1], chunks[0]);
      EXPECT_EQ(mapped[1], mapped[0]);
    }
  }
}

TEST_F(Transfers, AfterABackgroundChangeOrACaptureTheRefreshRestoresWhole) {
  const uint8_t block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  void (*const changes[])(Engine&, const uint8_t*) = {
      [](Engine& e, const uint8_t* b) { e.DrawBlock(b, 200, 200, 4, 4); },
      [](Engine& e, const uint8_t*) { e.CaptureScreen(); },
  };
  for (auto change : changes) {
    Start();
    FillAll();
    engine->RestoreComposition();
    change(*engine, block);
    pc->LogicalPage(engine->CompositionHandle(), 3)[100] ^= 0x5A;  // outside the block
    engine->RefreshComposition();
    const Bytes composition = Composition(), background = Background();
    EXPECT_EQ(FirstDifference(Bytes(composition.begin(), composition.begin() + kVisible),
                              Bytes(background.begin(), background.begin() + kVisible)),
              -1);
  }
}

}  // namespace
}  // namespace folio::video::test
