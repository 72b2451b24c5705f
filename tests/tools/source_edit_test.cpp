// An edited source builds a magazine that the reader shows with the edits:
// a word changed in the editorial, the logo swapped for a true-colour PNG.
// Compared on `folio --headless` screens of the magazine before and after.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/common/png.h"
#include "tests/support/support.h"
#include "tests/tools/check_fixture.h"
#include "tools/make/make.h"
#include "tools/unpack/unpack.h"

namespace folio::source {
namespace {

namespace fs = std::filesystem;
using folio::test::Bytes;
using folio::test::ReadFile;
using folio::test::TempDir;
using folio::test::WriteFile;

constexpr uint32_t kScreenBytes = 640 * 480;

int MakeMagazine(const fs::path& source, const fs::path& magazine, std::string& err) {
  std::ostringstream out, errors;
  const int code = make::RunMake({source.string(), magazine.string()}, out, errors);
  err = errors.str();
  return code;
}

struct Screens {
  Bytes logo, page;  // dumps: 307200 indices, then 768 bytes of 6-bit red, green, blue
};

// The logo once faded in; then the editorial after the click, the pointer
// resting right of the text panel.
Screens Show(const fs::path& magazine, const fs::path& captures) {
  WriteFile(captures / "run.script",
            "wait 13000\n"
            "dump logo.dump\n"
            "down left\n"
            "wait 20000\n"
            "move 620 300\n"
            "frames 1\n"
            "dump page.dump\n");
  const folio::test::RunResult result =
      folio::test::RunFolio({"--headless", "--dir", magazine.string(), "--script", (captures / "run.script").string(),
                             "--capture-dir", captures.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return {ReadFile(captures / "logo.dump"), ReadFile(captures / "page.dump")};
}

std::array<uint8_t, 3> ShownColour(const Bytes& dump, uint32_t x, uint32_t y) {
  const uint8_t index = dump[y * 640 + x];
  return {dump[kScreenBytes + 3 * index], dump[kScreenBytes + 3 * index + 1], dump[kScreenBytes + 3 * index + 2]};
}

TEST(SourceEditTest, TheReaderShowsTheEditedWordAndTheNewLogo) {
  TempDir work;
  const fs::path magazine = work / "magazine", source = work / "source";
  fs::create_directory(magazine);
  archive::test::WriteCleanMagazine(magazine);
  std::ostringstream out, err;
  ASSERT_EQ(unpack::RunUnpack({magazine.string(), source.string()}, out, err), 0) << err.str();
  std::string errors;
  ASSERT_EQ(MakeMagazine(source, work / "before", errors), 0) << errors;

  const fs::path editorial = source / "texts" / "uvodnik.txt";
  std::string text = folio::test::ReadText(editorial);
  ASSERT_EQ(text, "Editorial\nsee {200|the story} here\nthe end\n");
  text.replace(text.find("the end"), 7, "THE END");
  WriteFile(editorial, text);
  // Four quadrants of pure colours, in true colour.
  const std::array<std::array<uint8_t, 3>, 4> quadrants = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};
  Bytes rgb(640 * 480 * 3);
  for (uint32_t y = 0; y < 480; ++y)
    for (uint32_t x = 0; x < 640; ++x)
      for (uint32_t k = 0; k < 3; ++k) rgb[3 * (y * 640 + x) + k] = quadrants[(y >= 240) * 2 + (x >= 320)][k];
  ASSERT_TRUE(frontend::WritePng(source / "pictures" / "logo.png", rgb, 640, 480));
  ASSERT_EQ(MakeMagazine(source, work / "after", errors), 0) << errors;

  fs::create_directory(work / "shots-before");
  fs::create_directory(work / "shots-after");
  const Screens before = Show(work / "before", work / "shots-before");
  const Screens after = Show(work / "after", work / "shots-after");
  ASSERT_EQ(before.page.size(), kScreenBytes + 768);
  ASSERT_EQ(after.page.size(), kScreenBytes + 768);
  ASSERT_EQ(after.logo.size(), kScreenBytes + 768);

  // The logo: each quadrant in its colour, as the 6-bit registers hold it.
  for (uint32_t y = 0; y < 480; y += 7)
    for (uint32_t x = 0; x < 640; x += 7) {
      const auto& want = quadrants[(y >= 240) * 2 + (x >= 320)];
      ASSERT_EQ(ShownColour(after.logo, x, y), (std::array<uint8_t, 3>{uint8_t(want[0] >> 2), uint8_t(want[1] >> 2),
                                                                         uint8_t(want[2] >> 2)}))
          << x << ", " << y;
    }

  // The reading screen: the seven cells of row 2 show "THE END" in plain
  // text; every other pixel and colour is as before.
  const std::string word = "THE END";
  for (uint32_t p = 0; p < kScreenBytes + 768; ++p) {
    const uint32_t x = p % 640, y = p / 640;
    const bool inWord = p < kScreenBytes && y >= 24 + 32 && y < 24 + 48 && x >= 125 && x < 125 + 8 * word.size();
    if (!inWord) {
      ASSERT_EQ(after.page[p], before.page[p]) << "pixel " << x << ", " << y;
      continue;
    }
    const uint8_t c = uint8_t(word[(x - 125) / 8]);
    const uint8_t bits = folio::test::FixtureGlyphRow(c, y - 56);
    ASSERT_EQ(after.page[p], (bits & (0x80 >> ((x - 125) % 8))) ? 253 : 0) << "pixel " << x << ", " << y;
  }
  EXPECT_NE(after.page, before.page);
}

}  // namespace
}  // namespace folio::source
