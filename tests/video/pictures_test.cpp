// Full-screen pictures streamed into display memory, and the palette fades.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/video/video_fixture.h"

namespace folio::video::test {
namespace {

using Palette = std::array<uint8_t, 768>;

constexpr uint32_t kHeaderBytes = 18, kMapBytes = 768, kPixelsAt = 786;
constexpr uint32_t kVisible = 307200;
constexpr uint32_t kMaxPixels = 372736;          // banks 0 to 4 whole and 45056 bytes of bank 5
constexpr uint32_t kHeaderDisplayOffset = 393216;  // window position 6 on a 64 KB adapter

// The registers a colour map fades in to: red, green, blue, two low bits dropped.
Palette SixBit(const Bytes& colourMap) {
  Palette p{};
  for (uint32_t i = 0; i < 256; ++i) {
    p[3 * i] = uint8_t(colourMap[3 * i + 2] >> 2);
    p[3 * i + 1] = uint8_t(colourMap[3 * i + 1] >> 2);
    p[3 * i + 2] = uint8_t(colourMap[3 * i] >> 2);
  }
  return p;
}

Bytes ToBytes(const std::array<uint8_t, 768>& a) { return Bytes(a.begin(), a.end()); }

// A picture whose every byte differs from the same offset of another seed's.
Bytes Picture(uint32_t seed, uint32_t extraBytes = 0) {
  Bytes colourMap(kMapBytes), pixels(kVisible + extraBytes);
  for (uint32_t i = 0; i < colourMap.size(); ++i) colourMap[i] = uint8_t(Pattern(i, seed * 7) ^ seed);
  for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = Pattern(i, seed);
  Bytes file = folio::test::PictureFile(colourMap, pixels);
  for (uint32_t i = 0; i < kHeaderBytes; ++i) file[i] = uint8_t(file[i] + seed);  // never looked at
  return file;
}

Bytes MapOf(const Bytes& file) { return Bytes(file.begin() + kHeaderBytes, file.begin() + kPixelsAt); }

class Pictures : public EngineTest {
 protected:
  void Show(const std::string& name, const Bytes& file) {
    folio::test::WriteFile(dir / name, file);
    engine->ShowPicture(name);
  }
};

TEST_F(Pictures, FullFileFillsScreenColourMapAndPalette) {
  Start();
  const Bytes file = Picture(1);
  Show("logo.sec", file);

  Bytes expected(emu::EmulatedPc::kDisplayMemoryBytes, 0);  // the mode set cleared it
  std::copy(file.begin() + kPixelsAt, file.end(), expected.begin());
  std::copy_n(file.begin(), kHeaderBytes, expected.begin() + kHeaderDisplayOffset);
  EXPECT_EQ(FirstDifference(Screen(), expected), -1);
  EXPECT_EQ(ToBytes(engine->ColourMap()), MapOf(file));
  EXPECT_EQ(pc->ColourRegisters(), SixBit(MapOf(file)));
  EXPECT_EQ(engine->FadePalette(), SixBit(MapOf(file)));
}

// With 4 KB units the unshifted position 6 is display offset 24576, inside
// the visible screen (row 38): the pixels overwrite the header there.
TEST_F(Pictures, HeaderInsideTheScreenWithShiftFour) {
  Start(4, 4);
  const Bytes file = Picture(2);
  Show("short.tga", Bytes(file.begin(), file.begin() + 100));
  Bytes expected(emu::EmulatedPc::kDisplayMemoryBytes, 0);
  std::copy_n(file.begin(), kHeaderBytes, expected.begin() + 24576);
  EXPECT_EQ(FirstDifference(Screen(), expected), -1);

  Show("full.tga", file);
  std::fill(expected.begin(), expected.end(), 0);
  std::copy(file.begin() + kPixelsAt, file.end(), expected.begin());
  EXPECT_EQ(FirstDifference(Screen(), expected), -1);
}

// A file of the first n bytes of a picture with 70000 bytes past its pixels,
// shown over a previous picture on a screen full of a pattern.
struct LengthCase {
  const char* what;
  uint32_t bytes;
};

TEST_F(Pictures, ShortAndLongFilesYieldWhatTheyHold) {
  const LengthCase cases[] = {
      {"empty", 0},
      {"inside the header", 10},
      {"inside the colour map", kHeaderBytes + 300},
      {"colour map, no pixels", kPixelsAt},
      {"one pixel", kPixelsAt + 1},
      {"the first read of bank 0", kPixelsAt + 65535},
      {"bank 0 whole", kPixelsAt + 65536},
      {"one byte into bank 1", kPixelsAt + 65537},
      {"inside bank 3", kPixelsAt + 200000},
      {"one pixel short", kPixelsAt + kVisible - 1},
      {"full", kPixelsAt + kVisible},
      {"bank 4 whole", kPixelsAt + 5 * 65536},
      {"65536 bytes past the screen", kPixelsAt + kMaxPixels},
      {"70000 bytes past the screen", kPixelsAt + kVisible + 70000},
  };
  const Bytes previous = Picture(3);
  const Bytes next = Picture(4, 70000);
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    FillScreen(kScreenSeed);
    Show("previous.tga", previous);
    const Bytes screenBefore = Screen();
    Bytes colourMap = ToBytes(engine->ColourMap());

    Show("next.tga", Bytes(next.begin(), next.begin() + c.bytes));

    Bytes screen = screenBefore;
    for (uint32_t i = 0; i < std::min(c.bytes, kHeaderBytes); ++i) screen[kHeaderDisplayOffset + i] = next[i];
    for (uint32_t i = kHeaderBytes; i < std::min(c.bytes, kPixelsAt); ++i) colourMap[i - kHeaderBytes] = next[i];
    for (uint32_t i = kPixelsAt; i < std::min(c.bytes, kPixelsAt + kMaxPixels); ++i) screen[i - kPixelsAt] = next[i];
    EXPECT_EQ(FirstDifference(Screen(), screen), -1);
    EXPECT_EQ(ToBytes(engine->ColourMap()), colourMap);
    EXPECT_EQ(pc->ColourRegisters(), SixBit(colourMap));
  }
}

TEST_F(Pictures, MissingFileFadesInThePreviousColoursOverTheOldScreen) {
  Start();
  FillScreen(kScreenSeed);
  const Bytes previous = Picture(5);
  Show("previous.tga", previous);
  const Bytes screenBefore = Screen();
  host.delays.clear();
  host.registersAfterDelay.clear();

  engine->ShowPicture("missing.tga");
  EXPECT_EQ(FirstDifference(Screen(), screenBefore), -1);
  EXPECT_EQ(ToBytes(engine->ColourMap()), MapOf(previous));
  EXPECT_EQ(pc->ColourRegisters(), SixBit(MapOf(previous)));
  ASSERT_EQ(host.registersAfterDelay.size(), 64u);
  // Blacked out first: after one step nothing is above 1.
  const Palette& first = host.registersAfterDelay.front();
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](uint8_t v) { return v <= 1; }));
}

TEST_F(Pictures, ColourMapBeforeTheFirstPictureIsBlack) {
  Start();
  FillScreen(kScreenSeed);
  const Bytes screenBefore = Screen();
  engine->ShowPicture("missing.tga");
  EXPECT_EQ(FirstDifference(Screen(), screenBefore), -1);
  EXPECT_EQ(ToBytes(engine->ColourMap()), Bytes(768, 0));
  EXPECT_EQ(pc->ColourRegisters(), Palette{});
}

struct EntryCase {
  const char* what;
  uint8_t index;
  std::array<uint8_t, 3> stored;  // blue, green, red, as in the file
  std::array<uint8_t, 3> shown;   // red, green, blue in the registers
};

// Each component after fade step s (1 to 64) is min(s, target): it rises by
// one a step from black and stops at its target.
TEST_F(Pictures, FadeInStepsEveryComponentToItsTarget) {
  const EntryCase cases[] = {
      {"mixed", 1, {255, 128, 4}, {1, 32, 63}},
      {"zero stays zero", 2, {0, 0, 0}, {0, 0, 0}},
      {"63 rises every step", 3, {3, 252, 255}, {63, 63, 0}},
      {"low bits dropped", 4, {7, 6, 5}, {1, 1, 1}},
  };
  Start();
  Show("bright.tga", folio::test::PictureFile(Bytes(768, 255), Bytes(kVisible, 1)));
  ASSERT_EQ(pc->ColourRegisters(), SixBit(Bytes(768, 255)));

  Bytes colourMap(768);
  for (uint32_t i = 0; i < 768; ++i) colourMap[i] = Pattern(i, 99);
  for (const EntryCase& c : cases) std::copy(c.stored.begin(), c.stored.end(), colourMap.begin() + 3 * c.index);
  host.delays.clear();
  host.registersAfterDelay.clear();
  const uint64_t clockBefore = pc->ClockMicros();
  Show("picture.tga", folio::test::PictureFile(colourMap, Bytes(kVisible, 1)));

  EXPECT_EQ(pc->ClockMicros() - clockBefore, 12'800'000u);
  EXPECT_EQ(host.delays, std::vector<uint32_t>(64, 200));
  ASSERT_EQ(host.registersAfterDelay.size(), 64u);
  const Palette target = SixBit(colourMap);
  for (uint32_t step = 1; step <= 64; ++step) {
    Palette expected{};
    for (uint32_t i = 0; i < 768; ++i) expected[i] = uint8_t(std::min<uint32_t>(step, target[i]));
    EXPECT_EQ(host.registersAfterDelay[step - 1], expected) << "step " << step;
  }
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Palette& last = host.registersAfterDelay.back();
    EXPECT_EQ((std::array<uint8_t, 3>{last[3 * c.index], last[3 * c.index + 1], last[3 * c.index + 2]}), c.shown);
  }
}

struct FadeOutCase {
  const char* what;
  bool fromPicture;
};

// Each component after fade-out step s is max(0, start - s), the start being
// what the registers held; the screen is left as it was.
TEST_F(Pictures, FadeToBlackStepsDownFromTheRegisters) {
  for (const FadeOutCase& c : {FadeOutCase{"right after a picture", true}, FadeOutCase{"registers set directly", false}}) {
    SCOPED_TRACE(c.what);
    Start();
    Palette start{};
    if (c.fromPicture) {
      Show("picture.tga", Picture(6));
      start = SixBit(MapOf(Picture(6)));
    } else {
      for (uint32_t i = 0; i < 768; ++i) start[i] = uint8_t(i % 5 == 0 ? 0 : Pattern(i, 5) % 64);
      for (uint32_t i = 0; i < 256; ++i) {
        services->ports.Out(platform::IoPorts::kDacWriteIndex, uint8_t(i));
        for (uint32_t k = 0; k < 3; ++k) services->ports.Out(platform::IoPorts::kDacData, start[3 * i + k]);
      }
    }
    ASSERT_EQ(pc->ColourRegisters(), start);
    const Bytes screenBefore = Screen();
    host.delays.clear();
    host.registersAfterDelay.clear();
    const uint64_t clockBefore = pc->ClockMicros();

    engine->FadeToBlack();

    EXPECT_EQ(pc->ClockMicros() - clockBefore, 12'800'000u);
    EXPECT_EQ(host.delays, std::vector<uint32_t>(64, 200));
    ASSERT_EQ(host.registersAfterDelay.size(), 64u);
    for (uint32_t step = 1; step <= 64; ++step) {
      Palette expected{};
      for (uint32_t i = 0; i < 768; ++i) expected[i] = uint8_t(start[i] > step ? start[i] - step : 0);
      EXPECT_EQ(host.registersAfterDelay[step - 1], expected) << "step " << step;
    }
    EXPECT_EQ(engine->FadePalette(), Palette{});
    EXPECT_EQ(FirstDifference(Screen(), screenBefore), -1);
  }
}

}  // namespace
}  // namespace folio::video::test
