// Host file system calls that may never return: a read from a hung network
// or FUSE mount, an open on one, a failing disk. They run on a helper thread
// while the caller waits a bounded time of real time, and a waiter (the
// window) keeps serving its events meanwhile. Calls that the system answers
// at once without waiting for a device (a read from the page cache) stay on
// the caller's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace folio::emu {

// Real time for the waits, replaced in tests.
class IoClock {
 public:
  virtual ~IoClock() = default;
  virtual uint64_t NowMicros() = 0;
  // Waits on `done` (with `lock` held) until it is notified or `micros` pass.
  virtual void Wait(std::condition_variable& done, std::unique_lock<std::mutex>& lock, uint64_t micros) = 0;
};

// What a caller does while one of its calls is pending.
class IoWaiter {
 public:
  virtual ~IoWaiter() = default;
  // Called about once a tick while a call has been pending for a tick or
  // more; false gives the call up at once (the window is being closed).
  virtual bool KeepWaiting() = 0;
};

// Installs the waiter for the program's calls, for its scope. The program
// runs on one thread (the front end's); other threads install none.
class ScopedIoWaiter {
 public:
  explicit ScopedIoWaiter(IoWaiter& waiter);
  ~ScopedIoWaiter();
  ScopedIoWaiter(const ScopedIoWaiter&) = delete;
  ScopedIoWaiter& operator=(const ScopedIoWaiter&) = delete;

 private:
  IoWaiter* previous_;
};

struct IoLimits {
  // A call that has not returned after this long is taken as failed.
  uint64_t stallMicros = 10'000'000;
  // How often a waiter is called while a call is pending.
  uint64_t tickMicros = 10'000;
};

class HostIo {
 public:
  enum class Outcome : uint8_t {
    kDone,     // the call returned
    kGaveUp,   // the waiter ended the wait
    kStalled,  // no answer within the limit, or an earlier call still has none
  };

  // With no clock, the host's monotonic clock.
  explicit HostIo(IoLimits limits = {}, IoClock* clock = nullptr);
  // Joins the helper thread, unless a call still holds it.
  ~HostIo();
  HostIo(const HostIo&) = delete;
  HostIo& operator=(const HostIo&) = delete;

  // Runs `call` on the helper thread and waits for it. Given up or
  // stalled, the call may still run to its end later: it must own what it
  // touches. While it has not returned, every further call is refused at
  // once (kStalled), so that a hung mount costs one wait, not one for each
  // file. The first stall is said in one sentence on standard error, naming
  // `what` ("reading \"menu.tga\"").
  Outcome Run(std::function<void()> call, const std::string& what);
  // Queues `call` (a close) without waiting for it.
  void Later(std::function<void()> call);

  void SetLimits(IoLimits limits);
  IoLimits Limits() const;
  // Replaces the clock (null: the host's monotonic clock); the one it
  // replaced, for tests to put back.
  IoClock* SetClock(IoClock* clock);

  // Reads up to `count` bytes of `fd` at `offset` into `into`: at once when
  // the system can answer without waiting, else through Run. The offset is
  // the caller's to keep: the descriptor's own position is never used nor
  // moved, so a stalled read answered later changes nothing the caller
  // reads next, and a read of the same file meanwhile does not wait for it
  // (a descriptor without positions, a pipe, is read as it comes). Bytes
  // read, 0 at the end of the file, -1 on an error or a stall.
  int64_t Read(int fd, uint64_t offset, void* into, uint32_t count, const std::string& name);
  // Closes `fd` on the helper thread: a close may wait for the file system.
  void Close(int fd);
  // OpenRegularFile through Run; -1 also on a stall.
  int OpenRegular(const std::string& path, int flags, const std::string& name);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The process's own, used by the reader's sources and tools.
HostIo& DefaultHostIo();

}  // namespace folio::emu
