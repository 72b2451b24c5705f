// A reader opened at a place shows the screen that reading there by hand
// shows, and says where it stands.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "frontend/common/capture.h"
#include "platform/emu/machine.h"
#include "tests/support/support.h"

namespace folio::test {
namespace {

// The pointer rests right of the text panel in both runs.
constexpr int kRestX = 620, kRestY = 300;
constexpr int kFramesAtRest = 3;

// A host that parks the pointer, lets a few frames pass and keeps the screen.
class ScreenKeeper : public emu::Host {
 public:
  struct Done {};
  void OnPort60Read(emu::EmulatedPc& pc) override {
    pc.MoveMouse(2 * kRestX, 2 * kRestY);
    if (++frames_ == kFramesAtRest) {
      screen = frontend::ScreenDump(pc);
      throw Done{};
    }
  }
  // The logo waits for a click on mouse polls, 1 ms each: after 20 s of
  // them it has faded in.
  void OnPoll(emu::EmulatedPc& pc) override {
    if (++polls_ == 20'000) {
      screen = frontend::ScreenDump(pc);
      throw Done{};
    }
  }
  Bytes screen;

 private:
  int frames_ = 0;
  long polls_ = 0;
};

struct PlacedRun {
  Bytes screen;
  std::optional<platform::Place> shown;
};

PlacedRun RunPlaced(const std::filesystem::path& dir, std::optional<platform::Place> start) {
  ScreenKeeper host;
  emu::MachineConfig config;
  config.directory = dir;
  config.keepsPlace = true;
  config.startPlace = start;
  emu::EmulatedPc pc(config, host);
  platform::Platform services = pc.Services();
  try {
    app::RunProgram(services);
  } catch (const ScreenKeeper::Done&) {
  }
  return {host.screen, pc.PlaceShown()};
}

// The editorial (LastTopLine 14) links to article 181 on its second row,
// from column 4.
void WriteMagazine(const std::filesystem::path& dir) {
  std::vector<std::string> editorial = {"Folio", "see " + std::string(1, char(181)) + "the link" +
                                                     std::string(1, '\0') + " here"};
  for (int r = 2; r < 40; ++r) editorial.push_back("editorial " + std::to_string(r));
  WriteFixtureMagazine(dir, ArticleText(editorial));
  std::vector<std::string> rows;
  for (int r = 0; r < 46; ++r) rows.push_back("row " + std::to_string(r));  // LastTopLine 20
  WriteFile(dir / "clanek.181", ArticleText(rows));
}

// Reading by hand, in a headless script: through the logo, then `steps`.
Bytes ReadByHand(const std::filesystem::path& dir, const std::string& steps) {
  TempDir captures;
  WriteFile(captures / "run.script", "down left\nwait 20000\nup left\nwait 30000\n" + steps + "move " +
                                         std::to_string(kRestX) + " " + std::to_string(kRestY) + "\nframes " +
                                         std::to_string(kFramesAtRest) + "\ndump hand.dump\n");
  const RunResult run = RunFolio({"--headless", "--dir", dir.string(), "--script",
                                  (captures / "run.script").string(), "--capture-dir", captures.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return ReadFile(captures / "hand.dump");
}

constexpr const char* kOpenLink = "move 170 48\nframes 2\ndown left\nframes 1\nup left\nframes 1\n";

TEST(PlaceEndToEndTest, APlaceShowsTheScreenOfReadingThereByHand) {
  struct Case {
    const char* name;
    platform::Place start;
    std::string byHand;
    platform::Place shown;
  };
  const std::string downThreeSteps = std::string(kOpenLink) + "move 50 450\ndown left\nframes 3\nup left\n";
  const Case cases[] = {
      {"the editorial", {0, 0}, "", {0, 0}},
      {"the editorial's row 4", {0, 4}, "move 50 450\ndown left\nframes 2\nup left\n", {0, 4}},
      {"an article's top", {181, 0}, kOpenLink, {181, 0}},
      {"three steps down", {181, 6}, downThreeSteps, {181, 6}},
      {"a row no control reaches", {181, 7}, downThreeSteps, {181, 6}},
      {"past the end", {181, 400}, std::string(kOpenLink) + "move 50 450\ndown right\nframes 1\nup right\n",
       {181, 20}},
      {"an absent article", {99, 4}, "", {0, 0}},
  };
  TempDir dir;
  WriteMagazine(dir.path());
  for (const Case& c : cases) {
    const Bytes byHand = ReadByHand(dir.path(), c.byHand);
    const PlacedRun placed = RunPlaced(dir.path(), c.start);
    ASSERT_EQ(byHand.size(), frontend::kScreenDumpBytes) << c.name;
    EXPECT_TRUE(placed.screen == byHand) << c.name;
    ASSERT_TRUE(placed.shown.has_value()) << c.name;
    EXPECT_EQ(placed.shown->article, c.shown.article) << c.name;
    EXPECT_EQ(placed.shown->row, c.shown.row) << c.name;
  }
}

TEST(PlaceEndToEndTest, WithoutAPlaceTheReaderStartsAtTheLogoAndTellsWhereItStands) {
  TempDir dir;
  WriteMagazine(dir.path());
  // No click: the logo stays, and no place is shown.
  const PlacedRun run = RunPlaced(dir.path(), std::nullopt);
  EXPECT_FALSE(run.shown.has_value());
  ASSERT_EQ(run.screen.size(), frontend::kScreenDumpBytes);
  EXPECT_EQ(run.screen[0], FixtureLogoPixel(0, 0));
  EXPECT_EQ(run.screen[641], FixtureLogoPixel(1, 1));
}

}  // namespace
}  // namespace folio::test
