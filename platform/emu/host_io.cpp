#include "platform/emu/host_io.h"

#include <errno.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <thread>
#include <vector>

#include "platform/emu/host_files.h"
#include "platform/emu/quoted.h"

namespace folio::emu {

namespace {

// The program's waiter. Calls come from the program's one thread, so this
// is no thread's own (a thread_local would tie the programs to the dynamic
// loader's TLS call).
IoWaiter* gWaiter = nullptr;
// Set while the waiter runs: a call it makes waits without it.
bool gInWaiter = false;

class MonotonicClock final : public IoClock {
 public:
  uint64_t NowMicros() override {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
  }
  void Wait(std::condition_variable& done, std::unique_lock<std::mutex>& lock, uint64_t micros) override {
    done.wait_for(lock, std::chrono::microseconds(micros));
  }
};

// "10 s", "0.25 s".
std::string Seconds(uint64_t micros) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g s", double(micros) / 1e6);
  return text;
}

}  // namespace

ScopedIoWaiter::ScopedIoWaiter(IoWaiter& waiter) : previous_(gWaiter) { gWaiter = &waiter; }
ScopedIoWaiter::~ScopedIoWaiter() { gWaiter = previous_; }

struct HostIo::State : std::enable_shared_from_this<HostIo::State> {
  struct Job {
    std::function<void()> call;
    bool finished = false;
    bool abandoned = false;  // its caller stopped waiting
  };

  std::mutex mutex;
  std::condition_variable work;  // the helper: a job is queued, or stop
  std::condition_variable done;  // the callers: a job has finished
  std::deque<std::shared_ptr<Job>> queue;
  bool started = false;
  bool stop = false;
  // An abandoned job has not finished: every call is refused meanwhile.
  bool stuck = false;
  bool told = false;  // the stall has been said
  IoLimits limits;
  IoClock* clock = nullptr;
  MonotonicClock monotonic;

  void Start() {
    if (started) return;
    started = true;
#ifndef __EMSCRIPTEN__
    // Detached: a call that never returns must not hold up the program's end.
    std::thread([self = shared_from_this()] { self->Serve(); }).detach();
#endif
  }

  void Serve() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return stop || !queue.empty(); });
      if (queue.empty()) return;
      const std::shared_ptr<Job> job = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      job->call();
      job->call = nullptr;  // what it held goes here, outside the lock
      lock.lock();
      job->finished = true;
      if (job->abandoned) stuck = told = false;
      done.notify_all();
    }
  }
};

HostIo::HostIo(IoLimits limits, IoClock* clock) : state_(std::make_shared<State>()) {
  state_->limits = limits;
  state_->clock = clock != nullptr ? clock : &state_->monotonic;
}

HostIo::~HostIo() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->stop = true;
  state_->work.notify_all();
}

void HostIo::SetLimits(IoLimits limits) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->limits = limits;
}

IoClock* HostIo::SetClock(IoClock* clock) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  IoClock* const previous = state_->clock;
  state_->clock = clock != nullptr ? clock : &state_->monotonic;
  return previous;
}

IoLimits HostIo::Limits() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->limits;
}

HostIo::Outcome HostIo::Run(std::function<void()> call, const std::string& what) {
#ifdef __EMSCRIPTEN__
  // No threads: the browser's files are in memory and never block.
  call();
  return Outcome::kDone;
#endif
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.stuck) return Outcome::kStalled;
  s.Start();
  auto job = std::make_shared<State::Job>();
  job->call = std::move(call);
  s.queue.push_back(job);
  s.work.notify_one();
  IoWaiter* const waiter = gInWaiter ? nullptr : gWaiter;
  const uint64_t start = s.clock->NowMicros();
  const auto abandon = [&] {
    job->abandoned = true;
    s.stuck = true;
  };
  bool waited = false;
  while (!job->finished) {
    const uint64_t elapsed = s.clock->NowMicros() - start;
    if (elapsed >= s.limits.stallMicros) {
      abandon();
      if (!s.told) {
        s.told = true;
        std::fprintf(stderr, "%s: the file system has not answered for %s while %s; it is taken as a read error.\n",
                     program_invocation_short_name, Seconds(s.limits.stallMicros).c_str(), what.c_str());
      }
      return Outcome::kStalled;
    }
    if (waited && waiter != nullptr) {
      bool keep = true;
      lock.unlock();
      try {
        gInWaiter = true;
        keep = waiter->KeepWaiting();
        gInWaiter = false;
      } catch (...) {
        gInWaiter = false;
        lock.lock();
        if (!job->finished) abandon();
        throw;
      }
      lock.lock();
      if (job->finished) break;
      if (!keep) {
        abandon();
        return Outcome::kGaveUp;
      }
    }
    waited = true;
    s.clock->Wait(s.done, lock, std::min(s.limits.tickMicros, s.limits.stallMicros - elapsed));
  }
  return Outcome::kDone;
}

void HostIo::Later(std::function<void()> call) {
#ifdef __EMSCRIPTEN__
  call();
  return;
#endif
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.Start();
  auto job = std::make_shared<State::Job>();
  job->call = std::move(call);
  s.queue.push_back(std::move(job));
  s.work.notify_one();
}

int64_t HostIo::Read(int fd, uint64_t offset, void* into, uint32_t count, const std::string& name) {
  if (count == 0) return 0;
  if (offset > uint64_t(std::numeric_limits<off_t>::max())) return -1;
  const off_t at = off_t(offset);
#ifdef RWF_NOWAIT
  // Data the system holds (the page cache) comes at once, without the helper.
  iovec vector{into, count};
  ssize_t now;
  do {
    now = ::preadv2(fd, &vector, 1, at, RWF_NOWAIT);
    if (now < 0 && errno == ESPIPE) now = ::preadv2(fd, &vector, 1, -1, RWF_NOWAIT);
  } while (now < 0 && errno == EINTR);
  if (now >= 0) return now;
  // Else the data must come from the device, or the file system cannot
  // say without waiting: the helper reads, and may wait.
#endif
  struct Result {
    std::vector<uint8_t> bytes;
    ssize_t count = -1;
  };
  auto result = std::make_shared<Result>();
  result->bytes.resize(count);
  const Outcome outcome = Run(
      [fd, at, result] {
        ssize_t n;
        do {
          n = ::pread(fd, result->bytes.data(), result->bytes.size(), at);
          if (n < 0 && errno == ESPIPE) n = ::read(fd, result->bytes.data(), result->bytes.size());
        } while (n < 0 && errno == EINTR);
        result->count = n;
      },
      "reading " + Quoted(name));
  if (outcome != Outcome::kDone || result->count < 0) return -1;
  std::memcpy(into, result->bytes.data(), size_t(result->count));
  return result->count;
}

void HostIo::Close(int fd) {
  if (fd >= 0) Later([fd] { ::close(fd); });
}

int HostIo::OpenRegular(const std::string& path, int flags, const std::string& name) {
  auto fd = std::make_shared<int>(-1);
  const Outcome outcome = Run([path, flags, fd] { *fd = OpenRegularFile(path, flags); }, "opening " + Quoted(name));
  if (outcome == Outcome::kDone) return *fd;
  // The open may still succeed: its descriptor is closed when it does.
  Later([fd] {
    if (*fd >= 0) ::close(*fd);
  });
  return -1;
}

HostIo& DefaultHostIo() {
  // Never destroyed: its helper may be held by a call at the program's end.
  static HostIo* const io = new HostIo();
  return *io;
}

}  // namespace folio::emu
