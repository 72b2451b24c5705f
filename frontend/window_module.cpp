/*
 * Looks for the window module in two places relative to the running executable, loads the first
 * one that fits and hands out its entry points. The caller gets either every function pointer set
 * or a fault with the pointers left null; a candidate that fails leaves its reason and the search
 * goes on.
 */
#include "frontend/window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "folio/build_info.h"
#include "frontend/window/module_abi.h"

namespace folio::frontend {

namespace {

namespace fs = std::filesystem;

// The kernel's link names the running binary whatever the working directory; an empty path means
// it could not be read.
fs::path ExecutableDirectory() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self.parent_path();
}

}  // namespace

WindowModule LoadWindowModule() {
  WindowModule module;
  const fs::path here = ExecutableDirectory();
  if (here.empty()) {
    module.fault = "the program's own folder cannot be found";
    return module;
  }
  // Beside the executable in the build tree, in the library folder once installed.
  const std::vector<fs::path> places = {here / window::kModuleFileName,
                                        here / std::string(kWindowModuleFromProgram) / window::kModuleFileName};
  // A missing file leaves this alone: a broken module in the first place is still reported when
  // the second has none.
  std::string lastError;
  for (const fs::path& place : places) {
    std::error_code error;
    if (!fs::is_regular_file(place, error)) continue;
    // RTLD_NOW makes an unresolved function fail here, not in the middle of a run.
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = ::dlerror();
      lastError = reason ? reason : place.string();
      continue;
    }
    const auto abi = reinterpret_cast<const char* (*)()>(::dlsym(handle, window::kAbiSymbol));
    const auto available = reinterpret_cast<bool (*)()>(::dlsym(handle, window::kDisplayAvailableSymbol));
    const auto run = reinterpret_cast<int (*)(const emu::MachineConfig&, const window::WindowOptions&)>(
        ::dlsym(handle, window::kRunSymbol));
    const auto showMessage = reinterpret_cast<void (*)(const char*)>(::dlsym(handle, window::kShowMessageSymbol));
    // dlsym checks no types, and run takes C++ structures by reference, so both sides must agree
    // on their layout. The null tests come first because abi itself is called.
    if (!abi || !available || !run || !showMessage || std::string(abi()) != window::ModuleAbi()) {
      // A module of another build: never called into.
      ::dlclose(handle);
      lastError = place.string() + " belongs to another build of folio";
      continue;
    }
    // Kept loaded for the rest of the process.
    module.displayAvailable = available;
    module.run = run;
    module.showMessage = showMessage;
    return module;
  }
  module.fault = lastError.empty() ? "its module " + std::string(window::kModuleFileName) + " is not installed"
                                   : lastError;
  return module;
}

}  // namespace folio::frontend
