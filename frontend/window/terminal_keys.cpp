#include "frontend/window/terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

#include "frontend/window/input_map.h"

namespace folio::frontend::window {

namespace {

// The terminal's settings. SIGTERM, SIGHUP and SIGINT end the run in order
// (StopSignals), and Release gives them back; SIGQUIT, which is to end the
// process at once, gives them back in its handler.
termios gSavedTerminal;
volatile sig_atomic_t gTerminalRaw = 0;
struct sigaction gPreviousQuit;

void RestoreAndQuit(int signal) {
  if (gTerminalRaw) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
  gTerminalRaw = 0;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void TerminalKeyboard::Poll(emu::EmulatedPc& pc) {
  if (ended_) return;
  if (!started_) {
    started_ = true;
    if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) != getpgrp()) {
      ended_ = true;  // a background job may not touch the terminal
      return;
    }
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &gSavedTerminal) == 0) {
      termios raw = gSavedTerminal;
      raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      struct sigaction action {};
      action.sa_handler = RestoreAndQuit;
      sigemptyset(&action.sa_mask);
      sigaction(SIGQUIT, &action, &gPreviousQuit);
      gTerminalRaw = 1;
      raw_ = true;
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
  }
  for (;;) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return;
    if ((fd.revents & POLLIN) == 0) {
      ended_ = true;  // hung up or not readable
      return;
    }
    uint8_t bytes[64];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) {
      ended_ = true;
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      // A terminal's escape sequence (a cursor key, say) is one key, not an Esc.
      if (bytes[i] == 0x1B && i + 1 < n && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
        i += 2;
        while (i < n && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
        continue;
      }
      if (auto key = TerminalByteKey(bytes[i])) {
        pc.KeyEvent(key->scanCode, true, key->character);
        pc.KeyEvent(key->scanCode, false);
      }
    }
  }
}

void TerminalKeyboard::Release() {
  if (!raw_) return;
  raw_ = false;
  tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
  gTerminalRaw = 0;
  sigaction(SIGQUIT, &gPreviousQuit, nullptr);
}

}  // namespace folio::frontend::window
