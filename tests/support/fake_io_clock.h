// Time for the I/O helper's waits in tests: it passes only at the waits, a
// tick at a time, while it runs (and, with a condition, only while that
// holds); frozen, a wait lasts until the call is done. Nothing waits for
// real time to pass.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/emu/host_io.h"

namespace folio::test {

class FakeIoClock final : public emu::IoClock {
 public:
  uint64_t NowMicros() override { return now; }
  void Wait(std::condition_variable& done, std::unique_lock<std::mutex>& lock, uint64_t micros) override {
    if (running && (!passes || passes())) now += micros;
    else if (passes) done.wait_for(lock, std::chrono::milliseconds(1));  // to look at the condition again
    else done.wait(lock);
  }
  std::atomic<uint64_t> now{0};
  std::atomic<bool> running{true};
  std::function<bool()> passes;
};

// The process's own helper (DefaultHostIo) waits by `clock` for the scope.
class ScopedDefaultIoClock {
 public:
  explicit ScopedDefaultIoClock(emu::IoClock& clock) : previous_(emu::DefaultHostIo().SetClock(&clock)) {}
  ~ScopedDefaultIoClock() { emu::DefaultHostIo().SetClock(previous_); }
  ScopedDefaultIoClock(const ScopedDefaultIoClock&) = delete;
  ScopedDefaultIoClock& operator=(const ScopedDefaultIoClock&) = delete;

 private:
  emu::IoClock* previous_;
};

// Blocks until every call queued on `io` before it has finished.
inline void DrainHostIo(emu::HostIo& io) {
  struct Flag {
    std::mutex mutex;
    std::condition_variable set;
    bool done = false;
  };
  auto flag = std::make_shared<Flag>();
  io.Later([flag] {
    const std::lock_guard<std::mutex> lock(flag->mutex);
    flag->done = true;
    flag->set.notify_all();
  });
  std::unique_lock<std::mutex> lock(flag->mutex);
  flag->set.wait(lock, [&] { return flag->done; });
}

}  // namespace folio::test
