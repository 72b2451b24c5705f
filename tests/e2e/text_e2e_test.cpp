// The script's `text` command: the text panel written as UTF-8 rows, each
// code page's corners against reference rows kept beside this test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace folio::test {
namespace {

namespace fs = std::filesystem;

std::string Bytes(uint32_t from, uint32_t to) {
  std::string out;
  for (uint32_t b = from; b <= to; ++b) out += char(b);
  return out;
}

// Every byte a cell can hold but CR (a line end), "#" (the text's end) and
// the link markers: the control codes (a lone LF among them), 127, the
// upper half on both sides of the markers, a row with blanks inside and
// after it, and a link.
std::vector<std::string> CornerRows() {
  return {"Corners",
          Bytes(1, 12) + Bytes(14, 31) + char(127),
          Bytes(128, 175),
          Bytes(227, 255),
          "a  b   ",
          "see " + std::string(1, char(180)) + "the link" + std::string(1, '\0') + " words after"};
}

// Shows the editorial (the logo click held from the start), then writes the panel.
constexpr char kShowAndWrite[] =
    "down left\n"
    "wait 20000\n"
    "frames 1\n"
    "up left\n"
    "frames 1\n"
    "text page.txt\n";

RunResult RunText(const fs::path& dir, const fs::path& captures, std::vector<std::string> extra) {
  WriteFile(captures / "run.script", kShowAndWrite);
  std::vector<std::string> args = {"--headless", "--dir", dir.string(), "--script", (captures / "run.script").string(),
                                   "--capture-dir", captures.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunFolio(args);
}

TEST(TextCommandTest, EachCodePageGivesItsReferenceRows) {
  TempDir dir;
  WriteFixtureMagazine(dir.path(), ArticleText(CornerRows()));
  for (const char* page : {"cp852", "cp437", "kamenicky"}) {
    TempDir captures;
    const RunResult result = RunText(dir.path(), captures.path(), {"--codepage", page});
    ASSERT_EQ(result.exitCode, 0) << page << ": " << result.err;
    const std::string reference = ReadText(fs::path(FOLIO_SOURCE_DIR) / "tests/e2e/text" / (std::string(page) + ".txt"));
    ASSERT_FALSE(reference.empty()) << page;
    EXPECT_EQ(ReadText(captures.path() / "page.txt"), reference) << page;
  }
}

TEST(TextCommandTest, WithoutACodePageTheTextsTellIt) {
  // Czech in code page 852, none of its letters a link marker there.
  const std::string czech = "\xAC" "e\xE7" "tina je kr\xA0" "sn\xA0" ", \xFD" "\xA1" "k\xA0" " se: \xA7" "lu\x9C" "ou\x9F" "k\xEC" " k\x85" "\xE5" " \xA3" "p\xA1" ", \xE7" "\xA1" "\xFD" "\xA1" " se.";
  TempDir dir, captures;
  WriteFixtureMagazine(dir.path(), ArticleText({czech, czech, czech}));
  const RunResult result = RunText(dir.path(), captures.path(), {});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string text = ReadText(captures.path() / "page.txt");
  const std::string row = "Čeština je krásná, říká se: žluťoučký kůň úpí, šíří se.";
  EXPECT_EQ(text.substr(0, row.size() + 1), row + "\n");
}

TEST(TextCommandTest, BeforeAnyPageTheRowsAreBlankAndTheFileFollowsTheCaptureRules) {
  TempDir dir, captures;
  WriteFixtureMagazine(dir.path(), ArticleText({"editorial"}));
  WriteFile(captures.path() / "run.script", std::string("text early/page.txt\n") + kShowAndWrite);
  RunResult result = RunFolio({"--headless", "--dir", dir.path().string(), "--script",
                               (captures.path() / "run.script").string(), "--capture-dir", captures.path().string(),
                               "--codepage", "cp437"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadText(captures.path() / "early/page.txt"), std::string(27, '\n'));
  EXPECT_EQ(ReadText(captures.path() / "page.txt").substr(0, 10), "editorial\n");

  // A link in the capture folder is not followed.
  TempDir outside;
  fs::create_symlink(outside.path() / "target.txt", captures.path() / "link.txt");
  WriteFile(captures.path() / "run.script", "down left\nwait 20000\ntext link.txt\n");
  result = RunFolio({"--headless", "--dir", dir.path().string(), "--script", (captures.path() / "run.script").string(),
                     "--capture-dir", captures.path().string()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("could not write"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(outside.path() / "target.txt"));
}

}  // namespace
}  // namespace folio::test
