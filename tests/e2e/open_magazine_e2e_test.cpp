// The ways a magazine is opened: a folder given as PATH or with --dir, an
// archive of it in each format, inside a folder of the archive or with its
// names in upper case. Each shows the same screens as the folder, or ends
// with one sentence and exit code 2, writing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/archives.h"
#include "tests/support/support.h"

namespace folio::test {
namespace {

namespace fs = std::filesystem;

// Runs the folio command headless on one magazine packed in different ways and compares what it
// draws. The fixture builds the magazine folder afresh for each test; RunOn plays a fixed click
// script against the given arguments and returns the process result with two screen dumps. The
// first test takes the --dir run as its reference and holds the archives and the bare folder path
// against it. The second passes arguments that give no usable magazine and expects an error, no
// logo dump and no result file.
struct Screens {
  RunResult result;
  Bytes logo, reading;
};

// Dumps the logo, clicks through it, and dumps the reading screen with an
// article opened from the first icon.
Screens RunOn(const std::vector<std::string>& magazineArgs) {
  TempDir captures;
  WriteFile(captures / "run.script",
            "wait 20000\ndump logo.dump\nmove 620 300\ndown left\nwait 20\nup left\nframes 2\n"
            "move 50 50\nframes 1\ndown left\nframes 1\nup left\nframes 2\ndump reading.dump\n");
  std::vector<std::string> args = {"--headless", "--script", (captures / "run.script").string(),
                                   "--capture-dir", captures.path().string()};
  args.insert(args.end(), magazineArgs.begin(), magazineArgs.end());
  Screens screens;
  screens.result = RunFolio(args);
  // A run that stops before a dump command leaves no file, and the matching field stays empty; the
  // failure test relies on that.
  if (fs::exists(captures / "logo.dump")) screens.logo = ReadFile(captures / "logo.dump");
  if (fs::exists(captures / "reading.dump")) screens.reading = ReadFile(captures / "reading.dump");
  return screens;
}

class OpenMagazineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(magazine());
    // The literal is split after the first \xB0 because a hex escape takes in every hex digit that
    // follows: written together, the f of first would become part of the number.
    WriteFixtureMagazine(magazine(), ArticleText({"the editorial", "\xB0" "first" "\xB0" " link"}));
    WriteFile(magazine() / "clanek.176", ArticleText({"article one seventy-six"}));
  }
  fs::path magazine() const { return work_ / "magazine"; }

  // The magazine is a child of this folder, so archives can be written beside it and do not end up
  // among its files.
  TempDir work_;
};

TEST_F(OpenMagazineTest, EveryWayInShowsTheFoldersScreens) {
  const Screens reference = RunOn({"--dir", magazine().string()});
  ASSERT_EQ(reference.result.exitCode, 0) << reference.result.err;
  ASSERT_EQ(reference.logo.size(), 640u * 480 + 768);
  ASSERT_EQ(reference.reading.size(), 640u * 480 + 768);
  ASSERT_NE(reference.logo, reference.reading);

  const std::vector<ArchiveMember> flat = MembersOf(magazine());
  struct Case {
    const char* name;
    ArchiveFormat format;
    std::vector<ArchiveMember> members;
  };
  std::vector<ArchiveMember> nested = MembersOf(magazine(), "Issue 3/mag/");
  nested.push_back({"Issue 3/readme.txt", Bytes{'h', 'i'}});
  // A folder with fewer of the reader's files loses to the magazine's.
  nested.push_back({"other/menu.tga", Bytes(10, 0)});
  const Case cases[] = {
      {"zip", ArchiveFormat::kZip, flat},
      {"lzh", ArchiveFormat::kLha, flat},
      {"7z", ArchiveFormat::kSevenZip, flat},
      {"tar", ArchiveFormat::kTar, flat},
      {"tar.gz", ArchiveFormat::kTarGzip, flat},
      {"tar.gz", ArchiveFormat::kTarGzip, nested},
      {"iso", ArchiveFormat::kIso, MembersOf(magazine(), "ISSUE3/")},
      {"rar", ArchiveFormat::kRar, flat},
      {"zip", ArchiveFormat::kZip, nested},
      {"rar", ArchiveFormat::kRar, nested},
      {"zip", ArchiveFormat::kZip, MembersOf(magazine(), "", true)},
      {"lzh", ArchiveFormat::kLha, MembersOf(magazine(), "MAG/", true)},
      {"rar", ArchiveFormat::kRar, MembersOf(magazine(), "MAG/", true)},
  };
  int number = 0;
  for (const Case& c : cases) {
    const fs::path archive = work_ / ("magazine" + std::to_string(++number) + "." + c.name);
    SCOPED_TRACE(archive.filename().string());
    ASSERT_TRUE(WriteArchive(archive, c.format, c.members));
    const Screens screens = RunOn({archive.string()});
    EXPECT_EQ(screens.result.exitCode, 0) << screens.result.err;
    EXPECT_TRUE(screens.logo == reference.logo);
    EXPECT_TRUE(screens.reading == reference.reading);
  }

  // A folder as PATH, before or after the options, is the same as --dir.
  fs::remove(magazine() / "aa.aa");
  const Screens positional = RunOn({magazine().string()});
  EXPECT_EQ(positional.result.exitCode, 0) << positional.result.err;
  EXPECT_TRUE(positional.reading == reference.reading);
  EXPECT_TRUE(fs::exists(magazine() / "aa.aa"));
}

TEST_F(OpenMagazineTest, WhatHoldsNoMagazineEndsWithOneSentenceAndWritesNothing) {
  const fs::path empty = work_ / "empty";
  fs::create_directory(empty);
  const fs::path articles = work_ / "articles";
  fs::create_directory(articles);
  WriteFile(articles / "uvodnik.txt", ArticleText({"text"}));
  WriteFile(articles / "clanek.176", ArticleText({"text"}));
  const fs::path bomb = work_ / "bomb.zip", storedBomb = work_ / "bomb.rar";
  std::vector<ArchiveMember> members = MembersOf(magazine());
  members.push_back({"clanek.177", Bytes(17u << 20, 0)});
  ASSERT_TRUE(WriteArchive(bomb, ArchiveFormat::kZip, members));
  ASSERT_LT(fs::file_size(bomb), 1u << 20);
  // Stored, so not small: the file's size in its header is what is refused.
  ASSERT_TRUE(WriteArchive(storedBomb, ArchiveFormat::kRar, members));
  // 8 GB of zeros in a file of a few hundred bytes, beside no magazine.
  const fs::path zeros = work_ / "zeros.tar.gz";
  ASSERT_TRUE(WriteZeroArchive(zeros, ArchiveFormat::kTarGzip, uint64_t(8) << 30, 1, true));
  const fs::path damaged = work_ / "damaged.zip";
  ASSERT_TRUE(WriteArchive(damaged, ArchiveFormat::kZip, MembersOf(magazine())));
  {
    Bytes bytes = ReadFile(damaged);
    for (size_t i = 200; i < bytes.size(); i += 3) bytes[i] = uint8_t(bytes[i] ^ 0x5A);
    WriteFile(damaged, bytes);
  }
  const fs::path notArchive = work_ / "notes.zip";
  WriteFile(notArchive, "just some text, not an archive\n");
  const fs::path noMagazineZip = work_ / "papers.zip";
  ASSERT_TRUE(WriteArchive(noMagazineZip, ArchiveFormat::kZip, {{"a/readme.txt", Bytes{'x'}}}));

  struct Case {
    std::vector<std::string> args;
    std::string says;  // a piece of the sentence
  };
  const std::string looked = "none of the reader's files (vornlogo.sec, menu.tga,";
  const Case cases[] = {
      {{empty.string()}, looked},
      {{"--dir", empty.string()}, looked},
      {{articles.string()}, looked},
      {{noMagazineZip.string()}, looked},
      {{bomb.string()}, "\"clanek.177\" in the archive"},
      {{storedBomb.string()}, "\"clanek.177\" in the archive"},
      {{zeros.string()}, "holds more than 512 MB of files; it is refused as a possible archive bomb."},
      {{damaged.string()}, "cannot be read"},
      {{notArchive.string()}, "neither a folder nor an archive"},
      {{(work_ / "missing.zip").string()}, "does not exist"},
      {{magazine().string(), "--dir", magazine().string()}, "not both"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Screens screens = RunOn(c.args);
    EXPECT_EQ(screens.result.exitCode, 2);
    EXPECT_NE(screens.result.err.find(c.says), std::string::npos) << screens.result.err;
    EXPECT_EQ(std::count(screens.result.err.begin(), screens.result.err.end(), '\n'), 1) << screens.result.err;
    EXPECT_EQ(screens.result.err.rfind("folio: ", 0), 0u) << screens.result.err;
    EXPECT_TRUE(screens.logo.empty());
  }
  EXPECT_TRUE(fs::is_empty(empty));
  EXPECT_FALSE(fs::exists(articles / "aa.aa"));
  EXPECT_FALSE(fs::exists(work_ / "aa.aa"));
}

}  // namespace
}  // namespace folio::test
