// A long random run over the sample magazine: a seeded script of 100000
// frames of moves, clicks and held buttons over every hot area, links,
// icons, arrows and scroll controls, and keys. The run must end by itself
// with exit code 0 and no sanitizer report, and every screen dumped on the
// way must show the text panel whole. The suite runs one fixed seed, so that
// it is reproducible; FOLIO_SOAK_SEED=N runs seed N, FOLIO_SOAK_SEED=random
// a new one each time (make soak). The seed is printed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/hostile/bounded_run.h"
#include "tests/support/support.h"

namespace folio::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFrames = 100000;
constexpr uint32_t kDumps = 8;
constexpr unsigned kRunSeconds = 1800;

struct Area {
  int32_t x0, y0, x1, y1;  // inclusive
};

// The hot areas, a little beyond their edges, and the whole screen.
constexpr Area kAreas[] = {
    {118, 0, 602, 18},    // top scroll strip
    {11, 103, 108, 142},  // scroll-up button
    {118, 458, 602, 479}, // bottom scroll strip
    {11, 435, 108, 474},  // scroll-down button
    {0, 9, 22, 97},       // left icon arrow
    {96, 9, 120, 92},     // right icon arrow
    {17, 14, 98, 90},     // the icon
    {123, 22, 615, 458},  // the text panel and its links
    {0, 0, 639, 479},     // anywhere
};

class ScriptWriter {
 public:
  explicit ScriptWriter(uint64_t seed) : random_(seed) {}

  // Uniform in [low, high], the same for a seed on every platform.
  int64_t Between(int64_t low, int64_t high) {
    return low + int64_t(random_() % uint64_t(high - low + 1));
  }

  std::string Write() {
    // The held button ends the logo's wait; the loop's first frame follows.
    script_ = "down left\nframes 1\nup left\n";
    const uint32_t dumpEvery = kFrames / kDumps;
    uint32_t nextDump = dumpEvery;
    while (frames_ < kFrames) {
      Step();
      if (frames_ >= nextDump && dumps_ < kDumps) {
        // Parked right of the panel, released, one frame to draw: a dump.
        Line("up left");
        Line("up right");
        Line("move 620 300");
        Frames(1);
        Line("dump soak-" + std::to_string(dumps_++) + ".dump");
        nextDump += dumpEvery;
      }
    }
    return script_;
  }

  uint32_t dumps() const { return dumps_; }

 private:
  void Line(const std::string& line) { script_ += line + "\n"; }
  void Frames(uint32_t n) {
    Line("frames " + std::to_string(n));
    frames_ += n;
  }

  void MoveIntoArea() {
    const Area& a = kAreas[Between(0, std::size(kAreas) - 1)];
    Line("move " + std::to_string(Between(a.x0, a.x1)) + " " + std::to_string(Between(a.y0, a.y1)));
  }

  void Step() {
    static const char* const kButtons[] = {"left", "right"};
    // Keys other than Esc's release, which would end the run early.
    static const char* const kKeys[] = {"space", "enter", "a", "q", "z", "1", "0", "m"};
    switch (Between(0, 9)) {
      case 0:
      case 1:  // a move and a short rest
        MoveIntoArea();
        Frames(uint32_t(Between(1, 3)));
        break;
      case 2:
      case 3: {  // a click
        const char* button = kButtons[Between(0, 1)];
        MoveIntoArea();
        Frames(1);
        Line(std::string("down ") + button);
        Frames(uint32_t(Between(1, 2)));
        Line(std::string("up ") + button);
        Frames(1);
        break;
      }
      case 4: {  // a hold, sometimes dragged to another area
        const char* button = kButtons[Between(0, 1)];
        MoveIntoArea();
        Line(std::string("down ") + button);
        Frames(uint32_t(Between(5, 60)));
        if (Between(0, 1)) {
          MoveIntoArea();
          Frames(uint32_t(Between(1, 20)));
        }
        Line(std::string("up ") + button);
        Frames(1);
        break;
      }
      case 5: {  // both buttons at once
        MoveIntoArea();
        Line("down left");
        Line("down right");
        Frames(uint32_t(Between(1, 10)));
        Line("up right");
        Line("up left");
        Frames(1);
        break;
      }
      case 6:  // a pointer position outside the screen, clamped by the driver
        Line("move " + std::to_string(Between(-2000, 3000)) + " " + std::to_string(Between(-2000, 3000)));
        Frames(uint32_t(Between(1, 3)));
        break;
      case 7: {  // keys, Esc pressed but never released
        const char* key = kKeys[Between(0, std::size(kKeys) - 1)];
        Line(std::string("key ") + key);
        if (Between(0, 3) == 0) {
          Line("press esc");
          Line(std::string("key ") + key);
        }
        Frames(uint32_t(Between(1, 3)));
        break;
      }
      case 8:  // a long rest
        Frames(uint32_t(Between(20, 200)));
        break;
      default:  // a quick burst of moves within one area, one frame each
        for (int64_t i = Between(2, 12); i > 0; --i) {
          MoveIntoArea();
          Frames(1);
        }
        break;
    }
  }

  std::mt19937_64 random_;
  std::string script_;
  uint32_t frames_ = 0;
  uint32_t dumps_ = 0;
};

constexpr uint64_t kSuiteSeed = 20261223;

uint64_t SoakSeed() {
  const char* given = std::getenv("FOLIO_SOAK_SEED");
  if (given == nullptr || *given == '\0') return kSuiteSeed;
  if (std::string_view(given) == "random") return (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
  return std::strtoull(given, nullptr, 10);
}

TEST(SoakTest, ARandomRunOfAHundredThousandFramesEndsCleanly) {
  const fs::path magazine = FOLIO_SAMPLE_MAGAZINE;
  ASSERT_TRUE(fs::is_regular_file(magazine / "uvodnik.txt")) << "the sample magazine is not built: " << magazine;
  const uint64_t seed = SoakSeed();
  std::cout << "soak seed " << seed << " (replay: FOLIO_SOAK_SEED=" << seed << ")" << std::endl;
  RecordProperty("seed", std::to_string(seed));

  // A copy, so that the run's "aa.aa" stays in it.
  TempDir dir, captures;
  fs::copy(magazine, dir.path(), fs::copy_options::recursive);
  fs::remove(dir / "aa.aa");
  ScriptWriter writer(seed);
  const fs::path script = captures / "soak.script";
  WriteFile(script, writer.Write());

  const BoundedRun run = RunFolioBounded({"--headless", "--dir", dir.path().string(), "--script", script.string(),
                                          "--capture-dir", captures.path().string()},
                                         kRunSeconds);
  ASSERT_FALSE(run.TimedOut()) << "seed " << seed << ": the run did not end within " << kRunSeconds << " s";
  EXPECT_FALSE(HasSanitizerReport(run.err)) << "seed " << seed << "\n" << run.err;
  ASSERT_EQ(run.exitCode, 0) << "seed " << seed << ", signal " << run.signal << "\n" << run.err;
  EXPECT_EQ(run.out, "") << "seed " << seed;

  // The result file: nothing, or the id of an article.
  const Bytes result = ReadFile(dir / "aa.aa");
  ASSERT_EQ(result.size(), 1u) << "seed " << seed;
  EXPECT_TRUE(result[0] == 0 || (result[0] >= 176 && result[0] <= 226)) << "seed " << seed << ": " << int(result[0]);

  // Every cell is opaque: the panel holds cell backgrounds and ink only.
  for (uint32_t i = 0; i < writer.dumps(); ++i) {
    const Bytes dump = ReadFile(captures / ("soak-" + std::to_string(i) + ".dump"));
    ASSERT_EQ(dump.size(), 640u * 480 + 768) << "seed " << seed;
    for (uint32_t y = 24; y < 456; ++y) {
      for (uint32_t x = 125; x < 613; ++x) {
        const uint8_t pixel = dump[y * 640 + x];
        ASSERT_TRUE(pixel == 0 || pixel == 22 || pixel == 253)
            << "seed " << seed << ", dump " << i << ": pixel (" << x << ", " << y << ") is " << int(pixel);
      }
    }
  }
}

}  // namespace
}  // namespace folio::test
