// The magazine in an archive: its folder is the one that holds the reader's
// files as the archive's last entry of each name leaves them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/emu/magazine_source.h"
#include "tests/support/archives.h"
#include "tests/support/support.h"

namespace folio::emu {
namespace {

namespace fs = std::filesystem;
using test::ArchiveFormat;
using test::ArchiveMember;

TEST(ArchiveSource, AFileOfTheReadersReplacedByALaterEntryOfItsNameIsNone) {
  const struct {
    const char* name;
    std::vector<ArchiveMember> members;
    bool opens;
  } cases[] = {
      {"a folder through its name", {{"menu.tga", {1, 2, 3}}, {"menu.tga/x", {4}}}, false},
      {"a link of its name", {{"vorn.fnt", {1}}, {"vorn.fnt", {}, "elsewhere"}}, false},
      {"another of the reader's files beside it", {{"menu.tga", {1}}, {"menu.tga/x", {4}}, {"vorn.fnt", {2}}}, true},
      {"the file again after the folder", {{"menu.tga/x", {4}}, {"menu.tga", {1, 2, 3}}}, true},
  };
  test::TempDir work;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path archive = work / "issue.tar";
    ASSERT_TRUE(test::WriteArchive(archive, ArchiveFormat::kTar, c.members));
    const OpenedMagazine opened = OpenMagazine(archive);
    if (c.opens) {
      ASSERT_NE(opened.source, nullptr) << opened.fault;
      EXPECT_TRUE(HoldsMagazine(*opened.source));
    } else {
      EXPECT_EQ(opened.source, nullptr);
      EXPECT_EQ(opened.fault, NoMagazineSentence(archive.string()));
    }
    // The tools read it at its top all the same.
    EXPECT_NE(OpenMagazine(archive, {}, true).source, nullptr);
  }
}

}  // namespace
}  // namespace folio::emu
