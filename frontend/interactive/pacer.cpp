/*
 * Sleeps at each frame's end until a deadline counted from a fixed origin, so sleep errors do not
 * add up from frame to frame.
 */
#include "frontend/interactive/pacer.h"

namespace folio::frontend {

void FramePacer::FrameEnd() {
  if (fps_ == 0) return;
  const uint64_t now = clock_.NowMicros();
  if (!started_) {
    started_ = true;
    base_ = now;
    frames_ = 0;
    return;
  }
  ++frames_;
  const uint64_t deadline = Deadline(frames_);
  if (now < deadline) {
    clock_.SleepUntil(deadline);
  } else if (now >= Deadline(frames_ + 1)) {
    base_ = now;
    frames_ = 0;
  }
}

}  // namespace folio::frontend
