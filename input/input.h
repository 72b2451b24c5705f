// Input: the mouse driver check, polled buttons and position, and the
// release of Esc on the keyboard port.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace folio::input {

class Input {
 public:
  explicit Input(platform::Platform& platform);

  // Start-up check of the driver and its button count; may end the program.
  void CheckMouse();
  bool LeftButton();
  bool RightButton();
  // Previous position := current; current := the driver's position halved.
  void ReadMousePosition();
  void SetMouseColumns(uint16_t minimum, uint16_t maximum);
  void SetMouseRows(uint16_t minimum, uint16_t maximum);
  // True when the last byte the keyboard sent is 81h, the release of Esc.
  bool EscReleased();

  uint16_t MouseX() const { return mouseX_; }
  uint16_t MouseY() const { return mouseY_; }
  uint16_t PrevMouseX() const { return prevMouseX_; }
  uint16_t PrevMouseY() const { return prevMouseY_; }
  // The interaction loop adjusts the row after each reading.
  void SetMouseY(uint16_t y) { mouseY_ = y; }

 private:
  platform::Platform& platform_;
  uint16_t mouseX_ = 0;
  uint16_t mouseY_ = 0;
  uint16_t prevMouseX_ = 0;
  uint16_t prevMouseY_ = 0;
};

}  // namespace folio::input
