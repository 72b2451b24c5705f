// The interaction loop: the pointer over the hot areas, what reaches the
// screen, the icon browser, the erase option and the end of the loop.
#include <gtest/gtest.h>

#include "tests/app/rig.h"

namespace folio::test {
namespace {

// 27 rows, no scrolling: row 0 is one link (176) across all 61 columns;
// row r from 1 to 26 is 10 plain characters, then a link (176 + r) to the
// last column.
std::string PanelEditorial() {
  // A link is its id byte, its text and a zero byte. The id takes no cell, so 61 characters fill
  // row 0, and 10 plain ones with 51 linked ones fill the others. The zero is appended as a
  // character of the string; "#" closes the text.
  std::string text;
  for (int r = 0; r < 27; ++r) {
    if (r == 0) {
      text += char(176);
      text += std::string(61, 'x');
    } else {
      text += std::string(10, 'a');
      text += char(176 + r);
      text += std::string(51, 'y');
    }
    text += '\0';
    if (r < 26) text += "\r\n";
  }
  return text + "#";
}

// Maps the reader's cursor shape to the colour its sprite has in the fixture, so that a pixel
// tells which pointer was drawn. Shape 1, the arrow, takes the default branch.
uint8_t PointerColour(uint8_t shape) {
  switch (shape) {
    case 2:
      return kHandColour;
    case 3:
      return kUpColour;
    case 4:
      return kDownColour;
    default:
      return kArrowColour;
  }
}

// One bit for each control, so that the expectation for a pointer position fits in one value and
// each control can be tested by itself.
enum Lit : uint8_t { kNone = 0, kLeftArrow = 1, kRightArrow = 2, kScrollUp = 4, kScrollDown = 8 };

// One pointer position with the shape, HoverId and lit control expected after a frame there. Rows
// that leave out lit expect all four controls dark.
struct HotCase {
  uint16_t x, y;
  uint8_t shape, hover;
  uint8_t lit = kNone;
};

TEST(LoopTest, ThePointerTakesItsShapeAndHoverIdFromTheHotAreas) {
  // The panel rows follow from cells of 8 by 16: column (x - 125) / 8 and row (y - 24) / 16. At
  // (205, 50) that is column 10, the first linked one, and row 1, so the id is 177; at x 204 the
  // column is still 9, plain text. At (300, 232) the row is 13 and the id 189.
  const HotCase cases[] = {
      {0, 0, 1, 0},
      {300, 300, 2, 193},
      // Top strip: x 121 to 599, y 0 to 15.
      {121, 0, 3, 0},
      {120, 0, 1, 0},
      {599, 15, 3, 0},
      {600, 5, 1, 0},
      {300, 16, 1, 0},
      // Bottom strip: x 121 to 599, y 461 to 478; a reading of 460 is nudged into it.
      {300, 461, 4, 0},
      {300, 460, 4, 0},
      {300, 459, 1, 0},
      {121, 478, 4, 0},
      {120, 478, 1, 0},
      {599, 478, 4, 0},
      {600, 478, 1, 0},
      // Icon area: x 20 to 95, y 17 to 87.
      {20, 17, 2, 176},
      {95, 87, 2, 176},
      {19, 50, 1, 0, kLeftArrow},
      {96, 50, 1, 0},
      {50, 16, 1, 0},
      {50, 88, 1, 0},
      // Text panel: x 126 to 612, y 25 to 455; x 125 and y 24 belong to no cell.
      {125, 30, 1, 0},
      {126, 30, 2, 176},
      {130, 24, 1, 0},
      {130, 25, 2, 176},
      {204, 50, 1, 0},
      {205, 50, 2, 177},
      {612, 455, 2, 202},
      {613, 455, 1, 0},
      {612, 456, 1, 0},
      // The nudged rows: 215 becomes 216, text row 12; the others stay in their row.
      {300, 214, 2, 187},
      {300, 215, 2, 188},
      {300, 231, 2, 188},
      {300, 232, 2, 189},
      {300, 101, 2, 180},
      {300, 102, 2, 180},
      {300, 204, 2, 187},
      {300, 307, 2, 193},
      {300, 408, 2, 200},
      {300, 409, 2, 200},
      // The controls light up but change neither shape nor HoverId.
      {14, 106, 1, 0, kScrollUp},
      {105, 139, 1, 0, kScrollUp},
      {13, 120, 1, 0},
      {106, 120, 1, 0},
      {50, 105, 1, 0},
      {50, 140, 1, 0},
      {14, 438, 1, 0, kScrollDown},
      {105, 471, 1, 0, kScrollDown},
      {50, 437, 1, 0},
      {50, 472, 1, 0},
      {0, 12, 1, 0, kLeftArrow},
      {19, 94, 1, 0, kLeftArrow},
      {10, 11, 1, 0},
      {10, 95, 1, 0},
      {99, 12, 1, 0, kRightArrow},
      {117, 89, 1, 0, kRightArrow},
      {98, 50, 1, 0},
      {118, 50, 1, 0},
      {110, 90, 1, 0},
  };
  ReaderRig rig(PanelEditorial());
  rig.StartUp();
  // All cases run on one rig, so each frame must also undo what the one before it lit or drew.
  for (const HotCase& c : cases) {
    rig.Frame(c.x, c.y);
    // The row is read back because a frame may nudge it: for 460 the pointer is drawn from 461,
    // and its pixel has to be looked for there.
    const uint16_t y = rig.reader().Input().MouseY();
    const std::string at = "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
    EXPECT_EQ(rig.reader().CursorShape(), c.shape) << at;
    EXPECT_EQ(rig.reader().HoverId(), c.hover) << at;
    EXPECT_EQ(rig.Screen(c.x, y), PointerColour(c.shape)) << at;
    // Corners of each control that no pointer in the table covers.
    EXPECT_EQ(rig.Screen(0, 94) == kLeftArrowLitColour, (c.lit & kLeftArrow) != 0) << at;
    // Comparing two truth values checks both directions: the control is lit when the case says so
    // and dark in every other case, including right after a frame that lit it.
    EXPECT_EQ(rig.Screen(98, 94) == kRightArrowLitColour, (c.lit & kRightArrow) != 0) << at;
    EXPECT_EQ(rig.Screen(13, 140) == kScrollUpLitColour, (c.lit & kScrollUp) != 0) << at;
    EXPECT_EQ(rig.Screen(13, 471) == kScrollDownLitColour, (c.lit & kScrollDown) != 0) << at;
  }
}

TEST(LoopTest, TheNudgedRowIsWhatEveryLaterStepAndTheNextFrameSee) {
  ReaderRig rig(PanelEditorial());
  rig.StartUp();
  // These are all the rows that are moved down by one. The pointer column, 50, keeps clear of the
  // text panel.
  for (uint16_t row : {102, 204, 215, 307, 409, 460}) {
    rig.Frame(50, row);
    EXPECT_EQ(rig.reader().Input().MouseY(), row + 1) << row;
    EXPECT_EQ(rig.Screen(50, row + 1), kArrowColour) << row;
    EXPECT_NE(rig.Screen(50, row), kArrowColour) << row << ": drawn one row down";
    // Moving away makes the last position the previous one. PrevMouseY must then hold the nudged
    // row, 103 after 102, since that is where the old sprite stands.
    rig.Frame(50, 300);
    EXPECT_EQ(rig.reader().Input().PrevMouseY(), row + 1) << row;
  }
  // Direct neighbours of the nudged rows, and the last row the pointer can reach, must pass
  // through unchanged.
  for (uint16_t row : {101, 103, 214, 216, 459, 461, 478}) {
    rig.Frame(50, row);
    EXPECT_EQ(rig.reader().Input().MouseY(), row) << row;
  }
}

TEST(LoopTest, ThePointerIsDrawnLastAndItsOldPlaceIsRestored) {
  ReaderRig rig(PanelEditorial());
  rig.StartUp();
  rig.Frame(30, 30);  // over the icon: the hand, over the icon's pixels
  EXPECT_EQ(rig.Screen(30, 30), kHandColour);
  // The hand starts at 30 and is 20 pixels wide and high, so 49 is its last row and column, and 50
  // already belongs to the icon.
  EXPECT_EQ(rig.Screen(49, 49), kHandColour);
  EXPECT_EQ(rig.Screen(50, 30), IconColour(1)) << "20 x 20";
  EXPECT_EQ(rig.Screen(30, 50), IconColour(1)) << "20 x 20";
  rig.Frame(50, 300);
  EXPECT_EQ(rig.Screen(30, 30), IconColour(1)) << "the previous rectangle is copied again";
  EXPECT_EQ(rig.Screen(50, 300), kArrowColour);
}

TEST(LoopTest, ThePointerAtTheBottomEdgeReachesRowsThatAreNeverShown) {
  ReaderRig rig(PanelEditorial());
  rig.StartUp();
  rig.Frame(50, 300);
  // A sprite of 20 rows starting at 478 ends at row 497, while the screen shows rows up to 479.
  // Two rows are visible; the rest go into the composition and into display memory below the
  // picture.
  rig.Frame(50, 478);
  EXPECT_EQ(rig.reader().Input().MouseY(), 478);
  for (uint32_t x = 50; x < 70; ++x) {
    EXPECT_EQ(rig.Screen(x, 478), kArrowColour);
    EXPECT_EQ(rig.Screen(x, 479), kArrowColour);
    EXPECT_EQ(rig.Composition(x, 497), kArrowColour) << "the sprite is drawn unclipped";
    // Display memory is addressed directly, 640 bytes to a row, because this row lies beneath the
    // visible picture.
    EXPECT_EQ(rig.pc().DisplayMemory()[497 * 640 + x], kArrowColour) << "below the visible screen";
    EXPECT_NE(rig.Composition(x, 498), kArrowColour);
  }
  EXPECT_EQ(rig.Screen(50, 477), FixtureMenuPixel(477));
  // Moving away must bring back the menu pixels in the two visible rows, which shows that
  // restoring works for a rectangle that runs past the bottom edge.
  rig.Frame(50, 300);
  EXPECT_EQ(rig.Screen(50, 478), FixtureMenuPixel(478));
  EXPECT_EQ(rig.Screen(50, 479), FixtureMenuPixel(479));
}

TEST(LoopTest, ThePointerAtTheRightEdgeShowsOneColumnAndDoesNotWrap) {
  ReaderRig rig(PanelEditorial());
  rig.StartUp();
  // Column 639 is the last one, so a single column of the 20 can be seen.
  rig.Frame(639, 300);
  EXPECT_EQ(rig.reader().Input().MouseX(), 639);
  for (uint32_t y = 300; y < 320; ++y) {
    EXPECT_EQ(rig.Screen(639, y), kArrowColour) << y;
    EXPECT_EQ(rig.Screen(638, y), FixtureMenuPixel(y)) << y;
    // In a buffer 640 wide, column 640 of row y is column 0 of row y + 1. Pixels written past the
    // right edge would therefore turn up here, one row down.
    for (uint32_t x = 0; x < 20; ++x) ASSERT_NE(rig.Composition(x, y + 1), kArrowColour) << x << ", " << y;
  }
}

TEST(LoopTest, ScrollPointersAreCopiedTwentyFourColumnsWideInAnOrdinaryFrame) {
  struct Case {
    uint16_t x, y;
    uint8_t colour;
  };
  // 300 is a multiple of four and 302 is not, so both an aligned and an unaligned left edge are
  // tried.
  for (Case c : {Case{300, 5, kUpColour}, Case{302, 462, kDownColour}}) {
    ReaderRig rig(PanelEditorial());
    rig.StartUp();
    // The first frame ends with a copy of the whole composition, which would hide the limit of 24
    // columns, so it is used up before the frame under test.
    rig.Frame(50, 300);
    rig.Frame(c.x, c.y);
    // The copy starts at x rounded down to a multiple of four. For 302 it runs from 300 to 323,
    // while the sprite covers 302 to 326, so columns 324 to 326 stay off the screen; for 300 only
    // column 324 does.
    const uint32_t left = c.x & ~3u;
    for (uint32_t y = c.y; y < c.y + 17u; ++y) {
      for (uint32_t x = c.x; x < left + 24; ++x) EXPECT_EQ(rig.Screen(x, y), c.colour) << x << ", " << y;
      for (uint32_t x = left + 24; x < c.x + 25u; ++x) {
        EXPECT_EQ(rig.Composition(x, y), c.colour) << "25 wide in the composition: " << x << ", " << y;
        EXPECT_EQ(rig.Screen(x, y), rig.Background(x, y)) << "not on the screen: " << x << ", " << y;
      }
    }
    // The bound of 480 keeps the check on visible rows: the pointer at 462 ends at 478, which
    // leaves just row 479 to look at.
    for (uint32_t y = c.y + 17u; y < std::min(c.y + 20u, 480u); ++y)
      EXPECT_EQ(rig.Screen(c.x, y), rig.Background(c.x, y)) << "17 high: " << y;
  }
}

TEST(LoopTest, TheFirstFrameEndsWithTheWholeComposition) {
  ReaderRig rig(PanelEditorial());
  rig.StartUp();
  // The pointer stands below the text panel, so it covers none of the cells checked next.
  rig.Frame(300, 470);
  EXPECT_TRUE(rig.CellOnScreen(0, 0, 'x', true));
  EXPECT_TRUE(rig.CellOnScreen(26, 60, 'y', true));
  EXPECT_TRUE(rig.CellOnScreen(5, 9, 'a', false));
  EXPECT_FALSE(rig.reader().PageDirty());
}

// Icon browser.

struct BrowserStep {
  // Pointer position and buttons held during one frame, then the icon index and the click latch
  // expected after it.
  uint16_t x, y;
  bool left, right;
  uint16_t index;
  bool latch;
};

void PlayBrowser(const char* name, const std::vector<BrowserStep>& steps) {
  ReaderRig rig(ArticleText({"editorial"}));
  rig.StartUp();
  // The icon on the screen lags one frame behind the index, because it is drawn before the arrows
  // are handled. This holds the index of the frame before, starting with icon 1.
  uint16_t shown = 1;
  int n = 0;
  for (const BrowserStep& s : steps) {
    ++n;
    rig.Frame(s.x, s.y, s.left, s.right);
    EXPECT_EQ(rig.reader().IconIndex(), s.index) << name << ", frame " << n;
    EXPECT_EQ(rig.reader().ClickLatch(), s.latch) << name << ", frame " << n;
    // The icon is drawn with the index the previous frame left.
    EXPECT_EQ(rig.Screen(90, 80), IconColour(shown)) << name << ", frame " << n;
    shown = s.index;
  }
}

// Points inside the two arrows: the right one spans x 99 to 117 and the left one x 0 to 19.
constexpr uint16_t kRightX = 100, kLeftX = 5, kArrowY = 50;

TEST(IconBrowserTest, TheRightButtonPagesEveryFrameTheLeftOncePerPress) {
  PlayBrowser("right held", {{kRightX, kArrowY, false, true, 2, false},
                             {kRightX, kArrowY, false, true, 3, false},
                             {kRightX, kArrowY, false, true, 4, false},
                             {kLeftX, kArrowY, false, true, 3, false},
                             {kLeftX, kArrowY, false, true, 2, false}});
  // The latch starts armed, so the first press steps to 2 and disarms it. Holding does nothing
  // more, the first frame with the button up arms it again, and the next press gives 3. It does
  // not matter which arrow the release happens over.
  PlayBrowser("left pressed and released", {{kRightX, kArrowY, true, false, 2, false},
                                            {kRightX, kArrowY, true, false, 2, false},
                                            {kRightX, kArrowY, true, false, 2, false},
                                            {kRightX, kArrowY, false, false, 2, true},
                                            {kRightX, kArrowY, true, false, 3, false},
                                            {kLeftX, kArrowY, false, false, 3, true},
                                            {kLeftX, kArrowY, true, false, 2, false},
                                            {kLeftX, kArrowY, true, false, 2, false}});
  // The two buttons share one step: with both down the index goes from 1 to 2, not to 3.
  PlayBrowser("both buttons with the latch armed step once",
              {{kRightX, kArrowY, true, true, 2, false}, {kRightX, kArrowY, false, false, 2, true},
               {kLeftX, kArrowY, true, true, 1, false}});
  // After a step with the right button, a left press in the next frame does nothing; the left
  // button has to be seen up once before it can step.
  PlayBrowser("a right-button step disarms the latch", {{kRightX, kArrowY, false, true, 2, false},
                                                        {kRightX, kArrowY, true, false, 2, false},
                                                        {kRightX, kArrowY, false, false, 2, true},
                                                        {kRightX, kArrowY, true, false, 3, false}});
  PlayBrowser("the latch is armed away from the arrows",
              {{kRightX, kArrowY, true, false, 2, false}, {300, 300, false, false, 2, true},
               {kRightX, kArrowY, true, false, 3, false}});
  // The latch is disarmed by a step, not by the press itself, so it is still armed when the held
  // button reaches the arrow.
  PlayBrowser("a press away from the arrows does nothing",
              {{300, 300, true, true, 1, true}, {kRightX, kArrowY, true, false, 2, false}});
}

TEST(IconBrowserTest, TheIndexStaysWithinOneToTwentyTwo) {
  ReaderRig rig(ArticleText({"editorial"}));
  rig.StartUp();
  rig.Frame(kLeftX, kArrowY, false, true);
  EXPECT_EQ(rig.reader().IconIndex(), 1);
  EXPECT_EQ(rig.Screen(0, 94), kLeftArrowLitColour) << "the arrow still lights";
  rig.Frame(kLeftX, kArrowY, true, false);
  EXPECT_EQ(rig.reader().IconIndex(), 1);
  // Going from 1 to 22 takes 21 steps; the remaining frames push against the upper limit.
  for (int i = 0; i < 30; ++i) rig.Frame(kRightX, kArrowY, false, true);
  EXPECT_EQ(rig.reader().IconIndex(), 22);
  rig.Frame(50, 50);
  // The icon's id is 175 plus its index, so icon 22 gives 197.
  EXPECT_EQ(rig.reader().HoverId(), 197);
  EXPECT_EQ(rig.Screen(90, 80), IconColour(22));
  for (int i = 0; i < 30; ++i) rig.Frame(kLeftX, kArrowY, false, true);
  EXPECT_EQ(rig.reader().IconIndex(), 1);
}

TEST(IconBrowserTest, EveryButtonTestAsksTheDriverAfreshInTheOrderOfTheSteps) {
  // Mouse calls in a frame on the right arrow with nothing to scroll: 1 and 2
  // the left button (open, latch), 3 the position, 4 the right button and
  // 5 the left button of the arrow.
  struct Case {
    const char* name;
    uint8_t leftDownAtCall, rightDownAtCall;  // a bit per call, bit n for call n
    bool latchBefore;
    uint16_t index;
  };
  // Every case starts at index 2. In the first, the left button is up at call 2, which arms the
  // latch, and down at call 5, which steps to 3. In the second it is down at call 2, so the latch
  // stays disarmed. The fourth and fifth put a button down just when the other one is asked for,
  // which must have no effect.
  const Case cases[] = {
      {"down at the open test, up at the latch test, down at the arrow", 0b100010, 0, false, 3},
      {"down at the latch test only", 0b000100, 0, false, 2},
      {"right down at its own test", 0, 0b010000, false, 3},
      {"right down only when the left is asked", 0, 0b100000, false, 2},
      {"left down at the arrow's right test only", 0b010000, 0, true, 2},
      {"left down at the arrow's left test only", 0b100000, 0, true, 3},
  };
  for (const Case& c : cases) {
    ReaderRig rig(ArticleText({"editorial"}));
    rig.StartUp();
    // A step with the right button both moves the index to 2 and disarms the latch; the optional
    // frame after it, with no button down, arms it.
    rig.Frame(kRightX, kArrowY, false, true);  // index 2, latch disarmed
    if (c.latchBefore) rig.Frame(kRightX, kArrowY);
    ASSERT_EQ(rig.reader().ClickLatch(), c.latchBefore);
    int call = 0;
    // The count goes up before the buttons are set, so bit n decides the answer to call n and bit
    // 0 is unused.
    rig.host().onPoll = [&](emu::EmulatedPc& pc) {
      ++call;
      pc.SetMouseButton(emu::MouseButton::kLeft, (c.leftDownAtCall >> call) & 1);
      pc.SetMouseButton(emu::MouseButton::kRight, (c.rightDownAtCall >> call) & 1);
    };
    rig.Frame(kRightX, kArrowY);
    rig.host().onPoll = nullptr;
    // The bits mean what the table says only while a frame makes exactly these five calls; one
    // more or one fewer would shift them.
    EXPECT_EQ(call, 5) << c.name;
    EXPECT_EQ(rig.reader().IconIndex(), c.index) << c.name;
  }
}

// The erase option.

TEST(LoopTest, WithoutEraseTheCompositionKeepsEverySpriteAndNeverShowsTheText) {
  // An empty argument list leaves erasing on, and "noerase" turns it off.
  for (bool erase : {true, false}) {
    ReaderRig rig(ArticleText({"Hi there"}), erase ? std::vector<std::string>{} : std::vector<std::string>{"noerase"});
    rig.StartUp();
    ASSERT_EQ(rig.reader().EraseOption(), erase);
    rig.Frame(300, 300);
    EXPECT_EQ(rig.CellOnScreen(0, 0, 'H', false), erase) << erase;
    if (!erase) {
      // These pixel rows hold text row 0. Without erasing they must show the bare menu background,
      // even after the first frame's full copy.
      for (uint32_t y = 24; y < 40; ++y)
        for (uint32_t x = 125; x < 200; ++x) ASSERT_EQ(rig.Screen(x, y), FixtureMenuPixel(y)) << x << ", " << y;
    }
    rig.Frame(50, 120);  // lights the scroll-up button
    rig.Frame(400, 300);
    // Each comparison is matched against !erase, so one line covers both runs: old sprites and the
    // lit button vanish with erasing and stay without it.
    EXPECT_EQ(rig.Screen(300, 300) == kArrowColour, !erase) << "the trail, erase " << erase;
    EXPECT_EQ(rig.Screen(50, 120) == kArrowColour, !erase) << "the trail, erase " << erase;
    EXPECT_EQ(rig.Screen(13, 140) == kScrollUpLitColour, !erase) << "stays lit, erase " << erase;
    EXPECT_EQ(rig.Screen(400, 300), kArrowColour);
  }
}

// The end of the loop.

TEST(LoopTest, TheLoopEndsAtTheReleaseOfEscAndLeavesTheKeyBufferAlone) {
  ReaderRig rig(ArticleText({"editorial"}));
  rig.StartUp();
  EXPECT_FALSE(rig.Frame(300, 300));
  rig.pc().KeyEvent(0x1E, true, 'a');
  EXPECT_FALSE(rig.Frame(300, 300));
  rig.pc().KeyEvent(emu::scan::kEsc, true, 27);
  EXPECT_FALSE(rig.Frame(300, 300)) << "a press alone";
  rig.pc().KeyEvent(emu::scan::kEsc, false);
  // The port holds just the latest byte, so the press of Space replaces the release of Esc before
  // the frame looks at it.
  rig.pc().KeyEvent(emu::scan::kSpace, true, ' ');
  EXPECT_FALSE(rig.Frame(300, 300)) << "a release hidden by a later key";
  rig.pc().KeyEvent(emu::scan::kEsc, true, 27);
  rig.pc().KeyEvent(emu::scan::kEsc, false);
  EXPECT_TRUE(rig.Frame(300, 300));
  EXPECT_TRUE(rig.reader().Input().EscReleased()) << "the port keeps its byte";
  int keys = 0;
  platform::Platform services = rig.pc().Services();
  while (services.keyboard.KeyWaiting()) {
    services.keyboard.ReadKey();
    ++keys;
  }
  // The four are the presses: 'a', Esc, Space and Esc again. Releases add nothing to the buffer.
  EXPECT_EQ(keys, 4) << "the loop takes no key from the buffer";
}

TEST(LoopTest, AnEscReleasedBeforeTheLoopEndsItAfterItsFirstFrame) {
  ReaderRig rig(ArticleText({"Hi"}));
  rig.StartUp();
  // The release is already in the port when the first frame begins. The frame must still do all
  // its work and report the end only afterwards.
  rig.pc().KeyEvent(emu::scan::kEsc, true, 27);
  rig.pc().KeyEvent(emu::scan::kEsc, false);
  EXPECT_TRUE(rig.Frame(300, 300));
  EXPECT_TRUE(rig.CellOnScreen(0, 0, 'H', false)) << "the first frame still ends with the whole composition";
}

TEST(LoopTest, RunInteractionLoopRunsFramesUntilTheReleaseOfEsc) {
  ReaderRig rig(ArticleText({"editorial"}));
  rig.StartUp();
  // MoveMouse takes the driver's units, twice the screen position, so both coordinates are
  // doubled.
  rig.pc().MoveMouse(2 * kRightX, 2 * kArrowY);
  rig.pc().SetMouseButton(emu::MouseButton::kRight, true);
  rig.host().onPort60 = [](emu::EmulatedPc& pc, int read) {
    // Each frame reads the port once, at its end. The release typed at read 4 is found at read 5,
    // so five frames run and the held right button takes the index from 1 to 6.
    if (read == 4) {
      pc.KeyEvent(emu::scan::kEsc, true, 27);
      pc.KeyEvent(emu::scan::kEsc, false);
    }
  };
  rig.reader().RunInteractionLoop();
  EXPECT_EQ(rig.host().port60Reads, 5);
  EXPECT_EQ(rig.reader().IconIndex(), 6) << "one step a frame";
}

}  // namespace
}  // namespace folio::test
