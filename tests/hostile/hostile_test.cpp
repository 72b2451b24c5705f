// `folio --headless` on a magazine made hostile one resource at a time. Every
// run ends by itself with exit code 0 (203 when the heap runs out) and no
// sanitizer report, and the rest of the magazine stays readable: both
// articles behind the first two icons open and show their text, and the
// result file names the link under the pointer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/hostile/bounded_run.h"
#include "tests/hostile/reading.h"
#include "tests/support/support.h"

namespace folio::test::hostile {
namespace {

namespace fs = std::filesystem;

// Real time a run may take, sanitizers included; machine time is virtual.
constexpr unsigned kRunSeconds = 120;
constexpr size_t kBigFileBytes = 10u << 20;

enum class Damage { kMissing, kEmpty, kDirectory, kFifo, kTenMegabytesOfFF };

const char* DamageName(Damage damage) {
  switch (damage) {
    case Damage::kMissing: return "missing";
    case Damage::kEmpty: return "empty";
    case Damage::kDirectory: return "directory";
    case Damage::kFifo: return "fifo";
    case Damage::kTenMegabytesOfFF: return "ffh_10mb";
  }
  return "?";
}

void Damaged(const fs::path& file, Damage damage) {
  fs::remove_all(file);
  switch (damage) {
    case Damage::kMissing: break;
    case Damage::kEmpty: WriteFile(file, Bytes{}); break;
    case Damage::kDirectory: fs::create_directory(file); break;
    case Damage::kFifo: ASSERT_EQ(mkfifo(file.c_str(), 0644), 0) << file; break;
    case Damage::kTenMegabytesOfFF: WriteFile(file, Bytes(kBigFileBytes, 0xFF)); break;
  }
}

std::string Lines(uint32_t from, uint32_t count, const char* format) {
  std::string text;
  char line[32];
  for (uint32_t i = from; i < from + count; ++i) {
    std::snprintf(line, sizeof line, format, unsigned(i));
    text += line;
    text += "\r\n";
  }
  return text;
}

// The page the scroll-down control's right click shows: the article's end.
constexpr std::string_view kScrollToEndScript =
    "move 50 450\n"
    "frames 1\n"
    "down right\n"
    "frames 1\n"
    "up right\n"
    "move 620 300\n"
    "frames 2\n"
    "dump c.dump\n";

struct Case {
  std::string name;
  // Damages the magazine in dir; extra reader options.
  std::function<void(const fs::path& dir)> damage;
  std::vector<std::string> options;
  int exitCode = 0;
  // What article 176 shows when opened (the first rows are compared); empty
  // when its text is not known (the article or the font is damaged).
  std::string shown176 = Article176();
  bool check177 = true;  // false when the font is damaged
  // More steps after 176 is shown, and the text their c.dump shows at the top.
  std::string middle;
  std::string shownAfterMiddle;
  // The result file's byte: the link under the pointer at the end, or one
  // of the two below.
  int result = kLinkOf177;
};

constexpr int kResultUnknown = -1;     // 177 is damaged: its first cell is not known
constexpr int kResultNotWritten = -2;  // "aa.aa" is no regular file and stays so

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const std::string& resource : ResourceNames()) {
    for (Damage damage : {Damage::kMissing, Damage::kEmpty, Damage::kDirectory, Damage::kFifo,
                          Damage::kTenMegabytesOfFF}) {
      Case c;
      c.name = resource + "_" + DamageName(damage);
      c.damage = [resource, damage](const fs::path& dir) { Damaged(dir / resource, damage); };
      if (resource == "vorn.fnt") {
        c.shown176.clear();
        c.check177 = false;
      }
      if (resource == "clanek.176") c.shown176.clear();
      if (resource == "clanek.177") {
        c.check177 = false;
        c.result = kResultUnknown;
      }
      // "aa.aa" is replaced only when it is a regular file or absent.
      if (resource == "aa.aa" && (damage == Damage::kDirectory || damage == Damage::kFifo)) {
        c.result = kResultNotWritten;
      }
      cases.push_back(std::move(c));
    }
  }

  auto article176 = [](std::string name, std::string text) {
    Case c;
    c.name = std::move(name);
    c.damage = [text](const fs::path& dir) { WriteFile(dir / "clanek.176", text); };
    c.shown176 = text;
    return c;
  };
  {
    // No "#" anywhere: the end of the file ends the text. The store keeps the
    // first 537 rows, and the last page the scroll reaches starts at row 509.
    std::string text = Lines(0, 80000, "line %07u");
    text.resize(1u << 20);
    Case c = article176("article_1mb_without_end", text);
    c.middle = kScrollToEndScript;
    c.shownAfterMiddle = Lines(509, 2, "line %07u");
    cases.push_back(c);
  }
  {
    Case c = article176("article_600_rows", Lines(0, 600, "row %03u") + "#");
    c.middle = kScrollToEndScript;
    c.shownAfterMiddle = Lines(509, 2, "row %03u");
    cases.push_back(c);
  }
  // Neither cut nor wrapped: the line runs on over 17 rows.
  cases.push_back(article176("line_of_1000_characters", std::string(1000, 'x') + "\r\nafter it\r\n#"));
  {
    // A link to an article that is not there leaves the page as it was.
    const std::string text = "\xe2" "nowhere" + std::string(1, '\0') + " and back\r\nsecond row\r\n#";
    Case c = article176("link_to_an_absent_article", text);
    c.middle = ClickAndDumpScript(130, 32, "c.dump");  // the first cell of the panel
    c.shownAfterMiddle = text;
    cases.push_back(c);
  }
  {
    // A DOS disk copied as it was: names are found whatever their case.
    Case c;
    c.name = "upper_case_file_names";
    c.damage = [](const fs::path& dir) {
      for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        std::string upper = entry.path().filename().string();
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
        fs::rename(entry.path(), dir / upper);
      }
    };
    cases.push_back(c);
  }
  {
    // The icons do not fit: the reader stops with the run-time error.
    Case c;
    c.name = "heap_too_small_for_the_icons";
    c.damage = [](const fs::path&) {};
    c.options = {"--heap-kb", "100"};
    c.exitCode = 203;
    cases.push_back(c);
  }
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HostileMagazineTest : public ::testing::TestWithParam<Case> {};

TEST_P(HostileMagazineTest, EndsCleanlyAndTheRestStaysReadable) {
  const Case& c = GetParam();
  TempDir dir, captures;
  WriteReadableMagazine(dir.path());
  c.damage(dir.path());
  const fs::path script = captures / "run.script";
  WriteFile(script, ReadingScript(c.middle));
  std::vector<std::string> args = {"--headless", "--dir", dir.path().string(), "--script", script.string(),
                                   "--capture-dir", captures.path().string()};
  args.insert(args.end(), c.options.begin(), c.options.end());

  const BoundedRun run = RunFolioBounded(args, kRunSeconds);
  ASSERT_FALSE(run.TimedOut()) << "the run did not end within " << kRunSeconds << " s";
  EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
  ASSERT_EQ(run.exitCode, c.exitCode) << "signal " << run.signal << "\n" << run.err;

  if (c.exitCode == 203) {
    EXPECT_TRUE(run.out.starts_with("Runtime error 203 at ")) << run.out;
    EXPECT_FALSE(fs::exists(dir / "aa.aa"));
    return;
  }
  EXPECT_EQ(run.out, "");
  if (!c.shown176.empty()) {
    EXPECT_EQ(PanelDifference(ReadFile(captures / "a.dump"), LayOut(c.shown176, 2)), "") << "article 176";
  }
  if (!c.shownAfterMiddle.empty()) {
    EXPECT_EQ(PanelDifference(ReadFile(captures / "c.dump"), LayOut(c.shownAfterMiddle, 2)), "")
        << "after the steps in the middle";
  }
  if (c.check177) {
    EXPECT_EQ(PanelDifference(ReadFile(captures / "b.dump"), LayOut(Article177(), 2)), "") << "article 177";
  }
  if (c.result >= 0) {
    EXPECT_EQ(ReadFile(dir / "aa.aa"), Bytes{uint8_t(c.result)});
  } else if (c.result == kResultUnknown) {
    EXPECT_EQ(fs::file_size(dir / "aa.aa"), 1u);
  } else {
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(dir / "aa.aa")));
  }
}

INSTANTIATE_TEST_SUITE_P(Resources, HostileMagazineTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(uint8_t(ch)); }, '_');
                           return name;
                         });

}  // namespace
}  // namespace folio::test::hostile
