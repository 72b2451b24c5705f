// The tools on a magazine whose file system stops answering: a FUSE mount
// served by the test holds the reads of one file (an article of the folder,
// or the archive itself). Each tool ends, with the file taken as unreadable,
// instead of waiting for good. Time is a fake clock that passes only while
// the read is held.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/archives.h"
#include "tests/support/fake_io_clock.h"
#include "tests/support/hung_mount.h"
#include "tests/tools/check_fixture.h"
#include "tools/check/check_command.h"
#include "tools/export/export_command.h"
#include "tools/unpack/unpack.h"

namespace folio::archive {
namespace {

namespace fs = std::filesystem;
using folio::test::TempDir;

struct ToolRun {
  int exitCode;
  std::string out, err;
};

using Tool = std::function<int(const fs::path& magazine, const fs::path& out, std::ostream&, std::ostream&)>;

TEST(HungMountTools, EachToolEndsWithTheHeldFileUnreadable) {
  const Tool check = [](const fs::path& magazine, const fs::path&, std::ostream& out, std::ostream& err) {
    return RunCheck({magazine.string()}, out, err);
  };
  const Tool exporter = [](const fs::path& magazine, const fs::path& site, std::ostream& out, std::ostream& err) {
    return RunExport({magazine.string(), site.string()}, out, err, false);
  };
  const Tool unpacker = [](const fs::path& magazine, const fs::path& source, std::ostream& out, std::ostream& err) {
    return unpack::RunUnpack({magazine.string(), source.string()}, out, err);
  };
  const struct {
    const char* what;
    const Tool* tool;
    bool archive;  // the magazine is issue.zip, whose reads are held; else clanek.180's
    int exitCode;
  } cases[] = {
      {"folio-check, folder", &check, false, 1},  // a finding: the article cannot be read
      {"folio-check, archive", &check, true, 2},
      {"folio-export, folder", &exporter, false, 0},
      {"folio-export, archive", &exporter, true, 2},
      {"folio-unpack, folder", &unpacker, false, 0},
      {"folio-unpack, archive", &unpacker, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir source, at, work;
    test::WriteCleanMagazine(source.path());
    ASSERT_TRUE(folio::test::WriteArchive(work / "issue.zip", folio::test::ArchiveFormat::kZip,
                                          folio::test::MembersOf(source.path())));
    fs::copy_file(work / "issue.zip", source / "issue.zip");
    folio::test::HungFileMount mount(source.path(), c.archive ? "issue.zip" : "clanek.180");
    if (const std::string why = mount.Mount(at.path()); !why.empty()) GTEST_SKIP() << why;
    folio::test::FakeIoClock clock;
    clock.passes = [&] { return mount.HoldsARead(); };
    const folio::test::ScopedDefaultIoClock scoped(clock);

    std::ostringstream out, err;
    testing::internal::CaptureStderr();
    const int code = (*c.tool)(c.archive ? at / "issue.zip" : at.path(), work / "out", out, err);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.exitCode) << err.str() << out.str();
    EXPECT_TRUE(mount.HoldsARead());
    // One sentence for the stall, naming the file.
    const std::string held = c.archive ? "issue.zip\"; it is taken as a read error." : "\"clanek.180\"; it is taken as a read error.";
    EXPECT_NE(said.find("has not answered for 10 s while reading "), std::string::npos) << said;
    EXPECT_NE(said.find(held), std::string::npos) << said;
    EXPECT_EQ(said.find("has not answered", said.find("has not answered") + 1), std::string::npos) << said;
    if (c.archive) {
      EXPECT_NE(err.str().find("the file system does not answer"), std::string::npos) << err.str();
    }
    mount.Release();
    clock.running = false;
    folio::test::DrainHostIo(emu::DefaultHostIo());
  }
}

}  // namespace
}  // namespace folio::archive
