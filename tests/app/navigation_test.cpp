// Moving between articles (links and the icon) and within one (the scroll
// controls).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "tests/app/rig.h"

namespace folio::test {
namespace {

// Builds a link as article text holds it: the id byte, the visible text, then a zero byte that
// closes it. The character '\0' is appended because a string literal "\0" would append nothing.
// The two marker bytes take no cell: "go " + Link(181, "next") reads "go next" on the page, with
// the link on columns 3 to 6.
std::string Link(uint8_t id, std::string_view text) { return char(id) + std::string(text) + '\0'; }

// Text of a PageMap row, its characters up to the first blank cell.
std::string RowText(app::Reader& reader, uint16_t row) {
  std::string text;
  for (uint16_t c = 0; c < article::PageColumns; ++c) {
    const article::Cell cell = reader.Page().PageMap()[article::PageColumns * row + c];
    // Spaces are stored as characters, so they stay in the result; the zero cells that fill a row
    // after its text end it.
    if (cell.character == 0) break;
    text += char(cell.character);
  }
  return text;
}

// Cell column c of row 0 is hit at x = 126 + 8 c.
constexpr uint16_t CellX(uint16_t column) { return uint16_t(126 + 8 * column); }
constexpr uint16_t kRow0Y = 30;

// A frame first opens the article of the HoverId the previous frame left, then hit-tests the
// pointer on the page now loaded. A press therefore needs the pointer on the link one frame
// earlier.
TEST(LinkTest, APressOverALinkOpensItsArticleAtTheStartOfTheNextFrame) {
  ReaderRig rig(ArticleText({"go " + Link(181, "next") + " end"}));
  rig.Put("clanek.181", ArticleText({"go " + Link(182, "more") + " end", "second"}));
  rig.Put("clanek.182", ArticleText({"last page"}));
  rig.StartUp();

  // Leaves the pointer off the link, so that the next frame's press finds no link to open.
  rig.Frame(300, 300);
  rig.Frame(CellX(4), kRow0Y, true, false);  // pressed while moving onto the link
  EXPECT_EQ(RowText(rig.reader(), 0), "go next end") << "the press acts on the previous frame's HoverId";
  EXPECT_EQ(rig.reader().HoverId(), 181);

  // Column 4 lies in "next" on the old page and in "more" on the new one, so the same pointer
  // position moves HoverId from 181 to 182 within this frame.
  rig.Frame(CellX(4), kRow0Y, true, false);
  EXPECT_EQ(RowText(rig.reader(), 0), "go more end");
  EXPECT_EQ(RowText(rig.reader(), 1), "second");
  EXPECT_EQ(rig.reader().HoverId(), 182) << "hit-tested on the new page";
  EXPECT_TRUE(rig.CellOnScreen(0, 3, 'm', true)) << "the new page reaches the screen in the same frame";
  EXPECT_TRUE(rig.CellOnScreen(1, 0, 's', false));

  // The button was never let up, so opening depends on its state and not on a fresh press. The
  // page this loads has no link, which ends the chain.
  rig.Frame(CellX(4), kRow0Y, true, false);  // still held: the link under it opens next
  EXPECT_EQ(RowText(rig.reader(), 0), "last page");
  EXPECT_EQ(rig.reader().HoverId(), 0);
  rig.Frame(CellX(4), kRow0Y, true, false);
  EXPECT_EQ(RowText(rig.reader(), 0), "last page");
}

// The icon stays under the pointer whichever article is shown, so HoverId remains 176 and a held
// button loads again each frame. Replacing the file between frames makes each reload visible in
// the text.
TEST(LinkTest, AHeldButtonOnTheIconLoadsItsArticleInEveryFrame) {
  ReaderRig rig(ArticleText({"editorial"}));
  rig.Put("clanek.176", ArticleText({"first version"}));
  rig.StartUp();
  rig.Frame(50, 50);
  EXPECT_EQ(rig.reader().HoverId(), 176);
  rig.Frame(50, 50, true, false);
  EXPECT_EQ(RowText(rig.reader(), 0), "first version");
  rig.Put("clanek.176", ArticleText({"second version"}));
  rig.Frame(50, 50, true, false);
  EXPECT_EQ(RowText(rig.reader(), 0), "second version");
  EXPECT_TRUE(rig.CellOnScreen(0, 0, 's', false));
  rig.Put("clanek.176", ArticleText({"third version"}));
  rig.Frame(50, 50);
  EXPECT_EQ(RowText(rig.reader(), 0), "second version") << "released: no load";
}

TEST(LinkTest, IconIOpensClanekOneHundredSeventyFivePlusI) {
  ReaderRig rig(ArticleText({"editorial"}));
  for (int id = 176; id <= 197; ++id) rig.Put("clanek." + std::to_string(id), ArticleText({"article " + std::to_string(id)}));
  rig.StartUp();
  uint16_t index = 1;
  // The index carries over from one wanted icon to the next, so the right presses add up: none for
  // 1, one for 2, nine more for 11 and eleven more for 22, which opens 197.
  for (uint16_t wanted : {1, 2, 11, 22}) {
    for (; index < wanted; ++index) rig.Frame(100, 50, false, true);
    ASSERT_EQ(rig.reader().IconIndex(), wanted);
    // Puts the icon's id in HoverId before the press, which acts on the previous frame's value.
    rig.Frame(50, 50);
    EXPECT_EQ(rig.reader().HoverId(), 175 + wanted);
    rig.Frame(50, 50, true, false);
    EXPECT_EQ(RowText(rig.reader(), 0), "article " + std::to_string(175 + wanted));
  }
}

TEST(LinkTest, OpenArticleNamesTheFileByTheIdInDecimal) {
  ReaderRig rig(ArticleText({"editorial"}));
  for (int id : {176, 200, 226, 5, 42}) rig.Put("clanek." + std::to_string(id), ArticleText({"id " + std::to_string(id)}));
  // A decoy: if id 5 were padded to three digits, this file would open and the row would read
  // "padded".
  rig.Put("clanek.005", ArticleText({"padded"}));
  rig.StartUp();
  for (int id : {176, 200, 226, 5, 42}) {
    rig.reader().OpenArticle(article::ArticleId(id));
    EXPECT_EQ(RowText(rig.reader(), 0), "id " + std::to_string(id));
    EXPECT_EQ(rig.reader().TopLine(), 0);
    // No frame has run since the article was opened, so the page still waits to be drawn.
    EXPECT_TRUE(rig.reader().PageDirty());
  }
}

TEST(LinkTest, OpeningTheShownArticleAgainShowsItFromRowZero) {
  ReaderRig rig(ArticleText({"editorial"}));
  rig.Put("clanek.176", ArticleWithLastTopLine(10));
  rig.StartUp();
  rig.Frame(50, 50);
  rig.Frame(50, 50, true, false);
  ASSERT_EQ(RowText(rig.reader(), 0), "row 0");
  // Both effects fall in one frame: the reload uses the HoverId left from the icon and goes to row
  // 0, then the scroll uses the present pointer position and gives 2. On the next frame HoverId no
  // longer names the icon, so the row simply goes from 2 to 4.
  rig.Frame(300, 470, true, false);  // reloads (the icon was under the pointer), then scrolls
  EXPECT_EQ(rig.reader().TopLine(), 2);
  rig.Frame(300, 470, true, false);
  EXPECT_EQ(rig.reader().TopLine(), 4);
  EXPECT_EQ(RowText(rig.reader(), 0), "row 4");
  rig.Frame(50, 50);
  EXPECT_EQ(rig.reader().TopLine(), 4);
  rig.Frame(50, 50, true, false);
  EXPECT_EQ(rig.reader().TopLine(), 0);
  EXPECT_EQ(RowText(rig.reader(), 0), "row 0");
  EXPECT_TRUE(rig.CellOnScreen(0, 4, '0', false));
}

// After the failed load the reader must be at row 0 with nothing left to draw, and must still open
// another article. The text shown in between is not checked.
TEST(LinkTest, ALinkToAnAbsentArticleLeavesTheReaderWorking) {
  ReaderRig rig(ArticleText({"see " + Link(199, "nowhere"), "second"}));
  rig.Put("clanek.176", ArticleText({"present"}));
  rig.StartUp();
  rig.Frame(CellX(5), kRow0Y);
  ASSERT_EQ(rig.reader().HoverId(), 199);
  EXPECT_FALSE(rig.Frame(CellX(5), kRow0Y, true, false));
  EXPECT_EQ(rig.reader().TopLine(), 0);
  EXPECT_FALSE(rig.reader().PageDirty());
  rig.Frame(50, 50);
  rig.Frame(50, 50, true, false);
  EXPECT_EQ(RowText(rig.reader(), 0), "present");
  EXPECT_TRUE(rig.CellOnScreen(0, 0, 'p', false));
}

// Scrolling.

enum Control : uint8_t { kUpStrip, kUpButton, kDownStrip, kDownButton };

// One frame with the pointer on a control and the buttons as given; topLine is the row expected
// after it.
struct ScrollStep {
  Control control;
  bool left, right;
  int16_t topLine;
};

// The steps run on one reader, so each starts from the row the step before it left. lastTopLine is
// negative for an article too short to fill the panel.
struct ScrollCase {
  const char* name;
  int lastTopLine;
  std::vector<ScrollStep> steps;
};

FrameInput At(Control control, bool left, bool right) {
  switch (control) {
    case kUpStrip:
      return {300, 5, left, right};
    case kUpButton:
      return {50, 120, left, right};
    case kDownStrip:
      return {300, 470, left, right};
    case kDownButton:
      return {50, 450, left, right};
  }
  // Reached by no enumerator; it gives the function a result for any other value of the enum's
  // type.
  return {};
}

TEST(ScrollTest, TheControlsMoveTopLineAsFarAsTheirConditionsAllow) {
  // The up control acts while the row is above 1, the down control while it is below lastTopLine.
  // That test is made once for both buttons; then left moves two rows and right jumps to the end.
  // With last 5, left takes 4 to 6, past the end, and a right press at 6 does nothing. Both
  // buttons at 4 give 6 and then 5, since the test was passed at 4.
  const ScrollCase cases[] = {
      {"last 4",
       4,
       {{kDownStrip, true, false, 2},
        {kDownStrip, true, false, 4},
        {kDownStrip, true, false, 4},
        {kUpStrip, true, false, 2},
        {kUpStrip, true, false, 0},
        {kUpStrip, true, false, 0}}},
      {"last 5",
       5,
       {{kDownStrip, true, false, 2},
        {kDownStrip, true, false, 4},
        {kDownStrip, true, false, 6},
        {kDownStrip, true, false, 6},
        {kDownStrip, false, true, 6},
        {kUpStrip, false, true, 0},
        {kDownStrip, false, true, 5},
        {kUpStrip, true, false, 3},
        {kUpStrip, true, false, 1},
        {kUpStrip, true, false, 1},
        {kUpStrip, false, true, 1}}},
      {"last 1",
       1,
       {{kDownStrip, true, false, 2}, {kDownStrip, true, false, 2}, {kUpStrip, true, false, 0}, {kDownStrip, false, true, 1},
        {kDownStrip, true, true, 1}}},
      {"the buttons act as the strips", 9,
       {{kDownButton, true, false, 2}, {kDownButton, false, true, 9}, {kUpButton, true, false, 7}, {kUpButton, false, true, 0}}},
      {"both buttons on the up control at 6: 4, then 0", 9,
       {{kDownStrip, true, false, 2}, {kDownStrip, true, false, 4}, {kDownStrip, true, false, 6}, {kUpStrip, true, true, 0}}},
      {"both buttons on the down control at 0: 2, then 9", 9, {{kDownStrip, true, true, 9}}},
      {"both on the down control at 4 of 5: 6, then 5", 5,
       {{kDownStrip, true, false, 2}, {kDownStrip, true, false, 4}, {kDownStrip, true, true, 5}}},
      {"both on the up control at 3: 1, then 0", 5,
       {{kDownStrip, false, true, 5}, {kUpStrip, true, false, 3}, {kUpStrip, true, true, 0}}},
      {"27 rows: no scrolling", 0,
       {{kDownStrip, true, false, 0}, {kDownStrip, false, true, 0}, {kDownButton, true, true, 0}, {kUpStrip, true, true, 0}}},
      {"a short article: no scrolling", -20, {{kDownStrip, true, true, 0}, {kDownButton, false, true, 0}}},
      {"one line: no scrolling", -25, {{kDownStrip, true, true, 0}}},
  };
  for (const ScrollCase& c : cases) {
    ReaderRig rig(ArticleWithLastTopLine(c.lastTopLine));
    rig.StartUp();
    // The expected rows hold only for this last row, so a case whose article came out otherwise
    // stops here.
    ASSERT_EQ(rig.reader().Store().LastTopLine(), c.lastTopLine) << c.name;
    // Brings the pointer to the first control with no button down, so that the first step's press
    // starts from a settled pointer.
    rig.Frame(At(c.steps.front().control, false, false));
    int n = 0;
    for (const ScrollStep& s : c.steps) {
      ++n;
      const int16_t before = rig.reader().TopLine();
      rig.Frame(At(s.control, s.left, s.right));
      const int16_t top = rig.reader().TopLine();
      EXPECT_EQ(top, s.topLine) << c.name << ", step " << n;
      // The digit of "row N" stands in column 4, and '0' + top is a digit only below 10. Steps
      // that leave the row unchanged need no look at the page.
      if (top != before && top < 10) {
        EXPECT_EQ(RowText(rig.reader(), 0), "row " + std::to_string(top)) << c.name << ", step " << n;
        EXPECT_TRUE(rig.CellOnScreen(0, 4, uint8_t('0' + top), false)) << c.name << ", step " << n;
      }
    }
  }
}

// Lighting and pointer shape follow the pointer and buttons, not whether the row can move: both
// buttons are held at a row where scrolling is refused, first at the top and then at the end.
TEST(ScrollTest, TheUpControlLightsAndShowsItsPointerAtTheTopOfAnArticle) {
  ReaderRig rig(ArticleWithLastTopLine(8));
  rig.StartUp();
  rig.Frame(50, 120, true, true);
  EXPECT_EQ(rig.reader().TopLine(), 0);
  EXPECT_EQ(rig.Screen(13, 140), kScrollUpLitColour);
  rig.Frame(300, 5, true, true);
  EXPECT_EQ(rig.reader().TopLine(), 0);
  EXPECT_EQ(rig.reader().CursorShape(), 3);
  EXPECT_EQ(rig.Screen(300, 5), kUpColour);
  // At the end of the article the down control lights and shows its pointer too.
  rig.Frame(300, 470, false, true);
  // The checks below mean something only at the last row, so the test stops if the right press did
  // not reach it.
  ASSERT_EQ(rig.reader().TopLine(), 8);
  rig.Frame(50, 450, true, true);
  EXPECT_EQ(rig.reader().TopLine(), 8);
  EXPECT_EQ(rig.Screen(13, 471), kScrollDownLitColour);
  rig.Frame(300, 470, true, true);
  EXPECT_EQ(rig.reader().CursorShape(), 4);
  EXPECT_EQ(rig.Screen(300, 470), kDownColour);
}

TEST(ScrollTest, ScrollToRedrawsThePageAtAnyRow) {
  ReaderRig rig(ArticleWithLastTopLine(20));
  rig.StartUp();
  rig.Frame(300, 300);
  for (int16_t row : {int16_t(3), int16_t(17), int16_t(0)}) {
    // Called outside a frame: the page map and TopLine change at once, while the screen follows in
    // the next frame, which clears PageDirty.
    rig.reader().ScrollTo(row);
    EXPECT_EQ(rig.reader().TopLine(), row);
    EXPECT_TRUE(rig.reader().PageDirty());
    EXPECT_EQ(RowText(rig.reader(), 0), "row " + std::to_string(row));
    EXPECT_EQ(RowText(rig.reader(), 26), "row " + std::to_string(row + 26));
    rig.Frame(300, 300);
    EXPECT_FALSE(rig.reader().PageDirty());
    EXPECT_TRUE(rig.CellOnScreen(0, 0, 'r', false));
    // Row 26 is the panel's last. Its numbers run from 26 to 43 here, so column 4 holds the tens
    // digit: for row 3 the text is "row 29" and the cell '2'.
    EXPECT_TRUE(rig.CellOnScreen(26, 4, uint8_t('0' + (row + 26) / 10), false));
  }
}

// Every row the scroll controls reach from the top, found by trying them.
std::set<int16_t> RowsTheControlsReach(int16_t last) {
  // A search from row 0 over single-button moves; pressing both ends at 0 or at the last row,
  // which right alone reaches too. Rows stay between 0 and last + 1 and a row already seen is not
  // queued again, so it ends.
  std::set<int16_t> seen{0};
  std::vector<int16_t> todo{0};
  while (!todo.empty()) {
    const int16_t row = todo.back();
    todo.pop_back();
    std::vector<int16_t> next;
    // The same conditions as the controls'. With last 4 they reach 0, 2 and 4; with last 5, the
    // jump to 5 opens the odd rows and the step from 4 gives 6, so 0 to 6 are all reached.
    if (row > 1) next.insert(next.end(), {int16_t(row - 2), int16_t(0)});
    if (row < last) next.insert(next.end(), {int16_t(row + 2), last});
    for (int16_t n : next)
      if (seen.insert(n).second) todo.push_back(n);
  }
  return seen;
}

TEST(PlaceTest, APlacesRowBecomesTheNearestRowAboveItThatTheControlsReach) {
  // Covers articles too short to scroll, where only row 0 is reached, and both even and odd last
  // rows, which reach different sets.
  for (int16_t last = -3; last <= 14; ++last) {
    const std::set<int16_t> reached = RowsTheControlsReach(last);
    // Starts below zero and runs past the end to cover places that no longer fit the article: with
    // last 4, row -2 gives 0, row 3 gives 2 and row 9 gives 4.
    for (int16_t row = -2; row <= last + 6; ++row) {
      // The deepest reached row at or above `row`; the top when none is.
      int16_t nearest = 0;
      for (int16_t r : reached)
        if (r <= row) nearest = std::max(nearest, r);
      EXPECT_EQ(app::NearestReachableRow(row, last), nearest) << "row " << row << ", LastTopLine " << last;
    }
  }
}

}  // namespace
}  // namespace folio::test
