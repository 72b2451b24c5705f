// The window front end, loaded as a module (folio-window.so) only when a
// window is to be opened: a headless run never maps SDL's libraries.
#pragma once

#include <string>

#include "frontend/window/window.h"
#include "platform/emu/machine.h"

namespace folio::frontend {

// The operations of the window module, as the module exports them.
struct WindowModule {
  bool (*displayAvailable)() = nullptr;
  int (*run)(const emu::MachineConfig& machine, const window::WindowOptions& options) = nullptr;
  void (*showMessage)(const char* text) = nullptr;  // a message box, until it is closed
  std::string fault;  // one sentence's reason when the module cannot be used
};

// Loads the module from beside the executable (the build tree) or from the
// library folder of an installation (lib/folio/ next to bin/).
WindowModule LoadWindowModule();

}  // namespace folio::frontend
