// The browser front end's host on an emulated PC, with a stand-in page on
// a fake clock: when it hands control to the browser, how the frames are
// paced, what reaches the canvas and when, how the page's input reaches
// the PC, and how the reader waits for a published magazine's files that
// have not come yet.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/web/arriving_source.h"
#include "frontend/web/key_codes.h"
#include "frontend/web/web_host.h"
#include "tests/support/support.h"

namespace folio::frontend::web {
namespace {

constexpr uint16_t kPort60 = platform::IoPorts::kKeyboardData;

// What the page was told of the panel's text, once.
struct Told {
  std::string language, page;
  std::vector<int32_t> pageLinks;
  int16_t topLine;
  std::optional<std::string> article;
  std::vector<int32_t> articleLinks;
  std::string heading;
  uint8_t articleNumber;
};

struct Presented {
  uint32_t x, y, w, h;
  std::vector<uint8_t> rgba;  // the whole picture as it was then
};

class FakePage final : public Page {
 public:
  double NowMs() override { return now; }
  double DelayScale() override { return delayScale; }
  void Sleep(uint32_t milliseconds) override {
    if (onSleep) onSleep();
    sleeps.push_back(milliseconds);
    now += milliseconds;
  }
  bool TakeEvent(PageEvent& event) override {
    if (events.empty()) return false;
    event = events.front();
    events.pop_front();
    return true;
  }
  void Present(const uint8_t* rgba, uint32_t x, uint32_t y, uint32_t w, uint32_t h) override {
    presented.push_back({x, y, w, h, {rgba, rgba + size_t(WebHost::kWidth) * WebHost::kHeight * 4}});
  }
  void Console(const std::string& text) override { console += text; }
  void PanelText(const PanelTextUpdate& update) override {
    told.push_back({std::string(update.language), *update.page,
                    std::vector<int32_t>(update.pageLinks.begin(), update.pageLinks.end()), update.topLine,
                    update.article ? std::optional<std::string>(*update.article) : std::nullopt,
                    std::vector<int32_t>(update.articleLinks.begin(), update.articleLinks.end()), *update.heading,
                    update.articleNumber});
  }
  void VideoMode(uint16_t mode) override { modes.push_back(mode); }
  void FrameEnded(uint64_t frames, double sleptMs, double) override {
    lastFrame = frames;
    lastSleptMs = sleptMs;
  }
  void ArticleShown(const std::string& heading) override { headings.push_back(heading); }

  std::vector<std::string> headings;
  double now = 1000;
  double delayScale = 1.0;
  std::function<void()> onSleep;  // runs as each turn begins
  std::vector<uint32_t> sleeps;
  std::deque<PageEvent> events;
  std::vector<Presented> presented;
  std::vector<Told> told;
  std::string console;
  std::vector<uint16_t> modes;
  uint64_t lastFrame = 0;
  double lastSleptMs = 0;
};

class WebHostTest : public ::testing::Test {
 protected:
  explicit WebHostTest(WebOptions options = {}, emu::MachineConfig machine = {})
      : host_(page_, options), pc_(machine, host_) {
    host_.Attach(pc_);
  }

  platform::Platform p() { return pc_.Services(); }

  void Graphics() {
    p().display.SetVbeMode(0x101);
    p().mouse.SetHorizontalRange(0, 1279);
    p().mouse.SetVerticalRange(0, 957);
  }
  // A frame as the interaction loop runs it: a few mouse polls, then the
  // read of port 60h that ends it.
  uint8_t Frame(uint32_t polls = 3) {
    for (uint32_t i = 0; i < polls; ++i) p().mouse.GetPositionAndButtons();
    return p().ports.In(kPort60);
  }
  uint16_t Buttons() { return pc_.Services().mouse.GetPositionAndButtons().buttons; }
  // A fade as the reader runs it: 64 steps of 200 ms, a poll before and
  // after. The page's events arrive at the start of step `at`. Returns the
  // time the fade took.
  double Fade(const std::vector<PageEvent>& events, int at) {
    p().mouse.GetPositionAndButtons();
    const double start = page_.now;
    for (int step = 0; step < 64; ++step) {
      if (step == at) page_.events.insert(page_.events.end(), events.begin(), events.end());
      p().runtime.Delay(200);
    }
    const double took = page_.now - start;
    p().mouse.GetPositionAndButtons();
    return took;
  }
  void SetColour(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    p().ports.Out(platform::IoPorts::kDacWriteIndex, index);
    p().ports.Out(platform::IoPorts::kDacData, r);
    p().ports.Out(platform::IoPorts::kDacData, g);
    p().ports.Out(platform::IoPorts::kDacData, b);
  }
  double SleptMs() const {
    double total = 0;
    for (uint32_t s : page_.sleeps) total += s;
    return total;
  }

  FakePage page_;
  WebHost host_;
  emu::EmulatedPc pc_;
};

TEST_F(WebHostTest, FramesArePacedAtSeventyASecond) {
  Graphics();
  Frame();
  const double start = page_.now;
  for (int i = 0; i < 70; ++i) Frame();
  // The frames' own work takes no time here: the sleeps make up the second.
  EXPECT_NEAR(page_.now - start, 1000.0, 15.0);
  EXPECT_EQ(page_.lastFrame, 71u);
  // Told at the frame's end, before its own pacing sleep.
  EXPECT_DOUBLE_EQ(page_.lastSleptMs, SleptMs() - page_.sleeps.back());
}

TEST_F(WebHostTest, DelaysTakeTheirTimeAndHandControlBack) {
  Graphics();
  const double start = page_.now;
  for (int step = 0; step < 64; ++step) p().runtime.Delay(200);
  EXPECT_NEAR(page_.now - start, 12800.0, 64.0);
  // In slices short enough for a click to end a fade at once.
  ASSERT_FALSE(page_.sleeps.empty());
  for (uint32_t s : page_.sleeps) EXPECT_LE(s, 15u);
}


TEST_F(WebHostTest, AClickOrAKeyDuringAFadeFinishesIt) {
  namespace usage = platform::scan::usage;
  Graphics();
  const std::vector<PageEvent> click = {{PageEvent::Kind::kButton, 0, 1, 0}, {PageEvent::Kind::kButton, 0, 0, 0}};
  const std::vector<PageEvent> key = {{PageEvent::Kind::kKey, usage::kSpace, 1, 0},
                                      {PageEvent::Kind::kKey, usage::kSpace, 0, 0}};
  // Ten steps take their time, the rest none; the click is spent on the
  // fade and never reaches the PC.
  EXPECT_NEAR(Fade(click, 10), 2000.0, 20.0);
  EXPECT_EQ(Buttons() & 1, 0);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(Buttons() & 1, 0) << "the release of the spent click";
  // The fade is over with its first poll: the next one takes its time again.
  EXPECT_NEAR(Fade({}, -1), 12800.0, 64.0);
  // A key finishes it too, and reaches the PC as well.
  EXPECT_NEAR(Fade(key, 3), 600.0, 20.0);
  EXPECT_EQ(p().ports.In(kPort60), 0x39 | 0x80);
  ASSERT_TRUE(p().keyboard.KeyWaiting());
  EXPECT_EQ(p().keyboard.ReadKey(), 0x3920);
  // A click between two fades (outside a delay) is the reader's.
  page_.events.push_back(click[0]);
  Frame();
  EXPECT_EQ(Buttons() & 1, 1);
}

TEST_F(WebHostTest, BusyPollsYieldAtABoundedRate) {
  Graphics();
  // The logo's click wait: polls with no frame. After a few, every poll
  // gives the browser a turn.
  for (int i = 0; i < 1000; ++i) p().mouse.GetPositionAndButtons();
  EXPECT_GE(page_.sleeps.size(), 900u);
  for (uint32_t s : page_.sleeps) EXPECT_GT(s, 0u);
}

TEST_F(WebHostTest, LongBusyWorkStillYields) {
  Graphics();
  // A frame of slow work (5 ms between polls, 40 polls): control goes back
  // every few tens of milliseconds even before the frame ends.
  const size_t before = page_.sleeps.size();
  for (int i = 0; i < 40; ++i) {
    page_.now += 5;
    p().mouse.GetPositionAndButtons();
  }
  EXPECT_GE(page_.sleeps.size() - before, 2u);
}

// The picture's pixel (x, y) as red, green, blue, alpha.
std::array<uint8_t, 4> PixelOf(const Presented& p, uint32_t x, uint32_t y) {
  const uint8_t* at = &p.rgba[(size_t(y) * WebHost::kWidth + x) * 4];
  return {at[0], at[1], at[2], at[3]};
}

TEST_F(WebHostTest, PresentsOnlyWhatChanged) {
  SetColour(7, 63, 32, 1);
  Graphics();
  ASSERT_EQ(page_.presented.size(), 1u);
  const Presented& whole = page_.presented[0];
  EXPECT_EQ(std::vector<uint32_t>({whole.x, whole.y, whole.w, whole.h}),
            std::vector<uint32_t>({0, 0, WebHost::kWidth, WebHost::kHeight}));

  Frame();
  Frame();
  EXPECT_EQ(page_.presented.size(), 1u) << "an unchanged screen is drawn again";

  // Pixels at (5, 100), (300, 101) and (17, 102): the rectangle around them.
  uint8_t* window = p().display.Window();
  window[100 * 640 + 5] = 7;
  window[101 * 640 + 300] = 7;
  window[102 * 640 + 17] = 7;
  Frame();
  ASSERT_EQ(page_.presented.size(), 2u);
  const Presented& band = page_.presented[1];
  EXPECT_EQ(std::vector<uint32_t>({band.x, band.y, band.w, band.h}), std::vector<uint32_t>({5, 100, 296, 3}));
  // 6-bit components on the 8-bit scale, rounded: 63 -> 255, 32 -> 130, 1 -> 4.
  EXPECT_EQ(PixelOf(band, 5, 100), (std::array<uint8_t, 4>{255, 130, 4, 255}));
  EXPECT_EQ(PixelOf(band, 300, 101), (std::array<uint8_t, 4>{255, 130, 4, 255}));
  EXPECT_EQ(PixelOf(band, 6, 100), (std::array<uint8_t, 4>{0, 0, 0, 255}));

  // A change in the last byte of the screen alone.
  window[479 * 640 + 639] = 7;
  Frame();
  ASSERT_EQ(page_.presented.size(), 3u);
  const Presented& corner = page_.presented[2];
  EXPECT_EQ(std::vector<uint32_t>({corner.x, corner.y, corner.w, corner.h}), std::vector<uint32_t>({639, 479, 1, 1}));
  EXPECT_EQ(PixelOf(corner, 639, 479), (std::array<uint8_t, 4>{255, 130, 4, 255}));

  // New colours redraw the whole screen.
  SetColour(0, 1, 2, 3);
  Frame();
  ASSERT_EQ(page_.presented.size(), 4u);
  EXPECT_EQ(page_.presented[3].h, WebHost::kHeight);
  EXPECT_EQ(PixelOf(page_.presented[3], 0, 0), (std::array<uint8_t, 4>{4, 8, 12, 255}));
  EXPECT_EQ(PixelOf(page_.presented[3], 5, 100), (std::array<uint8_t, 4>{255, 130, 4, 255}));
}

TEST_F(WebHostTest, NothingIsPresentedInTextMode) {
  Frame();
  p().runtime.Delay(10);
  EXPECT_TRUE(page_.presented.empty());
  Graphics();
  p().display.SetBiosVideoMode(3);
  EXPECT_EQ(page_.modes, (std::vector<uint16_t>{0x101, 3}));
}

TEST_F(WebHostTest, AQuickClickIsSeenForExactlyOneFrame) {
  Graphics();
  Frame();
  page_.events.push_back({PageEvent::Kind::kMove, 801, 601, 0});
  page_.events.push_back({PageEvent::Kind::kButton, 0, 1, 0});
  page_.events.push_back({PageEvent::Kind::kButton, 0, 0, 0});
  Frame();  // taken at this frame's end: the move first
  auto state = p().mouse.GetPositionAndButtons();
  EXPECT_EQ(state.column, 801);
  EXPECT_EQ(state.row, 601);
  EXPECT_EQ(state.buttons & 1, 0) << "the press before a frame at the new place";
  Frame();  // a frame ended at the new place: then the press
  EXPECT_EQ(Buttons() & 1, 1);
  Frame();
  EXPECT_EQ(Buttons() & 1, 0);
}

TEST_F(WebHostTest, AHeldButtonStaysDownUntilReleased) {
  Graphics();
  page_.events.push_back({PageEvent::Kind::kButton, 1, 1, 0});
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Buttons() & 2, 2);
  page_.events.push_back({PageEvent::Kind::kButton, 1, 0, 0});
  Frame();
  EXPECT_EQ(Buttons() & 2, 0);
}

TEST_F(WebHostTest, AClickInTheLogosWaitIsSeenByTwoPolls) {
  Graphics();
  for (int i = 0; i < 60; ++i) p().mouse.GetPositionAndButtons();  // idle now
  page_.events.push_back({PageEvent::Kind::kButton, 0, 1, 0});
  page_.events.push_back({PageEvent::Kind::kButton, 0, 0, 0});
  int seen = 0;
  for (int i = 0; i < 10; ++i) seen += Buttons() & 1;
  EXPECT_GE(seen, 1);
  EXPECT_LE(seen, 3);
  EXPECT_EQ(Buttons() & 1, 0);
}

TEST_F(WebHostTest, KeysReachThePortAndTheKeyBuffer) {
  namespace usage = platform::scan::usage;
  Graphics();
  // The page sends the key's usage and its modifier bits; the PC gets the
  // set-1 code and, on the press, the character.
  const struct {
    uint16_t usage;
    int32_t modifiers;
    uint8_t scanCode;
    uint16_t bufferWord;  // what the key buffer then holds: scan code, character
  } cases[] = {
      {usage::kA, 0, 0x1E, 0x1E61},
      {usage::kA, kShiftBit, 0x1E, 0x1E41},
      {usage::kA, kCapsLockBit | kShiftBit, 0x1E, 0x1E61},
      {usage::kA, kCtrlBit, 0x1E, 0x1E01},
      {usage::kDigit1 + 1, kShiftBit, 0x03, 0x0340},
      {usage::kKeypad1 + 6, kNumLockBit, 0x47, 0x4737},
      {usage::kEscape, 0, 0x01, 0x011B},
  };
  page_.events.push_back({PageEvent::Kind::kKey, usage::kSpace, 1, 0});
  EXPECT_EQ(Frame(), 0x00) << "the key is taken at the frame's end, after the port read";
  EXPECT_EQ(p().keyboard.ReadKey(), 0x3920);
  page_.events.push_back({PageEvent::Kind::kKey, usage::kSpace, 0, 0});
  Frame();
  for (const auto& c : cases) {
    page_.events.push_back({PageEvent::Kind::kKey, c.usage, 1, c.modifiers});
    Frame();
    EXPECT_EQ(p().ports.In(kPort60), c.scanCode) << c.usage;
    ASSERT_TRUE(p().keyboard.KeyWaiting()) << c.usage;
    EXPECT_EQ(p().keyboard.ReadKey(), c.bufferWord) << c.usage;
    page_.events.push_back({PageEvent::Kind::kKey, c.usage, 0, c.modifiers});
    Frame();
    EXPECT_EQ(p().ports.In(kPort60), c.scanCode | 0x80) << c.usage;
    EXPECT_FALSE(p().keyboard.KeyWaiting()) << "a release types nothing";
  }
  // Keys the PC does not have (Caps Lock itself, a usage past the table).
  for (const int32_t other : {0x39, 0xE1, 0x10000, -1}) {
    page_.events.push_back({PageEvent::Kind::kKey, other, 1, 0});
    Frame();
    EXPECT_FALSE(p().keyboard.KeyWaiting()) << other;
  }
}

TEST_F(WebHostTest, PagingKeysAndTheWheelAreTheReadersRequests) {
  namespace usage = platform::scan::usage;
  using Request = platform::HostRequests::Request;
  Graphics();
  platform::HostRequests* requests = host_.Requests();
  ASSERT_NE(requests, nullptr);
  page_.events.push_back({PageEvent::Kind::kKey, usage::kPageDown, 1, 0});
  page_.events.push_back({PageEvent::Kind::kKey, usage::kPageDown, 0, 0});
  page_.events.push_back({PageEvent::Kind::kKey, usage::kLeft, 1, kAltBit});
  page_.events.push_back({PageEvent::Kind::kKey, usage::kUp, 1, kCtrlBit});
  page_.events.push_back({PageEvent::Kind::kWheel, -1, 0, 0});
  page_.events.push_back({PageEvent::Kind::kWheel, 3, 0, 0});
  Frame();
  std::vector<Request> taken;
  for (Request r = requests->NextRequest(); r != Request::kNone; r = requests->NextRequest()) taken.push_back(r);
  EXPECT_EQ(taken, (std::vector<Request>{Request::kPageDown, Request::kBack, Request::kStepDown, Request::kStepUp}));
  // The keys reach the PC too, as in the window.
  EXPECT_EQ(p().ports.In(kPort60), 0x48);
}

TEST_F(WebHostTest, StopEndsTheReadersWaitsAndLoop) {
  Graphics();
  for (int i = 0; i < 60; ++i) p().mouse.GetPositionAndButtons();
  page_.events.push_back({PageEvent::Kind::kStop, 0, 0, 0});
  p().mouse.GetPositionAndButtons();
  // The logo's wait gets its click; the delays and the pacing are skipped.
  EXPECT_EQ(Buttons() & 1, 1);
  const size_t sleeps = page_.sleeps.size();
  for (int i = 0; i < 64; ++i) p().runtime.Delay(200);
  Frame();
  Frame();
  EXPECT_EQ(page_.sleeps.size(), sleeps);
  EXPECT_EQ(Frame(), 0x81);
}

TEST_F(WebHostTest, ConsoleTextGoesToThePage) {
  p().runtime.Write("SORRY!");
  p().runtime.WriteLine();
  EXPECT_EQ(page_.console, "SORRY!\n");
}

TEST_F(WebHostTest, EachDelayTakesTheScaleOfItsMoment) {
  // The page's control changes the scale while the reader runs: each delay
  // is scaled by the value at its start.
  const struct {
    double scale;
    double ms;  // what a delay of 200 ms takes
  } cases[] = {{0.25, 50}, {2.0, 400}, {1.0, 200}, {0.0, 0}, {-1.0, 0}, {0.001, 0}, {10.0, 2000}};
  for (const auto& c : cases) {
    page_.delayScale = c.scale;
    const double start = page_.now;
    p().runtime.Delay(200);
    EXPECT_NEAR(page_.now - start, c.ms, 1.0) << "scale " << c.scale;
  }
}

class Strict : public WebHostTest {
 protected:
  Strict() : WebHostTest(WebOptions{70, true}) {}
};

TEST_F(Strict, AClickDuringAFadeIsTheReadersAndTheFadeTakesItsTime) {
  Graphics();
  const std::vector<PageEvent> click = {{PageEvent::Kind::kButton, 0, 1, 0}};
  EXPECT_NEAR(Fade(click, 10), 12800.0, 64.0);
  EXPECT_EQ(Buttons() & 1, 1);
}

TEST_F(Strict, GivesNoRequestsAndTheKeysStillReachThePc) {
  EXPECT_EQ(host_.Requests(), nullptr);
  Graphics();
  page_.events.push_back({PageEvent::Kind::kKey, platform::scan::usage::kPageDown, 1, 0});
  page_.events.push_back({PageEvent::Kind::kWheel, 1, 0, 0});
  Frame();
  EXPECT_EQ(p().ports.In(kPort60), 0x51);
}

class Unpaced : public WebHostTest {
 protected:
  Unpaced() : WebHostTest(WebOptions{0}) { page_.delayScale = 0; }
};

TEST_F(Unpaced, FramesAndDelaysRunUnpacedYetYield) {
  Graphics();
  for (int i = 0; i < 64; ++i) p().runtime.Delay(200);
  EXPECT_TRUE(page_.sleeps.empty());
  for (int i = 0; i < 100; ++i) {
    page_.now += 1;  // a millisecond a frame
    Frame();
  }
  // 100 ms of frames: a turn for the browser every 20 ms or so.
  EXPECT_GE(page_.sleeps.size(), 4u);
  EXPECT_LE(page_.sleeps.size(), 6u);
}

TEST_F(Unpaced, TheScreenIsDrawnBeforeEachTurnAndOnlyThen) {
  SetColour(7, 63, 32, 1);
  Graphics();
  ASSERT_EQ(page_.presented.size(), 1u);
  // Every frame draws one more pixel; each turn must find all of them in
  // the picture, and frames between turns draw nothing into it.
  uint8_t* window = p().display.Window();
  uint32_t drawn = 0;
  size_t turns = 0;
  page_.onSleep = [&] {
    ++turns;
    ASSERT_FALSE(page_.presented.empty());
    const Presented& last = page_.presented.back();
    for (uint32_t i = 0; i < drawn; ++i)
      ASSERT_EQ(PixelOf(last, i, 0), (std::array<uint8_t, 4>{255, 130, 4, 255})) << "pixel " << i << " is missing";
  };
  for (; drawn < 100;) {
    window[drawn++] = 7;
    page_.now += 1;
    Frame();
  }
  EXPECT_GE(turns, 4u);
  EXPECT_EQ(page_.presented.size(), 1 + turns);
}

class KeptTextHost : public WebHostTest {
 protected:
  explicit KeptTextHost(WebOptions options = WebOptions{70, false, archive::CodePage::kKamenicky})
      : WebHostTest(options, Keeping()) {}
  static emu::MachineConfig Keeping() {
    emu::MachineConfig machine;
    machine.keepText = true;
    return machine;
  }
  // A page of blanks but for `text` at the start of row `row`, the cells
  // from `linkFirst` to `linkLast` of that row linked to article 180.
  static std::vector<uint8_t> Cells(uint16_t row, std::string_view text, uint8_t linkFirst, uint8_t linkLast) {
    std::vector<uint8_t> cells(2 * platform::PanelText::kPageCells, 0);
    for (size_t i = 0; i < text.size(); ++i) cells[2 * (size_t{row} * 61 + i) + 1] = uint8_t(text[i]);
    for (uint8_t c = linkFirst; c <= linkLast; ++c) cells[2 * (size_t{row} * 61 + c)] = 180;
    return cells;
  }
  void Show(int16_t topLine, const std::vector<uint8_t>& cells) {
    p().text->PageShown(topLine, std::span<const uint8_t, 2 * platform::PanelText::kPageCells>(cells.data(),
                                                                                                cells.size()));
  }
};

// The page is told the text when it changes and only then, at the turn
// that draws it; the article comes along only when it is a new one.
TEST_F(KeptTextHost, TellsThePageTheTextOnlyWhenItChanges) {
  Graphics();
  ASSERT_NE(p().text, nullptr);
  Frame();
  EXPECT_TRUE(page_.told.empty()) << "no page shown yet";

  // Kamenický's 0x87 is č; the 0 byte is a blank.
  const std::vector<uint8_t> first = Cells(2, "Pa\x87 links", 5, 9);
  p().text->ArticleLoaded(180, first);
  Show(0, first);
  Frame();
  ASSERT_EQ(page_.told.size(), 1u);
  const Told& told = page_.told[0];
  EXPECT_EQ(told.language, "") << "two words tell no language";
  EXPECT_EQ(told.page, "\n\nPač links" + std::string(25, '\n'));
  EXPECT_EQ(told.pageLinks, (std::vector<int32_t>{2, 5, 9, 180}));
  ASSERT_TRUE(told.article.has_value());
  EXPECT_EQ(*told.article, "\n\nPač links\n");
  EXPECT_EQ(told.articleLinks, told.pageLinks);
  EXPECT_EQ(told.heading, "Pač links");
  EXPECT_EQ(told.articleNumber, 180);

  for (int i = 0; i < 5; ++i) {
    Show(0, first);
    Frame();
  }
  EXPECT_EQ(page_.told.size(), 1u) << "the same page again is not told";

  Show(1, Cells(1, "Pa\x87 links", 5, 9));
  Frame();
  ASSERT_EQ(page_.told.size(), 2u);
  EXPECT_EQ(page_.told[1].topLine, 1);
  EXPECT_EQ(page_.told[1].pageLinks, (std::vector<int32_t>{1, 5, 9, 180}));
  EXPECT_FALSE(page_.told[1].article.has_value()) << "a scroll keeps the article";
}

// With no code page given, the text, its heading in the title and its
// language are read through the code page that the articles read so far
// read best in; strict keeps the text layer but not the title.
class GuessingTextHost : public KeptTextHost {
 protected:
  explicit GuessingTextHost(bool strict = false) : KeptTextHost(WebOptions{70, strict}) {}
  // Czech in cp852, where Kamenický would read other letters.
  static std::vector<uint8_t> Czech() {
    const std::string_view rows[] = {
        "Kdy\xA7 je to v \x9F" "e\xE7tin\xD8, \x9Ften\xA0\xFD v\xA1, \xA7" "e se \x9Fte dob\xFD" "e a rychle.",
        "P\xFD\xA1li\xE7 \xA7lu\x9Cou\x9Fk\xEC k\x85\xE5 \xA3p\xD8l \xD4\xA0" "belsk\x82 \xA2" "dy, a to je v\xE7" "e."};
    std::vector<uint8_t> cells(2 * platform::PanelText::kPageCells, 0);
    for (size_t row = 0; row < 2; ++row)
      for (size_t i = 0; i < rows[row].size(); ++i) cells[2 * (row * 61 + i) + 1] = uint8_t(rows[row][i]);
    return cells;
  }
  void ShowCzech() {
    Graphics();
    Frame();  // the pacer's first frame gives no turn
    const std::vector<uint8_t> cells = Czech();
    p().text->ArticleLoaded(0, cells);
    Show(0, cells);
    Frame();
  }
  static constexpr std::string_view kFirst = "Když je to v češtině, čtenář ví, že se čte dobře a rychle.";
  static constexpr std::string_view kSecond = "Příliš žluťoučký kůň úpěl ďábelské ódy, a to je vše.";
};

TEST_F(GuessingTextHost, ReadsTheTextAndTheTitleThroughTheGuessedCodePage) {
  ShowCzech();
  ASSERT_EQ(page_.told.size(), 1u);
  EXPECT_EQ(page_.told[0].page, std::string(kFirst) + "\n" + std::string(kSecond) + std::string(26, '\n'));
  EXPECT_EQ(page_.told[0].language, "cs");
  EXPECT_EQ(page_.told[0].heading, kFirst);
  EXPECT_EQ(page_.headings, (std::vector<std::string>{std::string(kFirst)}));
}

class StrictTextHost : public GuessingTextHost {
 protected:
  StrictTextHost() : GuessingTextHost(true) {}
};

TEST_F(StrictTextHost, TellsTheTextButNotTheTitle) {
  ShowCzech();
  ASSERT_EQ(page_.told.size(), 1u);
  EXPECT_EQ(page_.told[0].heading, kFirst) << "the live region still says the article";
  EXPECT_TRUE(page_.headings.empty()) << "strict keeps the plain title";
}

// A published magazine whose files still come: the page has them in its
// list, and delivers each at a later turn of the browser.
class PageFiles final : public Arrivals {
 public:
  std::optional<uint64_t> Coming(std::string_view name) override {
    const auto file = coming.find(std::string(name));
    if (file == coming.end()) return std::nullopt;
    return file->second.size();
  }
  bool Await(std::string_view name) override {
    wanted.emplace_back(name);
    return host->AwaitFile();
  }

  std::map<std::string, std::string> coming;  // name: the bytes still to come
  std::vector<std::string> wanted;
  WebHost* host = nullptr;
};

class ArrivingFiles : public ::testing::Test {
 protected:
  ArrivingFiles()
      : source_(std::make_shared<ArrivingSource>(emu::DirectorySource(dir_.path()), files_)),
        host_(page_, {}),
        pc_(Config(), host_) {
    host_.Attach(pc_);
    files_.host = &host_;
  }
  emu::MachineConfig Config() {
    emu::MachineConfig config;
    config.source = source_;
    return config;
  }
  // The file comes at the page's `turn`th turn from now.
  void ComesAtTurn(const std::string& name, size_t turn) {
    const size_t at = page_.sleeps.size() + turn;
    page_.onSleep = [this, name, at] {
      if (page_.sleeps.size() + 1 != at) return;
      test::WriteFile(dir_ / name, files_.coming.at(name));
      files_.coming.erase(name);
    };
  }
  std::string ReadWhole(std::string_view name) {
    platform::Runtime& runtime = pc_.Services().runtime;
    const platform::Runtime::File file = runtime.Open(name);
    if (file == platform::Runtime::kNoFile) return "(none)";
    std::string bytes(64, '\0');
    bytes.resize(runtime.Read(file, bytes.data(), uint32_t(bytes.size())));
    runtime.Close(file);
    return bytes;
  }

  test::TempDir dir_;
  PageFiles files_;
  std::shared_ptr<ArrivingSource> source_;
  FakePage page_;
  WebHost host_;
  emu::EmulatedPc pc_;
};

TEST_F(ArrivingFiles, AFileStillComingIsListedAtOnceAndWaitedForWhenOpened) {
  files_.coming["vornlogo.sec"] = "the logo";
  // It counts for a magazine before it comes, as the regular file of its listed size.
  EXPECT_TRUE(emu::HoldsMagazine(*source_));
  const std::optional<emu::SourceEntry> listed = source_->Find("vornlogo.sec");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->kind, emu::SourceEntryKind::kRegular);
  EXPECT_EQ(listed->size, 8u);
  EXPECT_TRUE(page_.sleeps.empty());

  ComesAtTurn("vornlogo.sec", 3);
  EXPECT_EQ(ReadWhole("vornlogo.sec"), "the logo");
  // A turn of the browser for each look, the page told which file the reader waits for.
  EXPECT_EQ(page_.sleeps, (std::vector<uint32_t>{kIdleWaitMs, kIdleWaitMs, kIdleWaitMs}));
  EXPECT_EQ(files_.wanted, (std::vector<std::string>{"vornlogo.sec", "vornlogo.sec", "vornlogo.sec"}));

  // A file the opened entry names, after a lookup that found it coming.
  files_.coming["menu.tga"] = "the menu";
  const std::optional<emu::SourceEntry> menu = source_->Find("menu.tga");
  ASSERT_TRUE(menu);
  ComesAtTurn("menu.tga", 1);
  const std::optional<emu::OpenedFile> opened = source_->Open(*menu);
  ASSERT_TRUE(opened);
  EXPECT_GE(opened->fd, 0);
  ::close(opened->fd);
}

TEST_F(ArrivingFiles, FilesThatCameOrNeverWillAreOpenedWithoutAWait) {
  test::WriteFile(dir_ / "uvodnik.txt", "came");
  EXPECT_EQ(ReadWhole("uvodnik.txt"), "came");
  EXPECT_EQ(ReadWhole("menu.tga"), "(none)");  // not in the list: missing, as from a disk
  EXPECT_FALSE(source_->Find("menu.tga"));
  EXPECT_TRUE(page_.sleeps.empty());
  EXPECT_TRUE(files_.wanted.empty());
}

TEST_F(ArrivingFiles, AStopEndsTheWaitAndTheFileIsMissing) {
  files_.coming["vornlogo.sec"] = "never comes";
  page_.events.push_back({PageEvent::Kind::kStop, 0, 0, 0});
  EXPECT_EQ(ReadWhole("vornlogo.sec"), "(none)");
  EXPECT_EQ(page_.sleeps.size(), 1u);
}

}  // namespace
}  // namespace folio::frontend::web
