#include "frontend/window/host.h"

#include <cstdio>
#include <optional>
#include <string>

namespace folio::frontend::window {

// A magazine dropped onto the window is opened on the opener's worker,
// while the reader runs on; the title says so. The waiter goes while the
// worker runs: it is the program's one, called by whichever thread's file
// call waits, and the worker's must not reach the window.
void WindowHost::OpenDropped(const std::string& path) {
  waiter_.reset();
  opener_.Start(path);
  openingPath_ = path;
  noticeUntil_ = 0;
  UpdateTitle();
}

// Once the worker has ended, the waiter is back and the reader starts
// again on the magazine it opened; a path that holds none is said in the
// title for a moment, and the reader goes on. Not within a file call's
// wait, which cannot be left for a new run, nor once the run ends. A start
// over waits for a drop being opened (which starts a run of its own).
void WindowHost::TakeDropped() {
  if (startOver_ && waiter_ && !waitingForFile_ && !end_.Begun()) {
    startOver_ = false;
    throw RestartOn{};
  }
  if (waiter_ || waitingForFile_ || opener_.Busy()) return;
  std::optional<DropOpener::Opened> dropped = opener_.Take();
  waiter_.emplace(*this);
  if (!dropped || end_.Begun()) return;
  if (!dropped->magazine.source) {
    std::fprintf(stderr, "folio: %s\n", dropped->magazine.fault.c_str());
    notice_ = "\"" + dropped->path + "\" holds no magazine that can be read";
    noticeUntil_ = MonotonicMicros() + kNoticeMicros;
    UpdateTitle();
    return;
  }
  throw RestartOn{std::move(dropped->magazine.source)};
}

}  // namespace folio::frontend::window
