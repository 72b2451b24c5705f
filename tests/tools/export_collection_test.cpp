// folio-export --collection: the folders' names, the library's order, the
// magazines that cannot be read, what a second run writes and removes, and
// the parts written apart. (The search is tested in Chromium:
// tests/browser/export_collection.test.mjs.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/archives.h"
#include "tests/support/support.h"
#include "tests/tools/check_fixture.h"
#include "tools/export/collection.h"
#include "tools/export/export_command.h"
#include "tools/export/library_page.h"

namespace folio::archive {
namespace {

namespace fs = std::filesystem;
using folio::test::ArticleText;
using folio::test::ReadText;
using folio::test::TempDir;

struct ExportRun {
  int exitCode;
  std::string err;
};

ExportRun Export(const std::vector<std::string>& args, bool terminal = false) {
  std::ostringstream out, err;
  const int code = RunExport(args, out, err, terminal);
  return {code, err.str()};
}

// A magazine of the resources and an editorial with its own word.
void WriteMagazine(const fs::path& dir, const std::string& word) {
  fs::create_directories(dir);
  folio::test::WriteFixtureMagazine(dir, ArticleText({"Editorial", "the word is " + word}));
}

// Every file below the folder with its modification time.
std::map<std::string, fs::file_time_type> Times(const fs::path& folder) {
  std::map<std::string, fs::file_time_type> times;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) times[fs::relative(entry.path(), folder).string()] = entry.last_write_time();
  return times;
}

TEST(CollectionNames, FromTheFileNamesSafeForAnAddressAndEachItsOwn) {
  TempDir dir;
  fs::create_directory(dir / "Issue 7");
  fs::create_directory(dir / "reader");
  const std::vector<std::string> magazines = {
      (dir / "Issue 7").string() + "/",  (dir / "issue-2.zip").string(), (dir / "other" / "issue-2.lzh").string(),
      (dir / "ISSUE-2.7z").string(),     (dir / "old.tar.gz").string(),  (dir / "reader").string(),
      (dir / "Časopis č. 3.rar").string(), (dir / "...").string(), (dir / "\xC8islo 4.zip").string(),
  };
  const std::vector<std::string> expected = {"Issue-7", "issue-2",        "issue-2-2", "ISSUE-2-3",
                                             "old",     "reader-2",       "Casopis-c-3",  "magazine", "islo-4"};
  EXPECT_EQ(PartNames(magazines), expected);
}

TEST(CollectionNames, TheLibraryIsInNaturalOrder) {
  std::vector<std::string> names = {"issue-10", "Issue-2", "issue-2", "issue-1", "issue-02b", "annual", "issue-100"};
  std::sort(names.begin(), names.end(), NaturalLess);
  const std::vector<std::string> expected = {"annual", "issue-1", "Issue-2", "issue-2", "issue-02b", "issue-10",
                                             "issue-100"};
  EXPECT_EQ(names, expected);
}

class Collection : public testing::Test {
 protected:
  void SetUp() override {
    WriteMagazine(work_ / "issue-1", "alpha");
    WriteMagazine(work_ / "issue-10", "beta");
    WriteMagazine(work_ / "zipped", "gamma");
    ASSERT_TRUE(folio::test::WriteArchive(work_ / "issue-2.zip", folio::test::ArchiveFormat::kZip,
                                          folio::test::MembersOf(work_ / "zipped")));
    fs::remove_all(work_ / "zipped");
    fs::create_directory(work_ / "damaged");
    test::WriteDamagedMagazine(work_ / "damaged");
    fs::create_directory(work_ / "empty");
    fs::create_directory(work_ / "letters");
    folio::test::WriteFile(work_ / "letters" / "readme.txt", std::string_view("no magazine here"));
    folio::test::WriteFile(work_ / "broken.zip", std::string_view("PK\x03\x04 cut short"));
  }

  std::vector<std::string> Args(const std::vector<std::string>& names) const {
    std::vector<std::string> args = {"--collection", site_.string(), "-j", "3", "--title", "Club & shelf"};
    for (const std::string& name : names) args.push_back((work_ / name).string());
    return args;
  }

  TempDir work_;
  fs::path site_ = work_ / "site";
  const std::vector<std::string> good_ = {"issue-10", "issue-2.zip", "damaged", "issue-1"};
};

TEST_F(Collection, WritesEveryReadableMagazineAndNamesTheOthers) {
  std::vector<std::string> all = good_;
  for (const char* bad : {"empty", "broken.zip", "letters"}) all.push_back(bad);
  const ExportRun run = Export(Args(all));
  EXPECT_EQ(run.exitCode, 1) << run.err;
  for (const char* bad : {"empty", "broken.zip", "letters"}) {
    const std::string line = "folio-export: " + (work_ / bad).string() + ": ";
    EXPECT_NE(run.err.find(line), std::string::npos) << bad << "\n" << run.err;
    EXPECT_FALSE(fs::exists(site_ / fs::path(bad).stem())) << bad;
  }
  EXPECT_NE(run.err.find("4 of 7 magazines in \"" + site_.string() + "\" (4 written, 0 unchanged); 3 failed: " +
                         (work_ / "empty").string() + ", " + (work_ / "broken.zip").string() + ", " +
                         (work_ / "letters").string() + "."),
            std::string::npos)
      << run.err;

  const std::string library = ReadText(site_ / "index.html");
  EXPECT_NE(library.find("<title>Club &amp; shelf</title>"), std::string::npos);
  size_t last = 0;
  for (const char* folder : {"damaged", "issue-1", "issue-2", "issue-10"}) {
    SCOPED_TRACE(folder);
    const size_t at = library.find("<a href=\"" + std::string(folder) + "/index.html\">");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, last) << "in natural order";
    last = at;
    const folio::test::RgbImage cover = folio::test::ReadPngRgb(site_ / folder / "images" / "cover.png");
    EXPECT_EQ(cover.width, 160u);
    EXPECT_EQ(cover.height, 120u);
    // Every page links back to the library and carries the search.
    const std::string page = ReadText(site_ / folder / "uvodnik.html");
    EXPECT_NE(page.find("<a href=\"../index.html\">Library</a>"), std::string::npos);
    EXPECT_NE(page.find("<script type=\"module\" src=\"../search.js\"></script>"), std::string::npos);
    EXPECT_NE(page.find("data-pagefind-body"), std::string::npos);
  }
  // The damaged magazine is exported as far as the reader reads it.
  EXPECT_TRUE(fs::exists(site_ / "damaged" / "clanek-176.html"));
  EXPECT_NE(ReadText(site_ / "issue-2" / "uvodnik.html").find("the word is gamma"), std::string::npos);
  EXPECT_TRUE(fs::exists(site_ / "search.js"));
  EXPECT_FALSE(fs::exists(site_ / "issue-1" / "reader")) << "no reader of its own";
}

TEST_F(Collection, AgainItRewritesOnlyWhatChangedAndRemovesOnlyItsOwnFolders) {
  ASSERT_EQ(Export(Args(good_)).exitCode, 0);
  fs::create_directory(site_ / "notes");  // the site's owner's, not the exporter's
  folio::test::WriteFile(site_ / "notes" / "todo.txt", std::string_view("keep"));
  const auto before = Times(site_);

  const ExportRun again = Export(Args(good_));
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.err.find("(0 written, 4 unchanged)"), std::string::npos) << again.err;
  EXPECT_EQ(Times(site_), before) << "no file is written again";

  WriteMagazine(work_ / "issue-10", "delta");
  const ExportRun changed = Export(Args({"issue-10", "issue-2.zip", "issue-1"}));
  EXPECT_EQ(changed.exitCode, 0) << changed.err;
  EXPECT_NE(changed.err.find("(1 written, 2 unchanged)"), std::string::npos) << changed.err;
  const auto after = Times(site_);
  EXPECT_NE(after.at("issue-10/uvodnik.html"), before.at("issue-10/uvodnik.html"));
  EXPECT_NE(ReadText(site_ / "issue-10" / "uvodnik.html").find("the word is delta"), std::string::npos);
  for (const auto& [file, time] : after) {
    if (file.starts_with("issue-1/") || file.starts_with("issue-2/")) {
      EXPECT_EQ(time, before.at(file)) << file;
    }
  }
  // The magazine left out goes, with its link; the owner's folder stays.
  EXPECT_FALSE(fs::exists(site_ / "damaged"));
  EXPECT_EQ(ReadText(site_ / "index.html").find("damaged/"), std::string::npos);
  EXPECT_EQ(ReadText(site_ / "notes" / "todo.txt"), "keep");
}

TEST_F(Collection, ItWritesIntoNoFolderOfOthers) {
  fs::create_directory(site_);
  folio::test::WriteFile(site_ / "index.html", std::string_view("someone's page"));
  const ExportRun refused = Export(Args(good_));
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("is a folder that is not a collection folio-export wrote"), std::string::npos)
      << refused.err;
  EXPECT_EQ(ReadText(site_ / "index.html"), "someone's page");

  // In a collection, a folder of a magazine's name that it did not write.
  fs::remove_all(site_);
  ASSERT_EQ(Export(Args({"issue-1"})).exitCode, 0);
  fs::create_directory(site_ / "issue-10");
  folio::test::WriteFile(site_ / "issue-10" / "mine.txt", std::string_view("mine"));
  const ExportRun clash = Export(Args({"issue-1", "issue-10"}));
  EXPECT_EQ(clash.exitCode, 1);
  EXPECT_NE(clash.err.find("is not a magazine's folder that folio-export wrote; it is left as it is."),
            std::string::npos)
      << clash.err;
  EXPECT_EQ(ReadText(site_ / "issue-10" / "mine.txt"), "mine");
}

TEST_F(Collection, AProgressLineOnATerminalOnly) {
  const std::vector<std::string> two = {"issue-1", "issue-10"};
  const ExportRun quiet = Export(Args(two));
  EXPECT_EQ(quiet.err.find('\r'), std::string::npos) << quiet.err;
  fs::remove_all(site_);
  const ExportRun shown = Export(Args(two), true);
  EXPECT_NE(shown.err.find("\rfolio-export: 0/2 issue-"), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find("\rfolio-export: 2/2 issue-"), std::string::npos) << shown.err;
  // The line is wiped before the summary.
  EXPECT_NE(shown.err.find(" \rfolio-export: 2 of 2 magazines"), std::string::npos) << shown.err;
}

TEST_F(Collection, PartsWrittenApartMakeOneLibrary) {
  const fs::path site = site_.string();
  for (const char* magazine : {"issue-1", "issue-10"}) {
    const ExportRun part = Export({"--collection-part", site.string(), (work_ / magazine).string()});
    EXPECT_EQ(part.exitCode, 0) << part.err;
  }
  EXPECT_FALSE(fs::exists(site / "index.html")) << "the parts alone write no library";
  const ExportRun index = Export({"--collection-index", site.string(), "--title", "Two"});
  EXPECT_EQ(index.exitCode, 0) << index.err;
  const std::string library = ReadText(site / "index.html");
  EXPECT_NE(library.find("<h1>Two</h1>"), std::string::npos);
  EXPECT_LT(library.find("\"issue-1/index.html\""), library.find("\"issue-10/index.html\""));
}

TEST(CollectionCommand, UsageErrors) {
  TempDir dir;
  const std::string magazine = dir.path().string(), site = (dir / "site").string();
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"--collection", site}, "give the magazines of the collection."},
      {{"--collection", site, "-j", "0", magazine}, "-j needs a number of magazines at once, 1 or more."},
      {{"--collection", site, "-jx", magazine}, "-j needs a number"},
      {{"--collection", site, "--force", magazine}, "a collection takes no --manifest-only or --force"},
      {{"--collection", site, "--collection-index", site}, "give one of --collection, --collection-part and"},
      {{"--collection-index", site, magazine}, "--collection-index takes no magazines"},
      {{"--title", "x", magazine, site}, "-j, --title and --pagefind are for a collection"},
      {{"--collection", site, "--pagefind", (dir / "none").string(), magazine}, "is not an executable file."},
      {{"--collection"}, "the collection's options need its folder"},
  };
  for (const auto& c : cases) {
    const ExportRun run = Export(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.said;
    EXPECT_TRUE(run.err.starts_with("folio-export: ") && run.err.find(c.said) != std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(dir / "site"));
}

}  // namespace
}  // namespace folio::archive
