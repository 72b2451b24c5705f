// What the executable and the window module agree on: the module's file
// name, its exported symbols, and a mark of the build, so that a module of
// another build is never called into.
#pragma once

#include <string>

#include "folio/build_info.h"
#include "frontend/window/window.h"
#include "platform/emu/machine.h"

namespace folio::frontend::window {

inline constexpr char kModuleFileName[] = "folio-window.so";
inline constexpr char kAbiSymbol[] = "folio_window_abi";
inline constexpr char kDisplayAvailableSymbol[] = "folio_window_display_available";
inline constexpr char kRunSymbol[] = "folio_window_run";
inline constexpr char kShowMessageSymbol[] = "folio_window_show_message";

// The version and the layout of what crosses between them.
inline std::string ModuleAbi() {
  return std::string(kBuildMark) + " " + std::to_string(sizeof(emu::MachineConfig)) + " " +
         std::to_string(sizeof(WindowOptions));
}

}  // namespace folio::frontend::window
