// The run's stop signals as the hosts see them, and standard input read as
// a console that a stop signal ends.
#include "frontend/common/stop_signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace folio::frontend {
namespace {

// A pipe standing in for standard input.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  void Write(const std::string& text) { ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size())); }
  void CloseWriter() {
    close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

TEST(StopSignals, NoteTheFirstSignalEndTheWaitsAndPutTheHandlersBack) {
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  {
    const StopSignals signals;
    EXPECT_EQ(StopSignals::Received(), 0);
    Pipe silent;
    raise(SIGHUP);
    raise(SIGTERM);
    EXPECT_EQ(StopSignals::Received(), SIGHUP);
    EXPECT_EQ(SignalName(StopSignals::Received()), "SIGHUP");
    // Neither waits: for a descriptor that never becomes readable, for an hour.
    EXPECT_FALSE(WaitReadableUnlessStopped(silent.fds[0]));
    SleepUntilUnlessStopped(MonotonicMicros() + 3'600'000'000u);
  }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  // A new install starts with none received.
  const StopSignals again;
  EXPECT_EQ(StopSignals::Received(), 0);
}

TEST(ConsoleInput, ReadsBoundedLinesUntilTheEndOfInputOrAStopSignal) {
  const StopSignals signals;
  {
    Pipe input;
    input.Write("12\n" + std::string(5000, '7') + "\nlast");
    input.CloseWriter();
    ConsoleInput console(input.fds[0]);
    EXPECT_EQ(console.ReadLine(), "12");
    EXPECT_EQ(console.ReadLine(), std::string(4096, '7'));  // the rest of the line dropped
    EXPECT_EQ(console.ReadLine(), "last");
    EXPECT_EQ(console.ReadLine(), std::nullopt);
  }
  Pipe input;
  input.Write("first\nsecond\n");
  ConsoleInput console(input.fds[0]);
  EXPECT_EQ(console.ReadLine(), "first");
  raise(SIGINT);
  // A line still waiting, and the writer still there: the input has ended.
  EXPECT_EQ(console.ReadLine(), std::nullopt);
}

}  // namespace
}  // namespace folio::frontend
