// folio-check and folio-export on a magazine in an archive: the same report
// and the same site as on its folder, and the archive's faults as usage
// errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/archives.h"
#include "tests/tools/check_fixture.h"
#include "tools/check/check_command.h"
#include "tools/export/export_command.h"

namespace folio::archive {
namespace {

namespace fs = std::filesystem;
using folio::test::ArchiveFormat;
using folio::test::ArchiveMember;
using folio::test::Bytes;
using folio::test::MembersOf;
using folio::test::TempDir;
using folio::test::WriteArchive;

// What one tool call left behind. The assertions stream err, so that a failed run shows its own
// message.
struct ToolRun {
  int exitCode;
  std::string out, err;
};

// Runs the command inside the test process on string streams, so no built program has to be found
// or started.
ToolRun Check(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunCheck(args, out, err);
  return {code, out.str(), err.str()};
}

ToolRun Export(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunExport(args, out, err, false);
  return {code, out.str(), err.str()};
}

// The search resumes behind the inserted text, so a `to` that contains `from` ("a" to "aa") is not
// replaced again and the loop ends. `from` must not be empty: an empty string is found at each
// position and the loop would go on forever.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Every file under a directory, by its path there.
std::map<std::string, Bytes> Tree(const fs::path& root) {
  // Keys are relative to the root, so trees under different roots can be compared. Directories
  // leave no entry, so an empty one goes unnoticed.
  std::map<std::string, Bytes> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = folio::test::ReadFile(entry.path());
  return files;
}

TEST(ArchiveTools, CheckReportsOnAnArchiveWhatItReportsOnTheFolder) {
  TempDir work;
  const fs::path dir = work / "issue";
  fs::create_directory(dir);
  test::WriteDamagedMagazine(dir);
  const ToolRun reference = Check({"--json", dir.string()});
  ASSERT_EQ(reference.exitCode, 1) << reference.err;

  // The prefix is the folder that holds the magazine inside the archive: none, one level, or two
  // levels with spaces and capitals. The report has to come out the same for each.
  const struct {
    const char* extension;
    ArchiveFormat format;
    std::string prefix;
  } cases[] = {
      {"zip", ArchiveFormat::kZip, ""},
      {"7z", ArchiveFormat::kSevenZip, "issue/"},
      {"rar", ArchiveFormat::kRar, "Disk 2/Issue/"},
      {"lzh", ArchiveFormat::kLha, "disk 1/issue/"},  // last: it takes the link away
  };
  for (const auto& c : cases) {
    const fs::path archive = work / (std::string("issue.") + c.extension);
    SCOPED_TRACE(archive.string());
    // A fresh copy for each case, as the lha case replaces it with a report on the changed folder.
    std::string expected = reference.out;
    if (c.format == ArchiveFormat::kLha) {
      // The lha program stores what a link points to, not the link.
      fs::remove(dir / "sip.sec");
      // With sip.sec gone the folder's report differs from the reference, so it is made again. The
      // members are collected afterwards and lack the file too.
      expected = Check({"--json", dir.string()}).out;
    }
    ASSERT_TRUE(WriteArchive(archive, c.format, MembersOf(dir, c.prefix)));
    const ToolRun run = Check({"--json", archive.string()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The report names the magazine by its path, the one part that may differ, so the archive's
    // path is turned into the folder's before comparing.
    EXPECT_EQ(Replace(run.out, archive.string(), dir.string()), expected);
  }
}

TEST(ArchiveTools, ExportWritesTheFoldersSiteFromAnArchive) {
  TempDir work;
  const fs::path dir = work / "issue";
  fs::create_directory(dir);
  test::WriteCleanMagazine(dir);
  ASSERT_EQ(Export({dir.string(), (work / "from-folder").string()}).exitCode, 0);
  const std::map<std::string, Bytes> folder = Tree(work / "from-folder");
  // Guards the comparison below, which two empty sites would also pass.
  EXPECT_GT(folder.size(), 20u);
  for (const auto& [kind, format] : {std::pair{"zip", ArchiveFormat::kZip}, std::pair{"rar", ArchiveFormat::kRar}}) {
    SCOPED_TRACE(kind);
    // Named as the folder, so that the site's title is the same.
    const fs::path archive = work / kind / "issue", site = work / (std::string("from-") + kind);
    fs::create_directory(work / kind);
    ASSERT_TRUE(WriteArchive(archive, format, MembersOf(dir, "ISSUE/", true)));
    const ToolRun run = Export({archive.string(), site.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::map<std::string, Bytes> archived = Tree(site);
    // Equal counts, together with each folder name found in the archive's site, mean that neither
    // site has a file of its own.
    ASSERT_EQ(folder.size(), archived.size());
    for (const auto& [name, bytes] : folder) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(archived.count(name));
      // Compared inside EXPECT_TRUE, so a mismatch prints the traced name and not the bytes of
      // both files.
      EXPECT_TRUE(archived.at(name) == bytes);
    }
  }
}

TEST(ArchiveTools, AnArchiveBombOrAnUnreadableArchiveIsAUsageError) {
  TempDir work;
  const fs::path dir = work / "issue";
  fs::create_directory(dir);
  test::WriteCleanMagazine(dir);
  std::vector<ArchiveMember> members = MembersOf(dir);
  // 17 MB of spaces, which pack very small. The clean magazine has articles 176 to 197 and 200, so
  // 198 adds a member and does not double one.
  members.push_back({"clanek.198", Bytes(17u << 20, ' ')});
  ASSERT_TRUE(WriteArchive(work / "bomb.7z", ArchiveFormat::kSevenZip, members));
  ASSERT_TRUE(WriteArchive(work / "bomb.rar", ArchiveFormat::kRar, members));
  // The cast comes before the shift: 8 << 30 is 8 GiB and does not fit in 32 bits.
  ASSERT_TRUE(folio::test::WriteZeroArchive(work / "zeros.tar.gz", ArchiveFormat::kTarGzip, uint64_t(8) << 30, 1, true));
  folio::test::WriteFile(work / "text.zip", "not an archive");
  for (const fs::path& bad : {work / "bomb.7z", work / "bomb.rar", work / "zeros.tar.gz", work / "text.zip"}) {
    SCOPED_TRACE(bad.string());
    const ToolRun check = Check({bad.string()});
    // 2 sets a magazine that could not be examined apart from 1, a magazine with findings.
    EXPECT_EQ(check.exitCode, 2);
    EXPECT_EQ(check.err.rfind("folio-check: \"", 0) == 0 || check.err.rfind("folio-check: the ", 0) == 0, true)
        << check.err;
    const ToolRun exported = Export({bad.string(), (work / "site").string()});
    EXPECT_EQ(exported.exitCode, 2);
    // A refused archive leaves no output directory behind. The next round uses the same path and
    // relies on that.
    EXPECT_FALSE(fs::exists(work / "site"));
  }
  for (const char* bomb : {"bomb.7z", "bomb.rar"})
    EXPECT_NE(Check({(work / bomb).string()}).err.find("archive bomb"), std::string::npos) << bomb;
  // The limit on the archive's files together is folio's.
  EXPECT_NE(Check({(work / "zeros.tar.gz").string()}).err.find("holds more than 512 MB of files"), std::string::npos);
}

}  // namespace
}  // namespace folio::archive
