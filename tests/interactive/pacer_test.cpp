// The interaction loop's frame pacing, on a fake clock.
#include "frontend/interactive/pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace folio::frontend {
namespace {

class FakeClock : public Clock {
 public:
  uint64_t now = 1000000;
  std::vector<uint64_t> sleeps;  // the times slept until
  uint64_t NowMicros() override { return now; }
  void SleepUntil(uint64_t micros) override {
    sleeps.push_back(micros);
    if (micros > now) now = micros;
  }
};

TEST(FramePacer, SeventyFramesASecondAreOneSeventiethApart) {
  FakeClock clock;
  FramePacer pacer(clock, 70);
  const uint64_t start = clock.now;
  pacer.FrameEnd();  // starts the grid
  EXPECT_TRUE(clock.sleeps.empty());
  for (int i = 0; i < 140; ++i) {
    clock.now += 3000;  // the frame's own work
    pacer.FrameEnd();
  }
  ASSERT_EQ(clock.sleeps.size(), 140u);
  for (size_t i = 1; i < clock.sleeps.size(); ++i) {
    const uint64_t gap = clock.sleeps[i] - clock.sleeps[i - 1];
    EXPECT_TRUE(gap == 14285 || gap == 14286) << "gap " << gap << " at " << i;
  }
  EXPECT_EQ(clock.sleeps[69], start + 1000000);  // 70 frames: one second, no drift
  EXPECT_EQ(clock.sleeps[139], start + 2000000);
}

TEST(FramePacer, ZeroFpsNeverSleeps) {
  FakeClock clock;
  FramePacer pacer(clock, 0);
  EXPECT_FALSE(pacer.Paced());
  for (int i = 0; i < 100; ++i) pacer.FrameEnd();
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST(FramePacer, ALateFrameCarriesNoDebtBeyondOneFrame) {
  FakeClock clock;
  FramePacer pacer(clock, 50);  // 20 ms frames
  const uint64_t start = clock.now;
  pacer.FrameEnd();
  pacer.FrameEnd();  // frame 1 due at start + 20 ms
  ASSERT_EQ(clock.sleeps.back(), start + 20000);
  // Frame 2 takes 250 ms: its end does not sleep...
  clock.now += 250000;
  const uint64_t lateEnd = clock.now;
  pacer.FrameEnd();
  EXPECT_EQ(clock.sleeps.size(), 1u);
  // ...and the frames after it keep the pace from there, with no burst.
  pacer.FrameEnd();
  ASSERT_EQ(clock.sleeps.size(), 2u);
  EXPECT_EQ(clock.sleeps.back(), lateEnd + 20000);
  pacer.FrameEnd();
  EXPECT_EQ(clock.sleeps.back(), lateEnd + 40000);
}

TEST(FramePacer, AFrameLessThanOnePeriodLateKeepsTheGrid) {
  FakeClock clock;
  FramePacer pacer(clock, 50);
  const uint64_t start = clock.now;
  pacer.FrameEnd();
  clock.now += 30000;  // frame 1 due at 20 ms, ends at 30 ms
  pacer.FrameEnd();
  EXPECT_TRUE(clock.sleeps.empty());
  pacer.FrameEnd();  // frame 2 still due at 40 ms: a short frame catches up
  ASSERT_EQ(clock.sleeps.size(), 1u);
  EXPECT_EQ(clock.sleeps.back(), start + 40000);
}

TEST(FramePacer, StopEndsTheSleeping) {
  FakeClock clock;
  FramePacer pacer(clock, 70);
  pacer.FrameEnd();
  pacer.FrameEnd();
  ASSERT_EQ(clock.sleeps.size(), 1u);
  pacer.Stop();
  EXPECT_FALSE(pacer.Paced());
  for (int i = 0; i < 10; ++i) pacer.FrameEnd();
  EXPECT_EQ(clock.sleeps.size(), 1u);
}

}  // namespace
}  // namespace folio::frontend
