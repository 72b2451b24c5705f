// The magazine of a command that names none: the current directory when it
// holds one, else the sample installed beside the program.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "folio/build_info.h"
#include "frontend/default_magazine.h"
#include "tests/support/support.h"

namespace folio::frontend {
namespace {

namespace fs = std::filesystem;

TEST(DefaultMagazineTest, TheCurrentMagazineFirstThenTheInstalledSample) {
  struct Case {
    const char* name;
    const char* editorialInCurrent;  // nullptr: the current directory holds none
    bool sampleInstalled;
    bool sampleHasEditorial;
    bool programKnown;
    bool expectSample;
  };
  const Case cases[] = {
      {"a magazine in the current directory wins", "uvodnik.txt", true, true, true, false},
      {"found in any letter case", "UVODNIK.TXT", true, true, true, false},
      {"none here: the installed sample", nullptr, true, true, true, true},
      {"no sample installed (a build folder)", nullptr, false, false, true, false},
      {"a sample folder without its editorial", nullptr, true, false, true, false},
      {"the program's own file unknown", nullptr, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir root;
    const fs::path current = root / "current";
    fs::create_directories(current);
    if (c.editorialInCurrent) test::WriteFile(current / c.editorialInCurrent, "#");
    const fs::path program = root / "prefix" / "bin" / "folio";
    fs::create_directories(program.parent_path());
    const fs::path sample = (program.parent_path() / fs::path(kSampleMagazineFromProgram)).lexically_normal();
    if (c.sampleInstalled) {
      fs::create_directories(sample);
      test::WriteFile(sample / (c.sampleHasEditorial ? "uvodnik.txt" : "menu.tga"), "#");
    }

    const DefaultMagazineChoice choice =
        DefaultMagazine(current, c.programKnown ? std::optional<fs::path>(program) : std::nullopt);
    EXPECT_EQ(choice.installedSample, c.expectSample);
    EXPECT_EQ(choice.directory, c.expectSample ? sample : current);
  }
}

TEST(DefaultMagazineTest, TheSampleLiesInTheSharedDataBesideThePrograms) {
  // bin/folio finds share/folio/magazine under the same prefix, wherever
  // that prefix lies.
  test::TempDir root;
  const fs::path sample = root / "share" / "folio" / "magazine";
  fs::create_directories(sample);
  test::WriteFile(sample / "uvodnik.txt", "#");
  fs::create_directories(root / "bin");
  EXPECT_EQ(InstalledSampleMagazine(root / "bin" / "folio"), sample);
  EXPECT_EQ(InstalledSampleMagazine(root / "elsewhere" / "bin" / "folio"), std::nullopt);
}

}  // namespace
}  // namespace folio::frontend
