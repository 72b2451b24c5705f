/*
 * Answers questions about the mouse and the Esc key by asking the platform's mouse driver,
 * keyboard and ports. Buttons and Esc are read live on each call, while the position is a stored
 * sample that changes when ReadMousePosition runs or the caller sets the row. CheckMouse resets
 * the driver, then ends the program or waits for Esc when the answer does not suit.
 */
#include "input/input.h"

#include "platform/scan_codes.h"

namespace folio::input {

namespace {

constexpr uint8_t kEscReleaseCode = platform::scan::kEscRelease;
constexpr uint16_t kLeftBit = 0x0001;
constexpr uint16_t kRightBit = 0x0002;

}  // namespace

Input::Input(platform::Platform& platform) : platform_(platform) {}

void Input::CheckMouse() {
  platform::Runtime& runtime = platform_.runtime;
  const platform::MouseDriver::ResetResult reset = platform_.mouse.Reset();
  if (reset.status != platform::MouseDriver::kPresent) {
    runtime.Write("SORRY! You need a mouse to run this program");
    runtime.WriteLine();
    runtime.Halt(0);
  }
  if (reset.buttons == 2) return;

  runtime.Write("WARNING! Please, switch your mouse to two-button-mode");
  runtime.WriteLine();
  runtime.Write("              ....... press ESC to continue");
  runtime.WriteLine();
  // Busy wait: keys typed meanwhile are thrown away so that they do not
  // reach the prompt or linger in the buffer; only the release of Esc counts.
  for (;;) {
    while (platform_.keyboard.KeyWaiting()) platform_.keyboard.ReadKey();
    if (EscReleased()) return;
  }
}

bool Input::LeftButton() {
  return (platform_.mouse.GetPositionAndButtons().buttons & kLeftBit) != 0;
}

bool Input::RightButton() {
  return (platform_.mouse.GetPositionAndButtons().buttons & kRightBit) != 0;
}

// Call it once per step of a loop: a second call overwrites the previous position, and the
// movement before it is lost. A column of 401 is stored as 200.
void Input::ReadMousePosition() {
  prevMouseX_ = mouseX_;
  prevMouseY_ = mouseY_;
  const platform::MouseDriver::State state = platform_.mouse.GetPositionAndButtons();
  // Driver units are twice the screen's.
  mouseX_ = static_cast<uint16_t>(state.column >> 1);
  mouseY_ = static_cast<uint16_t>(state.row >> 1);
}

// The bounds go to the driver unhalved, so they are in its units: screen column 300 is passed as
// 600.
void Input::SetMouseColumns(uint16_t minimum, uint16_t maximum) {
  platform_.mouse.SetHorizontalRange(minimum, maximum);
}

void Input::SetMouseRows(uint16_t minimum, uint16_t maximum) {
  platform_.mouse.SetVerticalRange(minimum, maximum);
}

bool Input::EscReleased() {
  return platform_.ports.In(platform::IoPorts::kKeyboardData) == kEscReleaseCode;
}

}  // namespace folio::input
