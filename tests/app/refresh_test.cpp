// The composition refresh of every frame against the whole restore: a
// randomised reading session run twice, once as the loop runs it and once
// with every frame made to restore the whole composition, compared after
// every frame.
#include <gtest/gtest.h>

#include <random>

#include "tests/app/rig.h"

namespace folio::test {
namespace {

// An editorial of 60 lines with links to articles 176 to 186 (186 has no
// file), lines longer than a row and an empty one.
std::string SessionEditorial() {
  std::vector<std::string> rows;
  for (int r = 0; r < 60; ++r) {
    std::string row = "line " + std::to_string(r) + " ";
    row += char(176 + r % 11);
    row += "link" + std::to_string(r % 11);
    row += '\0';
    row += " tail";
    if (r % 13 == 5) row += std::string(70, 'w');
    if (r == 17) row.clear();
    rows.push_back(row);
  }
  return ArticleText(rows);
}

// Article 176 + k: its own length and links back and on.
std::string SessionArticle(int k) {
  std::vector<std::string> rows;
  const int lines = k == 3 ? 700 : 5 + 17 * k;  // 179 overfills the store
  for (int r = 0; r < lines; ++r) {
    std::string row = "a" + std::to_string(k) + " r" + std::to_string(r) + " ";
    row += char(176 + (k + r) % 11);
    row += "go";
    row += '\0';
    rows.push_back(row);
  }
  return ArticleText(rows);
}

// Sprites with transparent pixels, so that what lies under them shows.
Bytes Holed(size_t n, uint8_t v) {
  Bytes b(n, v);
  for (size_t i = 0; i < n; i += 3) b[i] = 0;
  return b;
}

void WriteSessionMagazine(ReaderRig& rig) {
  for (int k = 0; k < 10; ++k) rig.Put("clanek." + std::to_string(176 + k), SessionArticle(k));
  const auto put = [&](std::string_view name, const Bytes& b) { WriteFile(rig.path() / name, b); };
  put("k1.tga", PointerFile(Holed(400, kArrowColour)));
  put("k4.tga", PointerFile(Holed(400, kHandColour)));
  put("kup.tga", PointerFile(Holed(425, kUpColour)));
  put("kdn.tga", PointerFile(Holed(425, kDownColour)));
  Bytes sip;
  for (auto [n, v] : {std::pair<size_t, uint8_t>{1660, 211}, {1620, 212}, {3348, 213}, {3290, 214}}) {
    const Bytes part = Holed(n, v);
    sip.insert(sip.end(), part.begin(), part.end());
  }
  put("sip.sec", sip);
  Bytes ico;
  for (uint8_t i = 1; i <= 22; ++i) {
    const Bytes part = Holed(5396, IconColour(i));
    ico.insert(ico.end(), part.begin(), part.end());
  }
  put("ico.sec", ico);
}

// Points on and around every hot area, the edges included.
constexpr std::pair<uint16_t, uint16_t> kPlaces[] = {
    {300, 5},   {60, 120},  {300, 470}, {60, 450}, {10, 50},  {105, 50},  {50, 50},  {130, 30},
    {400, 200}, {600, 300}, {639, 478}, {0, 0},    {120, 16}, {613, 456}, {300, 460}, {200, 215},
    {98, 14},   {13, 105},  {13, 437},  {636, 10}, {125, 24}, {0, 478},   {250, 102}, {320, 240},
};

FrameInput NextInput(std::mt19937& random, const FrameInput& last) {
  FrameInput next = last;
  const uint32_t pick = random() % 10;
  if (pick < 4) {  // a small move, as a hand makes
    next.x = uint16_t(std::clamp<int>(last.x + int(random() % 41) - 20, 0, 639));
    next.y = uint16_t(std::clamp<int>(last.y + int(random() % 41) - 20, 0, 478));
  } else if (pick < 7) {
    const auto [x, y] = kPlaces[random() % std::size(kPlaces)];
    next.x = x;
    next.y = y;
  } else if (pick < 9) {
    next.x = uint16_t(random() % 640);
    next.y = uint16_t(random() % 479);
  }  // else the pointer stays where it was
  // Buttons are held for a few frames at a time.
  if (random() % 4 == 0) next.left = random() % 2 == 0;
  if (random() % 4 == 0) next.right = random() % 4 == 0;
  return next;
}

bool SameBuffer(ReaderRig& a, uint16_t handleA, ReaderRig& b, uint16_t handleB) {
  for (uint16_t page = 0; page < video::FrameBufferPages; ++page) {
    const std::span<uint8_t> pa = a.pc().LogicalPage(handleA, page), pb = b.pc().LogicalPage(handleB, page);
    if (!std::equal(pa.begin(), pa.end(), pb.begin(), pb.end())) return false;
  }
  return true;
}

// Everything a later frame or the end of the run can see.
::testing::AssertionResult Same(ReaderRig& tested, ReaderRig& reference) {
  const auto differ = [](const char* what) { return ::testing::AssertionFailure() << what << " differs"; };
  const std::span<const uint8_t> a = tested.pc().DisplayMemory(), b = reference.pc().DisplayMemory();
  if (!std::equal(a.begin(), a.end(), b.begin(), b.end())) return differ("display memory");
  if (tested.pc().ColourRegisters() != reference.pc().ColourRegisters()) return differ("the colour registers");
  video::Engine& ta = tested.reader().Video();
  video::Engine& tb = reference.reader().Video();
  if (!SameBuffer(tested, ta.CompositionHandle(), reference, tb.CompositionHandle()))
    return differ("the composition buffer");
  if (!SameBuffer(tested, ta.BackgroundHandle(), reference, tb.BackgroundHandle()))
    return differ("the background buffer");
  if (ta.CurrentChunk() != tb.CurrentChunk()) return differ("CurrentChunk");
  for (uint8_t p = 0; p < 4; ++p)
    if (!std::equal(tested.services().ems.PhysicalPage(p), tested.services().ems.PhysicalPage(p) + 16384,
                    reference.services().ems.PhysicalPage(p)))
      return differ("the page frame's mapping");
  const app::Reader& ra = tested.reader();
  const app::Reader& rb = reference.reader();
  if (ra.HoverId() != rb.HoverId() || ra.CursorShape() != rb.CursorShape() || ra.TopLine() != rb.TopLine() ||
      ra.IconIndex() != rb.IconIndex() || ra.ClickLatch() != rb.ClickLatch())
    return differ("the loop's state");
  return ::testing::AssertionSuccess();
}

Bytes ResultFile(ReaderRig& rig) {
  try {
    rig.reader().Shutdown();
  } catch (const platform::ProgramEnd&) {
  }
  return ReadFile(rig.path() / "aa.aa");
}

struct Session {
  uint32_t seed;
  void (*adjust)(emu::MachineConfig&);  // the machine's display adapter
};

void PrintTo(const Session& session, std::ostream* out) {
  *out << "seed " << session.seed << (session.adjust == nullptr ? "" : ", overlapping windows");
}

// Windows of 4 KB at the reader's shift 0: the 64 KB chunks overlap in
// display memory, so the order of the copies to the screen shows.
void OverlappingWindows(emu::MachineConfig& config) { config.vesaGranularityKB = 4; }

class RefreshSessionTest : public ::testing::TestWithParam<Session> {};

// The reference restores the whole composition in every frame, and copies
// every rectangle to the screen even in frames that then copy the whole
// composition.
TEST_P(RefreshSessionTest, EveryFrameEndsAsAWholeRestoreWouldLeaveIt) {
  ReaderRig tested(SessionEditorial(), {}, GetParam().adjust);
  ReaderRig reference(SessionEditorial(), {}, GetParam().adjust);
  reference.reader().ShowFramesInFull();
  WriteSessionMagazine(tested);
  WriteSessionMagazine(reference);
  tested.StartUp();
  reference.StartUp();

  std::mt19937 random(GetParam().seed);
  FrameInput input{300, 200};
  int pageChanges = 0, keptPages = 0;
  for (int frame = 0; frame < 1000; ++frame) {
    input = NextInput(random, input);
    const bool opens = input.left && tested.reader().HoverId() != 0;
    const int16_t topBefore = tested.reader().TopLine();
    reference.reader().Video().ForgetDrawnRects();  // the whole restore, in every frame
    tested.Frame(input);
    reference.Frame(input);
    ++(opens || tested.reader().TopLine() != topBefore ? pageChanges : keptPages);
    ASSERT_TRUE(Same(tested, reference)) << "after frame " << frame << " at (" << input.x << ", " << input.y
                                         << ")" << (input.left ? " left" : "") << (input.right ? " right" : "");
  }
  EXPECT_EQ(ResultFile(tested), ResultFile(reference));
  // The session scrolled and opened articles as well as moving the pointer.
  EXPECT_GT(pageChanges, 20) << keptPages;
  EXPECT_GT(keptPages, 500);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RefreshSessionTest,
                         ::testing::Values(Session{1, nullptr}, Session{2, nullptr}, Session{3, nullptr},
                                           Session{4, nullptr}, Session{5, nullptr}, Session{6, nullptr},
                                           Session{7, OverlappingWindows}, Session{8, OverlappingWindows}),
                         [](const ::testing::TestParamInfo<Session>& info) {
                           return std::to_string(info.param.seed) +
                                  (info.param.adjust == nullptr ? "" : "OverlappingWindows");
                         });

TEST(RefreshTest, AFrameThatKeepsThePageRestoresOnlyWhatItsSpritesCovered) {
  // A byte written behind the engine's back shows which bytes a frame restores.
  ReaderRig rig(ArticleText({"plain text"}));
  rig.StartUp();
  rig.Frame(300, 300);
  const uint16_t composition = rig.reader().Video().CompositionHandle();
  const auto poke = [&](uint32_t x, uint32_t y, uint8_t v) {
    const uint32_t offset = y * 640 + x;
    rig.pc().LogicalPage(composition, uint16_t(offset / 16384))[offset % 16384] = v;
  };
  const uint8_t background = rig.Background(500, 400);

  poke(500, 400, 7);  // outside every rectangle of the next frame
  poke(305, 305, 7);  // under the pointer of this frame, so restored
  rig.Frame(310, 310);
  EXPECT_EQ(rig.Composition(500, 400), 7);
  EXPECT_EQ(rig.Composition(305, 305), rig.Background(305, 305));

  // Told of the write, the next frame restores the whole composition.
  rig.reader().Video().ForgetDrawnRects();
  rig.Frame(320, 320);
  EXPECT_EQ(rig.Composition(500, 400), background);

  // A frame that changes the page restores it whole as well.
  poke(500, 400, 9);
  rig.Frame(300, 5, false, true);  // the right button on the top strip: nothing to scroll
  EXPECT_EQ(rig.Composition(500, 400), 9);
  // The same page drawn again writes nothing to the background: still only
  // what the sprites covered. (The first time after the engine was told of
  // a write it draws every row again, so that nothing stale stays.)
  rig.reader().ScrollTo(0);
  rig.Frame(300, 200);
  EXPECT_EQ(rig.Composition(500, 400), background);
  poke(500, 400, 9);
  rig.reader().ScrollTo(0);
  rig.Frame(300, 200);
  EXPECT_EQ(rig.Composition(500, 400), 9);
  // A page that changes restores the rows drawn (and the sprites'
  // rectangles), not the rows the drawing left alone.
  poke(400, 30, 9);
  rig.reader().ScrollTo(2);  // row 0 of the text goes; the rows below stay blank
  rig.Frame(300, 200);
  EXPECT_EQ(rig.Composition(400, 30), rig.Background(400, 30));
  EXPECT_EQ(rig.Composition(500, 400), 9);
  rig.reader().Video().ForgetDrawnRects();
  rig.Frame(310, 200);
  EXPECT_EQ(rig.Composition(500, 400), background);
}

}  // namespace
}  // namespace folio::test
