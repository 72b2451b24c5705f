#include "frontend/common/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>

#include <cerrno>

#include "platform/emu/machine.h"

namespace folio::frontend {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

volatile sig_atomic_t gReceived = 0;
// At or above 0: the exit code a stop signal ends the process with at once.
volatile sig_atomic_t gExitCode = -1;
// A pipe the handler writes a byte into, so that a wait on descriptors
// wakes whichever thread the signal was delivered to.
int gWake[2] = {-1, -1};
// A wait with no pipe to watch looks at the flag this often.
constexpr int kUnwatchedSliceMs = 10;

extern "C" void NoteStopSignal(int signal) {
  const int saved = errno;
  if (gExitCode >= 0) _exit(gExitCode);
  if (gReceived == 0) gReceived = signal;
  if (gWake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(gWake[1], &byte, 1);
  }
  errno = saved;
}

// Polls `fds` (the wake pipe last) for at most `timeoutMs` (-1: no limit);
// the poll's result, 0 also when a stop signal has come.
int PollUnlessStopped(pollfd* fds, nfds_t count, int timeoutMs) {
  if (gReceived != 0) return 0;
  nfds_t watched = count;
  if (gWake[0] >= 0) {
    fds[count] = {gWake[0], POLLIN, 0};
    ++watched;
  } else if (timeoutMs < 0 || timeoutMs > kUnwatchedSliceMs) {
    timeoutMs = kUnwatchedSliceMs;
  }
  const int ready = poll(fds, watched, timeoutMs);
  return gReceived != 0 ? 0 : ready;
}

}  // namespace

StopSignals::StopSignals() {
  gReceived = 0;
  gExitCode = -1;
  if (pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWake[0] = gWake[1] = -1;
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns EINTR
  for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &action, &previous_[i]);
}

StopSignals::~StopSignals() {
  gExitCode = -1;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &previous_[i], nullptr);
  for (int& fd : gWake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int StopSignals::Received() { return gReceived; }

void StopSignals::EndProcessOnSignal(int exitCode) const { gExitCode = exitCode; }

std::string SignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    default:
      return "signal " + std::to_string(signal);
  }
}

uint64_t MonotonicMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

void SleepUntilUnlessStopped(uint64_t micros) {
  pollfd fds[1];
  for (;;) {
    const uint64_t now = MonotonicMicros();
    if (now >= micros || gReceived != 0) return;
    // Rounded up, so that the sleep never ends before its time.
    const uint64_t leftMs = (micros - now + 999) / 1000;
    PollUnlessStopped(fds, 0, leftMs > 60000 ? 60000 : int(leftMs));
  }
}

bool WaitReadableUnlessStopped(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {}};
  for (;;) {
    const int ready = PollUnlessStopped(fds, 1, -1);
    if (gReceived != 0) return false;
    if (ready > 0 && fds[0].revents != 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read says what is wrong
  }
}

std::optional<std::string> ConsoleInput::ReadLine() {
  if (StopSignals::Received() != 0) return std::nullopt;
  return emu::ReadBoundedLine(in_);
}

ConsoleInput::Buffer::int_type ConsoleInput::Buffer::underflow() {
  for (;;) {
    if (!WaitReadableUnlessStopped(fd_)) return traits_type::eof();
    const ssize_t n = read(fd_, bytes_, sizeof bytes_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return traits_type::eof();
    setg(bytes_, bytes_, bytes_ + n);
    return traits_type::to_int_type(bytes_[0]);
  }
}

}  // namespace folio::frontend
