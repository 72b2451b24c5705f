// The desktop window front end (SDL2).
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/emu/machine.h"

namespace folio::frontend::window {

struct WindowOptions {
  uint32_t scale = 0;        // 0: the largest integer scale that fits the desktop
  bool fullscreen = false;
  uint32_t fps = 70;         // interaction-loop pace; 0 runs unpaced
  double delayScale = 1.0;   // scales the machine's delays in real time; 0 skips them
  std::filesystem::path captureDir = ".";  // where F12 saves screenshots
};

// True when a display can be opened.
bool DisplayAvailable();

// Runs the program on an emulated PC in a window; returns the exit code.
int Run(const emu::MachineConfig& machine, const WindowOptions& options);

}  // namespace folio::frontend::window
