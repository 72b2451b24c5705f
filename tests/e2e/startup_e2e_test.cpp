// End-to-end runs of the start-up paths and options through `folio --headless`:
// what reaches the console, whether the reading screen is reached, and what
// the options do to the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace folio::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kScreenBytes = 640 * 480;

struct StartUpRun {
  RunResult result;
  Bytes logo, reading;  // dumps of the logo screen and of the reading screen after two frames
  bool wroteResult = false;
};

// Waits on the logo, dumps it, clicks, lets two frames pass and dumps again.
StartUpRun RunStartUp(const std::vector<std::string>& options, const std::string& prelude = "",
               std::string_view input = {}) {
  TempDir dir, captures;
  WriteFixtureMagazine(dir.path(), "editorial text\r\n#");
  WriteFile(captures / "run.script", prelude +
                                         "wait 20000\ndump logo.dump\n"
                                         "move 620 300\ndown left\nwait 20\nup left\n"
                                         "frames 2\ndump reading.dump\n");
  std::vector<std::string> args = {"--headless", "--dir", dir.path().string(), "--script",
                                   (captures / "run.script").string(), "--capture-dir", captures.path().string()};
  args.insert(args.end(), options.begin(), options.end());
  StartUpRun run;
  run.result = RunFolio(args, input);
  if (fs::exists(captures / "logo.dump")) run.logo = ReadFile(captures / "logo.dump");
  if (fs::exists(captures / "reading.dump")) run.reading = ReadFile(captures / "reading.dump");
  run.wroteResult = fs::exists(dir / "aa.aa");
  return run;
}

bool ShowsLogo(const Bytes& dump) {
  if (dump.size() != kScreenBytes + 768) return false;
  for (uint32_t i = 0; i < kScreenBytes; ++i)
    if (dump[i] != FixtureLogoPixel(i % 640, i / 640)) return false;
  return true;
}

// True when some pixel of the text panel carries the plain text ink.
bool PanelHasText(const Bytes& dump) {
  for (uint32_t y = 24; y < 456; ++y)
    for (uint32_t x = 125; x < 613; ++x)
      if (dump[y * 640 + x] == 253) return true;
  return false;
}

TEST(StartUpEndToEndTest, MouseAndMemoryChecksEitherStopOrPass) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string prelude;
    std::string out;  // console text, exactly
    bool reachesReading;
  };
  const std::string warning =
      "WARNING! Please, switch your mouse to two-button-mode\n"
      "              ....... press ESC to continue\n";
  const Case cases[] = {
      {"two buttons", {}, "", "", true},
      // The warning waits for the release of Esc; other keys and the press alone do not end it.
      {"three buttons", {"--mouse-buttons", "3"}, "key a\nwait 50\npress esc\nwait 50\nrelease esc\n", warning, true},
      {"no buttons", {"--mouse-buttons", "0"}, "key esc\n", warning, true},
      {"exactly 2048 KB", {"--ems-kb", "2048"}, "", "", true},
      // Free memory counts whole 16 KB pages: 2047 KB is 127 pages.
      {"2047 KB", {"--ems-kb", "2047"}, "", "HALTED! chtelo by to alespon 2mega EMS\nmas jenom 2032 kilo\n", false},
  };
  for (const Case& c : cases) {
    const StartUpRun run = RunStartUp(c.options, c.prelude);
    EXPECT_EQ(run.result.exitCode, 0) << c.name << ": " << run.result.err;
    EXPECT_EQ(run.result.out, c.out) << c.name;
    EXPECT_EQ(run.wroteResult, c.reachesReading) << c.name;
    EXPECT_EQ(ShowsLogo(run.logo), c.reachesReading) << c.name;
  }
}

// With a 16 KB adapter only the shift 2 shows the picture whole; every
// word that is no option leaves the shift at 0 and the picture broken.
TEST(StartUpEndToEndTest, OnlyExactOptionWordsSetTheShift) {
  struct Case {
    std::vector<std::string> words;
    bool pictureWhole;
  };
  const Case cases[] = {
      {{"G2"}, true},          {{"g2"}, false},     {{"G0"}, false},       {{"G9"}, false},
      {{"G2", "more"}, false}, {{"noerase", "G2"}, false}, {{"Granularity"}, false}, {{}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = {"--vesa-granularity", "16", "--"};
    options.insert(options.end(), c.words.begin(), c.words.end());
    const StartUpRun run = RunStartUp(options);
    const std::string name = c.words.empty() ? "no words" : c.words[0] + (c.words.size() > 1 ? " ..." : "");
    EXPECT_EQ(run.result.exitCode, 0) << name << ": " << run.result.err;
    EXPECT_EQ(run.result.out, "") << name << ": no prompt";
    EXPECT_EQ(ShowsLogo(run.logo), c.pictureWhole) << name;
  }
}

TEST(StartUpEndToEndTest, TheGranularityPromptTakesTheLowEightBits) {
  struct Case {
    const char* typed;
    bool pictureWhole;  // with a 16 KB adapter, only a shift of 2 shows the picture whole
  };
  const Case cases[] = {{"2\n", true}, {"258\n", true}, {"\n  \n 2 trailing words\n", true},
                        {"300\n", false}, {"-1\n", false}, {"two\n", false}, {"", false}};
  for (const Case& c : cases) {
    const StartUpRun run = RunStartUp({"--vesa-granularity", "16", "--", "granularity"}, "", c.typed);
    EXPECT_EQ(run.result.exitCode, 0) << c.typed << run.result.err;
    EXPECT_EQ(run.result.out, "Enter SHIFTLEFT: ") << c.typed;
    EXPECT_EQ(ShowsLogo(run.logo), c.pictureWhole) << c.typed;
  }
  // "granularity" with a second word asks nothing.
  const StartUpRun run = RunStartUp({"--", "granularity", "2"}, "", "2\n");
  EXPECT_EQ(run.result.out, "");
  EXPECT_TRUE(ShowsLogo(run.logo));
}

TEST(StartUpEndToEndTest, NoeraseKeepsTheTextOffTheScreen) {
  const StartUpRun erasing = RunStartUp({});
  const StartUpRun keeping = RunStartUp({"--", "noerase", "G3"});
  ASSERT_EQ(erasing.reading.size(), kScreenBytes + 768);
  ASSERT_EQ(keeping.reading.size(), kScreenBytes + 768);
  EXPECT_TRUE(PanelHasText(erasing.reading));
  EXPECT_FALSE(PanelHasText(keeping.reading));
  // "noerase" first: the shift stays 0, so the menu shows whole on a 64 KB adapter.
  EXPECT_EQ(keeping.reading[479 * 640 + 5], FixtureMenuPixel(479));
  EXPECT_TRUE(ShowsLogo(keeping.logo));
}

}  // namespace
}  // namespace folio::test
