// The headless front end: a scripted machine with virtual time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "frontend/common/codepage.h"
#include "platform/emu/machine.h"

namespace folio::frontend::headless {

struct HeadlessOptions {
  std::optional<std::filesystem::path> script;  // no script: the input ends at once
  std::filesystem::path captureDir = ".";       // where `shot`, `dump` and `text` write
  // The code page `text` decodes through; guessed from the magazine's texts
  // when not given.
  std::optional<archive::CodePage> codePage;
  // A run is stopped when its machine time reaches this many seconds.
  uint32_t timeLimitSeconds = 3600;
};

// Runs the program on an emulated PC driven by the script; returns the exit
// code (2 with a message on standard error for a script that cannot be read
// or a run that does not end).
int Run(const emu::MachineConfig& machine, const HeadlessOptions& options);

}  // namespace folio::frontend::headless
