// Archives that unpack to far more than they hold, against the limit on the
// archive's files together: every entry counts, the magazine's or not, in
// every format, and each is refused with one sentence naming the limit.
// Small limits keep the archives small; how long a refusal takes is
// measured by the benchmarks (Archive/RefuseZeros).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/emu/magazine_source.h"
#include "platform/emu/quoted.h"
#include "tests/support/archives.h"
#include "tests/support/support.h"

namespace folio::emu {
namespace {

namespace fs = std::filesystem;
using test::ArchiveFormat;
using test::ArchiveMember;
using test::Bytes;

constexpr uint64_t kMiB = 1u << 20;

ArchiveLimits Limits(uint64_t archiveBytes) {
  ArchiveLimits limits;
  limits.archiveBytes = archiveBytes;
  return limits;
}

std::string Refusal(const fs::path& archive, uint64_t limit) {
  return "the archive " + Quoted(archive.string()) + " holds more than " + std::to_string(limit / kMiB) +
         " MB of files; it is refused as a possible archive bomb.";
}

TEST(ArchiveLimit, AnArchiveOfZerosIsRefusedByTheLimitOnItsFiles) {
  const struct {
    const char* name;
    ArchiveFormat format;
    uint64_t entryBytes;
    uint32_t entries;
    bool sparse;
    bool refused;  // by a limit of 4 MB
  } cases[] = {
      {"small.tar.gz", ArchiveFormat::kTarGzip, 2 * kMiB, 1, false, false},
      {"one.tar.gz", ArchiveFormat::kTarGzip, 8 * kMiB, 1, false, true},
      {"big.tar.gz", ArchiveFormat::kTarGzip, 64 * kMiB, 1, false, true},
      {"many.tar.gz", ArchiveFormat::kTarGzip, kMiB, 16, false, true},
      {"sparse.tar.gz", ArchiveFormat::kTarGzip, 8192 * kMiB, 1, true, true},
      {"sparse.tar", ArchiveFormat::kTar, 8192 * kMiB, 1, true, true},
      {"small.zip", ArchiveFormat::kZip, 2 * kMiB, 1, false, false},
      {"one.zip", ArchiveFormat::kZip, 8 * kMiB, 1, false, true},
      {"big.zip", ArchiveFormat::kZip, 64 * kMiB, 1, false, true},
      {"many.zip", ArchiveFormat::kZip, kMiB, 16, false, true},
      {"one.7z", ArchiveFormat::kSevenZip, 8 * kMiB, 1, false, true},
      {"many.7z", ArchiveFormat::kSevenZip, kMiB, 16, false, true},
  };
  test::TempDir work;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path archive = work / c.name;
    ASSERT_TRUE(test::WriteZeroArchive(archive, c.format, c.entryBytes, c.entries, c.sparse));
    const OpenedMagazine opened = OpenMagazine(archive, Limits(4 * kMiB));
    EXPECT_EQ(opened.source, nullptr);
    EXPECT_EQ(opened.fault, c.refused ? Refusal(archive, 4 * kMiB) : NoMagazineSentence(archive.string()));
    // The tools' own limits are these: an archive of 8 GB of zeros is
    // refused by them as by folio.
    if (c.sparse) {
      EXPECT_EQ(OpenMagazine(archive, {}, true).fault, Refusal(archive, 512 * kMiB));
    }
  }
}

// A magazine and the files besides it count together; within the limit it
// opens, from a stream read in one walk as from the other formats.
TEST(ArchiveLimit, TheFilesBesidesTheMagazineCountTowardsTheLimit) {
  test::TempDir work;
  const fs::path dir = work / "issue";
  fs::create_directory(dir);
  test::WriteFixtureMagazine(dir, test::ArticleText({"the editorial"}));
  test::WriteFile(dir / "clanek.176", test::ArticleText({"an article"}));
  uint64_t magazineBytes = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) magazineBytes += entry.file_size();
  for (const ArchiveFormat format : {ArchiveFormat::kTarGzip, ArchiveFormat::kZip, ArchiveFormat::kSevenZip}) {
    for (const uint64_t besides : {uint64_t(kMiB), 3 * kMiB}) {
      std::vector<ArchiveMember> members = test::MembersOf(dir, "issue/");
      members.push_back({"extras/zeros", Bytes(besides, 0)});
      const fs::path archive = work / ("issue" + std::to_string(int(format)) + "-" + std::to_string(besides));
      SCOPED_TRACE(archive.filename().string());
      ASSERT_TRUE(test::WriteArchive(archive, format, members));
      const ArchiveLimits limits = Limits(magazineBytes + 2 * kMiB);
      const OpenedMagazine opened = OpenMagazine(archive, limits);
      if (besides > 2 * kMiB) {
        EXPECT_EQ(opened.source, nullptr);
        EXPECT_EQ(opened.fault, Refusal(archive, limits.archiveBytes));
        continue;
      }
      ASSERT_NE(opened.source, nullptr) << opened.fault;
      std::vector<std::string> expected;
      for (const ArchiveMember& member : test::MembersOf(dir)) expected.push_back(member.path);
      EXPECT_EQ(opened.source->Names(), expected);
      const std::optional<SourceEntry> article = opened.source->Find("CLANEK.176");
      ASSERT_TRUE(article.has_value());
      const std::optional<OpenedFile> file = opened.source->Open(*article);
      ASSERT_TRUE(file && file->bytes);
      EXPECT_TRUE(*file->bytes == test::ReadFile(dir / "clanek.176"));
    }
  }
}

// A disc image is read by seeking: what lies beside the magazine costs
// nothing to pass, so it does not count, and a CD holding a magazine and
// more opens.
TEST(ArchiveLimit, TheFilesBesidesTheMagazineOnADiscImageDoNotCount) {
  test::TempDir work;
  const fs::path dir = work / "issue";
  fs::create_directory(dir);
  test::WriteFixtureMagazine(dir, test::ArticleText({"the editorial"}));
  std::vector<ArchiveMember> members = test::MembersOf(dir, "issue/");
  members.push_back({"extras/zeros", Bytes(8 * kMiB, 0)});
  const fs::path archive = work / "cd.iso";
  ASSERT_TRUE(test::WriteArchive(archive, ArchiveFormat::kIso, members));
  const OpenedMagazine opened = OpenMagazine(archive, Limits(4 * kMiB));
  ASSERT_NE(opened.source, nullptr) << opened.fault;
  EXPECT_TRUE(opened.source->Find("vornlogo.sec").has_value());
}

// Files held while a stream is read, past the magazine's limit, are let go
// and the magazine's folder is read again: it opens all the same, and a file
// of it past a file's limit is refused as ever.
TEST(ArchiveLimit, AStreamWithMoreFilesThanAMagazineHoldsIsReadAgainForItsFolder) {
  test::TempDir work;
  const fs::path dir = work / "issue";
  fs::create_directory(dir);
  test::WriteFixtureMagazine(dir, test::ArticleText({"the editorial"}));
  for (const bool bigArticle : {false, true}) {
    SCOPED_TRACE(bigArticle ? "with a file past a file's limit" : "within the limits");
    std::vector<ArchiveMember> members;
    for (int i = 0; i < 4; ++i) members.push_back({"other/file" + std::to_string(i), Bytes(kMiB, 'x')});
    for (ArchiveMember& member : test::MembersOf(dir, "issue/")) members.push_back(std::move(member));
    if (bigArticle) members.push_back({"issue/clanek.177", Bytes(3 * kMiB, ' ')});
    const fs::path archive = work / (bigArticle ? "big.tar.gz" : "issue.tar.gz");
    ASSERT_TRUE(test::WriteArchive(archive, ArchiveFormat::kTarGzip, members));
    ArchiveLimits limits = Limits(64 * kMiB);
    limits.totalBytes = 2 * kMiB;
    limits.memberBytes = 2 * kMiB;
    const OpenedMagazine opened = OpenMagazine(archive, limits);
    if (bigArticle) {
      EXPECT_EQ(opened.source, nullptr);
      EXPECT_NE(opened.fault.find("\"clanek.177\" in the archive"), std::string::npos) << opened.fault;
      continue;
    }
    ASSERT_NE(opened.source, nullptr) << opened.fault;
    std::vector<std::string> expected;
    for (const ArchiveMember& member : test::MembersOf(dir)) expected.push_back(member.path);
    EXPECT_EQ(opened.source->Names(), expected);
  }
}

}  // namespace
}  // namespace folio::emu
