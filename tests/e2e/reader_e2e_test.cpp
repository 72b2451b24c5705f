// End-to-end runs of the `folio` command, headless, on fixture magazines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace folio::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kScreenBytes = 640 * 480;

struct Stop {
  const char* name;
  std::vector<std::string> options;
  int exitCode;
  std::string out;
};

TEST(ReaderEndToEndTest, StartUpChecksWriteTheirMessages) {
  const Stop cases[] = {
      {"no mouse", {"--no-mouse"}, 0, "SORRY! You need a mouse to run this program\n"},
      {"no expanded memory", {"--no-ems"}, 0, "SORRY,  EMS Driver not available\n"},
      {"1024 KB", {"--ems-kb", "1024"}, 0, "HALTED! chtelo by to alespon 2mega EMS\nmas jenom 1024 kilo\n"},
  };
  for (const Stop& c : cases) {
    TempDir dir;
    WriteFixtureMagazine(dir.path(), "editorial\r\n#");
    std::vector<std::string> args = {"--headless", "--dir", dir.path().string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult result = RunFolio(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_FALSE(fs::exists(dir / "aa.aa")) << c.name;
  }
}

TEST(ReaderEndToEndTest, RunningOutOfHeapEndsWithExitCode203) {
  TempDir dir, captures;
  WriteFixtureMagazine(dir.path(), "editorial\r\n#");
  // 1 KB holds the first two pointers; the heap runs out after the logo click.
  WriteFile(captures / "run.script", "down left\nwait 60000\n");
  const RunResult result = RunFolio({"--headless", "--dir", dir.path().string(), "--heap-kb", "1", "--script",
                                     (captures / "run.script").string()});
  EXPECT_EQ(result.exitCode, 203) << result.err;
  EXPECT_TRUE(result.out.starts_with("Runtime error 203 at ")) << result.out;
  EXPECT_FALSE(fs::exists(dir / "aa.aa"));
}

// The editorial of the full run: a plain row, a row with a link, a blank
// row, then one character of each printable code.
std::vector<std::string> EditorialRows() {
  std::string codes;
  for (int c = 33; c < 33 + 61; ++c)
    if (c != '#') codes += char(c);
  return {"Folio reader", "see " + std::string(1, char(181)) + "the link" + std::string(1, '\0') + " here", "",
          codes};
}

struct ExpectedCell {
  uint8_t character = 0;
  bool link = false;
};

TEST(ReaderEndToEndTest, AFullRunShowsTheEditorialAndWritesTheResultFile) {
  TempDir dir, captures;
  WriteFixtureMagazine(dir.path(), ArticleText(EditorialRows()));
  // The logo click is held from the start; the pointer is parked right of the
  // text panel once the start-up has set its range, during the logo's fade-out.
  WriteFile(captures / "run.script",
            "down left\n"
            "wait 20000\n"
            "move 620 300\n"
            "frames 1\n"
            "dump first.dump\n"
            "up left\n"
            "move 50 50\n"
            "frames 1\n");
  const RunResult result = RunFolio({"--headless", "--dir", dir.path().string(), "--script",
                                     (captures / "run.script").string(), "--capture-dir", captures.path().string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFile(dir / "aa.aa"), Bytes{176}) << "the pointer rested on the first icon";

  const Bytes dump = ReadFile(captures / "first.dump");
  ASSERT_EQ(dump.size(), kScreenBytes + 768);
  // The colour registers hold the menu picture's colours: entry i is (i, i, i) / 4.
  for (uint32_t i = 0; i < 256; ++i)
    for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(dump[kScreenBytes + 3 * i + k], i >> 2) << i;

  // The text panel, pixel for pixel as the cells and the font give it.
  std::vector<ExpectedCell> cells(27 * 61);
  const std::vector<std::string> rows = EditorialRows();
  for (size_t r = 0; r < rows.size(); ++r) {
    size_t col = 0;
    bool link = false;
    for (unsigned char ch : rows[r]) {
      if (ch == 181) {
        link = true;
      } else if (ch == 0) {
        link = false;
      } else {
        cells[r * 61 + col++] = ExpectedCell{ch, link};
      }
    }
  }
  for (uint32_t row = 0; row < 27; ++row) {
    for (uint32_t col = 0; col < 61; ++col) {
      // Rows past the article's end show what the fresh store holds; the
      // article itself fills rows 0 to 4.
      if (row > rows.size()) continue;
      const ExpectedCell cell = cells[row * 61 + col];
      const uint8_t ink = cell.link ? 22 : 253;
      for (uint32_t r = 0; r < 16; ++r) {
        const uint8_t bits = (cell.link && r == 14) ? 0xFF : FixtureGlyphRow(cell.character, r);
        for (uint32_t x = 0; x < 8; ++x) {
          const uint32_t px = 125 + 8 * col + x, py = 24 + 16 * row + r;
          ASSERT_EQ(dump[py * 640 + px], (bits & (0x80 >> x)) ? ink : 0)
              << "cell (" << row << ", " << col << "), pixel (" << px << ", " << py << ")";
        }
      }
    }
  }
  // Around the panel: the menu picture, the first icon and the arrow pointer.
  EXPECT_EQ(dump[5 * 640 + 300], FixtureMenuPixel(5));
  EXPECT_EQ(dump[470 * 640 + 300], FixtureMenuPixel(470));
  EXPECT_EQ(dump[50 * 640 + 50], 151);
  EXPECT_EQ(dump[300 * 640 + 620], 202);
  EXPECT_EQ(dump[300 * 640 + 619], FixtureMenuPixel(300));
}

TEST(ReaderEndToEndTest, TheGranularityPromptSetsTheShiftForTheDisplayWindow) {
  TempDir dir, captures;
  WriteFixtureMagazine(dir.path(), "editorial\r\n#");
  WriteFile(captures / "run.script", "down left\nframes 1\ndump first.dump\n");
  const RunResult result =
      RunFolio({"--headless", "--dir", dir.path().string(), "--script", (captures / "run.script").string(),
                "--capture-dir", captures.path().string(), "--vesa-granularity", "4", "--", "granularity"},
               "4\n");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("Enter SHIFTLEFT: ")) << result.out;
  const Bytes dump = ReadFile(captures / "first.dump");
  ASSERT_EQ(dump.size(), kScreenBytes + 768);
  for (uint32_t y = 0; y < 480; y += 7) {
    ASSERT_EQ(dump[y * 640 + 630], FixtureMenuPixel(y)) << y;
    ASSERT_EQ(dump[y * 640 + 2], FixtureMenuPixel(y)) << y;
  }
}

}  // namespace
}  // namespace folio::test
