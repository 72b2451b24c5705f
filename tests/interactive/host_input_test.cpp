// The input the interactive front ends share, on an emulated PC whose host
// hands it its hooks as they do: when a button's press and release reach
// the mouse driver, a press held back behind a move of the pointer, what a
// click or a key during a fade does, the
// conveniences' requests, and that nothing reaches the PC once the run ends.
#include "frontend/interactive/host_input.h"

#include <gtest/gtest.h>

namespace folio::frontend {
namespace {

namespace usage = platform::scan::usage;
using emu::MouseButton;

constexpr uint16_t kPort60 = platform::IoPorts::kKeyboardData;
constexpr platform::scan::Modifiers kNoModifiers{};

class ForwardingHost final : public emu::Host {
 public:
  explicit ForwardingHost(HostInput& input) : input_(input) {}
  void OnPoll(emu::EmulatedPc&) override { input_.OnPoll(); }
  void OnPort60Read(emu::EmulatedPc&) override { input_.OnPort60Read(); }
  void OnFileOpen(emu::EmulatedPc&, std::string_view, bool) override { input_.OnFileOpen(); }

 private:
  HostInput& input_;
};

class HostInputTest : public ::testing::TestWithParam<bool> {
 protected:
  HostInputTest() : input_(GetParam()), host_(input_), pc_(emu::MachineConfig{}, host_) { input_.Attach(pc_); }

  platform::Platform p() { return pc_.Services(); }
  // The buttons as the program's next poll finds them.
  uint16_t Buttons() { return p().mouse.GetPositionAndButtons().buttons; }
  uint8_t Frame() { return p().ports.In(kPort60); }
  void Click(MouseButton which) {
    input_.Button(which, true);
    input_.Button(which, false);
    input_.ApplyDueInput();
  }
  void Key(uint32_t hidUsage, bool down, bool repeat = false) {
    input_.Key({hidUsage, kNoModifiers}, down, repeat);
  }

  HostInput input_;
  ForwardingHost host_;
  emu::EmulatedPc pc_;
};

INSTANTIATE_TEST_SUITE_P(Conveniences, HostInputTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Strict"; });

TEST_P(HostInputTest, AQuickClickIsSeenForOneWholeFrame) {
  Click(MouseButton::kLeft);
  EXPECT_EQ(Buttons(), 1);
  input_.ApplyDueInput();
  EXPECT_EQ(Buttons(), 1) << "released within the frame of its press";
  Frame();
  input_.ApplyDueInput();
  EXPECT_EQ(Buttons(), 0);
  // A held button stays down over frames until it is released.
  input_.Button(MouseButton::kRight, true);
  for (int i = 0; i < 5; ++i) Frame();
  input_.ApplyDueInput();
  EXPECT_EQ(Buttons(), 2);
  input_.Button(MouseButton::kRight, false);
  input_.ApplyDueInput();
  EXPECT_EQ(Buttons(), 0) << "pressed frames ago";
}

TEST_P(HostInputTest, AClickInTheProgramsOwnWaitIsSeenByTwoPolls) {
  for (uint32_t i = 0; i < kIdlePolls; ++i) Buttons();
  ASSERT_TRUE(input_.Idle());
  Click(MouseButton::kLeft);
  EXPECT_EQ(Buttons(), 1);
  input_.ApplyDueInput();
  EXPECT_EQ(Buttons(), 1);
  input_.ApplyDueInput();
  EXPECT_EQ(Buttons(), 0);
  // A frame ends the wait.
  Frame();
  EXPECT_FALSE(input_.Idle());
}

// A press right after a move reaches the PC once the program has ended a
// frame at the new place (with the conveniences; strict, at once), and
// what came after it waits behind it.
TEST_P(HostInputTest, APressAfterAMoveWaitsForAFrameAtTheNewPlace) {
  const bool conveniences = GetParam();
  p().mouse.SetHorizontalRange(0, 1279);
  p().mouse.SetVerticalRange(0, 959);
  struct Case {
    const char* name;
    bool atFrameEnd;    // the move comes at a frame's end, else within a frame
    bool samePlace;     // the move leaves the pointer where it was
    uint32_t frames;    // frames that end before the press reaches the PC
  };
  const Case cases[] = {
      {"at a frame's end", true, false, 1},
      {"within a frame", false, false, 2},
      {"to where it is", true, true, 0},
  };
  int32_t column = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settled at the starting place, every button up.
    input_.Move(column, 50);
    for (int i = 0; i < 3; ++i) Frame();
    input_.ApplyDueInput();
    ASSERT_EQ(Buttons(), 0);
    if (c.atFrameEnd) Frame();
    if (!c.samePlace) column += 200;
    input_.Move(column, 50);
    Click(MouseButton::kLeft);
    Key(usage::kA, true);
    const uint32_t wait = conveniences ? c.frames : 0;
    for (uint32_t frame = 0; frame < wait; ++frame) {
      EXPECT_EQ(Buttons(), 0) << "after " << frame << " frames";
      EXPECT_NE(Frame(), 0x1E) << "the key came before the press";
      input_.ApplyDueInput();
    }
    const platform::MouseDriver::State state = p().mouse.GetPositionAndButtons();
    EXPECT_EQ(state.buttons, 1);
    EXPECT_EQ(state.column, column);
    EXPECT_EQ(Frame(), 0x1E) << "the key behind the press";
    Key(usage::kA, false);
    input_.ApplyDueInput();
    EXPECT_EQ(Buttons(), 0) << "released after a frame";
  }

  // In the program's own wait, two polls see the move.
  for (uint32_t i = 0; i < kIdlePolls; ++i) Buttons();
  input_.Move(column + 10, 50);
  input_.Button(MouseButton::kLeft, true);
  input_.ApplyDueInput();
  EXPECT_EQ(Buttons(), conveniences ? 0 : 1);
  input_.ApplyDueInput();
  Buttons();
  input_.ApplyDueInput();
  EXPECT_EQ(Buttons(), 1);
  input_.Button(MouseButton::kLeft, false);
  Frame();
  input_.ApplyDueInput();

  // A press that finishes a fade does not wait; the end lets what waits through.
  Frame();
  input_.Move(column + 20, 50);
  input_.BeginDelay(true);
  input_.Button(MouseButton::kLeft, true);
  EXPECT_EQ(input_.FadeFinished(), conveniences);
  input_.EndDelay();
  input_.Button(MouseButton::kLeft, false);
  input_.Move(column + 30, 50);
  input_.Button(MouseButton::kRight, true);
  input_.Stop();
  EXPECT_EQ(p().mouse.GetPositionAndButtons().buttons, conveniences ? 2 : 3);
}

TEST_P(HostInputTest, AClickOrAKeyDuringAFadeFinishesItWithConveniences) {
  const bool conveniences = GetParam();
  input_.BeginDelay(true);
  Click(MouseButton::kLeft);
  EXPECT_EQ(input_.FadeFinished(), conveniences);
  input_.EndDelay();
  // Spent on the fade, the click never reaches the PC; without the
  // conveniences it is the reader's.
  EXPECT_EQ(Buttons(), conveniences ? 0 : 1);
  EXPECT_FALSE(input_.FadeFinished()) << "the fade is over with the next poll";

  Frame();
  input_.ApplyDueInput();
  input_.BeginDelay(true);
  Key(usage::kSpace, true, true);
  EXPECT_FALSE(input_.FadeFinished()) << "a held key's repeat";
  Key(usage::kSpace, true);
  EXPECT_EQ(input_.FadeFinished(), conveniences);
  input_.EndDelay();
  // The key reaches the PC either way.
  EXPECT_EQ(Frame(), 0x39);
  EXPECT_FALSE(input_.FadeFinished());

  // A delay that takes no time is no fade a click can finish.
  input_.BeginDelay(false);
  Click(MouseButton::kRight);
  EXPECT_FALSE(input_.FadeFinished());
  input_.EndDelay();
  EXPECT_EQ(Buttons() & 2, 2);
}

TEST_P(HostInputTest, PagingKeysAndTheWheelAreRequestsWithConveniences) {
  const bool conveniences = GetParam();
  ASSERT_EQ(input_.Requests() != nullptr, conveniences);
  Key(usage::kPageDown, true);
  Key(usage::kPageDown, false);
  input_.Wheel(1);
  input_.Wheel(0);
  Key(usage::kA, true);
  EXPECT_EQ(Frame(), 0x1E) << "a key is the PC's too";
  if (!conveniences) return;
  platform::HostRequests& requests = *input_.Requests();
  EXPECT_EQ(requests.NextRequest(), Request::kPageDown);
  EXPECT_EQ(requests.NextRequest(), Request::kStepUp);
  EXPECT_EQ(requests.NextRequest(), Request::kNone);
  input_.Wheel(-1);
  input_.ClearRequests();
  EXPECT_EQ(requests.NextRequest(), Request::kNone);
}

TEST_P(HostInputTest, NothingReachesThePcOnceTheRunEndsUntilARestart) {
  p().mouse.SetHorizontalRange(0, 1279);
  p().mouse.SetVerticalRange(0, 959);
  input_.Move(100, 200);
  input_.Button(MouseButton::kLeft, true);
  input_.Button(MouseButton::kLeft, false);
  input_.Stop();
  // The release pending is forgotten with the press: the end sets the
  // buttons as it needs them.
  Frame();
  input_.ApplyDueInput();
  EXPECT_EQ(Buttons(), 1);
  input_.Move(300, 400);
  input_.Button(MouseButton::kRight, true);
  Key(usage::kA, true);
  input_.Wheel(1);
  const platform::MouseDriver::State state = p().mouse.GetPositionAndButtons();
  EXPECT_EQ(state.column, 100);
  EXPECT_EQ(state.row, 200);
  EXPECT_EQ(state.buttons, 1);
  EXPECT_EQ(Frame(), 0x00) << "no key since";
  if (input_.Requests()) {
    EXPECT_EQ(input_.Requests()->NextRequest(), Request::kNone);
  }

  input_.Restart();
  EXPECT_EQ(input_.Frames(), 0u);
  input_.Move(300, 400);
  Key(usage::kA, true);
  EXPECT_EQ(p().mouse.GetPositionAndButtons().column, 300);
  EXPECT_EQ(Frame(), 0x1E);
}

}  // namespace
}  // namespace folio::frontend
