// Frame pacing for the interaction loop: each frame end waits for its
// deadline on a fixed grid of 1/fps seconds.
#pragma once

#include <cstdint>

namespace folio::frontend {

// Real time for the pacer; tests give it a fake one.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowMicros() = 0;
  // Returns at (or after) the given time.
  virtual void SleepUntil(uint64_t micros) = 0;
};

class FramePacer {
 public:
  // fps 0: unpaced, never sleeps.
  FramePacer(Clock& clock, uint32_t fps) : clock_(clock), fps_(fps) {}

  // Called as a frame ends: sleeps until the frame's deadline. The first
  // frame end starts the grid. A frame that ends more than one period late
  // starts the grid afresh, so a stall is never made up by a burst of
  // frames: at most the one frame after it runs short.
  void FrameEnd();

  // Pacing ends: no frame end sleeps any more.
  void Stop() { fps_ = 0; }
  // The next frame end starts the grid afresh.
  void Restart() { started_ = false; }
  bool Paced() const { return fps_ != 0; }

 private:
  uint64_t Deadline(uint64_t frame) const { return base_ + frame * 1000000u / fps_; }

  Clock& clock_;
  uint32_t fps_;
  bool started_ = false;
  uint64_t base_ = 0;    // the grid's origin
  uint64_t frames_ = 0;  // frames since the origin
};

}  // namespace folio::frontend
