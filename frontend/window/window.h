// The desktop window front end (SDL2).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "frontend/common/codepage.h"
#include "platform/emu/machine.h"

namespace folio::frontend::window {

struct WindowOptions {
  uint32_t scale = 0;        // 0: the largest integer scale that fits the desktop; kMaxScale at most
  bool fullscreen = false;
  uint32_t fps = 70;         // interaction-loop pace; 0 runs unpaced
  double delayScale = 1.0;   // scales the machine's delays in real time; 0 skips them,
                             // kMaxDelayScale at most
  std::filesystem::path captureDir = ".";  // where F12 saves screenshots, when given
  bool captureDirGiven = false;  // else the Folio folder of the pictures directory
  // No conveniences: no skipped fades, no wheel or paging keys, no history,
  // no dropped magazines, a plain title, no remembered settings or places.
  bool strict = false;
  // Start from the logo, not at the place the magazine was left.
  bool fromStart = false;
  // Where the settings are remembered at the end; empty: nowhere.
  std::filesystem::path settingsFile;
  bool scaleChosen = false;  // given or remembered, so remembered again
  // The code page of the magazine's texts, for the copied text (--codepage);
  // guessed from them when not given.
  std::optional<archive::CodePage> codePage;
  // The picture only at whole scales, with black borders, rather than
  // filling the window at a sharp fractional one.
  bool wholePixels = false;
  // What the settings file says of it, written back as it was.
  std::optional<bool> rememberedWholePixels;
};

// The largest scale, given or remembered: SDL makes no window wider than
// 16384 pixels, 25 times 640.
inline constexpr uint32_t kMaxScale = 25;

// The largest --delay-scale: a fade's 200 ms steps then last 20 s each.
inline constexpr double kMaxDelayScale = 100;

// The exit code of a run whose display was lost (the X server gone, the
// connection killed): a fault outside the reader, told apart from the
// command's own (2) and from Xlib's exit (1). The reader was ended first.
inline constexpr int kDisplayLostExitCode = 3;

// A machine delay scaled into real microseconds, rounded; saturated at
// about 31 years (also for a scale that is no number), so that neither the
// conversion nor a deadline computed from it can overflow.
uint64_t ScaledDelayMicros(uint32_t milliseconds, double scale);

// True when a display can be opened.
bool DisplayAvailable();

// Runs the program on an emulated PC in a window; returns the exit code.
int Run(const emu::MachineConfig& machine, const WindowOptions& options);

}  // namespace folio::frontend::window
