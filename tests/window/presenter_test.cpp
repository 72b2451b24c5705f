// Presenting with no GPU: the changed rectangles found between two pictures
// and drawn scaled into a target must leave it as a whole drawing would.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frontend/window/presenter.h"

namespace folio::frontend::window {
namespace {

constexpr uint32_t kW = kPictureWidth, kH = kPictureHeight;

TEST(PresenterTest, ChangedSpansCoverEveryChangeAndOnlyTheRowsThatChanged) {
  std::vector<uint8_t> before(size_t(kW) * kH, 7), now = before;
  EXPECT_TRUE(ChangedSpans(now.data(), before.data(), kW, kH, 16).empty());
  // Two pointer-sized changes on nearby rows, one far below, and a single
  // pixel at each edge of a row.
  const auto mark = [&](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    for (uint32_t y = y0; y < y0 + h; ++y)
      for (uint32_t x = x0; x < x0 + w; ++x) now[size_t(y) * kW + x] = 9;
  };
  mark(300, 200, 20, 20);
  mark(310, 215, 20, 20);
  mark(0, 400, 1, 1);
  mark(639, 400, 1, 1);
  const std::vector<PictureSpan> spans = ChangedSpans(now.data(), before.data(), kW, kH, 16);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].x0, 300u);
  EXPECT_EQ(spans[0].x1, 330u);
  EXPECT_EQ(spans[0].y0, 200u);
  EXPECT_EQ(spans[0].y1, 235u);
  EXPECT_EQ(spans[1].x0, 0u);
  EXPECT_EQ(spans[1].x1, 640u);
  EXPECT_EQ(spans[1].y0, 400u);
  EXPECT_EQ(spans[1].y1, 401u);
  // Past the limit, the last span takes in the rest.
  const std::vector<PictureSpan> one = ChangedSpans(now.data(), before.data(), kW, kH, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].y0, 200u);
  EXPECT_EQ(one[0].y1, 401u);
  EXPECT_EQ(one[0].x0, 0u);
  EXPECT_EQ(one[0].x1, 640u);
}

// A target kept up to date by the changed spans alone, over random changes,
// equals the whole picture drawn at once, at every scale.
TEST(PresenterTest, DrawingOnlyTheChangedSpansGivesTheWholePicture) {
  std::array<uint8_t, 768> registers{};
  for (size_t i = 0; i < registers.size(); ++i) registers[i] = uint8_t((i * 37) % 64);
  ColourTable colours;
  BuildColourTable(registers, colours);
  PairTable pairs;
  pairs.Build(colours);
  std::vector<uint32_t> row;
  for (const uint32_t scale : {1u, 2u, 3u}) {
    SCOPED_TRACE(scale);
    const size_t pitch = size_t(kW) * scale + 5;  // rows wider than the picture, as a window's can be
    std::mt19937 random(scale);
    std::vector<uint8_t> shown(size_t(kW) * kH), picture(shown.size());
    for (uint8_t& p : picture) p = uint8_t(random());
    std::vector<uint32_t> target(pitch * kH * scale, 0xDEADBEEF);
    DrawScaled(picture.data(), kW, {0, kW, 0, kH}, pairs, scale, target.data(), pitch, row);
    shown = picture;
    for (int step = 0; step < 20; ++step) {
      const uint32_t x = uint32_t(random() % kW), y = uint32_t(random() % kH);
      const uint32_t w = std::min<uint32_t>(uint32_t(random() % 90) + 1, kW - x);
      const uint32_t h = std::min<uint32_t>(uint32_t(random() % 90) + 1, kH - y);
      for (uint32_t r = y; r < y + h; ++r)
        for (uint32_t c = x; c < x + w; ++c) picture[size_t(r) * kW + c] = uint8_t(random());
      for (const PictureSpan& span : ChangedSpans(picture.data(), shown.data(), kW, kH, 4))
        DrawScaled(picture.data(), kW, span, pairs, scale, target.data(), pitch, row);
      shown = picture;
    }
    std::vector<uint32_t> whole(target.size(), 0xDEADBEEF);
    DrawScaled(picture.data(), kW, {0, kW, 0, kH}, pairs, scale, whole.data(), pitch, row);
    EXPECT_TRUE(target == whole);
    // The picture's pixels, scale x scale each; the padding past the picture untouched.
    EXPECT_EQ(whole[0], colours[picture[0]]);
    EXPECT_EQ(whole[pitch * scale - 1], 0xDEADBEEFu);
    EXPECT_EQ(whole[(pitch * (kH * scale - 1)) + kW * scale - 1], colours[picture[size_t(kW) * kH - 1]]);
  }
}

}  // namespace
}  // namespace folio::frontend::window
