// Keys typed on the terminal, for the waits the program makes in text mode
// before the window exists (the mouse warning's "press ESC").
#pragma once

#include "platform/emu/machine.h"

namespace folio::frontend::window {

class TerminalKeyboard {
 public:
  TerminalKeyboard() = default;
  ~TerminalKeyboard() { Release(); }
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // Sends the keys typed since the last call to the PC, each as a press and
  // a release. The first call turns a terminal's line editing and echo off.
  void Poll(emu::EmulatedPc& pc);
  // Gives the terminal its line editing and echo back.
  void Release();

 private:
  bool started_ = false;
  bool ended_ = false;  // end of input, or nothing to read from
  bool raw_ = false;
};

}  // namespace folio::frontend::window
