// The mouse and the Esc key: button bits, the halved position, the ranges,
// the keyboard port, and the start-up check of the driver.
#include <gtest/gtest.h>

#include "input/input.h"
#include "tests/app/rig.h"

namespace folio::test {
namespace {

using emu::MouseButton;

// The members are built in the order they are declared: host, the machine that gets the host, the
// services taken from the machine, then the input on those services. Moving a declaration would
// build one from something not yet constructed.
struct InputRig {
  explicit InputRig(emu::MachineConfig c = {}) : pc(std::move(c), host), services(pc.Services()), input(services) {}
  RigHost host;
  emu::EmulatedPc pc;
  platform::Platform services;
  input::Input input;
};

TEST(InputTest, ButtonsAreAskedAfreshAtEveryCall) {
  InputRig rig;
  struct Case {
    bool left, right;
  };
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    // Both states are set anew on the same rig, and the step from {true, false} to {false, true}
    // flips both at once, so an answer remembered from the round before would fail here.
    rig.pc.SetMouseButton(MouseButton::kLeft, c.left);
    rig.pc.SetMouseButton(MouseButton::kRight, c.right);
    EXPECT_EQ(rig.input.LeftButton(), c.left) << c.left << c.right;
    EXPECT_EQ(rig.input.RightButton(), c.right) << c.left << c.right;
  }
}

TEST(InputTest, PositionIsTheDriversHalvedAndThePreviousOneIsKept) {
  InputRig rig;
  // The ranges are in the driver's units, two to a pixel: 1279 halves to 639 and 957 to 478, with
  // the remainder dropped.
  rig.input.SetMouseColumns(0, 1279);
  rig.input.SetMouseRows(0, 957);
  const emu::EmulatedPc::MouseRanges ranges = rig.pc.MouseRange();
  EXPECT_EQ(ranges.columnMin, 0);
  EXPECT_EQ(ranges.columnMax, 1279);
  EXPECT_EQ(ranges.rowMin, 0);
  EXPECT_EQ(ranges.rowMax, 957);

  EXPECT_EQ(rig.input.MouseX(), 0);
  EXPECT_EQ(rig.input.PrevMouseX(), 0);
  struct Case {
    int32_t column, row;
    uint16_t x, y;
  };
  // 3 and 5 show the rounding down, to 1 and 2. 2000 lies outside both ranges, so the driver stops
  // at 1279 and 957 and the halved position is 639, 478.
  const Case cases[] = {
      {3, 5, 1, 2}, {1279, 957, 639, 478}, {640, 480, 320, 240}, {0, 0, 0, 0}, {2000, 2000, 639, 478},
  };
  uint16_t prevX = 0, prevY = 0;
  for (const Case& c : cases) {
    rig.pc.MoveMouse(c.column, c.row);
    // One reading moves the current position into the previous one, so it must be called exactly
    // once a round; a second call would make both equal.
    rig.input.ReadMousePosition();
    EXPECT_EQ(rig.input.MouseX(), c.x) << c.column;
    EXPECT_EQ(rig.input.MouseY(), c.y) << c.row;
    EXPECT_EQ(rig.input.PrevMouseX(), prevX) << c.column;
    EXPECT_EQ(rig.input.PrevMouseY(), prevY) << c.row;
    prevX = c.x;
    prevY = c.y;
  }
}

TEST(InputTest, EscReleasedLooksAtTheLastKeyboardByteOnly) {
  InputRig rig;
  EXPECT_FALSE(rig.input.EscReleased());
  rig.pc.KeyEvent(emu::scan::kEsc, true, 27);
  EXPECT_FALSE(rig.input.EscReleased()) << "a press is not a release";
  rig.pc.KeyEvent(emu::scan::kEsc, false);
  EXPECT_TRUE(rig.input.EscReleased());
  EXPECT_TRUE(rig.input.EscReleased()) << "the port keeps its byte";
  rig.pc.KeyEvent(emu::scan::kSpace, true, ' ');
  EXPECT_FALSE(rig.input.EscReleased()) << "a later key hides the release";
  // The last byte is now a release, but of Space, so a release of another key does not count.
  rig.pc.KeyEvent(emu::scan::kSpace, false);
  EXPECT_FALSE(rig.input.EscReleased());
  // Reading the port takes nothing from the key buffer.
  EXPECT_TRUE(rig.services.keyboard.KeyWaiting());
}

TEST(CheckMouseTest, NoDriverEndsTheProgramWithItsMessage) {
  emu::MachineConfig config;
  config.mouse = false;
  InputRig rig(config);
  try {
    // The expected way out is the ProgramEnd exception; returning reaches the FAIL below it.
    rig.input.CheckMouse();
    FAIL() << "CheckMouse returned without a driver";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  EXPECT_EQ(rig.host.console, "SORRY! You need a mouse to run this program\n");
}

TEST(CheckMouseTest, TwoButtonsPassWithoutAWord) {
  InputRig rig;
  rig.input.CheckMouse();
  EXPECT_EQ(rig.host.console, "");
  // No read of the port means that the wait for Esc was not entered at all.
  EXPECT_EQ(rig.host.port60Reads, 0);
}

constexpr std::string_view kWarning =
    "WARNING! Please, switch your mouse to two-button-mode\n"
    "              ....... press ESC to continue\n";

TEST(CheckMouseTest, OtherButtonCountsWarnAndWaitForTheReleaseOfEsc) {
  // Values on both sides of two, with 0 and the largest uint16_t as the extremes.
  for (uint16_t buttons : {uint16_t(3), uint16_t(0), uint16_t(1), uint16_t(0xFFFF)}) {
    emu::MachineConfig config;
    config.mouseButtons = buttons;
    InputRig rig(config);
    bool bufferEmptyAtEveryTest = true;
    // Keys typed in the hook are seen by the next read. Esc goes down at read 4 and up at read 6,
    // so read 7 is the first to find the release and ends the wait.
    rig.host.onPort60 = [&](emu::EmulatedPc& pc, int read) {
      // The port was just read: every key typed before it must have been taken.
      if (rig.services.keyboard.KeyWaiting()) bufferEmptyAtEveryTest = false;
      if (read == 1) pc.KeyEvent(0x1E, true, 'a');
      if (read == 2) pc.KeyEvent(0x1E, false);
      // Two keys arrive between two reads, so the buffer has to be emptied in a loop; taking one
      // key a turn would leave 'd' waiting at read 4.
      if (read == 3) {
        pc.KeyEvent(0x1F, true, 's');
        pc.KeyEvent(0x20, true, 'd');
      }
      if (read == 4) pc.KeyEvent(emu::scan::kEsc, true, 27);
      if (read == 6) pc.KeyEvent(emu::scan::kEsc, false);
    };
    rig.input.CheckMouse();
    EXPECT_EQ(rig.host.console, kWarning) << buttons;
    EXPECT_EQ(rig.host.port60Reads, 7) << "the press alone does not end the wait; " << buttons;
    EXPECT_TRUE(bufferEmptyAtEveryTest) << buttons;
    // The hook refers to locals of this round, and the flag is destroyed before the rig, so the
    // hook is removed first.
    rig.host.onPort60 = nullptr;
    EXPECT_FALSE(rig.services.keyboard.KeyWaiting()) << buttons;
  }
}

TEST(CheckMouseTest, AReleaseHiddenByALaterKeyIsMissed) {
  emu::MachineConfig config;
  config.mouseButtons = 3;
  InputRig rig(config);
  // The wait would go on for ever here; the limit on port reads turns that into the Runaway
  // exception expected below.
  rig.host.port60Limit = 50;
  rig.host.onPort60 = [](emu::EmulatedPc& pc, int read) {
    // All three events fall between reads 1 and 2, so read 2 finds the press of Space and the
    // release is never seen.
    if (read == 1) {
      pc.KeyEvent(emu::scan::kEsc, true, 27);
      pc.KeyEvent(emu::scan::kEsc, false);
      pc.KeyEvent(emu::scan::kSpace, true, ' ');
    }
  };
  EXPECT_THROW(rig.input.CheckMouse(), Runaway);
}

TEST(CheckMouseTest, AnEarlierReleaseOfEscEndsTheWaitAtOnce) {
  emu::MachineConfig config;
  config.mouseButtons = 3;
  InputRig rig(config);
  // The press leaves a character in the buffer and the release leaves its byte in the port, so the
  // first read already ends the wait.
  rig.pc.KeyEvent(emu::scan::kEsc, true, 27);
  rig.pc.KeyEvent(emu::scan::kEsc, false);
  rig.input.CheckMouse();
  EXPECT_EQ(rig.host.port60Reads, 1);
  EXPECT_FALSE(rig.services.keyboard.KeyWaiting()) << "the Esc press was read and discarded";
}

}  // namespace
}  // namespace folio::test
