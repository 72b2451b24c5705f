// Host calls that do not return: the bounded wait, the waiter that keeps a
// window live, the refusal while a stalled call holds the helper, and reads
// from a descriptor that blocks for real (an empty pipe stands for a file on
// a mount that stopped answering). Time is a fake clock: nothing here waits
// for real time to pass.
#include "platform/emu/host_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "platform/emu/machine.h"
#include "tests/platform/test_host.h"
#include "tests/support/fake_io_clock.h"
#include "tests/support/hung_mount.h"
#include "tests/support/support.h"

namespace folio::emu {
namespace {

using platform::Runtime;

constexpr IoLimits kLimits{1'000'000, 100'000};  // 1 s of stall, a waiter call every 0.1 s

using FakeClock = folio::test::FakeIoClock;

// A call that blocks until the gate opens.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool passed = false;

  void Pass() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return open; });
    passed = true;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
};

class CountingWaiter final : public IoWaiter {
 public:
  bool KeepWaiting() override {
    ++calls;
    return onCall ? onCall(calls) : true;
  }
  std::function<bool(int)> onCall;
  int calls = 0;
};

void Drain(HostIo& io) { folio::test::DrainHostIo(io); }

// Runs a call that the clock cannot make stall: frozen, the wait ends only
// when the call is done.
HostIo::Outcome RunFrozen(HostIo& io, FakeClock& clock, std::function<void()> call) {
  clock.running = false;
  const HostIo::Outcome outcome = io.Run(std::move(call), "reading \"menu.tga\"");
  clock.running = true;
  return outcome;
}

TEST(HostIo, ACallThatDoesNotReturnEndsByTheWaiterOrTheLimit) {
  const uint64_t ticks = kLimits.stallMicros / kLimits.tickMicros;
  const struct {
    const char* what;
    bool waiter;
    int openAtCall;  // the waiter opens the gate and freezes time at this call; 0: never
    int stopAtCall;  // the waiter gives up at this call; 0: never
    HostIo::Outcome outcome;
    int waiterCalls;
    uint64_t elapsed;  // of fake time
  } cases[] = {
      // One call after each tick but the first and the last.
      {"stalls", true, 0, 0, HostIo::Outcome::kStalled, int(ticks) - 1, kLimits.stallMicros},
      {"stalls with no waiter", false, 0, 0, HostIo::Outcome::kStalled, 0, kLimits.stallMicros},
      {"answers late", true, 3, 0, HostIo::Outcome::kDone, 3, 3 * kLimits.tickMicros},
      {"is given up", true, 0, 2, HostIo::Outcome::kGaveUp, 2, 2 * kLimits.tickMicros},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClock clock;
    HostIo io(kLimits, &clock);
    auto gate = std::make_shared<Gate>();
    CountingWaiter waiter;
    waiter.onCall = [&](int call) {
      if (call == c.openAtCall) {
        clock.running = false;
        gate->Open();
      }
      return call != c.stopAtCall;
    };
    std::optional<ScopedIoWaiter> installed;
    if (c.waiter) installed.emplace(waiter);
    testing::internal::CaptureStderr();
    EXPECT_EQ(io.Run([gate] { gate->Pass(); }, "reading \"menu.tga\""), c.outcome);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(waiter.calls, c.waiterCalls);
    EXPECT_EQ(clock.now, c.elapsed);
    if (c.outcome == HostIo::Outcome::kStalled) {
      EXPECT_NE(said.find("the file system has not answered for 1 s while reading \"menu.tga\"; it is taken as a "
                          "read error.\n"),
                std::string::npos)
          << said;
    } else {
      EXPECT_EQ(said, "");
    }
    if (c.outcome == HostIo::Outcome::kDone) continue;

    // The helper is held: the next call is refused at once, without a word.
    bool ran = false;
    testing::internal::CaptureStderr();
    const uint64_t before = clock.now;
    EXPECT_EQ(io.Run([&ran] { ran = true; }, "reading \"k1.tga\""), HostIo::Outcome::kStalled);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(clock.now, before);
    EXPECT_FALSE(ran);

    // Once the stalled call returns, calls run again.
    gate->Open();
    Drain(io);
    EXPECT_TRUE(gate->passed);
    EXPECT_EQ(RunFrozen(io, clock, [&ran] { ran = true; }), HostIo::Outcome::kDone);
    EXPECT_TRUE(ran);
  }
}

TEST(HostIo, AWaiterThatThrowsLeavesTheCallStalled) {
  FakeClock clock;
  HostIo io(kLimits, &clock);
  auto gate = std::make_shared<Gate>();
  CountingWaiter waiter;
  waiter.onCall = [](int) -> bool { throw std::runtime_error("a new run"); };
  {
    const ScopedIoWaiter installed(waiter);
    EXPECT_THROW(io.Run([gate] { gate->Pass(); }, "reading \"menu.tga\""), std::runtime_error);
  }
  EXPECT_EQ(io.Run([] {}, "reading \"k1.tga\""), HostIo::Outcome::kStalled);
  gate->Open();
  Drain(io);
  EXPECT_EQ(RunFrozen(io, clock, [] {}), HostIo::Outcome::kDone);
}

// A call made by the waiter itself (the window opening a dropped magazine)
// does not call the waiter again.
TEST(HostIo, TheWaiterIsNotCalledFromItsOwnCalls) {
  FakeClock clock, innerClock;
  HostIo io(kLimits, &clock);
  HostIo inner(kLimits, &innerClock);
  auto gate = std::make_shared<Gate>();
  CountingWaiter waiter;
  int innerWaiterCalls = -1;
  waiter.onCall = [&](int call) {
    if (call == 1) {
      const int before = waiter.calls;
      // Stalls on the fake clock with no waiter called.
      testing::internal::CaptureStderr();
      EXPECT_EQ(inner.Run([gate] { gate->Pass(); }, "looking up \"x\""), HostIo::Outcome::kStalled);
      testing::internal::GetCapturedStderr();
      innerWaiterCalls = waiter.calls - before;
      clock.running = false;
      gate->Open();
    }
    return true;
  };
  const ScopedIoWaiter installed(waiter);
  EXPECT_EQ(io.Run([gate] { gate->Pass(); }, "reading \"menu.tga\""), HostIo::Outcome::kDone);
  EXPECT_EQ(innerWaiterCalls, 0);
  Drain(inner);
}

class Pipe {
 public:
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_ = fds[0];
    write_ = fds[1];
  }
  ~Pipe() {
    if (write_ >= 0) ::close(write_);
    if (read_ >= 0) ::close(read_);
  }
  int ReadEnd() const { return read_; }
  // The reader's end, handed over (to the emulated PC, which closes it).
  int TakeReadEnd() { return std::exchange(read_, -1); }
  void Put(const std::string& text) { EXPECT_EQ(::write(write_, text.data(), text.size()), ssize_t(text.size())); }

 private:
  int read_ = -1, write_ = -1;
};

TEST(HostIo, ReadsFromADescriptorThatBlocks) {
  const struct {
    const char* what;
    const char* ready;  // in the pipe before the read
    int putAtCall;      // the waiter writes "late" and freezes time at this call; 0: never
    int64_t result;
    std::string bytes;
  } cases[] = {
      {"ready at once", "ready", 0, 5, "ready"},
      {"answered while the waiter runs", "", 2, 4, "late"},
      {"never answered", "", 0, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClock clock;
    HostIo io(kLimits, &clock);
    Pipe pipe;
    pipe.Put(c.ready);
    CountingWaiter waiter;
    waiter.onCall = [&](int call) {
      if (call == c.putAtCall) {
        clock.running = false;
        pipe.Put("late");
      }
      return true;
    };
    const ScopedIoWaiter installed(waiter);
    char into[16] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(io.Read(pipe.ReadEnd(), 0, into, sizeof into, "clanek.176"), c.result);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(into), c.bytes);
    EXPECT_EQ(said.find("while reading \"clanek.176\"") != std::string::npos, c.result < 0) << said;
    pipe.Put("x");  // a stalled read ends here
    Drain(io);
  }
}

// A source whose "menu.tga" blocks as a file on a hung mount does, and
// whose "k1.tga" is an ordinary file in memory.
class BlockingSource final : public MagazineSource {
 public:
  explicit BlockingSource(Pipe& pipe) : pipe_(pipe) {}
  std::optional<SourceEntry> Find(std::string_view name) override {
    if (name != "menu.tga" && name != "k1.tga") return std::nullopt;
    return SourceEntry{std::string(name), SourceEntryKind::kRegular, 4};
  }
  std::vector<std::string> Names() override { return {"k1.tga", "menu.tga"}; }
  std::optional<OpenedFile> Open(const SourceEntry& entry) override {
    if (entry.name == "k1.tga") return OpenedFile{-1, std::make_shared<const std::vector<uint8_t>>(4, 0xAB)};
    return OpenedFile{pipe_.TakeReadEnd(), nullptr};
  }
  std::unique_ptr<ReplacementFile> Create(std::string_view, std::string&) override { return nullptr; }
  const std::string& Path() const override { return path_; }
  std::string Title() const override { return path_; }
  bool Writable() const override { return false; }

 private:
  Pipe& pipe_;
  std::string path_ = "hung";
};

TEST(HostIo, TheProgramsReadOfAFileThatBlocksEndsShort) {
  FakeClock clock;
  HostIo io(kLimits, &clock);
  Pipe pipe;
  test::TestHost host;
  MachineConfig config;
  config.source = std::make_shared<BlockingSource>(pipe);
  config.io = &io;
  EmulatedPc pc(config, host);
  Runtime& runtime = pc.Services().runtime;
  CountingWaiter waiter;
  const ScopedIoWaiter installed(waiter);

  const Runtime::File menu = runtime.Open("menu.tga");
  ASSERT_NE(menu, Runtime::kNoFile);
  pipe.Put("ab");
  uint8_t bytes[8] = {};
  testing::internal::CaptureStderr();
  // What came is read; the rest does not come, and the read ends short.
  EXPECT_EQ(runtime.Read(menu, bytes, sizeof bytes), 2u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("reading \"menu.tga\""), std::string::npos);
  EXPECT_EQ(bytes[0], 'a');
  EXPECT_EQ(bytes[1], 'b');
  EXPECT_GT(waiter.calls, 0);
  EXPECT_EQ(runtime.Read(menu, bytes, sizeof bytes), 0u);  // refused at once while the helper is held
  runtime.Close(menu);

  // Files that need no host call are read as ever.
  const Runtime::File k1 = runtime.Open("k1.tga");
  EXPECT_EQ(runtime.Read(k1, bytes, sizeof bytes), 4u);
  EXPECT_EQ(bytes[3], 0xAB);
  runtime.Close(k1);
  pipe.Put("x");
  Drain(io);
}

// The same on a real mount: a FUSE file system whose reads (or opens) of
// "menu.tga" are never answered, reached as the reader reaches it: as the
// magazine folder, or as one file bound over a file of a local folder.
TEST(HostIo, AFileOnAMountThatStopsAnsweringFailsAndTheRestFollowsOnceItAnswers) {
  using Held = folio::test::HungFileMount::Held;
  const struct {
    const char* what;
    Held held;
    bool bound;  // over a local folder's "menu.tga"
  } cases[] = {
      {"reads held", Held::kReads, false},
      {"opens held", Held::kOpens, false},
      {"reads held, bound", Held::kReads, true},
      {"opens held, bound", Held::kOpens, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folio::test::TempDir source, at, local;
    folio::test::WriteFile(source / "menu.tga", "picture");
    folio::test::WriteFile(source / "k1.tga", "pointer");
    folio::test::HungFileMount mount(source.path(), "menu.tga", c.held);
    if (const std::string why = mount.Mount(at.path()); !why.empty()) GTEST_SKIP() << why;
    if (c.bound) {
      folio::test::WriteFile(local / "menu.tga", "covered");
      folio::test::WriteFile(local / "k1.tga", "pointer");
      if (const std::string why = mount.BindFile("menu.tga", local / "menu.tga"); !why.empty()) GTEST_SKIP() << why;
    }
    // Time passes only while the file system holds a call unanswered.
    FakeClock clock;
    clock.passes = [&] { return mount.HoldsARead(); };
    HostIo io(kLimits, &clock);
    test::TestHost host;
    MachineConfig config;
    config.directory = c.bound ? local.path() : at.path();
    config.io = &io;
    EmulatedPc pc(config, host);
    Runtime& runtime = pc.Services().runtime;
    char bytes[16] = {};

    testing::internal::CaptureStderr();
    const Runtime::File menu = runtime.Open("menu.tga");
    if (c.held == Held::kOpens) {
      EXPECT_EQ(menu, Runtime::kNoFile);
    } else {
      ASSERT_NE(menu, Runtime::kNoFile);
      EXPECT_EQ(runtime.Read(menu, bytes, sizeof bytes), 0u);
      runtime.Close(menu);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.held == Held::kOpens ? "while opening \"menu.tga\"" : "while reading \"menu.tga\""),
              std::string::npos)
        << said;
    EXPECT_TRUE(mount.HoldsARead());

    // While the call is held, the hung folder's other files are refused at
    // once; a local folder's are read as ever. Once the call is answered
    // (here with an error), every file opens again.
    const Runtime::File during = runtime.Open("k1.tga");
    EXPECT_EQ(during != Runtime::kNoFile, c.bound);
    if (during != Runtime::kNoFile) {
      EXPECT_EQ(runtime.Read(during, bytes, sizeof bytes), 7u);
      runtime.Close(during);
    }
    mount.Release();
    clock.running = false;
    Drain(io);
    const Runtime::File k1 = runtime.Open("k1.tga");
    ASSERT_NE(k1, Runtime::kNoFile);
    EXPECT_EQ(runtime.Read(k1, bytes, sizeof bytes), 7u);
    EXPECT_EQ(std::string(bytes, 7), "pointer");
    runtime.Close(k1);
  }
}


// A read given up as stalled may still be answered later. Whether the file
// is read again while that read is held or only after its answer, the
// reader's next read starts at its own position (nothing came, so at 0),
// and a read while the held one is pending waits for nothing.
TEST(HostIo, AStalledReadAnsweredLateMovesNothingThatTheReaderReadsNext) {
  for (const bool readWhileHeld : {false, true}) {
    SCOPED_TRACE(readWhileHeld ? "read again while held" : "read again after the answer");
    folio::test::TempDir source, at;
    folio::test::WriteFile(source / "clanek.176", "0123456789abcdef");
    folio::test::HungFileMount mount(source.path(), "clanek.176");
    if (const std::string why = mount.Mount(at.path()); !why.empty()) GTEST_SKIP() << why;
    FakeClock clock;
    clock.passes = [&] { return mount.Holding() > 0; };
    HostIo io(kLimits, &clock);
    test::TestHost host;
    MachineConfig config;
    config.directory = at.path();
    config.io = &io;
    EmulatedPc pc(config, host);
    Runtime& runtime = pc.Services().runtime;

    const Runtime::File article = runtime.Open("clanek.176");
    ASSERT_NE(article, Runtime::kNoFile);
    char bytes[4] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(runtime.Read(article, bytes, sizeof bytes), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("while reading \"clanek.176\""), std::string::npos);
    ASSERT_EQ(mount.Holding(), 1u);
    if (readWhileHeld) {
      // Refused at once: the held read is still held (the mount's own
      // safety net, a minute on, has not had to answer it).
      EXPECT_EQ(runtime.Read(article, bytes, sizeof bytes), 0u);
      EXPECT_EQ(mount.Holding(), 1u);
    }

    // The held read is answered with the file's first bytes.
    mount.Resume();
    clock.running = false;
    Drain(io);
    EXPECT_EQ(runtime.Read(article, bytes, sizeof bytes), 4u);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    EXPECT_EQ(runtime.Read(article, bytes, sizeof bytes), 4u);
    EXPECT_EQ(std::string(bytes, 4), "4567");
    runtime.Close(article);
  }
}

}  // namespace
}  // namespace folio::emu
