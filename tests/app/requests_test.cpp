// A front end's requests (the wheel, paging keys, Back and Forward): they
// scroll as the scroll controls do and stop where the controls stop, go back
// through the articles opened, and without a front end asking there is none.
#include <gtest/gtest.h>

#include <deque>

#include "tests/app/rig.h"

namespace folio::test {
namespace {

using Request = platform::HostRequests::Request;

class QueuedRequests : public platform::HostRequests {
 public:
  Request NextRequest() override {
    if (queue.empty()) return Request::kNone;
    const Request next = queue.front();
    queue.pop_front();
    return next;
  }
  std::deque<Request> queue;
};

QueuedRequests gRequests;
void WithRequests(emu::MachineConfig& config) { config.requests = &gRequests; }

// A point in no hot area.
constexpr uint16_t kQuietX = 630, kQuietY = 300;

std::string FirstRow(app::Reader& reader) {
  std::string text;
  for (uint16_t c = 0; c < article::PageColumns; ++c) {
    const article::Cell cell = reader.Page().PageMap()[c];
    if (cell.character == 0) break;
    text += char(cell.character);
  }
  return text;
}

TEST(RequestsTest, ScrollingStopsWhereTheControlsStop) {
  struct Step {
    Request request;
    int16_t topLine;
  };
  const struct {
    int lastTopLine;
    std::vector<Step> steps;
  } cases[] = {
      {4, {{Request::kStepDown, 2}, {Request::kStepDown, 4}, {Request::kStepDown, 4}, {Request::kStepUp, 2},
           {Request::kStepUp, 0}, {Request::kStepUp, 0}}},
      // The down control's step from 4 reaches 6, one past the end; the end
      // is 5, from which the up steps reach 1 and stop.
      {5, {{Request::kStepDown, 2}, {Request::kStepDown, 4}, {Request::kStepDown, 6}, {Request::kEnd, 6},
           {Request::kTop, 0}, {Request::kEnd, 5}, {Request::kStepUp, 3}, {Request::kStepUp, 1},
           {Request::kStepUp, 1}, {Request::kTop, 1}, {Request::kPageUp, 1}}},
      {41, {{Request::kPageDown, 26}, {Request::kPageDown, 42}, {Request::kPageDown, 42}, {Request::kPageUp, 16},
            {Request::kPageUp, 0}, {Request::kEnd, 41}, {Request::kPageUp, 15}, {Request::kPageUp, 1}}},
      {0, {{Request::kStepDown, 0}, {Request::kPageDown, 0}, {Request::kEnd, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastTopLine);
    ReaderRig rig(ArticleWithLastTopLine(c.lastTopLine), {}, WithRequests);
    rig.StartUp();
    rig.Frame(kQuietX, kQuietY);
    int n = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(++n);
      gRequests.queue = {step.request};
      const int16_t before = rig.reader().TopLine();
      rig.Frame(kQuietX, kQuietY);
      EXPECT_EQ(rig.reader().TopLine(), step.topLine);
      EXPECT_TRUE(gRequests.queue.empty());
      if (step.topLine != before && step.topLine <= c.lastTopLine) {
        EXPECT_EQ(FirstRow(rig.reader()), "row " + std::to_string(step.topLine));
        // The moved page reaches the screen in the same frame.
        EXPECT_TRUE(rig.CellOnScreen(0, 4, uint8_t('0' + step.topLine % 10), false) ||
                    step.topLine >= 10);
      }
    }
  }
}

TEST(RequestsTest, BackAndForwardGoThroughTheArticlesOpenedFromTheirFirstRows) {
  ReaderRig rig(ArticleText({"the editorial"}), {}, WithRequests);
  rig.Put("clanek.176", ArticleWithLastTopLine(10));
  rig.Put("clanek.177", ArticleText({"article 177"}));
  rig.Put("clanek.178", ArticleText({"article 178"}));
  rig.StartUp();
  auto frame = [&](uint16_t x, uint16_t y, bool left = false) { rig.Frame(x, y, left); };
  auto request = [&](Request r) {
    gRequests.queue = {r};
    frame(kQuietX, kQuietY);
  };
  auto openIcon = [&] {
    frame(50, 50);
    frame(50, 50, true);  // held for three frames: opened three times, kept once
    frame(50, 50, true);
    frame(50, 50, true);
    frame(kQuietX, kQuietY);
  };
  auto nextIcon = [&] {
    frame(108, 50);
    frame(108, 50, true);
    frame(kQuietX, kQuietY);
  };
  frame(kQuietX, kQuietY);
  openIcon();  // 176
  ASSERT_EQ(FirstRow(rig.reader()), "row 0");
  request(Request::kStepDown);
  ASSERT_EQ(rig.reader().TopLine(), 2);
  nextIcon();
  openIcon();  // 177
  ASSERT_EQ(FirstRow(rig.reader()), "article 177");

  const struct {
    Request request;
    const char* shows;
  } steps[] = {
      {Request::kBack, "row 0"},  // 176 again, from its first row
      {Request::kBack, "the editorial"},
      {Request::kBack, "the editorial"},
      {Request::kForward, "row 0"},
      {Request::kForward, "article 177"},
      {Request::kForward, "article 177"},
      {Request::kBack, "row 0"},
  };
  for (const auto& step : steps) {
    request(step.request);
    EXPECT_EQ(FirstRow(rig.reader()), step.shows);
    EXPECT_EQ(rig.reader().TopLine(), 0);
  }
  // Opening an article from the middle drops what lay ahead.
  nextIcon();
  openIcon();  // 178
  request(Request::kForward);
  EXPECT_EQ(FirstRow(rig.reader()), "article 178");
  request(Request::kBack);
  EXPECT_EQ(FirstRow(rig.reader()), "row 0");
  request(Request::kBack);
  EXPECT_EQ(FirstRow(rig.reader()), "the editorial");
}

TEST(RequestsTest, AFullHistoryKeepsTheLatestArticles) {
  ReaderRig rig(ArticleText({"the editorial"}), {}, WithRequests);
  for (int id = 176; id <= 197; ++id) rig.Put("clanek." + std::to_string(id), ArticleText({"a" + std::to_string(id)}));
  rig.StartUp();
  rig.Frame(kQuietX, kQuietY);
  // 22 icons, visited three times over: 66 articles opened.
  for (int round = 0; round < 3; ++round) {
    for (int icon = 1; icon <= 22; ++icon) {
      rig.Frame(50, 50);
      rig.Frame(50, 50, true);
      rig.Frame(kQuietX, kQuietY);
      rig.Frame(round % 2 == 0 ? 108 : 10, 50);
      rig.Frame(round % 2 == 0 ? 108 : 10, 50, true);
      rig.Frame(kQuietX, kQuietY);
    }
  }
  int backs = 0;
  for (; backs < 100; ++backs) {
    const std::string before = FirstRow(rig.reader());
    gRequests.queue = {Request::kBack};
    rig.Frame(kQuietX, kQuietY);
    if (FirstRow(rig.reader()) == before) break;
  }
  // 64 entries: 63 steps back, and the oldest kept is no longer the editorial.
  EXPECT_EQ(backs, 63);
  EXPECT_NE(FirstRow(rig.reader()), "the editorial");
}

TEST(RequestsTest, WithoutAFrontEndAskingNothingIsRequested) {
  // The headless machine gives the reader no requests: the same frames
  // with and without the conveniences' channel leave the same screens.
  gRequests.queue.clear();
  ReaderRig plain(ArticleWithLastTopLine(8));
  ReaderRig asking(ArticleWithLastTopLine(8), {}, WithRequests);
  plain.StartUp();
  asking.StartUp();
  for (const FrameInput& f : {FrameInput{kQuietX, kQuietY}, FrameInput{300, 470, true}, FrameInput{50, 50, true},
                              FrameInput{300, 5, false, true}}) {
    plain.Frame(f);
    asking.Frame(f);
    EXPECT_EQ(plain.reader().TopLine(), asking.reader().TopLine());
  }
  for (uint32_t y = 0; y < 480; y += 7)
    for (uint32_t x = 0; x < 640; x += 5) ASSERT_EQ(plain.Screen(x, y), asking.Screen(x, y));
}

}  // namespace
}  // namespace folio::test
