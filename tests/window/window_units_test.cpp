// The window front end's pure parts: picture placement, pointer mapping,
// key translation, colour conversion and screenshot names.
#include <SDL_keycode.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "frontend/window/input_map.h"
#include "frontend/window/picture.h"
#include "frontend/window/resample.h"
#include "frontend/window/window.h"
#include "frontend/window/x_errors.h"
#include "platform/emu/replace_file.h"
#include "tests/support/support.h"

namespace folio::frontend::window {
namespace {

namespace fs = std::filesystem;

// --- X errors ---

TEST(ProtocolErrorLog, SaysTheFirstErrorInOneSentenceAndIgnoresEveryOne) {
  // As the sentences show, the fields are the error code, the request, its minor number and the
  // resource. Code 3 is said by name and 200, which has none, by number; a minor number of 0 is
  // left out, while 5 gives "140.5".
  const struct {
    ProtocolError error;
    std::string sentence;
  } cases[] = {
      {{3, 25, 0, 0x400007},
       "folio: the X server refused request 25 (BadWindow on resource 0x400007); it is ignored, as are any that "
       "follow.\n"},
      {{200, 140, 5, 0x1}, "folio: the X server refused request 140.5 (error 200 on resource 0x1); it is ignored, "
                           "as are any that follow.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(out);
    // The log remembers that it has spoken, so a new one is made for each case; a shared one would
    // be silent for the second.
    ProtocolErrorLog log;
    // Xlib ignores what an error handler returns, so 0 is just the fixed answer, the same for the
    // first error and for later ones.
    EXPECT_EQ(log.Handle(c.error, out), 0);
    EXPECT_EQ(log.Handle(c.error, out), 0);
    // A different error is silent too: what counts is that one was said, not which.
    EXPECT_EQ(log.Handle({8, 12, 0, 2}, out), 0);
    // C requires a repositioning between writing to a stream and reading from it, and the reading
    // has to start at the front.
    std::rewind(out);
    std::string said(4096, '\0');
    // Cut to the bytes read, so that a second sentence in the file would show as a longer string.
    said.resize(std::fread(said.data(), 1, said.size(), out));
    std::fclose(out);
    EXPECT_EQ(said, c.sentence);
  }
}

// --- Delays ---

TEST(ScaledDelayMicros, RoundsAndSaturatesInsteadOfOverflowing) {
  // The cap is 10^15 microseconds, or 10^9 seconds.
  constexpr uint64_t kCap = 1'000'000'000'000'000;
  // A millisecond is 1000 microseconds before scaling: 1 ms x 0.0004 is 0.4 and rounds to 0, 1 ms
  // x 0.0006 is 0.6 and rounds to 1, and 1 ms x 1e12 lands exactly on the cap. NaN and infinity
  // give the cap as well. They have to be caught before the conversion, since turning a double
  // that does not fit into an integer is undefined.
  const struct {
    uint32_t milliseconds;
    double scale;
    uint64_t micros;
  } cases[] = {
      {200, 1.0, 200'000},          {200, 0.25, 50'000},  {200, 0.0, 0},
      {1, 0.0004, 0},               {1, 0.0006, 1},       {65535, kMaxDelayScale, 6'553'500'000},
      {65535, 1e300, kCap},         {1, 1e12, kCap},      {200, std::nan(""), kCap},
      {200, std::numeric_limits<double>::infinity(), kCap},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScaledDelayMicros(c.milliseconds, c.scale), c.micros) << c.milliseconds << " ms x " << c.scale;
  }
}

// --- Picture placement ---

// Each area, and the picture's place and scaling in it: filling it (the
// limiting side edge to edge) or, with whole pixels only, at the largest
// integer scale with black borders.
TEST(FitPicture, FillsTheAreaSharpOrKeepsWholePixelsWhenAsked) {
  constexpr Scaling kWhole = Scaling::kWhole, kSharp = Scaling::kSharp, kSmooth = Scaling::kSmooth;
  struct Case {
    int32_t w, h;
    // The fit without and with the whole-pixels setting. Each is the rectangle, the kind of
    // scaling and the whole factor the picture is enlarged by first. Where the 90 % rule turns: in
    // 1420 x 1065 the largest fit is 1420 wide and 1280 / 1420 is 0.901, so scale 2 is taken; in
    // 1430 x 1072 it is 1429 wide and 1280 / 1429 is 0.896, so the picture fills the height,
    // enlarged 3 times first because 1429 / 640 is 2.23. An odd border is rounded down, and an
    // empty area still gives 1 x 1.
    PictureFit filled, whole;
  } cases[] = {
      {640, 480, {{0, 0, 640, 480}, kWhole, 1}, {{0, 0, 640, 480}, kWhole, 1}},
      {1280, 960, {{0, 0, 1280, 960}, kWhole, 2}, {{0, 0, 1280, 960}, kWhole, 2}},
      {1280, 1024, {{0, 32, 1280, 960}, kWhole, 2}, {{0, 32, 1280, 960}, kWhole, 2}},
      {2560, 1440, {{320, 0, 1920, 1440}, kWhole, 3}, {{320, 0, 1920, 1440}, kWhole, 3}},
      // A whole scale that fills at least 90 % of the largest fit is taken.
      {1300, 1000, {{10, 20, 1280, 960}, kWhole, 2}, {{10, 20, 1280, 960}, kWhole, 2}},
      {1420, 1065, {{70, 52, 1280, 960}, kWhole, 2}, {{70, 52, 1280, 960}, kWhole, 2}},
      // Past it: the largest fit, enlarged by the next whole number first.
      {1430, 1072, {{0, 0, 1429, 1072}, kSharp, 3}, {{75, 56, 1280, 960}, kWhole, 2}},
      {1920, 1080, {{240, 0, 1440, 1080}, kSharp, 3}, {{320, 60, 1280, 960}, kWhole, 2}},
      {1366, 768, {{171, 0, 1024, 768}, kSharp, 2}, {{363, 144, 640, 480}, kWhole, 1}},
      {1279, 959, {{0, 0, 1278, 959}, kSharp, 2}, {{319, 239, 640, 480}, kWhole, 1}},
      {900, 700, {{0, 12, 900, 675}, kSharp, 2}, {{130, 110, 640, 480}, kWhole, 1}},
      // Smaller than the picture: reduced, aspect kept, whatever the setting.
      {500, 400, {{0, 12, 500, 375}, kSmooth, 1}, {{0, 12, 500, 375}, kSmooth, 1}},
      {640, 479, {{1, 0, 638, 479}, kSmooth, 1}, {{1, 0, 638, 479}, kSmooth, 1}},
      {320, 240, {{0, 0, 320, 240}, kSmooth, 1}, {{0, 0, 320, 240}, kSmooth, 1}},
      {800, 400, {{133, 0, 533, 400}, kSmooth, 1}, {{133, 0, 533, 400}, kSmooth, 1}},
      {400, 800, {{0, 250, 400, 300}, kSmooth, 1}, {{0, 250, 400, 300}, kSmooth, 1}},
      {0, 0, {{0, 0, 1, 1}, kSmooth, 1}, {{0, 0, 1, 1}, kSmooth, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    EXPECT_EQ(FitPicture(c.w, c.h, false), c.filled);
    EXPECT_EQ(FitPicture(c.w, c.h, true), c.whole);
  }
}

TEST(LargestScale, IsTheIntegerThatFitsBothSides) {
  EXPECT_EQ(LargestScale(1280, 1024), 2u);
  // The width would allow 3, but 1040 / 480 is 2.17: the smaller side decides.
  EXPECT_EQ(LargestScale(1920, 1040), 2u);
  EXPECT_EQ(LargestScale(3840, 2160), 4u);
  // One column short of 3 x 640, and the scale drops a whole step although the height would allow
  // 3.
  EXPECT_EQ(LargestScale(1919, 1440), 2u);
  EXPECT_EQ(LargestScale(639, 480), 1u);  // never below 1
  EXPECT_EQ(LargestScale(0, 0), 1u);
}

// --- Resampling ---

// One target pixel's taps: its first source pixel and its weights.
struct Tap {
  uint32_t first;
  std::vector<uint16_t> weights;
  // Lets whole lists of taps be compared with one EXPECT_EQ.
  bool operator==(const Tap&) const = default;
};
// Undoes the flat layout of AxisTaps: the weights of all target pixels lie in one array, and those
// of pixel t run from offset[t] up to offset[t + 1]. So offset holds one more entry than there are
// target pixels.
std::vector<Tap> TapsOf(const AxisTaps& taps) {
  std::vector<Tap> out;
  for (uint32_t t = 0; t < taps.Size(); ++t)
    out.push_back({taps.first[t], std::vector<uint16_t>(taps.weights.begin() + taps.offset[t],
                                                        taps.weights.begin() + taps.offset[t + 1])});
  return out;
}

// Weights are whole numbers with kTapOne standing for one. The expected values below add up to
// 16384, so a quarter is 4096.
constexpr uint16_t kOne = kTapOne, kHalf = kTapOne / 2;

TEST(SharpTaps, MixOnlyWhereAnEnlargedEdgeFallsBetweenSamples) {
  // Two pixels enlarged to a a b b, three samples at 0.17, 1.5 and 2.83:
  // a, half of each, b. Three to a a b b c c, five at 0.1, 1.3, 2.5, 3.7,
  // 4.9: a, 0.7 a + 0.3 b, b, 0.3 b + 0.7 c, c.
  EXPECT_EQ(TapsOf(SharpTaps(2, 3, 2)), (std::vector<Tap>{{0, {kOne}}, {0, {kHalf, kHalf}}, {1, {kOne}}}));
  // The shares as whole weights: 0.7 x 16384 is 11468.8 and becomes 11469, 0.3 x 16384 is 4915.2
  // and becomes 4915, and the two still sum to 16384.
  EXPECT_EQ(TapsOf(SharpTaps(3, 5, 2)),
            (std::vector<Tap>{{0, {kOne}}, {0, {11469, 4915}}, {1, {kOne}}, {1, {4915, 11469}}, {2, {kOne}}}));
  // The window's sizes: every target pixel mixes one pixel or two
  // neighbours, weights summing to one, in order, ending at both edges.
  const struct {
    // Widths and heights that FitPicture gives, such as 1024 x 768 in a 1366 x 768 window, beside
    // 640 to 641, where the picture grows by a single pixel.
    uint32_t source, target, upscale;
  } sizes[] = {{640, 1024, 2}, {480, 768, 2}, {640, 1440, 3}, {480, 1079, 3}, {640, 641, 2}, {480, 959, 2}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.source) + " to " + std::to_string(size.target));
    const std::vector<Tap> taps = TapsOf(SharpTaps(size.source, size.target, size.upscale));
    ASSERT_EQ(taps.size(), size.target);
    uint32_t single = 0;
    for (size_t t = 0; t < taps.size(); ++t) {
      ASSERT_GE(taps[t].weights.size(), 1u);
      ASSERT_LE(taps[t].weights.size(), 2u);
      // A tap that reached further would read past the end of the picture's row or column.
      ASSERT_LE(taps[t].first + taps[t].weights.size(), size.source);
      uint32_t sum = 0;
      for (uint16_t w : taps[t].weights) sum += w;
      // Exact, not nearly: a sum that is off by a little would shift the brightness of a flat
      // colour.
      ASSERT_EQ(sum, kTapOne) << t;
      if (t > 0) {
        // Source positions do not step back from one target pixel to the next, so the picture
        // keeps its order.
        ASSERT_GE(taps[t].first, taps[t - 1].first) << t;
      }
      single += taps[t].weights.size() == 1;
    }
    EXPECT_EQ(taps.front().first, 0u);
    EXPECT_EQ(taps.back().first + taps.back().weights.size(), size.source);
    // Sharp: at least a third of the pixels are one picture pixel as it is
    // (linear filtering of the picture itself would mix nearly all).
    EXPECT_GE(single * 3, size.target) << single;
  }
}

// In the 4 to 3 case target pixel 0 covers source 0 to 1.33, all of pixel 0 and a third of pixel
// 1. That is 3/4 and 1/4 of its area, or 12288 and 4096. Pixel 1 covers 1.33 to 2.67, two thirds
// of each of two pixels, so half and half.
TEST(AreaTaps, AverageWhatEachTargetPixelCoversAndWeighEveryRow) {
  // Four to three: each target pixel covers one and a third.
  EXPECT_EQ(TapsOf(AreaTaps(4, 3)), (std::vector<Tap>{{0, {12288, 4096}}, {1, {kHalf, kHalf}}, {2, {4096, 12288}}}));
  // At equal sizes each target pixel is its source pixel unmixed.
  EXPECT_EQ(TapsOf(AreaTaps(3, 3)), (std::vector<Tap>{{0, {kOne}}, {1, {kOne}}, {2, {kOne}}}));
  EXPECT_EQ(TapsOf(AreaTaps(4, 1)), (std::vector<Tap>{{0, {4096, 4096, 4096, 4096}}}));
  // Every picture row and column counts for its share, and in a target
  // pixel of its own for at least a third of it: a one-pixel line of a
  // glyph never vanishes, as it does when rows are dropped.
  const struct {
    // From a reduction by a single row, 480 to 479, through exactly half and just over half, to
    // nearly five rows in one at 480 to 100.
    uint32_t source, target;
  } sizes[] = {{480, 375}, {640, 500}, {480, 479}, {480, 240}, {640, 321}, {480, 100}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.source) + " to " + std::to_string(size.target));
    const AxisTaps taps = AreaTaps(size.source, size.target);
    ASSERT_EQ(taps.Size(), size.target);
    // What each source pixel gives to the whole target, summed over the target pixels it falls in.
    std::vector<uint64_t> total(size.source, 0);
    // The largest weight a source pixel has in any one target pixel.
    std::vector<uint32_t> most(size.source, 0);
    for (uint32_t t = 0; t < taps.Size(); ++t) {
      uint32_t sum = 0;
      for (uint32_t i = 0; i < taps.Count(t); ++i) {
        const uint32_t w = taps.weights[taps.offset[t] + i];
        ASSERT_LT(taps.first[t] + i, size.source);
        total[taps.first[t] + i] += w;
        most[taps.first[t] + i] = std::max(most[taps.first[t] + i], w);
        sum += w;
      }
      ASSERT_EQ(sum, kTapOne) << t;
    }
    // The target's total weight, kTapOne for each of its pixels, spread evenly over the source:
    // for 480 to 375 it is 16384 x 375 / 480 = 12800.
    const double share = double(kTapOne) * size.target / size.source;
    for (uint32_t k = 0; k < size.source; ++k) {
      // The margin of 4 is for the rounding of each weight to a whole number.
      ASSERT_NEAR(double(total[k]), share, 4.0) << "pixel " << k;
      // When reducing, a source pixel is no wider than a target pixel and so falls in two at most.
      // One of them holds at least half of its share, and asking for a third leaves room for
      // rounding.
      ASSERT_GE(double(most[k]) * 3, share) << "pixel " << k;
    }
  }
}

// A picture of distinct pixels, changed in one rectangle.
std::vector<uint32_t> Pattern(uint32_t seed) {
  std::vector<uint32_t> picture(size_t(kPictureWidth) * kPictureHeight);
  // The multiplier scatters neighbouring indices over the colour bits, so a pixel taken from the
  // one beside it shows. The top byte is set to 0xFF, opaque, whatever the product holds there.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | uint32_t((i * 2654435761u + seed) >> 8);
  return picture;
}

TEST(Resampler, RedrawsAChangeAsADrawingOfTheWholeWouldShowIt) {
  // Two sharp enlargements, by 2 and by 3 first, and two reductions, so both kinds of taps are
  // used.
  const PictureFit fits[] = {FitPicture(1366, 768, false), FitPicture(1920, 1080, false), FitPicture(500, 400, false),
                             FitPicture(333, 250, false)};
  for (const PictureFit& fit : fits) {
    SCOPED_TRACE(std::to_string(fit.rect.w) + " x " + std::to_string(fit.rect.h));
    // A whole scale needs no mixing and would leave the taps untested.
    ASSERT_NE(fit.scaling, Scaling::kWhole);
    // Rows are five pixels longer than the drawn width, so a drawing that took the width for the
    // pitch would slant.
    const size_t pitch = size_t(fit.rect.w) + 5;
    std::vector<uint32_t> picture = Pattern(1), target(pitch * size_t(fit.rect.h), 0);
    Resampler resampler;
    resampler.Configure(fit);
    const PictureSpan all{0, kPictureWidth, 0, kPictureHeight};
    // Draw returns the rectangle of the target it has written; for the whole picture that is the
    // whole fit.
    EXPECT_EQ(resampler.Draw(picture.data(), all, target.data(), pitch), (PictureRect{0, 0, fit.rect.w, fit.rect.h}));
    // A pointer's rectangle moved: only the target around it is drawn.
    const std::vector<uint32_t> changed = Pattern(7);
    // The order is x0, x1, y0, y1, with the ends excluded: 20 x 20 picture pixels.
    const PictureSpan span{300, 320, 200, 220};
    for (uint32_t y = span.y0; y < span.y1; ++y)
      for (uint32_t x = span.x0; x < span.x1; ++x) picture[y * kPictureWidth + x] = changed[y * kPictureWidth + x];
    // Taken after the full drawing and before the partial one, to tell what the second one
    // touches.
    std::vector<uint32_t> before = target;
    const PictureRect drawn = resampler.Draw(picture.data(), span, target.data(), pitch);
    // Less than a twentieth of the target. At 1366 x 768 the 20 changed pixels are 32 wide in the
    // target, plus those at the edges that mix them with their neighbours.
    EXPECT_LT(int64_t(drawn.w) * drawn.h * 20, int64_t(fit.rect.w) * fit.rect.h);
    for (int32_t y = 0; y < fit.rect.h; ++y)
      for (int32_t x = 0; x < fit.rect.w; ++x) {
        const bool inside = x >= drawn.x && x < drawn.x + drawn.w && y >= drawn.y && y < drawn.y + drawn.h;
        if (!inside) {
          // Pixels outside the returned rectangle must be as they were, so a caller can pass on
          // that rectangle alone as changed.
          ASSERT_EQ(target[size_t(y) * pitch + x], before[size_t(y) * pitch + x]) << x << "," << y;
        }
      }
    // A second resampler with nothing kept from earlier drawings, so that both targets cannot
    // share the same stale state.
    Resampler fresh;
    fresh.Configure(fit);
    std::vector<uint32_t> whole(target.size(), 0);
    fresh.Draw(picture.data(), all, whole.data(), pitch);
    // The five spare pixels of each row are compared too; they started as 0 in both targets.
    EXPECT_EQ(target, whole);
  }
}

TEST(Resampler, KeepsAFlatColourAndMixesOnlyNeighbours) {
  // Columns alternating two colours: a target pixel of a sharp fit is one
  // of them or a mix of both, never anything darker or lighter.
  std::vector<uint32_t> picture(size_t(kPictureWidth) * kPictureHeight);
  // In both colours green is red + 0x20 and blue is red + 0x40. A mix that weighs the three alike
  // keeps those distances, which the check below relies on.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = (i % kPictureWidth) % 2 ? 0xFF204060u : 0xFFA0C0E0u;
  for (const PictureFit& fit : {FitPicture(1366, 768, false), FitPicture(500, 400, false)}) {
    std::vector<uint32_t> target(size_t(fit.rect.w) * fit.rect.h, 0);
    Resampler resampler;
    resampler.Configure(fit);
    resampler.Draw(picture.data(), {0, kPictureWidth, 0, kPictureHeight}, target.data(), size_t(fit.rect.w));
    for (uint32_t pixel : target) {
      const uint32_t r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
      // The top byte is 0xFF in both colours, so it stays 0xFF in a mix whose weights sum to one.
      ASSERT_EQ(pixel >> 24, 0xFFu);
      // Red between 0x20 and 0xA0 is a mix of the two. A green or blue out of step would mean that
      // the components were weighed or rounded differently.
      ASSERT_TRUE(r >= 0x20 && r <= 0xA0 && g == r + 0x20 && b == r + 0x40) << std::hex << pixel;
    }
  }
}

// --- Pointer mapping ---

TEST(WindowToDriver, IsThePicturePositionTimesTwoAtEveryScale) {
  const PictureRect scale1{0, 0, 640, 480}, scale2{0, 0, 1280, 960}, scale3{0, 0, 1920, 1440};
  const PictureRect letterbox{320, 60, 1280, 960};  // 1920 x 1080 fullscreen, scale 2
  struct Case {
    PictureRect rect;
    int32_t x, y;
    // The driver counts 1280 x 960 over the 640 x 480 picture: the distance from the rectangle's
    // edge times 1280 / width or 960 / height, rounded down. In the 1024 wide fit, column 1194 is
    // 1023 x 1.25 = 1278.75 and gives 1278. Left of it, column 170 is -1.25 and gives -2; rounding
    // towards zero would give -1.
    DriverPosition expected;
  } cases[] = {
      {scale1, 0, 0, {0, 0}},
      {scale1, 1, 1, {2, 2}},
      {scale1, 320, 240, {640, 480}},
      {scale1, 639, 479, {1278, 958}},
      {scale2, 1, 1, {1, 1}},
      {scale2, 1279, 959, {1279, 959}},
      {scale3, 1, 1, {0, 0}},
      {scale3, 2, 2, {1, 1}},
      {scale3, 3, 3, {2, 2}},
      {scale3, 1919, 1439, {1279, 959}},
      {letterbox, 320, 60, {0, 0}},
      {letterbox, 321, 61, {1, 1}},
      {letterbox, 1599, 1019, {1279, 959}},
      // On the borders: outside the driver's range, for the driver to clamp.
      {letterbox, 319, 59, {-1, -1}},
      {letterbox, 0, 0, {-320, -60}},
      {letterbox, 1919, 1079, {1599, 1019}},
      // A sharp fractional fit, 1366 x 768: 1.6 window pixels a picture pixel.
      {{171, 0, 1024, 768}, 171, 0, {0, 0}},
      {{171, 0, 1024, 768}, 172, 1, {1, 1}},
      {{171, 0, 1024, 768}, 187, 16, {20, 20}},
      {{171, 0, 1024, 768}, 1194, 767, {1278, 958}},
      {{171, 0, 1024, 768}, 170, 768, {-2, 960}},
      // Reduced, 500 x 375 under a 500 x 400 window.
      {{0, 12, 500, 375}, 0, 12, {0, 0}},
      {{0, 12, 500, 375}, 1, 13, {2, 2}},
      {{0, 12, 500, 375}, 250, 199, {640, 478}},
      {{0, 12, 500, 375}, 499, 386, {1277, 957}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowToDriver(c.x, c.y, c.rect), c.expected)
        << "rect " << c.rect.x << "," << c.rect.y << " " << c.rect.w << "x" << c.rect.h << " at " << c.x
        << "," << c.y;
}

TEST(WindowToDriver, HalvedGivesThePictureColumnUnderThePointer) {
  for (int32_t scale = 1; scale <= 4; ++scale) {
    // An offset that differs in x and y, so a position not taken relative to the rectangle, or
    // with its axes swapped, shows.
    const PictureRect rect{7, 3, 640 * scale, 480 * scale};
    for (int32_t x = 0; x < rect.w; ++x) {
      // The row runs along at 3/4 of the column, so one loop takes in the full width and height.
      const DriverPosition p = WindowToDriver(rect.x + x, rect.y + x * 3 / 4, rect);
      // Two rounded steps must agree with the direct one: at scale 3, x = 5 gives driver column 3
      // and picture column 1, and 5 / 3 is 1 too.
      ASSERT_EQ(p.column / 2, x / scale) << "scale " << scale << " x " << x;
      ASSERT_EQ(p.row / 2, x * 3 / 4 / scale) << "scale " << scale << " x " << x;
    }
  }
}

// --- Keys ---

TEST(WindowKeys, GivesSetOneScanCodesAndCharacters) {
  struct Case {
    SDL_Scancode key;
    KeyModifiers mod;
    // The scan code and the character typed with it. Shift and Caps Lock cancel out on a letter,
    // Ctrl gives a letter's place in the alphabet (Z is 0x1A) and Alt gives 0. Keys that type
    // nothing have 0 as well, so there the scan code alone tells them apart. The keypad shares
    // codes with the arrows, 8 with Up at 0x48, and types its digit just with Num Lock on.
    PcKey expected;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, {0x01, 0x1B}},
      {SDL_SCANCODE_RETURN, KMOD_NONE, {0x1C, 0x0D}},
      {SDL_SCANCODE_KP_ENTER, KMOD_NONE, {0x1C, 0x0D}},
      {SDL_SCANCODE_SPACE, KMOD_NONE, {0x39, ' '}},
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, {0x0E, 0x08}},
      {SDL_SCANCODE_TAB, KMOD_NONE, {0x0F, 0x09}},
      {SDL_SCANCODE_A, KMOD_NONE, {0x1E, 'a'}},
      {SDL_SCANCODE_A, KMOD_LSHIFT, {0x1E, 'A'}},
      {SDL_SCANCODE_A, KMOD_CAPS, {0x1E, 'A'}},
      {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, {0x1E, 'a'}},
      {SDL_SCANCODE_A, KMOD_LCTRL, {0x1E, 0x01}},
      {SDL_SCANCODE_Z, KMOD_RCTRL, {0x2C, 0x1A}},
      {SDL_SCANCODE_A, KMOD_LALT, {0x1E, 0x00}},
      {SDL_SCANCODE_1, KMOD_NONE, {0x02, '1'}},
      {SDL_SCANCODE_1, KMOD_LSHIFT, {0x02, '!'}},
      {SDL_SCANCODE_9, KMOD_NONE, {0x0A, '9'}},
      {SDL_SCANCODE_0, KMOD_NONE, {0x0B, '0'}},
      {SDL_SCANCODE_0, KMOD_RSHIFT, {0x0B, ')'}},
      {SDL_SCANCODE_MINUS, KMOD_LSHIFT, {0x0C, '_'}},
      {SDL_SCANCODE_SLASH, KMOD_NONE, {0x35, '/'}},
      {SDL_SCANCODE_UP, KMOD_NONE, {0x48, 0}},
      {SDL_SCANCODE_DOWN, KMOD_NONE, {0x50, 0}},
      {SDL_SCANCODE_LEFT, KMOD_NONE, {0x4B, 0}},
      {SDL_SCANCODE_RIGHT, KMOD_NONE, {0x4D, 0}},
      {SDL_SCANCODE_F1, KMOD_NONE, {0x3B, 0}},
      {SDL_SCANCODE_F5, KMOD_NONE, {0x3F, 0}},
      {SDL_SCANCODE_F10, KMOD_NONE, {0x44, 0}},
      {SDL_SCANCODE_F11, KMOD_NONE, {0x57, 0}},
      {SDL_SCANCODE_KP_5, KMOD_NUM, {0x4C, '5'}},
      {SDL_SCANCODE_KP_5, KMOD_NONE, {0x4C, 0}},
      {SDL_SCANCODE_KP_8, KMOD_NONE, {0x48, 0}},
  };
  for (const Case& c : cases) {
    // Two steps: HostKeyOf turns the SDL key and modifiers into the front end's own form, and
    // PcKeyOf turns that into the PC key, or nothing.
    std::optional<PcKey> key = PcKeyOf(HostKeyOf(c.key, c.mod));
    // Stops before the value is used, as reading an empty optional is undefined.
    ASSERT_TRUE(key.has_value()) << "scancode " << int(c.key);
    EXPECT_EQ(key->scanCode, c.expected.scanCode) << "scancode " << int(c.key);
    EXPECT_EQ(key->character, c.expected.character) << "scancode " << int(c.key) << " mod " << c.mod;
  }
}

TEST(WindowKeys, LettersFollowTheKeyboardRows) {
  // Each letter row of the PC keyboard has consecutive scan codes.
  const std::pair<const char*, uint8_t> rows[] = {
      {"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};
  int letters = 0;
  for (auto [row, first] : rows)
    for (size_t i = 0; row[i]; ++i, ++letters) {
      // SDL numbers its letters in alphabetical order, so the distance from 'a' finds the key,
      // while the PC codes follow the rows: 'w' is second in its row and must be 0x10 + 1.
      auto key = PcKeyOf(HostKeyOf(SDL_Scancode(SDL_SCANCODE_A + (row[i] - 'a')), KMOD_NONE));
      ASSERT_TRUE(key.has_value()) << row[i];
      EXPECT_EQ(key->scanCode, first + i) << row[i];
      EXPECT_EQ(key->character, uint8_t(row[i]));
    }
  // The rows together must hold the whole alphabet, so a letter dropped from a row above is
  // noticed.
  EXPECT_EQ(letters, 26);
  // The digit row runs 1 to 9, then 0.
  for (int d = 0; d < 10; ++d) {
    // SDL puts 0 after 9 just as the PC does, so one offset serves for both: d = 9 is the key 0
    // with code 0x0B.
    auto key = PcKeyOf(HostKeyOf(SDL_Scancode(SDL_SCANCODE_1 + d), KMOD_NONE));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->scanCode, 0x02 + d);
  }
}

// In scan code set 1 a release is the make code with bit 7 set, so a make code of 0x80 or more
// would read as a key let go.
TEST(WindowKeys, MakeCodesStayBelowTheReleaseBit) {
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    // Keys with no PC counterpart are passed over here.
    if (auto key = PcKeyOf(HostKeyOf(SDL_Scancode(sc), KMOD_NONE))) {
      EXPECT_LT(key->scanCode, 0x80) << sc;
    }
  }
}

// The last value in the list is one past SDL's highest scancode: it must give nothing instead of
// reading beyond a table.
TEST(WindowKeys, ModifiersLocksAndForeignKeysAreNotSent) {
  for (SDL_Scancode sc :
       {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RALT, SDL_SCANCODE_LGUI,
        SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_APPLICATION,
        SDL_SCANCODE_VOLUMEUP, SDL_SCANCODE_UNKNOWN, SDL_Scancode(SDL_NUM_SCANCODES)})
    EXPECT_FALSE(PcKeyOf(HostKeyOf(sc, KMOD_NONE)).has_value()) << int(sc);
}

TEST(WindowKeys, PagingKeysScrollAndGoBackAndForward) {
  const struct {
    SDL_Scancode key;
    uint16_t modifiers;
    // The modifiers must fit exactly: Alt + Left goes back, while Alt + Shift + Left asks for
    // nothing. Plain Left and Right are no requests, although they have PC keys.
    std::optional<Request> request;
  } cases[] = {
      {SDL_SCANCODE_PAGEUP, 0, Request::kPageUp},
      {SDL_SCANCODE_PAGEDOWN, 0, Request::kPageDown},
      {SDL_SCANCODE_UP, 0, Request::kStepUp},
      {SDL_SCANCODE_DOWN, 0, Request::kStepDown},
      {SDL_SCANCODE_HOME, 0, Request::kTop},
      {SDL_SCANCODE_END, 0, Request::kEnd},
      {SDL_SCANCODE_BACKSPACE, 0, Request::kBack},
      {SDL_SCANCODE_LEFT, KMOD_LALT, Request::kBack},
      {SDL_SCANCODE_RIGHT, KMOD_RALT, Request::kForward},
      {SDL_SCANCODE_LEFT, 0, std::nullopt},
      {SDL_SCANCODE_RIGHT, 0, std::nullopt},
      {SDL_SCANCODE_PAGEDOWN, KMOD_LALT, std::nullopt},
      {SDL_SCANCODE_DOWN, KMOD_LCTRL, std::nullopt},
      {SDL_SCANCODE_LEFT, KMOD_LALT | KMOD_LSHIFT, std::nullopt},
      {SDL_SCANCODE_ESCAPE, 0, std::nullopt},
      {SDL_SCANCODE_A, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.key));
    const HostKey key = HostKeyOf(c.key, c.modifiers);
    // The request comes from the usage and modifiers of the same HostKey that PcKeyOf takes. A key
    // such as Up has both a request and a scan code, so the order in which a caller asks matters.
    EXPECT_EQ(RequestForKey(key.usage, key.modifiers), c.request);
  }
}

TEST(TerminalByteKey, TypedBytesBecomeTheirKeys) {
  struct Case {
    // A terminal sends characters, not keys, so the key is worked back from the byte: '!' becomes
    // the 1 key's 0x02 and '?' the slash key's 0x35, with the typed character kept. Line feed and
    // carriage return are both Enter, 0x7F is Backspace and 0x01 is Ctrl + A.
    uint8_t byte;
    PcKey expected;
  } cases[] = {
      {0x1B, {0x01, 0x1B}}, {'\n', {0x1C, 0x0D}}, {'\r', {0x1C, 0x0D}}, {0x7F, {0x0E, 0x08}},
      {'\t', {0x0F, 0x09}}, {' ', {0x39, ' '}},   {'a', {0x1E, 'a'}},   {'A', {0x1E, 'A'}},
      {'m', {0x32, 'm'}},   {'0', {0x0B, '0'}},   {'!', {0x02, '!'}},   {'?', {0x35, '?'}},
      {0x01, {0x1E, 0x01}},
  };
  for (const Case& c : cases) {
    auto key = TerminalByteKey(c.byte);
    ASSERT_TRUE(key.has_value()) << int(c.byte);
    EXPECT_EQ(*key, c.expected) << int(c.byte);
  }
  EXPECT_FALSE(TerminalByteKey(0x00).has_value());
  // Bytes from 0x80 up are no ASCII characters, such as the parts of a letter in UTF-8, and have
  // no key.
  EXPECT_FALSE(TerminalByteKey(0x80).has_value());
  EXPECT_FALSE(TerminalByteKey(0xFF).has_value());
}

// --- Colours and conversion ---

TEST(ColourTable, ShowsSixBitComponentsRounded) {
  std::array<uint8_t, 768> registers{};
  // Three registers an entry, red, green and blue, each from 0 to 63. The three run differently,
  // so swapped components show.
  for (size_t i = 0; i < 256; ++i) {
    registers[3 * i] = uint8_t(i % 64);
    registers[3 * i + 1] = uint8_t(63 - i % 64);
    registers[3 * i + 2] = uint8_t((i * 7) % 64);
  }
  ColourTable table;
  BuildColourTable(registers, table);
  // 63 must become 255, full brightness, where a shift by two bits would stop at 252. In between
  // it is rounded: 57 x 255 / 63 is 230.7 and gives 231.
  auto shown = [](uint8_t v) { return uint32_t(std::lround(v * 255.0 / 63.0)); };
  for (size_t i = 0; i < 256; ++i) {
    const uint32_t expected = 0xFF000000u | shown(registers[3 * i]) << 16 | shown(registers[3 * i + 1]) << 8 |
                              shown(registers[3 * i + 2]);
    ASSERT_EQ(table[i], expected) << "entry " << i;
  }
  EXPECT_EQ(table[0], 0xFF00FF00u);   // (0, 63, 0)
  EXPECT_EQ(table[63], 0xFFFF00E7u);  // (63, 0, 441 % 64 = 57 -> 231)
}

// Colours unlike each other in every byte, so that a pixel taken from the
// wrong entry or the wrong half of a pair shows.
ColourTable DistinctColours(uint32_t salt) {
  ColourTable colours;
  // The product wraps at 32 bits, as unsigned arithmetic may. The top byte varies too and is not a
  // true opacity, which does no harm because these tests just compare copies.
  for (uint32_t i = 0; i < 256; ++i) colours[i] = (i * 0x9E3779B1u + salt) ^ (i << 24);
  return colours;
}

TEST(PairTable, HoldsBothPixelsOfEveryPairAndIsRebuiltWhole) {
  PairTable pairs;
  // The second round builds over the first in the same table, so an entry left from the first
  // colours would fail.
  for (uint32_t salt : {0u, 0x12345678u}) {
    const ColourTable colours = DistinctColours(salt);
    pairs.Build(colours);
    // The counter is wider than the 16-bit index because a uint16_t would wrap to 0 after 65535
    // and the loop would not end.
    for (uint32_t entry = 0; entry < PairTable::kEntries; ++entry) {
      // The low byte of the entry picks the first pixel and the high byte the second: entry 0x0201
      // is colour 1, then colour 2. On a little-endian machine two index bytes read as one number
      // come out in just that order.
      ASSERT_EQ(pairs[uint16_t(entry)].first, colours[entry & 0xFF]) << "entry " << entry;
      ASSERT_EQ(pairs[uint16_t(entry)].second, colours[entry >> 8]) << "entry " << entry;
    }
  }
}

TEST(ConvertPicture, MapsEachIndexAndLeavesThePitchPaddingAlone) {
  ColourTable colours;
  for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | i * 0x010101u;
  PairTable pairs;
  pairs.Build(colours);
  const uint8_t indices[2 * 3] = {0, 1, 2, 253, 254, 255};
  // Two rows of three pixels with two spare ones each, marked so that a write past the width
  // shows.
  std::vector<uint32_t> pixels(2 * 5, 0xDEADBEEFu);
  // The pitch counts pixels, not bytes: the second row starts at element 5.
  ConvertPicture(indices, 3, 2, pairs, pixels.data(), 5);
  const std::vector<uint32_t> expected = {0xFF000000u, 0xFF010101u, 0xFF020202u, 0xDEADBEEFu, 0xDEADBEEFu,
                                          0xFFFDFDFDu, 0xFFFEFEFEu, 0xFFFFFFFFu, 0xDEADBEEFu, 0xDEADBEEFu};
  EXPECT_EQ(pixels, expected);
}

// Every width around the eight-pixel steps, rows that start at odd and even
// offsets, every pair of indices: the same pixels as one look-up a pixel.
TEST(ConvertPicture, GivesThePixelOfEveryIndexAtAnyWidth) {
  const ColourTable colours = DistinctColours(7);
  PairTable pairs;
  pairs.Build(colours);
  struct Case {
    // The pitch belongs to the target alone. The indices are packed without gaps, so at width 9
    // the second row starts at the odd offset 9.
    uint32_t width, height, pitch;
  } cases[] = {{1, 1, 1},   {1, 3, 2},   {2, 2, 2},   {7, 3, 9},    {8, 2, 8},     {9, 3, 9},
               {15, 2, 16}, {16, 4, 20}, {17, 3, 17}, {255, 3, 256}, {640, 480, 640}, {640, 3, 704}};
  constexpr uint32_t kPadding = 0xDEADBEEFu;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", pitch " + std::to_string(c.pitch));
    // At 640 x 480 this is 307200 indices or 153600 pairs, enough to run through the 65536
    // different ones. The odd factor used below takes the low byte through its 256 values for each
    // high byte.
    std::vector<uint8_t> indices(size_t(c.width) * c.height);
    // Counts through all 65536 pairs of neighbours on the large picture.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i & 1 ? (i >> 1) >> 8 : (i >> 1) * 0x45);
    std::vector<uint32_t> pixels(size_t(c.pitch) * c.height, kPadding);
    ConvertPicture(indices.data(), c.width, c.height, pairs, pixels.data(), c.pitch);
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.pitch; ++x) {
        // Source rows are found by the width and target rows by the pitch; beyond the width the
        // mark must still stand.
        const uint32_t expected = x < c.width ? colours[indices[size_t(y) * c.width + x]] : kPadding;
        ASSERT_EQ(pixels[size_t(y) * c.pitch + x], expected) << "at (" << x << ", " << y << ")";
      }
  }
}

TEST(ChangedRows, SpansFromTheFirstChangedRowToTheLast) {
  constexpr uint32_t kWidth = 640, kHeight = 480;
  const std::vector<uint8_t> before(size_t(kWidth) * kHeight, 3);
  struct Change {
    uint32_t x, y;
  };
  struct Case {
    std::vector<Change> changes;
    // The first changed row and the number of rows: changes in rows 3, 240 and 479 give 3 and 479
    // - 3 + 1 = 477.
    RowSpan expected;
  } cases[] = {
      {{}, {0, 0}},
      {{{0, 0}}, {0, 1}},
      {{{639, 479}}, {479, 1}},
      {{{639, 200}}, {200, 1}},                        // the last byte of a row
      {{{0, 201}}, {201, 1}},                          // the first byte of the next
      {{{300, 200}, {10, 219}}, {200, 20}},            // a moved pointer
      {{{5, 479}, {600, 3}, {320, 240}}, {3, 477}},    // far apart: one band
      {{{0, 0}, {639, 479}}, {0, 480}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    std::vector<uint8_t> now = before;
    for (const Change& change : cases[i].changes) now[size_t(change.y) * kWidth + change.x] = 4;
    const RowSpan rows = ChangedRows(now.data(), before.data(), kWidth, kHeight);
    EXPECT_EQ(rows.count, cases[i].expected.count);
    // With no rows changed the first row has no meaning, so it is left unchecked.
    if (cases[i].expected.count > 0) {
      EXPECT_EQ(rows.first, cases[i].expected.first);
    }
  }
}

// --- Screenshots ---

std::vector<uint8_t> TestPicture(uint8_t seed) {
  std::vector<uint8_t> rgb(640 * 480 * 3);
  // Wraps at 256. Two different seeds give pictures that differ in every byte, so one capture
  // cannot pass for another.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 31 + seed);
  return rgb;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  // A directory is listed in no fixed order, so the names go into a sorted set. Names with a
  // leading dot are included, which makes a leftover private file show.
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(SaveCapture, TakesTheFirstFreeNumberAndNeverOverwrites) {
  test::TempDir dir;
  // A taken number in the middle: the first capture goes before it, and the second has to step
  // over it.
  test::WriteFile(dir / "folio-0002.png", std::string_view("keep"));
  std::string error;
  const std::vector<uint8_t> pictures[3] = {TestPicture(1), TestPicture(2), TestPicture(3)};
  const char* expectedNames[3] = {"folio-0001.png", "folio-0003.png", "folio-0004.png"};
  for (int i = 0; i < 3; ++i) {
    auto path = SaveCapture(dir.path(), pictures[i], error);
    ASSERT_TRUE(path.has_value()) << error;
    EXPECT_EQ(path->filename(), expectedNames[i]);
  }
  // Read back after the third save, so a later capture that overwrote an earlier one would be
  // found.
  for (int i = 0; i < 3; ++i) {
    const test::RgbImage saved = test::ReadPngRgb(dir / expectedNames[i]);
    EXPECT_EQ(saved.rgb, pictures[i]) << expectedNames[i];
    EXPECT_EQ(saved.width, 640u);
    EXPECT_EQ(saved.height, 480u);
  }
  const test::Bytes kept = test::ReadFile(dir / "folio-0002.png");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
  // Nothing else is left behind.
  EXPECT_EQ(Listing(dir.path()),
            (std::set<std::string>{"folio-0001.png", "folio-0002.png", "folio-0003.png", "folio-0004.png"}));
}

// Links and FIFOs planted at the names a screenshot may take, and at the
// window's former private names, are neither followed, opened nor
// replaced: the capture lands under the first free number, the link's
// target is untouched, the planted names stay as they were.
TEST(SaveCapture, ThingsPlantedAtItsNamesAreNotUsed) {
  test::TempDir dir, outside;
  test::WriteFile(outside / "precious", std::string_view("keep"));
  // The private names carried the process's id, so the planted ones are made with the id of the
  // test itself.
  const std::string pid = std::to_string(getpid());
  std::filesystem::create_symlink(outside / "precious", dir / (".folio-capture-" + pid + ".png"));
  std::filesystem::create_symlink(outside / "precious", dir / (".folio-capture-" + pid + "-0.png"));
  ASSERT_EQ(::mkfifo((dir / (".folio-capture-" + pid + "-1.png")).c_str(), 0644), 0);
  std::filesystem::create_symlink(outside / "precious", dir / "folio-0001.png");
  // A link to nothing: exists() follows it and says no, yet the name is taken. Opening the name to
  // write would create the file "absent" outside the folder.
  std::filesystem::create_symlink(outside / "absent", dir / "folio-0002.png");
  // With no reader at the other end, opening this to write would wait and the test would hang.
  ASSERT_EQ(::mkfifo((dir / "folio-0003.png").c_str(), 0644), 0);
  std::string error;
  const auto path = SaveCapture(dir.path(), TestPicture(5), error);
  ASSERT_TRUE(path.has_value()) << error;
  EXPECT_EQ(path->filename(), "folio-0004.png");
  EXPECT_EQ(test::ReadPngRgb(*path).rgb, TestPicture(5));
  // symlink_status looks at the name itself, so a link to a regular file would not pass.
  EXPECT_EQ(std::filesystem::symlink_status(*path).type(), std::filesystem::file_type::regular);
  EXPECT_EQ(test::ReadText(outside / "precious"), "keep");
  EXPECT_FALSE(std::filesystem::exists(outside / "absent"));
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{".folio-capture-" + pid + ".png",
                                                         ".folio-capture-" + pid + "-0.png",
                                                         ".folio-capture-" + pid + "-1.png", "folio-0001.png",
                                                         "folio-0002.png", "folio-0003.png", "folio-0004.png"}));
}

// A step of the writing fails: no earlier screenshot is touched, nothing
// is left but what was there, and the reason names the step.
TEST(SaveCapture, AFailedStepLeavesTheEarlierScreenshots) {
  using emu::ReplaceStep;
  for (const ReplaceStep step : {ReplaceStep::kSync, ReplaceStep::kRename, ReplaceStep::kSyncFolder}) {
    SCOPED_TRACE(emu::StepFailure(step));
    test::TempDir dir;
    test::WriteFile(dir / "folio-0001.png", std::string_view("keep"));
    std::string error;
    // Set up after the earlier screenshot is written and held to the end of the round, so it bears
    // on the capture and is gone before the next round.
    const emu::ScopedReplaceFault fault(step, EIO);
    // No path is returned even when just the folder's sync failed, although the picture is under
    // its name by then.
    EXPECT_FALSE(SaveCapture(dir.path(), TestPicture(7), error).has_value());
    // StepFailure gives the wording for the step, so the test does not repeat the sentences.
    EXPECT_NE(error.find(emu::StepFailure(step)), std::string::npos) << error;
    EXPECT_EQ(test::ReadText(dir / "folio-0001.png"), "keep");
    const bool renamed = step == ReplaceStep::kSyncFolder;
    const std::set<std::string> left = Listing(dir.path());
    // The failed sync and rename leave the earlier screenshot alone in the folder, with no private
    // file beside it; after the rename the new one is there as well.
    EXPECT_EQ(left.size(), renamed ? 2u : 1u);
    EXPECT_EQ(left.count("folio-0002.png"), renamed ? 1u : 0u);
    if (renamed) {
      EXPECT_NE(error.find("folio-0002.png is written, but"), std::string::npos) << error;
    }
  }
}

TEST(SaveCapture, AMissingDirectoryIsReported) {
  test::TempDir dir;
  std::string error;
  // The folder is not made on the way, unlike those of the settings and places files.
  EXPECT_FALSE(SaveCapture(dir / "missing", TestPicture(0), error).has_value());
  // The word looked for is the folder's own name.
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace folio::frontend::window
