// Xlib's errors, handled by the window rather than by Xlib's defaults, which
// end the process on any error. A protocol error (a request that names a
// window which has just gone away) is said once and ignored. A lost
// connection (the server gone, the client killed with xkill) is noted, and
// the host ends the reader without another call to SDL or X. SDL loads the
// X library at run time: its functions are taken from the loaded library.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace folio::frontend::window {

// Installs the process's protocol and I/O error handlers; nothing while the
// X library has never been loaded. SDL's x11 video, as it starts, puts a
// protocol error handler of its own in (which calls the one it found), and
// as it ends puts back the one it found, closing its displays after that,
// when errors still in them come out: so this is called both before SDL's
// video starts, once the library is loaded (it stays loaded from the first
// time), and after. The handlers SDL sets for a moment put back this one.
void HandleXErrors();
// Watches the connection `display` (an Xlib Display*): its loss no longer
// ends the process, as Xlib's exit after an I/O error is replaced too, and
// its name is kept for the message. A newly watched display is not lost,
// and the first protocol error after it is said.
void WatchDisplay(void* display);
// Once SDL's video has started: HandleXErrors, when its driver is x11.
void HandleSdlXErrors();
// WatchDisplay for the display of an SDL window, when it is an X one.
void WatchDisplayOf(SDL_Window* window);
// True once the connection to the watched display has been lost.
bool DisplayLost();
// The watched display's name as Xlib gives it (":99"); empty before one.
std::string WatchedDisplayName();

// A protocol error, as Xlib reports it.
struct ProtocolError {
  uint8_t errorCode = 0;
  uint8_t requestCode = 0;
  uint8_t minorCode = 0;
  uint64_t resource = 0;
};

// Says the first protocol error it is given in one sentence on `out`, and
// nothing of the later ones (a window going away can bring many).
class ProtocolErrorLog {
 public:
  // 0, which Xlib takes as handled.
  int Handle(const ProtocolError& error, std::FILE* out);

 private:
  bool said_ = false;
};

}  // namespace folio::frontend::window
