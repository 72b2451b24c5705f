// The magazine of a command that names none: the current directory when it
// holds one, else the sample installed beside the program, read-only.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "folio/build_info.h"
#include "frontend/default_magazine.h"
#include "tests/support/support.h"

namespace folio::frontend {
namespace {

namespace fs = std::filesystem;

// Checks when the installed sample stands in for a magazine that the command did not name. The
// first test lays out a current directory and a program prefix for each case and asks
// InstalledSampleInstead, which gives null when the current directory has a magazine file, when
// the program's path is unknown or when no usable sample is found. A source that does come back
// must point at the sample and refuse to write. The second test pins where InstalledSampleMagazine
// looks, relative to the program.
TEST(DefaultMagazineTest, TheCurrentMagazineFirstThenTheInstalledSample) {
  struct Case {
    const char* name;
    const char* fileInCurrent;  // nullptr: the current directory is empty
    bool sampleInstalled;
    const char* fileInSample;
    bool programKnown;
    bool expectSample;
  };
  const Case cases[] = {
      {"a magazine in the current directory wins", "menu.tga", true, "menu.tga", true, false},
      {"found in any letter case", "VORN.FNT", true, "menu.tga", true, false},
      {"none here: the installed sample", nullptr, true, "menu.tga", true, true},
      {"other files are no magazine", "notes.txt", true, "vornlogo.sec", true, true},
      {"no sample installed (a build folder)", nullptr, false, nullptr, true, false},
      {"a sample folder that holds no magazine", nullptr, true, "readme", true, false},
      {"the program's own file unknown", nullptr, true, "menu.tga", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir root;
    const fs::path current = root / "current";
    fs::create_directories(current);
    // The content is a bare #, no real picture or font, so the file name has to settle the matter.
    if (c.fileInCurrent) test::WriteFile(current / c.fileInCurrent, "#");
    const fs::path program = root / "prefix" / "bin" / "folio";
    fs::create_directories(program.parent_path());
    // The program file itself is not created; its path is enough. Paths compare by their spelling,
    // so the expected one is normalized before it is held against source->Path().
    const fs::path sample = (program.parent_path() / fs::path(kSampleMagazineFromProgram)).lexically_normal();
    if (c.sampleInstalled) {
      fs::create_directories(sample);
      test::WriteFile(sample / c.fileInSample, "#");
    }

    const auto source = InstalledSampleInstead(current, c.programKnown ? std::optional<fs::path>(program) : std::nullopt);
    // ASSERT leaves the test on a mismatch, so a null source past this point was expected and has
    // nothing more to check.
    ASSERT_EQ(source != nullptr, c.expectSample);
    if (!source) continue;
    EXPECT_EQ(fs::path(source->Path()), sample);
    EXPECT_TRUE(source->Find(c.fileInSample).has_value());
    // Shared by every user: a run writes nothing into it.
    EXPECT_FALSE(source->Writable());
    std::string fault;
    // Null with an empty fault is how a read-only source declines a file without reporting an
    // error.
    EXPECT_EQ(source->Create("aa.aa", fault), nullptr);
    EXPECT_TRUE(fault.empty()) << fault;
    EXPECT_FALSE(fs::exists(sample / "aa.aa"));
  }
}

TEST(DefaultMagazineTest, TheSampleLiesInTheSharedDataBesideThePrograms) {
  // bin/folio finds share/folio/magazine under the same prefix, wherever
  // that prefix lies.
  test::TempDir root;
  const fs::path sample = root / "share" / "folio" / "magazine";
  fs::create_directories(sample);
  test::WriteFile(sample / "menu.tga", "#");
  fs::create_directories(root / "bin");
  EXPECT_EQ(InstalledSampleMagazine(root / "bin" / "folio"), sample);
  // The search starts from the program's own place: the sample under root exists, yet a program in
  // another prefix must not find it.
  EXPECT_EQ(InstalledSampleMagazine(root / "elsewhere" / "bin" / "folio"), std::nullopt);
}

}  // namespace
}  // namespace folio::frontend
