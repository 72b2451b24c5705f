/*
 * Checks what a program sees of the emulated mouse, keyboard and clock when input comes from
 * outside. A test pushes input in through the EmulatedPc object (pointer moves, buttons, keys) and
 * reads it back through the service interfaces taken from that same object. Hooks on the test host
 * let input arrive in the middle of a service call, which pins down whether a call sees it or only
 * the next one does. The host's counters and the machine clock show what each service call costs.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/emu/machine.h"
#include "tests/platform/test_host.h"

namespace folio::emu {
namespace {

using platform::IoPorts;
using platform::MouseDriver;

// The order of the members matters: pc is built with a reference to host, and services is taken
// from pc, so host comes first and is destroyed last.
struct Machine {
  explicit Machine(MachineConfig config = {}) : pc(config, host) {}
  test::TestHost host;
  EmulatedPc pc;
  platform::Platform services = pc.Services();
};

MachineConfig WithMouse(bool present, uint16_t buttons = 2) {
  MachineConfig config;
  config.mouse = present;
  config.mouseButtons = buttons;
  config.recordEvents = true;
  return config;
}

// An absent driver answers 0 for both values even though the configuration names two buttons. With
// the driver present, the configured count is passed on unchanged, up to 0xFFFF.
TEST(Mouse, ResetReportsTheDriverAndItsButtons) {
  const struct {
    bool present;
    uint16_t buttons;
    uint16_t status, reportedButtons;
  } cases[] = {{true, 2, 0xFFFF, 2}, {true, 3, 0xFFFF, 3}, {true, 0xFFFF, 0xFFFF, 0xFFFF},
               {false, 2, 0, 0}};
  for (const auto& c : cases) {
    Machine m(WithMouse(c.present, c.buttons));
    const MouseDriver::ResetResult reset = m.services.mouse.Reset();
    EXPECT_EQ(reset.status, c.status);
    EXPECT_EQ(reset.buttons, c.reportedButtons);
  }
}

TEST(Mouse, ResetRestoresRangesAndCentresThePointer) {
  Machine m(WithMouse(true));
  MouseDriver& mouse = m.services.mouse;
  mouse.SetHorizontalRange(0, 1279);
  mouse.SetVerticalRange(0, 957);
  // The pointer is put outside the default ranges first, so the 320 and 100 below can only come
  // from the reset. They are the middles of 0 to 639 and 0 to 199, rounded up.
  m.pc.MoveMouse(1000, 900);
  mouse.Reset();
  const EmulatedPc::MouseRanges ranges = m.pc.MouseRange();
  EXPECT_EQ(ranges.columnMin, 0);
  EXPECT_EQ(ranges.columnMax, 639);
  EXPECT_EQ(ranges.rowMin, 0);
  EXPECT_EQ(ranges.rowMax, 199);
  const MouseDriver::State state = mouse.GetPositionAndButtons();
  EXPECT_EQ(state.column, 320);
  EXPECT_EQ(state.row, 100);
  // Only calls that change the driver's setup are listed: moving the pointer and asking for its
  // position leave no event.
  EXPECT_EQ(m.pc.Events(), (std::vector<std::string>{"mouse.columns 0 1279", "mouse.rows 0 957",
                                                     "mouse.reset"}));
}

// Limits given in the wrong order are swapped, so 200 to 100 acts as 100 to 200: column 150 stays
// and 999 becomes 200. The last case moves to column 70000, which does not fit 16 bits. It must be
// clamped before it is narrowed, or it would come out as 4464 instead of 0xFFFF.
TEST(Mouse, PositionIsClampedToTheRanges) {
  const struct {
    uint16_t columnMin, columnMax, rowMin, rowMax;
    int32_t moveColumn, moveRow;
    uint16_t column, row;
  } cases[] = {
      {0, 1279, 0, 957, 1279, 957, 1279, 957},  {0, 1279, 0, 957, 1280, 958, 1279, 957},
      {0, 1279, 0, 957, -5, -1, 0, 0},          {0, 1279, 0, 957, 3, 5, 3, 5},
      {100, 200, 50, 60, 0, 100, 100, 60},      {200, 100, 60, 50, 150, 55, 150, 55},  // swapped
      {200, 100, 60, 50, 999, 0, 200, 50},      {7, 7, 9, 9, 0, 0, 7, 9},
      {0, 0xFFFF, 0, 0xFFFF, 70000, 65535, 0xFFFF, 0xFFFF},
  };
  for (const auto& c : cases) {
    Machine m(WithMouse(true));
    MouseDriver& mouse = m.services.mouse;
    mouse.SetHorizontalRange(c.columnMin, c.columnMax);
    mouse.SetVerticalRange(c.rowMin, c.rowMax);
    m.pc.MoveMouse(c.moveColumn, c.moveRow);
    const MouseDriver::State state = mouse.GetPositionAndButtons();
    EXPECT_EQ(state.column, c.column) << c.moveColumn;
    EXPECT_EQ(state.row, c.row) << c.moveRow;
  }
}

TEST(Mouse, SettingARangeClampsTheCurrentPosition) {
  Machine m(WithMouse(true));
  MouseDriver& mouse = m.services.mouse;
  mouse.SetHorizontalRange(0, 1279);
  mouse.SetVerticalRange(0, 957);
  m.pc.MoveMouse(1200, 900);
  // No move follows the new ranges, so the range calls themselves must pull the pointer in. Column
  // 1200 drops to 639, while row 900 stays because 950 to 800 is taken as 800 to 950.
  mouse.SetHorizontalRange(0, 639);
  mouse.SetVerticalRange(950, 800);
  const EmulatedPc::MouseRanges ranges = m.pc.MouseRange();
  EXPECT_EQ(ranges.rowMin, 800);
  EXPECT_EQ(ranges.rowMax, 950);
  const MouseDriver::State state = mouse.GetPositionAndButtons();
  EXPECT_EQ(state.column, 639);
  EXPECT_EQ(state.row, 900);
  mouse.SetVerticalRange(0, 10);
  EXPECT_EQ(mouse.GetPositionAndButtons().row, 10);
}

TEST(Mouse, ButtonBits) {
  const struct {
    bool left, right;
    uint16_t bits;
  } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}};
  for (const auto& c : cases) {
    Machine m(WithMouse(true));
    // Both buttons are pressed first, so that a case with a button up tests the release clearing
    // its bit and not just the starting state. Left is bit 0 and right is bit 1.
    m.pc.SetMouseButton(MouseButton::kLeft, true);
    m.pc.SetMouseButton(MouseButton::kRight, true);
    m.pc.SetMouseButton(MouseButton::kLeft, c.left);
    m.pc.SetMouseButton(MouseButton::kRight, c.right);
    EXPECT_EQ(m.services.mouse.GetPositionAndButtons().buttons, c.bits);
  }
}

// Without a driver, input from outside does not show, and setting a range changes nothing: the
// column limit stays at 639.
TEST(Mouse, AbsentDriverAnswersZeros) {
  Machine m(WithMouse(false));
  MouseDriver& mouse = m.services.mouse;
  m.pc.SetMouseButton(MouseButton::kLeft, true);
  m.pc.MoveMouse(10, 10);
  mouse.SetHorizontalRange(0, 1279);
  const MouseDriver::State state = mouse.GetPositionAndButtons();
  EXPECT_EQ(state.buttons, 0);
  EXPECT_EQ(state.column, 0);
  EXPECT_EQ(state.row, 0);
  EXPECT_EQ(m.pc.MouseRange().columnMax, 639);
}

// The poll hook runs inside the position call, before the state is taken, so the same call already
// returns the input.
TEST(Mouse, InputAppliedAtAPollIsSeenByThatCall) {
  Machine m(WithMouse(true));
  m.host.onPoll = [](EmulatedPc& pc) {
    pc.SetMouseButton(MouseButton::kLeft, true);
    pc.MoveMouse(11, 22);
  };
  const MouseDriver::State state = m.services.mouse.GetPositionAndButtons();
  EXPECT_EQ(state.buttons, 1);
  EXPECT_EQ(state.column, 11);
  EXPECT_EQ(state.row, 22);
}

// A press puts the scan code on the port and a release puts the same code with bit 7 set: Esc
// gives 0x01, then 0x81. A release counts even with no press before it, as the last case shows.
// Before any key the port reads 0.
TEST(Keyboard, Port60KeepsTheLastScanCode) {
  Machine m;
  IoPorts& ports = m.services.ports;
  EXPECT_EQ(ports.In(IoPorts::kKeyboardData), 0);
  const struct {
    uint8_t scan;
    bool pressed;
    uint8_t port;
  } events[] = {{scan::kEsc, true, 0x01}, {scan::kEsc, false, 0x81}, {scan::kEnter, true, 0x1C},
                {scan::kSpace, false, 0xB9}};
  for (const auto& e : events) {
    m.pc.KeyEvent(e.scan, e.pressed);
    EXPECT_EQ(ports.In(IoPorts::kKeyboardData), e.port);
    EXPECT_EQ(ports.In(IoPorts::kKeyboardData), e.port);  // reading takes nothing away
  }
}

// Unlike a poll, the port hook takes effect after the value is fixed: the first read still gives
// 0, and the key released during it appears at the second.
TEST(Keyboard, Port60ReadShowsTheStateBeforeTheHook) {
  Machine m;
  IoPorts& ports = m.services.ports;
  m.host.onPort60Read = [](EmulatedPc& pc) { pc.KeyEvent(scan::kEsc, false); };
  EXPECT_EQ(ports.In(IoPorts::kKeyboardData), 0);
  EXPECT_EQ(ports.In(IoPorts::kKeyboardData), 0x81);
  EXPECT_EQ(m.host.port60Reads, 2);
}

TEST(Keyboard, PressesFillTheBufferOfSixteenKeys) {
  Machine m;
  platform::KeyboardBuffer& keyboard = m.services.keyboard;
  EXPECT_FALSE(keyboard.KeyWaiting());
  // Eighteen presses go into a buffer that holds sixteen. The last two are dropped and the oldest
  // keys stay.
  for (uint8_t i = 0; i < 18; ++i) {
    m.pc.KeyEvent(static_cast<uint8_t>(0x10 + i), true, static_cast<uint8_t>('a' + i));
    m.pc.KeyEvent(static_cast<uint8_t>(0x10 + i), false);  // releases enter nothing
  }
  // The port does not depend on the buffer: it shows the release of the eighteenth key, whose
  // press was dropped.
  EXPECT_EQ(m.services.ports.In(IoPorts::kKeyboardData), 0x80 | (0x10 + 17));
  for (uint8_t i = 0; i < 16; ++i) {
    ASSERT_TRUE(keyboard.KeyWaiting());
    // A key is one word, scan code in the high byte and character in the low byte, so the first is
    // 0x1061. Keys come out in the order they were pressed.
    EXPECT_EQ(keyboard.ReadKey(), ((0x10 + i) << 8) | ('a' + i));
  }
  EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST(Keyboard, ReadKeyPollsUntilAKeyArrives) {
  Machine m;
  m.host.onPoll = [&m](EmulatedPc& pc) {
    // The host counts a poll before it runs the hook, so the key arrives during the third poll. At
    // 1000 microseconds a poll, that makes the 3000 checked below.
    if (m.host.polls == 3) pc.KeyEvent(scan::kEnter, true, '\r');
  };
  EXPECT_EQ(m.services.keyboard.ReadKey(), 0x1C0D);
  EXPECT_EQ(m.host.polls, 3);
  EXPECT_EQ(m.pc.ClockMicros(), 3000u);
}

TEST(Clock, EachServiceAdvancesMachineTime) {
  const struct {
    const char* call;
    std::function<void(platform::Platform&)> run;
    uint64_t micros;
    int polls, port60Reads;
  } cases[] = {
      {"reset", [](platform::Platform& p) { p.mouse.Reset(); }, 1000, 1, 0},
      {"function 3", [](platform::Platform& p) { p.mouse.GetPositionAndButtons(); }, 1000, 1, 0},
      {"function 7", [](platform::Platform& p) { p.mouse.SetHorizontalRange(0, 1); }, 1000, 1, 0},
      {"function 8", [](platform::Platform& p) { p.mouse.SetVerticalRange(0, 1); }, 1000, 1, 0},
      {"key waiting", [](platform::Platform& p) { p.keyboard.KeyWaiting(); }, 1000, 1, 0},
      {"port 60h", [](platform::Platform& p) { p.ports.In(0x60); }, 14286, 0, 1},
      {"colour port", [](platform::Platform& p) { p.ports.In(0x3C9); }, 0, 0, 0},
      {"delay", [](platform::Platform& p) { p.runtime.Delay(200); }, 200000, 0, 0},
      {"delay 0", [](platform::Platform& p) { p.runtime.Delay(0); }, 0, 0, 0},
      {"long delay", [](platform::Platform& p) { p.runtime.Delay(65535); }, 65535000, 0, 0},
  };
  for (const auto& c : cases) {
    // Mouse calls must cost the same time and the same poll with the driver absent, so each case
    // runs both ways.
    for (bool mouse : {true, false}) {
      Machine m(WithMouse(mouse));
      c.run(m.services);
      EXPECT_EQ(m.pc.ClockMicros(), c.micros) << c.call;
      EXPECT_EQ(m.host.polls, c.polls) << c.call;
      EXPECT_EQ(m.host.port60Reads, c.port60Reads) << c.call;
    }
  }
}

TEST(Clock, DelayTellsTheHostAfterTheClockHasMoved) {
  uint64_t seen = 0;
  struct DelayHost : test::TestHost {
    // A local class cannot use the variables of the function around it, so the host gets a pointer
    // to the outer variable. It must be set before the first delay, which writes through it.
    uint64_t* seen;
    void OnDelay(EmulatedPc& pc, uint32_t ms) override {
      *seen = pc.ClockMicros();
      TestHost::OnDelay(pc, ms);
    }
  } host;
  host.seen = &seen;
  EmulatedPc pc({}, host);
  pc.AdvanceClock(5);
  pc.Services().runtime.Delay(3);
  // The 5 microseconds already on the clock plus 3 ms make 3005, so the clock has moved by the
  // time the host is told. A call made before the move would see 5.
  EXPECT_EQ(seen, 3005u);
  EXPECT_EQ(host.delays, std::vector<uint32_t>{3});
}

}  // namespace
}  // namespace folio::emu
