// Frames as the interaction loop makes them, through RefreshAndDraw and
// ShowRects, against the same frames made the long way: every frame a whole
// restore, each sprite drawn with DrawSprite and each rectangle shown with
// ShowRect. Both run side by side on PCs of their own and are compared
// after every frame.
#include <gtest/gtest.h>

#include <random>

#include "tests/video/video_fixture.h"
#include "video/engine_internal.h"

namespace folio::video::test {
namespace {

// Everything a frame touches lies in the first five chunks.
constexpr uint32_t kComparedBytes = 5 * 65536;

// An engine started on a PC of its own, its screen and buffers filled with
// the fixture's patterns.
struct Side {
  Side(const std::filesystem::path& dir, uint32_t granularityKB, uint8_t shift) {
    emu::MachineConfig config;
    config.vesaGranularityKB = granularityKB;
    config.directory = dir;
    pc = std::make_unique<emu::EmulatedPc>(config, host);
    services.emplace(pc->Services());
    engine = StartedEngine(*services, shift);
    // Display memory through the window, 64 KB a bank.
    const uint16_t positionsPerBank = uint16_t(64 / granularityKB);
    for (uint32_t bank = 0; bank * 65536 < pc->DisplayMemory().size(); ++bank) {
      services->display.SetWindowPosition(0, uint16_t(bank * positionsPerBank));
      for (uint32_t i = 0; i < 65536; ++i) services->display.Window()[i] = Pattern(bank * 65536 + i, kScreenSeed);
    }
    for (uint16_t handle : {engine->CompositionHandle(), engine->BackgroundHandle()})
      for (uint16_t page = 0; page < 40; ++page) {
        const std::span<uint8_t> p = pc->LogicalPage(handle, page);
        for (uint32_t i = 0; i < p.size(); ++i) p[i] = Pattern(page * kPageBytes + i, handle * 1000u);
      }
    engine->RestoreComposition();
  }

  // Which handle's logical page each physical page shows, and the window's
  // offset in display memory.
  std::array<int64_t, 5> Mapping() {
    std::array<int64_t, 5> mapped{};
    for (uint8_t p = 0; p < 4; ++p) {
      mapped[p] = -1;
      for (const uint16_t handle : {engine->CompositionHandle(), engine->BackgroundHandle()})
        for (uint16_t logical = 0; logical < 40; ++logical)
          if (pc->LogicalPage(handle, logical).data() == services->ems.PhysicalPage(p))
            mapped[p] = int64_t(handle) * 100 + logical;
    }
    mapped[4] = services->display.Window() - pc->DisplayMemory().data();
    return mapped;
  }

  emu::Host host;
  std::unique_ptr<emu::EmulatedPc> pc;
  std::optional<platform::Platform> services;
  std::unique_ptr<Engine> engine;
};

::testing::AssertionResult Same(Side& a, Side& b) {
  const auto differ = [](const char* what) { return ::testing::AssertionFailure() << what << " differs"; };
  for (uint32_t i = 0; i < kComparedBytes; ++i)
    if (a.pc->DisplayMemory()[i] != b.pc->DisplayMemory()[i])
      return differ("display memory") << " at (" << i % 640 << ", " << i / 640 << ")";
  for (int buffer = 0; buffer < 2; ++buffer) {
    const uint16_t ha = buffer ? a.engine->BackgroundHandle() : a.engine->CompositionHandle();
    const uint16_t hb = buffer ? b.engine->BackgroundHandle() : b.engine->CompositionHandle();
    for (uint16_t page = 0; page < kComparedBytes / kPageBytes; ++page) {
      const std::span<uint8_t> pa = a.pc->LogicalPage(ha, page), pb = b.pc->LogicalPage(hb, page);
      if (!std::equal(pa.begin(), pa.end(), pb.begin())) return differ(buffer ? "the background" : "the composition");
    }
  }
  if (a.engine->CurrentChunk() != b.engine->CurrentChunk()) return differ("CurrentChunk");
  if (a.Mapping() != b.Mapping()) return differ("the mapping");
  return ::testing::AssertionSuccess();
}

// A sprite of w x h bytes, every third one transparent.
Bytes Holed(int16_t w, int16_t h, uint32_t seed) {
  Bytes b(size_t(w) * size_t(h));
  for (size_t i = 0; i < b.size(); ++i) b[i] = i % 3 == 0 ? 0 : Pattern(uint32_t(i), seed);
  return b;
}

struct Display {
  uint32_t kilobytes;
  uint8_t shift;
};

class FramesTest : public ::testing::TestWithParam<Display> {};

TEST_P(FramesTest, EndAsWholeRestoresDrawsAndCopiesWould) {
  folio::test::TempDir dir;
  Side tested(dir.path(), GetParam().kilobytes, GetParam().shift);
  Side reference(dir.path(), GetParam().kilobytes, GetParam().shift);
  ASSERT_TRUE(Same(tested, reference));

  // The reader's sprites: an icon and a lit control in their places, and a
  // pointer anywhere, over them too. Each sprite's bytes are one buffer,
  // which a frame sometimes changes in place.
  Bytes icon = Holed(76, 71, 1), lit = Holed(93, 36, 2), pointer = Holed(20, 20, 3), other = Holed(25, 17, 4);
  Bytes row = Holed(488, 16, 5);
  const Rect iconAt{20, 17, 76, 71}, litAt{13, 105, 93, 36};
  const Rect fixed[] = {iconAt, {98, 14, 20, 81}, {0, 12, 20, 83}, litAt, {13, 437, 94, 35}};
  std::mt19937 random(GetParam().kilobytes * 10u + GetParam().shift);
  int16_t x = 300, y = 200, lastX = 300, lastY = 200;
  int keptFrames = 0, pageFrames = 0;
  for (int frame = 0; frame < 400; ++frame) {
    const uint32_t pick = uint32_t(random() % 20);
    if (pick < 8) {  // a small move
      x = int16_t(std::clamp<int>(x + int(random() % 41) - 20, 0, 639));
      y = int16_t(std::clamp<int>(y + int(random() % 41) - 20, 0, 478));
    } else if (pick < 11) {  // anywhere, the edges and the icon included
      x = int16_t(random() % 640);
      y = int16_t(random() % 479);
    } else if (pick == 11) {
      x = int16_t(30 + random() % 60);
      y = int16_t(20 + random() % 60);
    } else if (pick == 12) {
      icon[random() % icon.size()] ^= 0x40;  // the same buffer, other bytes
    } else if (pick == 13) {
      // A write behind both engines' backs, which they are told of.
      const uint32_t at = uint32_t(random() % 65536);
      for (Side* side : {&tested, &reference}) {
        side->services->display.SetWindowPosition(0, 0);
        side->services->display.Window()[at] ^= 1;
        side->engine->ForgetDrawnRects();
      }
    } else if (pick == 14) {
      const uint8_t block[4] = {9, 8, 7, 6};
      const int16_t bx = int16_t(random() % 636), by = int16_t(random() % 480);
      for (Side* side : {&tested, &reference}) side->engine->DrawBlock(block, bx, by, 4, 1);
    }  // else nothing moves
    // A page frame: rows of the background written or moved (as a page
    // drawing does, the text panel's rows or anywhere, past the edges too),
    // then the whole composition shown.
    const bool page = random() % 6 == 0;
    if (page) {
      for (uint32_t n = 1 + random() % 4; n != 0; --n) {
        const bool panel = random() % 3 != 0;
        const int16_t bx = panel ? int16_t(125) : int16_t(int(random() % 700) - 30);
        const int16_t by = panel ? int16_t(24 + 16 * (random() % 27)) : int16_t(int(random() % 520) - 20);
        if (random() % 2 == 0) {
          for (Side* side : {&tested, &reference}) side->engine->DrawBlock(row.data(), bx, by, 488, 16);
        } else {
          const int16_t from = int16_t(24 + 16 * (random() % 27));
          for (Side* side : {&tested, &reference}) side->engine->MoveBlock(bx, from, by, 488, 16);
        }
        row[random() % row.size()] ^= 0x21;
      }
    }
    std::vector<Sprite> sprites = {{icon.data(), iconAt.x, iconAt.y, iconAt.w, iconAt.h}};
    if (litAt.x < x && x < litAt.x + litAt.w && litAt.y < y && y < litAt.y + litAt.h)
      sprites.push_back({lit.data(), litAt.x, litAt.y, litAt.w, litAt.h});
    if (random() % 7 == 0) sprites.push_back({other.data(), int16_t(random() % 640), int16_t(random() % 500), 25, 17});
    sprites.push_back({pointer.data(), x, y, 20, 20});
    std::vector<Rect> rects(std::begin(fixed), std::end(fixed));
    rects.push_back({x, y, 20, 20});
    rects.push_back({lastX, lastY, 20, 20});
    const bool whole = random() % 25 == 0;

    keptFrames += x == lastX && y == lastY;
    pageFrames += page;
    if (page) {
      // As the reader's page frame: the pointer's rectangles at most
      // between the sprites and the whole show.
      tested.engine->RefreshAndDraw(true, sprites);
      // (Past the screen's last row only they copy anything.)
      if (random() % 2 == 0 || y > 460 || lastY > 460) tested.engine->ShowRects({rects.end() - 2, rects.end()});
      tested.engine->ShowComposition();
    } else {
      tested.engine->RefreshAndDraw(false, sprites);
      tested.engine->ShowRects(rects);
      if (whole) tested.engine->ShowComposition();
    }
    reference.engine->ForgetDrawnRects();
    reference.engine->RefreshComposition();
    for (const Sprite& s : sprites) reference.engine->DrawSprite(s.pixels, s.x, s.y, s.w, s.h);
    for (const Rect& r : rects) reference.engine->ShowRect(r.x, r.y, r.w, r.h);
    if (whole || page) reference.engine->ShowComposition();
    ASSERT_TRUE(Same(tested, reference)) << "after frame " << frame << ", the pointer at (" << x << ", " << y << ")";
    lastX = x;
    lastY = y;
  }
  EXPECT_GT(keptFrames, 20);  // frames that draw everything as the one before
  EXPECT_GT(pageFrames, 40);
}

INSTANTIATE_TEST_SUITE_P(Displays, FramesTest,
                         ::testing::Values(Display{64, 0}, Display{16, 2}, Display{4, 0}, Display{64, 3}),
                         [](const ::testing::TestParamInfo<Display>& info) {
                           return std::to_string(info.param.kilobytes) + "KBShift" + std::to_string(info.param.shift);
                         });

// A write to the screen behind the engine's back stays until the engine is
// told of it: what a frame draws as the one before is not copied again.
TEST(FramesTest, AFrameLikeTheOneBeforeCopiesOnlyWhatChanged) {
  folio::test::TempDir dir;
  Side side(dir.path(), 64, 0);
  const Bytes icon = Holed(76, 71, 1), pointer = Holed(20, 20, 3);
  const Rect rects[] = {{20, 17, 76, 71}, {300, 200, 20, 20}, {310, 210, 20, 20}};
  const auto frame = [&](int16_t px) {
    const Sprite sprites[] = {{icon.data(), 20, 17, 76, 71}, {pointer.data(), px, 200, 20, 20}};
    side.engine->RefreshAndDraw(false, sprites);
    side.engine->ShowRects(rects);
  };
  frame(300);
  frame(310);
  constexpr uint32_t kUnderIcon = 40 * 640 + 50;
  const uint8_t shown = side.pc->DisplayMemory()[kUnderIcon];
  side.services->display.SetWindowPosition(0, 0);
  side.services->display.Window()[kUnderIcon] ^= 0xFF;
  frame(300);
  EXPECT_NE(side.pc->DisplayMemory()[kUnderIcon], shown);
  side.engine->ForgetDrawnRects();
  frame(310);
  EXPECT_EQ(side.pc->DisplayMemory()[kUnderIcon], shown);
}

// EndWalk leaves CurrentChunk and the chunk mapped as WalkRows over the same
// rows does.
// A frame that changes the page, on a screen that held the whole
// composition, restores the rows drawn and the sprites' rectangles, onto
// the screen too, and leaves the rest of the screen alone.
TEST(FramesTest, APageFrameRestoresOnlyTheRowsDrawnAndTheSprites) {
  folio::test::TempDir dir;
  Side side(dir.path(), 64, 0);
  const Bytes pointer = Holed(20, 20, 3), row = Holed(488, 16, 5);
  const auto pageFrame = [&](int16_t rowY) {
    side.engine->DrawBlock(row.data(), 125, rowY, 488, 16);
    const Sprite sprites[] = {{pointer.data(), 300, 200, 20, 20}};
    side.engine->RefreshAndDraw(true, sprites);
    side.engine->ShowComposition();
  };
  const auto poke = [&](uint32_t offset) {
    side.services->display.SetWindowPosition(0, 0);
    side.services->display.Window()[offset] ^= 0xFF;
    return side.services->display.Window()[offset];
  };
  pageFrame(24);  // after the set-up's restore, which showed nothing: whole
  constexpr uint32_t kBesideRows = 50 * 640 + 10, kInRow = 70 * 640 + 200;
  const uint8_t poked = poke(kBesideRows);
  poke(kInRow);
  pageFrame(64);  // rows 64 to 79
  EXPECT_EQ(side.pc->DisplayMemory()[kBesideRows], poked);
  EXPECT_EQ(side.pc->DisplayMemory()[kInRow], side.pc->LogicalPage(side.engine->BackgroundHandle(), 0)[kInRow]);
  // Told of the write, the next page frame shows every byte again.
  side.engine->ForgetDrawnRects();
  pageFrame(64);
  EXPECT_EQ(side.pc->DisplayMemory()[kBesideRows],
            side.pc->LogicalPage(side.engine->CompositionHandle(), 0)[kBesideRows]);
  EXPECT_NE(side.pc->DisplayMemory()[kBesideRows], poked);
}

TEST(FramesTest, EndWalkEndsAsTheWalk) {
  struct Walk {
    uint32_t start;
    int32_t rowBytes, rowAdvance, rows;
  };
  const Walk walks[] = {
      {0, 20, 640, 20},       {65000, 80, 640, 3},      {300 * 640, 20, 640, 30}, {478 * 640 + 630, 10, 640, 20},
      {0, 0, 660, 5},         {100, -5, 645, 7},        {640000, 20, 640, 20},    {655000, 20, 640, 5},
      {4294960000u, 20, 640, 30}, {12345, 20, 640, 0},  {600000, 640, 640, 200},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(testing::Message() << w.start << " " << w.rowBytes << " " << w.rows);
    uint16_t walked = 7, ended = 7;
    std::vector<uint16_t> walkedMaps, endedMaps;
    internal::WalkRows(
        walked, w.start, w.rowBytes, w.rowAdvance, w.rows, [&] { walkedMaps.push_back(walked); },
        [](uint16_t, uint32_t, uint32_t, uint32_t) {});
    internal::EndWalk(ended, w.start, w.rowBytes, w.rowAdvance, w.rows, [&] { endedMaps.push_back(ended); });
    EXPECT_EQ(ended, walked);
    ASSERT_EQ(walkedMaps.empty(), endedMaps.empty());
    if (!walkedMaps.empty()) {
      EXPECT_EQ(endedMaps.back(), walkedMaps.back());
    }
  }
}

}  // namespace
}  // namespace folio::video::test
