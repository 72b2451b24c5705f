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
