// The script engine on an emulated PC, driven by small stand-in programs:
// when input arrives on the machine clock, what the end of a script sends,
// the stop of a run that does not end, and the captures.
#include <gtest/gtest.h>


#include <algorithm>
#include <csignal>
#include <cstring>
#include <utility>
#include <sstream>
#include <vector>

#include "frontend/common/capture.h"
#include "frontend/common/stop_signals.h"
#include "frontend/headless/script.h"
#include "tests/support/support.h"

namespace folio::frontend::headless {
namespace {

using platform::Platform;

constexpr uint16_t kPort60 = platform::IoPorts::kKeyboardData;

struct Sample {
  uint32_t frame;
  uint64_t clock;
  uint16_t buttons;
  uint16_t column, row;
};

// A script and a machine to play it on.
class ScriptRun {
 public:
  explicit ScriptRun(std::string_view text, std::filesystem::path captureDir = ".",
                     uint32_t timeLimitSeconds = ScriptHost::kNoTimeLimit)
      : host_(Parsed(text), std::move(captureDir), timeLimitSeconds), pc_(emu::MachineConfig{}, host_) {}

  int Run(const std::function<void(Platform&)>& program) { return RunScripted(pc_, program, errors_); }

  emu::EmulatedPc& pc() { return pc_; }
  ScriptHost& host() { return host_; }
  std::string errors() const { return errors_.str(); }

 private:
  static Script Parsed(std::string_view text) {
    Script script = ParseScript(text);
    EXPECT_TRUE(script.faults.empty());
    return script;
  }
  ScriptHost host_;
  emu::EmulatedPc pc_;
  std::ostringstream errors_;
};

// A frame loop as the interaction loop runs it: polls of the mouse driver,
// then one read of port 60h at the frame's end; it halts with 7.
std::vector<Sample> RunFrames(ScriptRun& run, uint32_t frames, uint32_t pollsPerFrame) {
  std::vector<Sample> samples;
  const int exitCode = run.Run([&](Platform& p) {
    p.mouse.SetHorizontalRange(0, 1279);
    p.mouse.SetVerticalRange(0, 957);
    for (uint32_t frame = 0; frame < frames; ++frame) {
      for (uint32_t i = 0; i < pollsPerFrame; ++i) {
        const platform::MouseDriver::State s = p.mouse.GetPositionAndButtons();
        samples.push_back({frame, run.pc().ClockMicros(), s.buttons, s.column, s.row});
      }
      p.ports.In(kPort60);
    }
    p.runtime.Halt(7);
  });
  EXPECT_EQ(exitCode, 7);
  return samples;
}

// The first sample with the left button down.
const Sample* FirstLeftDown(const std::vector<Sample>& samples) {
  for (const Sample& s : samples) {
    if (s.buttons & 1) return &s;
  }
  return nullptr;
}

TEST(ScriptHostTest, InputAfterFramesIsInPlaceAtTheFirstPollOfTheNextFrame) {
  for (uint32_t n : {0u, 1u, 3u, 5u}) {
    SCOPED_TRACE(n);
    ScriptRun run("frames " + std::to_string(n) + "\ndown left\nwait 100000");
    const std::vector<Sample> samples = RunFrames(run, 8, 3);
    const Sample* down = FirstLeftDown(samples);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->frame, n);
    // The first poll of that frame (or the very first poll of the run).
    EXPECT_EQ(down, &samples[3 * n]);
  }
}

TEST(ScriptHostTest, TheCommandAfterFramesRunsInsideTheFramesLastRead) {
  test::TempDir captures;
  ScriptRun run("frames 2\ndump d", captures.path());
  run.Run([&](Platform& p) {
    p.display.SetVbeMode(0x0101);
    for (uint8_t frame = 0; frame < 4; ++frame) {
      p.mouse.GetPositionAndButtons();
      p.ports.In(kPort60);
      p.display.Window()[0] = static_cast<uint8_t>(10 + frame);  // after the read, before the next poll
    }
    p.runtime.Halt(0);
  });
  // Taken in frame 1's read: frame 0's mark is there, frame 1's not yet.
  EXPECT_EQ(test::ReadFile(captures / "d").at(0), 10);
}

TEST(ScriptHostTest, WaitHoldsTheScriptUntilItsTimeHasPassed) {
  ScriptRun run("wait 1000\ndown left\nwait 100000");
  std::vector<std::pair<uint64_t, uint16_t>> polls;
  run.Run([&](Platform& p) {
    for (int i = 0; i < 1100; ++i) polls.push_back({run.pc().ClockMicros(), p.mouse.GetPositionAndButtons().buttons});
    p.runtime.Halt(0);
  });
  // The wait began at the first poll, 1 ms into the run; polls are 1 ms apart.
  ASSERT_EQ(polls[0].first, 0u);
  for (const auto& [clockBefore, buttons] : polls) {
    const uint64_t clockAtPoll = clockBefore + 1000;
    EXPECT_EQ(buttons != 0, clockAtPoll >= 1000 + 1'000'000) << clockAtPoll;
  }
}

TEST(ScriptHostTest, DelaysAndFrameReadsMoveTheScriptOn) {
  // No polls at all: only delays and reads of port 60h advance the script.
  ScriptRun run("wait 1000\nkey a\nwait 100000");
  std::vector<uint8_t> port;
  run.Run([&](Platform& p) {
    for (int i = 0; i < 6; ++i) {
      p.runtime.Delay(300);
      port.push_back(p.ports.In(kPort60));
    }
    p.runtime.Halt(0);
  });
  // Clock after each delay: 0.3 s (the wait begins), 0.614 s, 0.929 s,
  // 1.243 s, 1.557 s: the fifth delay ends the wait and the key is sent.
  ASSERT_EQ(port.size(), 6u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NE(port[i], 0x9E) << i;
  EXPECT_EQ(port[4], 0x9E);  // the release of a (1Eh)
  EXPECT_EQ(port[5], 0x9E);
}

TEST(ScriptHostTest, MovesAreDoubledIntoDriverUnitsAndClamped) {
  ScriptRun run(
      "frames 1\nmove 100 200\nframes 1\nmove 700 500\nframes 1\nmove -3 -3\nframes 1\nmove 639 478\n"
      "wait 100000");
  const std::vector<Sample> samples = RunFrames(run, 5, 1);
  ASSERT_EQ(samples.size(), 5u);
  const std::pair<uint16_t, uint16_t> expected[] = {{320, 100}, {200, 400}, {1279, 957}, {0, 0}, {1278, 956}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(samples[i].column, expected[i].first) << i;
    EXPECT_EQ(samples[i].row, expected[i].second) << i;
  }
}

TEST(ScriptHostTest, KeysReachPort60AndTheKeyBuffer) {
  ScriptRun run("press a\nframes 1\nrelease a\nframes 1\nkey 7\nkey enter\nkey esc");
  std::vector<uint8_t> port;
  std::vector<uint16_t> keys;
  run.Run([&](Platform& p) {
    for (int frame = 0; frame < 3; ++frame) {
      p.keyboard.KeyWaiting();
      port.push_back(p.ports.In(kPort60));
    }
    while (p.keyboard.KeyWaiting()) keys.push_back(p.keyboard.ReadKey());
    p.runtime.Halt(0);
  });
  EXPECT_EQ(port, (std::vector<uint8_t>{0x1E, 0x9E, 0x81}));
  // a, 7, Enter, Esc, then the Esc press of the script's end.
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x1E61, 0x0837, 0x1C0D, 0x011B, 0x011B}));
}

TEST(ScriptHostTest, TheEndOfTheScriptReleasesTheButtonsAndSendsEsc) {
  ScriptRun run("down left\ndown right\nwait 10");
  uint16_t held = 0, after = 0;
  uint8_t port = 0;
  std::vector<uint16_t> keys;
  const int exitCode = run.Run([&](Platform& p) {
    held = p.mouse.GetPositionAndButtons().buttons;
    while (!run.host().Finished()) p.mouse.GetPositionAndButtons();
    after = p.mouse.GetPositionAndButtons().buttons;
    port = p.ports.In(kPort60);
    while (p.keyboard.KeyWaiting()) keys.push_back(p.keyboard.ReadKey());
    p.runtime.Halt(0);
  });
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(held, 3);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(port, 0x81);
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x011B}));
  EXPECT_TRUE(run.errors().empty());
}

TEST(ScriptHostTest, ARunThatDoesNotEndIsStoppedAfter600SecondsOfMachineTime) {
  ScriptRun run("wait 5");
  const int exitCode = run.Run([&](Platform& p) {
    for (;;) p.mouse.GetPositionAndButtons();  // the logo's wait for a click
  });
  EXPECT_EQ(exitCode, 2);
  // The script ended at the poll at 6 ms; the first poll 600 s later stops it.
  EXPECT_EQ(run.pc().ClockMicros(), 6000u + 600'000'000u);
  EXPECT_NE(run.errors().find("600 s"), std::string::npos) << run.errors();
  const std::string errors = run.errors();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
}

TEST(ScriptHostTest, FramesOnAScreenWithoutFramesStopTheRunAfter600Seconds) {
  ScriptRun run("wait 2\nframes 1\nkey a");
  const int exitCode = run.Run([&](Platform& p) {
    for (;;) p.mouse.GetPositionAndButtons();  // never reads port 60h
  });
  EXPECT_EQ(exitCode, 2);
  // `frames` began at the poll at 3 ms.
  EXPECT_EQ(run.pc().ClockMicros(), 3000u + 600'000'000u);
  EXPECT_NE(run.errors().find("line 2 of the script waits for frames"), std::string::npos) << run.errors();
}

// Long waits and many frames are bounded by the run's limit of machine
// time, wherever the script stands when it is reached.
TEST(ScriptHostTest, ARunIsStoppedAtItsLimitOfMachineTime) {
  const std::pair<const char*, std::function<void(Platform&)>> cases[] = {
      {"wait 4294967295", [](Platform& p) { for (;;) p.mouse.GetPositionAndButtons(); }},
      {"frames 4294967295",
       [](Platform& p) {
         for (;;) {
           p.mouse.GetPositionAndButtons();
           p.ports.In(kPort60);
         }
       }},
      {"wait 1000\nwait 1000\nwait 1000\nwait 1000", [](Platform& p) { for (;;) p.runtime.Delay(500); }},
  };
  for (const auto& [script, program] : cases) {
    SCOPED_TRACE(script);
    ScriptRun run(script, ".", 3);
    EXPECT_EQ(run.Run(program), 2);
    EXPECT_GE(run.pc().ClockMicros(), 3'000'000u);
    EXPECT_LT(run.pc().ClockMicros(), 3'000'000u + 20'000u);
    EXPECT_EQ(run.errors(), "folio: the run reached its limit of 3 s of machine time (--time-limit), so it was stopped.\n");
  }
}

TEST(ScriptHostTest, FramesKeepWaitingWhileFramesEnd) {
  // 50000 frames are over 700 s of machine time, and not a stall.
  ScriptRun run("frames 50000\nkey a");
  uint8_t port = 0;
  const int exitCode = run.Run([&](Platform& p) {
    for (int frame = 0; frame <= 50000; ++frame) {
      p.mouse.GetPositionAndButtons();
      port = p.ports.In(kPort60);
    }
    p.runtime.Halt(0);
  });
  EXPECT_EQ(exitCode, 0) << run.errors();
  EXPECT_EQ(port, 0x81);
}

TEST(ScriptHostTest, AnEmptyScriptEndsAtOnce) {
  ScriptRun run("");
  uint8_t port = 0;
  run.Run([&](Platform& p) {
    p.keyboard.KeyWaiting();
    port = p.ports.In(kPort60);
    p.runtime.Halt(0);
  });
  EXPECT_TRUE(run.host().Finished());
  EXPECT_EQ(port, 0x81);
}

TEST(ScriptHostTest, TheProgramsExitCodeIsTheRunsAndTheRestOfTheScriptIsDropped) {
  ScriptRun run("wait 1\nwait 100000\ndown left");
  EXPECT_EQ(run.Run([](Platform& p) {
    p.keyboard.KeyWaiting();
    p.runtime.Halt(203);
  }), 203);
  EXPECT_FALSE(run.host().Finished());
}

// Fills the visible screen and the colour registers with known patterns.
uint8_t PixelPattern(uint32_t offset) { return static_cast<uint8_t>(offset * 7 + offset / 640); }
uint8_t RegisterPattern(uint32_t i) { return static_cast<uint8_t>((i * 5) & 63); }

void PaintScreen(Platform& p) {
  p.display.SetVbeMode(0x0101);
  for (uint16_t bank = 0; bank < 5; ++bank) {
    p.display.SetWindowPosition(0, bank);
    uint8_t* window = p.display.Window();
    for (uint32_t i = 0; i < platform::DisplayAdapter::kWindowBytes; ++i) {
      const uint32_t offset = bank * platform::DisplayAdapter::kWindowBytes + i;
      if (offset < kVisibleScreenBytes) window[i] = PixelPattern(offset);
    }
  }
  p.ports.Out(platform::IoPorts::kDacWriteIndex, 0);
  for (uint32_t i = 0; i < 768; ++i) p.ports.Out(platform::IoPorts::kDacData, RegisterPattern(i));
}

TEST(ScriptHostTest, DumpAndShotWriteTheVisibleScreenIntoTheCaptureDirectory) {
  test::TempDir captures;
  ScriptRun run("dump run/screen.dump\nshot run/screen.png\nwait 100000", captures.path());
  std::vector<uint8_t> expectedRgb;
  run.Run([&](Platform& p) {
    PaintScreen(p);
    p.keyboard.KeyWaiting();  // the script's first poll: both captures now
    expectedRgb = run.pc().VisibleScreenRgb();
    p.runtime.Halt(0);
  });

  const test::Bytes dump = test::ReadFile(captures / "run/screen.dump");
  ASSERT_EQ(dump.size(), 307200u + 768u);
  for (uint32_t i = 0; i < kVisibleScreenBytes; ++i) {
    if (dump[i] != PixelPattern(i)) FAIL() << "pixel offset " << i;
  }
  for (uint32_t i = 0; i < 768; ++i) EXPECT_EQ(dump[kVisibleScreenBytes + i], RegisterPattern(i)) << i;

  const test::RgbImage shot = test::ReadPngRgb(captures / "run/screen.png");
  EXPECT_EQ(shot.width, 640u);
  EXPECT_EQ(shot.height, 480u);
  const std::vector<uint8_t>& rgb = shot.rgb;
  EXPECT_EQ(rgb, expectedRgb);
  // Pixel 0 has index 0, whose registers are 0, 5, 10: shown as round(v * 255 / 63).
  ASSERT_GE(rgb.size(), 3u);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[1], 20);
  EXPECT_EQ(rgb[2], 40);
}

TEST(ScriptHostTest, ACaptureThatCannotBeWrittenStopsTheRun) {
  test::TempDir dir;
  test::WriteFile(dir / "plain", "not a directory");
  ScriptRun run("frames 1\ndump screen.dump\nwait 100000", dir / "plain");
  bool ranOn = false;
  const int exitCode = run.Run([&](Platform& p) {
    p.keyboard.KeyWaiting();
    p.ports.In(kPort60);  // the frame ends: the dump is due now
    ranOn = true;
    p.runtime.Halt(0);
  });
  EXPECT_EQ(exitCode, 2);
  EXPECT_FALSE(ranOn);
  EXPECT_NE(run.errors().find("line 2 of the script could not write"), std::string::npos) << run.errors();
}

// A stop signal gives up the file-system waits of the reader's last frames,
// so that a mount that does not answer cannot hold the end, but not those of
// its shutdown once the display is back in text mode: the result file is
// written then, and a wait given up there would lose it.
TEST(ScriptHostTest, AStopSignalGivesUpTheWaitsOfTheLastFramesButNotOfTheShutdown) {
  const StopSignals signals;
  ScriptRun run("wait 4294967295\n");
  std::vector<std::pair<bool, bool>> seen;  // gives up waits, shut down: at each step
  const auto note = [&] { seen.emplace_back(run.host().End().GivesUpWaits(), run.host().End().ShutDown()); };
  const int exitCode = run.Run([&](Platform& p) {
    p.display.SetVbeMode(platform::DisplayAdapter::kGraphicsMode);
    p.ports.In(kPort60);
    note();  // before the signal
    std::raise(SIGTERM);
    // The frames until the release of Esc reaches the port.
    for (int frame = 0; frame < 100 && p.ports.In(kPort60) != platform::scan::kEscRelease; ++frame) {
    }
    note();  // the loop has ended
    p.display.SetBiosVideoMode(platform::DisplayAdapter::kTextMode);
    note();  // the shutdown writes its result now
    p.runtime.Halt(0);
  });
  EXPECT_EQ(exitCode, 2);
  EXPECT_EQ(run.host().StoppedBy(), SIGTERM);
  const std::vector<std::pair<bool, bool>> expected{{false, false}, {true, false}, {false, true}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace folio::frontend::headless
