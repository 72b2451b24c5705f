// The engine against a plain model of the chunk walk: one 16-bit offset, one
// byte (or 4-byte unit) at a time, the next chunk mapped whenever the offset
// wraps. Rectangles and sprites all around the chunk boundaries.
#include <gtest/gtest.h>

#include "tests/video/video_fixture.h"

namespace folio::video::test {
namespace {

// One-pixel marks drawn between the rectangles, so that later copies move
// bytes that differ from the earlier ones.
constexpr uint8_t kMarks[4] = {0x11, 0x22, 0x33, 0x44};

struct Model {
  Bytes screen, composition, background;
  uint16_t currentChunk = 0;

  // The walk's state: the chunk mapped last and the working offset.
  uint32_t mapped = 0;
  uint16_t offset = 0;

  void Begin(uint32_t start) {
    currentChunk = uint16_t(start >> 16);
    mapped = currentChunk++;
    offset = uint16_t(start);
  }
  void Advance(uint16_t by) {
    const uint16_t before = offset;
    offset = uint16_t(offset + by);
    if (offset < before) mapped = currentChunk++;
  }
  uint32_t Here() const { return mapped * 65536 + offset; }

  void ShowRect(int16_t x, int16_t y, int16_t w, int16_t h) {
    const int16_t x4 = int16_t(x & ~3);
    const int16_t w4 = int16_t((w & ~3) + 4);
    int16_t v = w4;
    if (x4 > int16_t(640 - w4)) v = int16_t(640 - x4);
    Begin(uint32_t(y * 640 + x4));
    for (int16_t row = 0; row < h; ++row) {
      for (int16_t unit = 0; unit < v / 4; ++unit) {
        for (uint32_t k = 0; k < 4; ++k) screen[Here() + k] = composition[Here() + k];
        Advance(4);
      }
      Advance(uint16_t(640 - v));
    }
  }

  void Draw(Bytes& buffer, const uint8_t* source, int16_t x, int16_t y, int16_t w, int16_t h, bool transparent) {
    int16_t v = w, skip = 0;
    if (x > int16_t(640 - w)) {
      v = int16_t(640 - x);
      skip = int16_t(w - v);
    }
    Begin(uint32_t(y * 640 + x));
    for (int16_t row = 0; row < h; ++row) {
      for (int16_t i = 0; i < v; ++i) {
        const uint8_t b = *source++;
        if (b != 0 || !transparent) buffer[Here()] = b;
        Advance(1);
      }
      source += skip;
      Advance(uint16_t(640 - v));
    }
  }
};

struct Place {
  int16_t x, y;
};

// Places around the chunk boundaries of the rows a frame can reach: a little
// before, on and after each boundary, on its row and the row above, and at
// the right edge of those rows.
std::vector<Place> PlacesNearBoundaries() {
  std::vector<Place> places;
  for (uint32_t boundary = 65536; boundary <= 5 * 65536; boundary += 65536) {
    const int16_t row = int16_t(boundary / 640), column = int16_t(boundary % 640);
    for (int16_t y : {int16_t(row - 1), row}) {
      for (int16_t dx : {-13, -5, -4, -1, 0, 1, 3, 6})
        if (column + dx >= 0 && column + dx < 640) places.push_back({int16_t(column + dx), y});
      for (int16_t x : {600, 621, 630, 636, 639}) places.push_back({x, y});
    }
  }
  return places;
}

struct Size {
  int16_t w, h;
};
constexpr Size kSizes[] = {{1, 1}, {4, 2}, {8, 16}, {20, 20}, {23, 3}, {25, 17}, {76, 2}, {93, 2}, {640, 2}};

class ReferenceModel : public EngineTest {
 protected:
  void StartBoth(uint32_t granularityKB, uint8_t shift) {
    Start(granularityKB, shift);
    FillAll();
    model.screen = Screen();
    model.composition = Composition();
    model.background = Background();
  }
  void ExpectSameBytes() {
    EXPECT_EQ(FirstDifference(Screen(), model.screen), -1);
    EXPECT_EQ(FirstDifference(Composition(), model.composition), -1);
    EXPECT_EQ(FirstDifference(Background(), model.background), -1);
  }
  Model model;
};

TEST_F(ReferenceModel, ShowRectMatchesTheWalk) {
  for (uint8_t shift : {0, 4}) {
    SCOPED_TRACE(::testing::Message() << "shift " << int(shift));
    StartBoth(shift == 0 ? 64 : 4, shift);
    for (const Place p : PlacesNearBoundaries())
      for (const Size s : kSizes) {
        engine->ShowRect(p.x, p.y, s.w, s.h);
        model.ShowRect(p.x, p.y, s.w, s.h);
        ASSERT_EQ(engine->CurrentChunk(), model.currentChunk) << p.x << "," << p.y << " " << s.w << "x" << s.h;
        // Let each rectangle show different bytes from the next.
        engine->DrawSprite(&kMarks[(p.x + s.w) % 4], p.x, p.y, 1, 1);
        model.Draw(model.composition, &kMarks[(p.x + s.w) % 4], p.x, p.y, 1, 1, true);
      }
    ExpectSameBytes();
  }
}

TEST_F(ReferenceModel, DrawingMatchesTheWalk) {
  StartBoth(64, 0);
  uint32_t seed = 0;
  for (const Place p : PlacesNearBoundaries())
    for (const Size s : kSizes) {
      Bytes source(uint32_t(s.w * s.h));
      for (uint32_t i = 0; i < source.size(); ++i) source[i] = (i + seed) % 5 == 0 ? 0 : Pattern(i, seed);
      ++seed;
      engine->DrawSprite(source.data(), p.x, p.y, s.w, s.h);
      model.Draw(model.composition, source.data(), p.x, p.y, s.w, s.h, true);
      ASSERT_EQ(engine->CurrentChunk(), model.currentChunk) << p.x << "," << p.y << " " << s.w << "x" << s.h;
      engine->DrawBlock(source.data(), p.x, int16_t(p.y + 1), s.w, s.h);
      model.Draw(model.background, source.data(), p.x, int16_t(p.y + 1), s.w, s.h, false);
      ASSERT_EQ(engine->CurrentChunk(), model.currentChunk) << p.x << "," << p.y << " " << s.w << "x" << s.h;
    }
  ExpectSameBytes();
}

}  // namespace
}  // namespace folio::video::test
