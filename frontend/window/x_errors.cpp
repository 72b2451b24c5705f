#include "frontend/window/x_errors.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>

#include "frontend/window/window.h"
// Last: Xlib's macros (Status, None, Bool) would change the names above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace folio::frontend::window {

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IoErrorHandler = int (*)(Display*);
using IoErrorExitHandler = void (*)(Display*, void*);

struct XLibrary {
  ErrorHandler (*setErrorHandler)(ErrorHandler) = nullptr;
  IoErrorHandler (*setIoErrorHandler)(IoErrorHandler) = nullptr;
  // libX11 1.7 and later: what follows an I/O error, exit(1) by default.
  void (*setIoErrorExitHandler)(Display*, IoErrorExitHandler, void*) = nullptr;
  char* (*displayString)(Display*) = nullptr;
};

// The library SDL loaded, once it has: kept loaded from then on (SDL
// unloads it when its video ends), so that the handlers stay in it and the
// next start of SDL's video finds them.
const XLibrary* LoadedXLibrary() {
  static XLibrary library;
  if (library.setErrorHandler && library.setIoErrorHandler) return &library;
  void* handle = dlopen("libX11.so.6", RTLD_NOLOAD | RTLD_LAZY);
  if (!handle) return nullptr;
  XLibrary& x = library;
  x.setErrorHandler = reinterpret_cast<decltype(x.setErrorHandler)>(dlsym(handle, "XSetErrorHandler"));
  x.setIoErrorHandler = reinterpret_cast<decltype(x.setIoErrorHandler)>(dlsym(handle, "XSetIOErrorHandler"));
  x.setIoErrorExitHandler =
      reinterpret_cast<decltype(x.setIoErrorExitHandler)>(dlsym(handle, "XSetIOErrorExitHandler"));
  x.displayString = reinterpret_cast<decltype(x.displayString)>(dlsym(handle, "XDisplayString"));
  return x.setErrorHandler && x.setIoErrorHandler ? &library : nullptr;
}

ProtocolErrorLog gProtocolErrors;
std::atomic<Display*> gWatched{nullptr};
std::atomic<bool> gLost{false};
bool gExitReplaced = false;  // the watched display's exit after an I/O error
std::string gWatchedName;
IoErrorHandler gOtherIoErrors = nullptr;  // Xlib's, for a display not watched

// The core protocol's error names, by code.
constexpr const char* kErrorNames[] = {
    nullptr,          "BadRequest", "BadValue",  "BadWindow",   "BadPixmap",         "BadAtom",
    "BadCursor",      "BadFont",    "BadMatch",  "BadDrawable", "BadAccess",         "BadAlloc",
    "BadColor",       "BadGC",      "BadIDChoice", "BadName",   "BadLength",         "BadImplementation"};

int OnProtocolError(Display*, XErrorEvent* event) {
  return gProtocolErrors.Handle({event->error_code, event->request_code, event->minor_code, event->resourceid},
                                stderr);
}

int OnIoError(Display* display) {
  if (display != gWatched.load()) return gOtherIoErrors ? gOtherIoErrors(display) : 0;
  gLost = true;
  if (!gExitReplaced) {
    // This X library exits whatever the handler does: the reader cannot be ended first.
    std::fprintf(stderr,
                 "folio: the display \"%s\" was lost, and this X library ends its program at once, so the "
                 "reader's result was not written.\n",
                 gWatchedName.c_str());
    std::fflush(stderr);
    _exit(kDisplayLostExitCode);
  }
  return 0;
}

void OnIoErrorExit(Display*, void*) {
  // Xlib marks the display broken, and every later call on it returns at once.
  gLost = true;
}

}  // namespace

int ProtocolErrorLog::Handle(const ProtocolError& error, std::FILE* out) {
  if (said_) return 0;
  said_ = true;
  std::string name = error.errorCode < std::size(kErrorNames) && kErrorNames[error.errorCode]
                         ? kErrorNames[error.errorCode]
                         : "error " + std::to_string(error.errorCode);
  // Requests from 128 up are an extension's, told apart by their minor code.
  const std::string request = std::to_string(error.requestCode) +
                              (error.requestCode >= 128 ? "." + std::to_string(error.minorCode) : "");
  std::fprintf(out, "folio: the X server refused request %s (%s on resource 0x%" PRIx64
               "); it is ignored, as are any that follow.\n",
               request.c_str(), name.c_str(), error.resource);
  std::fflush(out);
  return 0;
}

void HandleXErrors() {
  const XLibrary* x = LoadedXLibrary();
  if (!x) return;
  x->setErrorHandler(OnProtocolError);
  const IoErrorHandler previous = x->setIoErrorHandler(OnIoError);
  if (previous != OnIoError) gOtherIoErrors = previous;
}

void WatchDisplay(void* display) {
  const XLibrary* x = LoadedXLibrary();
  if (!x || !display) return;
  Display* const d = static_cast<Display*>(display);
  gWatchedName = x->displayString ? x->displayString(d) : "";
  gLost = false;
  gProtocolErrors = ProtocolErrorLog();
  gExitReplaced = x->setIoErrorExitHandler != nullptr;
  if (gExitReplaced) x->setIoErrorExitHandler(d, OnIoErrorExit, nullptr);
  gWatched = d;
}

void HandleSdlXErrors() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && SDL_strcmp(driver, "x11") == 0) HandleXErrors();
}

void WatchDisplayOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    WatchDisplay(info.info.x11.display);
}

bool DisplayLost() { return gLost.load(); }

std::string WatchedDisplayName() { return gWatchedName; }

}  // namespace folio::frontend::window
