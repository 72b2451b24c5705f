// The window module's entry points: what the executable looks up after
// loading folio-window.so.
#include <SDL.h>

#include <string>

#include "frontend/window/module_abi.h"
#include "frontend/window/window.h"

namespace {

// Built at the first call and kept until the program ends, so the pointer folio_window_abi returns
// stays valid.
const std::string& Abi() {
  static const std::string abi = folio::frontend::window::ModuleAbi();
  return abi;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const char* folio_window_abi() { return Abi().c_str(); }

__attribute__((visibility("default"))) bool folio_window_display_available() {
  return folio::frontend::window::DisplayAvailable();
}

// Both structures cross by reference, so the caller must compare the mark from folio_window_abi
// first: a different layout would be misread here.
__attribute__((visibility("default"))) int folio_window_run(const folio::emu::MachineConfig& machine,
                                                            const folio::frontend::window::WindowOptions& options) {
  return folio::frontend::window::Run(machine, options);
}

// A sentence in a message box titled "Folio", until it is closed.
__attribute__((visibility("default"))) void folio_window_show_message(const char* text) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Folio", text, nullptr);
  SDL_Quit();
}

}
