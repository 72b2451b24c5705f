// folio-make's output: staged, synced and renamed over the target in one
// step. A failure at any step (made through the writer's fault seam) keeps
// what the target held, leaves nothing beside it, and is one sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/emu/replace_file.h"
#include "tests/support/support.h"
#include "tests/tools/check_fixture.h"
#include "tools/make/make.h"
#include "tools/unpack/unpack.h"

namespace folio::make {
namespace {

namespace fs = std::filesystem;
using emu::ReplaceStep;
using folio::test::TempDir;

// Names only, sorted because a directory iterator gives no fixed order and the result is compared
// with a literal vector.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Maps each name to its content, so that comparing two maps checks names, count and bytes at once.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = folio::test::ReadText(entry.path());
  return files;
}

TEST(MakeOutput, AFailureAtAnyStepKeepsTheTargetAndSaysOneSentence) {
  TempDir work;
  fs::create_directory(work / "magazine");
  archive::test::WriteCleanMagazine(work / "magazine");
  std::ostringstream out, err;
  ASSERT_EQ(unpack::RunUnpack({(work / "magazine").string(), (work / "source").string()}, out, err), 0) << err.str();
  // This run has no fault: it gives the expected content, and its file count fixes the skips
  // below.
  ASSERT_EQ(RunMake({(work / "source").string(), (work / "reference").string()}, out, err), 0) << err.str();
  const std::map<std::string, std::string> reference = Files(work / "reference");
  const auto files = uint32_t(reference.size());
  // Each staged file syncs the staged folder once; then the folder syncs
  // itself, is renamed, and syncs the folder it is in.
  const struct {
    const char* name;
    ReplaceStep step;
    // How many times the step succeeds before it fails. With 30 files, renames 1 to 30 are the
    // staged files' and the 31st is the folder's, so a skip of 29 fails the last file and 30 the
    // folder.
    uint32_t skip;
    // Whether the target has already been replaced when the step fails.
    bool renamed;
  } cases[] = {
      {"a staged file's write", ReplaceStep::kWrite, 2, false},
      {"a staged file's sync", ReplaceStep::kSync, 0, false},
      {"the last staged file's rename", ReplaceStep::kRename, files - 1, false},
      {"the staged folder's sync", ReplaceStep::kSyncFolder, files, false},
      {"the rename over the target", ReplaceStep::kRename, files, false},
      {"the sync of the target's folder", ReplaceStep::kSyncFolder, files + 1, true},
  };
  for (const bool existed : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (existed ? ", over an empty folder" : ", a new name"));
      // A fresh folder for each case, so that whatever is found in it at the end comes from this
      // run alone.
      TempDir place;
      const fs::path target = place / "built";
      if (existed) fs::create_directory(target);
      std::ostringstream made, said;
      int exitCode = -1;
      {
        // The fault lasts only for this block, so Met() is asked inside it. It shows that the run
        // reached the chosen step; with too large a skip nothing would fail.
        const emu::ScopedReplaceFault fault(c.step, EIO, c.skip);
        exitCode = RunMake({(work / "source").string(), target.string()}, made, said);
        EXPECT_TRUE(fault.Met());
      }
      EXPECT_EQ(exitCode, 2);
      const std::string sentence = said.str();
      EXPECT_EQ(std::count(sentence.begin(), sentence.end(), '\n'), 1) << sentence;
      EXPECT_NE(sentence.find(emu::StepFailure(c.step)), std::string::npos) << sentence;
      EXPECT_NE(sentence.find(c.renamed ? "may not survive a power cut" : "nothing written"), std::string::npos)
          << sentence;
      if (c.renamed) {
        // The rename came before the failure, so the new content is complete although the exit
        // code is 2.
        EXPECT_EQ(Files(target), reference);
      } else if (existed) {
        EXPECT_TRUE(fs::is_empty(target));
      } else {
        EXPECT_FALSE(fs::exists(target));
      }
      // The parent may hold the target and nothing else: a staged folder left behind would show up
      // here as an extra name.
      EXPECT_EQ(Listing(place.path()), existed || c.renamed ? std::vector<std::string>{"built"}
                                                            : std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace folio::make
