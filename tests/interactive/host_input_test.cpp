// The input the interactive front ends share, on an emulated PC whose host
// hands it its hooks as they do: when a button's press and release reach
// the mouse driver, what a click or a key during a fade does, the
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
    input_.ApplyDueReleases();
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
  input_.ApplyDueReleases();
  EXPECT_EQ(Buttons(), 1) << "released within the frame of its press";
  Frame();
  input_.ApplyDueReleases();
  EXPECT_EQ(Buttons(), 0);
  // A held button stays down over frames until it is released.
  input_.Button(MouseButton::kRight, true);
  for (int i = 0; i < 5; ++i) Frame();
  input_.ApplyDueReleases();
  EXPECT_EQ(Buttons(), 2);
  input_.Button(MouseButton::kRight, false);
  input_.ApplyDueReleases();
  EXPECT_EQ(Buttons(), 0) << "pressed frames ago";
}

TEST_P(HostInputTest, AClickInTheProgramsOwnWaitIsSeenByTwoPolls) {
  for (uint32_t i = 0; i < kIdlePolls; ++i) Buttons();
  ASSERT_TRUE(input_.Idle());
  Click(MouseButton::kLeft);
  EXPECT_EQ(Buttons(), 1);
  input_.ApplyDueReleases();
  EXPECT_EQ(Buttons(), 1);
  input_.ApplyDueReleases();
  EXPECT_EQ(Buttons(), 0);
  // A frame ends the wait.
  Frame();
  EXPECT_FALSE(input_.Idle());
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
  input_.ApplyDueReleases();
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
  input_.ApplyDueReleases();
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
