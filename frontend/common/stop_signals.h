// SIGTERM, SIGHUP and SIGINT as a request to end the run the way the reader
// ends: the handlers only note the signal, and the hosts look at it at every
// poll, frame end, delay and file-system wait, then drive the reader to its
// own end (frontend/common/reader_end.h). No signal of the three ends the
// process while a run is on.
#pragma once

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

namespace folio::frontend {

// Installs the handlers for its scope and puts back the ones it replaced.
// They are installed without SA_RESTART, so that a blocking call returns
// when one comes. One at a time.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first of the signals that came since the install; 0 while none has.
  static int Received();
  // From now on a stop signal ends the process at once with `exitCode`:
  // for a last wait that nothing can cut short, once everything is written.
  void EndProcessOnSignal(int exitCode) const;

 private:
  struct sigaction previous_[3];
};

// "SIGTERM", "SIGHUP", "SIGINT"; "signal N" for any other.
std::string SignalName(int signal);

// The host's monotonic clock, in microseconds.
uint64_t MonotonicMicros();
// Sleeps until the monotonic time `micros`; returns at once when a stop
// signal has come, or comes meanwhile.
void SleepUntilUnlessStopped(uint64_t micros);
// Waits until `fd` can be read (or is at its end or in error): true then,
// false when a stop signal has come first.
bool WaitReadableUnlessStopped(int fd);

// Standard input read as a console: one typed line at a time, as
// emu::ReadBoundedLine reads it, and the end of input once a stop signal has
// come, so that a prompt's read never holds up the end.
class ConsoleInput {
 public:
  explicit ConsoleInput(int fd = STDIN_FILENO) : buffer_(fd), in_(&buffer_) {}
  std::optional<std::string> ReadLine();

 private:
  class Buffer final : public std::streambuf {
   public:
    explicit Buffer(int fd) : fd_(fd) {}

   protected:
    int_type underflow() override;

   private:
    int fd_;
    char bytes_[4096];
  };
  Buffer buffer_;
  std::istream in_;
};

}  // namespace folio::frontend
