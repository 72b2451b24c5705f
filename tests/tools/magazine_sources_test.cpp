// mkmagazine's faults: broken sources, a missing font, a bad command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tools/mkmagazine/magazine.h"
#include "tools/mkmagazine/magazine_art.h"

namespace folio::tools {
namespace {

namespace fs = std::filesystem;

// Drives the magazine builder into its faults and checks the sentences it gives, first through
// BuildMagazine on a copy of the real sources, then through RunMkMagazine with whole command
// lines. The fixture owns a temporary directory; for each fault the copy in it is renewed, one
// thing is broken, and two parts of the sentence are looked for. The command tests add the exit
// codes: 0 when the work is done, 2 with one sentence on the error stream when it is not. Tests
// that need the default console font are skipped if it is not installed.
const fs::path kSource = fs::path(FOLIO_SOURCE_DIR) / "tools" / "magazine";

using folio::test::ReadText;

// A copy of the magazine's sources to break.
class BrokenSourcesTest : public testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the tests below can rely on both the
  // font and the copy being there.
  void SetUp() override {
    if (!fs::exists(kDefaultFontPath)) GTEST_SKIP() << kDefaultFontPath << " is missing (scripts/setup.sh installs it)";
    fs::copy(kSource, dir_ / "src", fs::copy_options::recursive);
  }
  fs::path Src() const { return dir_ / "src"; }
  // Expects the build to fail and hands back its sentence. A build that succeeds is recorded as a
  // failure but does not stop the test, so the caller's searches still run on whatever the string
  // holds.
  std::string BuildFault() {
    std::string fault;
    const std::optional<Magazine> magazine = BuildMagazine(Src(), kDefaultFontPath, fault);
    EXPECT_FALSE(magazine);
    return fault;
  }
  // GoogleTest makes a new fixture object for each test, so no test sees the copy that another has
  // broken.
  test::TempDir dir_;
};

// The baseline for the fault cases: if the untouched copy did not build, they could meet a fault
// that was there before their edit.
TEST_F(BrokenSourcesTest, TheSourcesAsTheyAreBuild) {
  std::string fault;
  EXPECT_TRUE(BuildMagazine(Src(), kDefaultFontPath, fault)) << fault;
}

TEST_F(BrokenSourcesTest, FaultsNameTheFileAndLine) {
  struct Case {
    const char* name;
    const char* file;    // in the source directory; "" removes `remove`
    // When this is null but a file is named, the edit is picked by `name` in the loop below, so
    // renaming such a case changes what it does.
    const char* text;    // appended to the file
    const char* remove;  // removed from the source directory
    const char* expect;  // parts of the sentence
    const char* expect2;
  };
  // One character more than the 61 that fit on a line.
  const std::string longLine(62, 'x');
  const Case cases[] = {
      {"a line too long", "texts/198.txt", nullptr, "", "198.txt:", "62 characters"},
      {"a link to no article", "texts/176.txt", "see {220|nothing}\n", "", "176.txt:", "leads to no article"},
      {"an absent link that exists", "texts/176.txt", "see {183?|history}\n", "", "176.txt:", "marked absent"},
      {"a marker byte", "texts/uvodnik.txt", "Greek: α\n", "", "uvodnik.txt:", "link marker"},
      {"a stray file", "texts/notes.txt", "x\n", "", "notes.txt", "neither uvodnik.txt"},
      {"an icon's article missing", "", nullptr, "texts/185.txt", "icon 10", "185.txt"},
      {"no editorial", "", nullptr, "texts/uvodnik.txt", "no uvodnik.txt", "texts"},
      {"an unknown symbol", "icons.txt", "198 rocket steel ROCKET\n", "", "icons.txt: line 25", "no symbol"},
      {"a 23rd icon", "icons.txt", "198 star steel MORE\n", "", "23 icons", "not 22"},
      {"a long label", "icons.txt", nullptr, "", "icons.txt", "at most 8"},
      {"a missing pointer", "", nullptr, "pointers.txt", "pointers.txt", "cannot be read"},
      {"a pointer row too short", "pointers.txt", "pointer extra.tga 3 2\n...\n..\n", "", "line", "rows of 3"},
      {"a pointer's bad pixel", "pointers.txt", "pointer extra.tga 3 1\n.x.\n", "", "\"x\"", "not a pointer pixel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy is deleted, not just copied over: a stray file such as texts/notes.txt would
    // otherwise stay for the later cases, and fs::copy fails on files that already exist.
    fs::remove_all(Src());
    fs::copy(kSource, Src(), fs::copy_options::recursive);
    if (*c.remove) fs::remove(Src() / c.remove);
    if (*c.file) {
      // A file that does not exist yet starts out empty, so the stray-file case creates it through
      // the same path.
      std::string text = fs::exists(Src() / c.file) ? ReadText(Src() / c.file) : "";
      if (c.text) {
        text += c.text;
      } else if (std::string(c.name) == "a line too long") {
        text += longLine + "\n";
      } else {
        // Doubling the label ABOUT gives 10 characters, over the limit of 8. The assertion catches
        // an icons.txt that no longer has this label, where the replacement would throw.
        const size_t at = text.find("ABOUT");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 5, "ABOUTABOUT");
      }
      test::WriteFile(Src() / c.file, std::string_view(text));
    }
    const std::string fault = BuildFault();
    EXPECT_NE(fault.find(c.expect), std::string::npos) << fault;
    EXPECT_NE(fault.find(c.expect2), std::string::npos) << fault;
    EXPECT_TRUE(fault.starts_with("mkmagazine: ") && fault.ends_with(".")) << fault;
  }
}

TEST(MkMagazineCommandTest, WritesTheMagazine) {
  if (!fs::exists(kDefaultFontPath)) GTEST_SKIP() << kDefaultFontPath << " is missing";
  test::TempDir dir;
  std::ostringstream out, err;
  const std::vector<std::string> args = {"--source", kSource.string(), (dir / "magazine").string()};
  EXPECT_EQ(RunMkMagazine(args, out, err), 0);
  EXPECT_EQ(err.str(), "");
  // An 18-byte TGA header, 256 palette entries of 3 bytes and 640 * 480 pixels of one byte: 18 +
  // 768 + 307200 = 307986.
  EXPECT_EQ(test::ReadFile(dir / "magazine" / "menu.tga").size(), 307986u);
  // 256 glyphs of 16 rows, one byte a row.
  EXPECT_EQ(test::ReadFile(dir / "magazine" / "vorn.fnt").size(), 4096u);
}

TEST(MkMagazineCommandTest, FaultsAreOneSentenceAndExitCodeTwo) {
  test::TempDir dir;
  test::WriteFile(dir / "not-a-font", std::string_view("hello"));
  struct Case {
    std::vector<std::string> args;
    const char* expect;
  };
  const Case cases[] = {
      {{}, "output directory is missing"},
      {{"a", "b"}, "only one output directory"},
      {{"--frobnicate", "out"}, "no option --frobnicate"},
      {{"out", "--font"}, "--font needs a value"},
      {{"--font", (dir / "none.psf").string(), (dir / "out").string()}, "cannot be read"},
      {{"--font", (dir / "not-a-font").string(), (dir / "out").string()}, "not a PSF font"},
      {{"--source", (dir / "nowhere").string(), (dir / "out").string()}, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // New streams for each case, so the count of line ends below sees one message only.
    std::ostringstream out, err;
    EXPECT_EQ(RunMkMagazine(c.args, out, err), 2);
    const std::string message = err.str();
    EXPECT_NE(message.find(c.expect), std::string::npos) << message;
    EXPECT_TRUE(message.starts_with("mkmagazine: ") && message.ends_with(".\n")) << message;
    // Together with the ending checked above, a single line end means that the message is one line
    // with nothing after it.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  }
  // The last three cases name this directory as their output, so a fault in the font or the
  // sources must be found before the directory is made.
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// Help succeeds although no output directory is given, which is a fault for an empty command line.
TEST(MkMagazineCommandTest, HelpNamesTheOptions) {
  std::ostringstream out, err;
  const std::vector<std::string> args = {"--help"};
  EXPECT_EQ(RunMkMagazine(args, out, err), 0);
  for (const char* option : {"--source", "--font", "--previews", "OUTPUT_DIR"}) {
    EXPECT_NE(out.str().find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace folio::tools
