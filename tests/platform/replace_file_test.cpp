// The one writer of files that replace others: every step that can fail
// (made to fail through the writer's fault seam, and on a real full disk)
// keeps what the name held and leaves no private file behind.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/emu/replace_file.h"
#include "tests/support/support.h"

namespace folio::emu {
namespace {

namespace fs = std::filesystem;
using folio::test::ReadText;
using folio::test::TempDir;
using folio::test::WriteFile;

// Each test runs a writer in a temporary directory, then compares what stands under the target
// name, and the directory's whole listing, with what should be there. The fault tests walk tables
// of cases and arm one ScopedReplaceFault per case, after the writer is constructed and before its
// first write. Listing carries the check for leftovers: directory_iterator skips only "." and
// "..", so even a private file with a hidden name shows up as an extra entry.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

struct StepCase {
  ReplaceStep step;
  // The errno the fault injects; its strerror text must come back in the writer's Error().
  int error;
  bool renamed;  // the step comes after the rename
};

constexpr StepCase kSteps[] = {
    {ReplaceStep::kWrite, ENOSPC, false},      {ReplaceStep::kFlush, ENOSPC, false},
    {ReplaceStep::kSync, EIO, false},          {ReplaceStep::kClose, EDQUOT, false},
    {ReplaceStep::kRename, EXDEV, false},      {ReplaceStep::kSyncFolder, EIO, true},
};

std::string Trace(const StepCase& c) { return std::string(StepFailure(c.step)) + ", " + std::strerror(c.error); }

// How a file is written: each way the writers use it.
struct Way {
  const char* name;
  Replacing replacing;
  bool unbuffered;  // WriteNow, as the emulated PC's files write
};

// The kNothing row starts with no file at the name, so a failure before the rename must leave the
// name absent rather than old.
constexpr Way kWays[] = {
    {"replacing a file", Replacing::kRegularFile, false},
    {"replacing a lonely file, unbuffered", Replacing::kLonelyFile, true},
    {"a new name", Replacing::kNothing, false},
};

TEST(ReplacementFile, AFailureAtAnyStepKeepsTheOldFileAndLeavesNoPrivateFile) {
  const std::string text(100000, 'n');  // more than a stream's buffer
  for (const Way& way : kWays) {
    for (const StepCase& c : kSteps) {
      SCOPED_TRACE(std::string(way.name) + ": " + Trace(c));
      TempDir dir;
      const bool fresh = way.replacing == Replacing::kNothing;
      if (!fresh) WriteFile(dir / "result", std::string_view("old"));
      ReplacementFile file(dir.path().string(), "result", way.replacing);
      ASSERT_NE(file.get(), nullptr) << file.Error();
      // Declared after the writer, so it is destroyed first: the fault is gone before the writer's
      // destructor runs and before the next case arms its own.
      const ScopedReplaceFault fault(c.step, c.error);
      if (way.unbuffered) {
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        // WriteNow returns the bytes written, so a failed write step gives 0, while a later step's
        // fault leaves the full 100000.
        EXPECT_EQ(file.WriteNow(bytes), c.step == ReplaceStep::kWrite ? 0u : text.size());
      } else {
        // The text overflows the buffer, so a kWrite fault already shows in Write; faults of later
        // steps show only in Commit.
        EXPECT_EQ(file.Write(text), c.step != ReplaceStep::kWrite);
      }
      EXPECT_FALSE(file.Commit());
      // Without this, a case whose step never ran could pass for some other reason.
      EXPECT_TRUE(fault.Met()) << "the step was never reached";
      EXPECT_NE(file.Error().find(StepFailure(c.step)), std::string::npos) << file.Error();
      EXPECT_NE(file.Error().find(std::strerror(c.error)), std::string::npos) << file.Error();
      EXPECT_EQ(file.Renamed(), c.renamed);
      if (c.renamed) {
        // Past the rename the old file can't come back, so Commit still fails but the message must
        // speak of a power cut.
        EXPECT_NE(file.Error().find("power cut"), std::string::npos) << file.Error();
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print 100000 characters.
        EXPECT_TRUE(ReadText(dir / "result") == text) << "the new file stands at its name";
      } else if (fresh) {
        EXPECT_FALSE(fs::exists(dir / "result"));
      } else {
        EXPECT_EQ(ReadText(dir / "result"), "old");
      }
      // The writer is still alive here, so the failed Commit itself must have removed the private
      // file, not the destructor.
      const std::set<std::string> left = Listing(dir.path());
      // For a new name, kSync leaves an empty directory and kSyncFolder leaves "result"; when
      // replacing, "result" is there in both cases.
      EXPECT_EQ(left, fresh && !c.renamed ? std::set<std::string>{} : std::set<std::string>{"result"});
    }
  }
}

TEST(ReplacementFile, ANewFileTakesTheFirstFreeNameAndReplacesNone) {
  TempDir dir;
  WriteFile(dir / "shot-1", std::string_view("keep"));
  // A name held by a symlink counts as taken too, even though it is no regular file.
  fs::create_symlink(dir / "shot-1", dir / "shot-2");
  // Gives shot-1, shot-2 and shot-3 for 0, 1 and 2, then an empty string, which ends the search.
  auto nameOf = [](uint32_t i) { return i < 3 ? "shot-" + std::to_string(i + 1) : std::string(); };
  {
    ReplacementFile file(dir.path().string(), "shot-1", Replacing::kNothing);
    file.Write(std::string_view("third"));
    ASSERT_TRUE(file.CommitUnderFreeName(nameOf)) << file.Error();
    EXPECT_EQ(file.Leaf(), "shot-3");
  }
  {
    ReplacementFile file(dir.path().string(), "shot-1", Replacing::kNothing);
    file.Write(std::string_view("none"));
    // Relies on the block above: shot-3 is now taken as well, so no candidate is left.
    EXPECT_FALSE(file.CommitUnderFreeName(nameOf));
    EXPECT_EQ(file.Error(), "every name it may take is taken");
  }
  {
    ReplacementFile file(dir.path().string(), "shot-1", Replacing::kNothing);
    file.Write(std::string_view("none"));
    // Plain Commit tries only its own name and fails when that is taken.
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Error(), "something stands at its name");
  }
  EXPECT_EQ(ReadText(dir / "shot-1"), "keep");
  EXPECT_EQ(fs::read_symlink(dir / "shot-2"), dir / "shot-1");
  EXPECT_EQ(ReadText(dir / "shot-3"), "third");
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"shot-1", "shot-2", "shot-3"}));
}

// A real full disk: a small tmpfs, mounted where the tests run as root.
TEST(ReplacementFile, AFullDiskKeepsTheOldFile) {
  TempDir root;
  const fs::path disk = root / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << "; the test needs root)";
  // Declared after root, so the unmount runs before TempDir's cleanup, also when an ASSERT returns
  // early. MNT_DETACH lets it succeed while a file there is still open.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  // Written before the filler, while there is still room for it.
  WriteFile(disk / "result", std::string_view("old"));
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Flushing each block makes a full disk show at once; the first failed write or flush ends the
    // loop.
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
  }
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    const std::string leaf = way.replacing == Replacing::kNothing ? "fresh" : "result";
    ReplacementFile file(disk.string(), leaf, way.replacing);
    ASSERT_NE(file.get(), nullptr) << file.Error();  // an empty file takes no block
    // The write's own result is not checked, since the lack of space may show there or only in
    // Commit.
    const std::string text(16384, 'n');
    if (way.unbuffered)
      file.WriteNow({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    else
      file.Write(text);
    EXPECT_FALSE(file.Commit());
    EXPECT_NE(file.Error().find(std::strerror(ENOSPC)), std::string::npos) << file.Error();
    EXPECT_FALSE(file.Renamed());
    EXPECT_EQ(ReadText(disk / "result"), "old");
    EXPECT_EQ(Listing(disk), (std::set<std::string>{"filler", "result"}));
  }
}

TEST(ReplacementFolder, AFailureAtAnyStepKeepsWhatTheNameHeld) {
  const struct {
    ReplaceStep step;
    // How many times the step passes before the fault strikes: kRename with 1 lets the file's
    // rename through and fails the folder's.
    uint32_t skip;  // the file's own steps come first
    bool renamed;
  } cases[] = {
      {ReplaceStep::kWrite, 0, false},      {ReplaceStep::kSync, 0, false},
      {ReplaceStep::kRename, 0, false},     {ReplaceStep::kSyncFolder, 0, false},  // the file's folder
      {ReplaceStep::kSyncFolder, 1, false},  // the folder, before its rename
      {ReplaceStep::kRename, 1, false},     {ReplaceStep::kSyncFolder, 2, true},   // the folder's own folder
  };
  for (const bool existed : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(StepFailure(c.step)) + " after " + std::to_string(c.skip) +
                   (existed ? ", over an empty folder" : ", a new name"));
      TempDir dir;
      if (existed) {
        fs::create_directory(dir / "out");
        fs::permissions(dir / "out", fs::perms(0750));
      }
      bool committed = false;
      std::string error;
      {
        ReplacementFolder folder(dir.path().string(), "out");
        ASSERT_GE(folder.Fd(), 0) << folder.Error();
        if (existed) {
          // The private folder must already carry the existing folder's mode before anything is
          // committed.
          EXPECT_EQ(fs::status(folder.Path()).permissions(), fs::perms(0750));
        }
        const ScopedReplaceFault fault(c.step, EIO, c.skip);
        ReplacementFile file(folder.Fd(), "inside", Replacing::kNothing);
        file.Write(std::string_view("made"));
        // If the file's commit fails, the folder's is never called, and the error is then taken
        // from the file.
        committed = file.Commit() && folder.Commit();
        EXPECT_TRUE(fault.Met());
        error = folder.Error().empty() ? file.Error() : folder.Error();
        EXPECT_EQ(folder.Renamed(), c.renamed);
      }
      // Both writers are destroyed by now, so the checks below also cover what their destructors
      // clean up.
      EXPECT_FALSE(committed);
      EXPECT_NE(error.find(StepFailure(c.step)), std::string::npos) << error;
      if (c.renamed) {
        EXPECT_EQ(ReadText(dir / "out" / "inside"), "made");
      } else if (existed) {
        EXPECT_TRUE(fs::is_empty(dir / "out"));
      } else {
        EXPECT_FALSE(fs::exists(dir / "out"));
      }
      // A failed commit over an existing folder still lists "out"; for a new name it is listed
      // only if the rename happened.
      EXPECT_EQ(Listing(dir.path()), existed || c.renamed ? std::set<std::string>{"out"} : std::set<std::string>{});
    }
  }
}

TEST(ReplacementFolder, TakesTheNameOnlyWhenItHoldsNothingOrAnEmptyFolder) {
  TempDir dir;
  fs::create_directory(dir / "full");
  WriteFile(dir / "full" / "kept", std::string_view("kept"));
  WriteFile(dir / "file", std::string_view("kept"));
  fs::create_directory_symlink(dir / "full", dir / "link");
  for (const char* name : {"full", "file", "link"}) {
    SCOPED_TRACE(name);
    ReplacementFolder folder(dir.path().string(), name);
    // Opening succeeds even for a name that can't be taken; the refusal comes from the rename in
    // Commit.
    ASSERT_GE(folder.Fd(), 0) << folder.Error();
    EXPECT_FALSE(folder.Commit());
    EXPECT_NE(folder.Error().find(StepFailure(ReplaceStep::kRename)), std::string::npos) << folder.Error();
  }
  EXPECT_EQ(ReadText(dir / "full" / "kept"), "kept");
  EXPECT_EQ(ReadText(dir / "file"), "kept");
  // The link must still be a link to "full", neither replaced nor followed.
  EXPECT_EQ(fs::read_symlink(dir / "link"), dir / "full");
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"file", "full", "link"}));
  ReplacementFolder folder(dir.path().string(), "new");
  EXPECT_TRUE(folder.Commit()) << folder.Error();
  EXPECT_TRUE(fs::is_directory(dir / "new"));
}

}  // namespace
}  // namespace folio::emu
