// folio-check on fixture magazines: a clean one has nothing to report; a
// damaged one with one fault of each kind reports each, at its place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "tests/tools/check_fixture.h"
#include "tools/check/check_command.h"
#include "tools/check/check_report.h"
#include "tools/common/archive_json.h"

namespace folio::archive {
namespace {

namespace fs = std::filesystem;
using folio::test::TempDir;
using folio::test::WriteFile;
using test::ArticleText;
using test::WriteCleanMagazine;
using test::WriteDamagedMagazine;

// The result of one in-process run, with the two streams kept apart because several tests require
// one of them to be empty.
struct CheckRun {
  int exitCode;
  std::string out, err;
};

CheckRun Check(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunCheck(args, out, err);
  return {code, out.str(), err.str()};
}

// A minimal JSON reader: true when the text is one valid JSON value.
class JsonValidator {
 public:
  // Keeps a view, not a copy: the text must outlive the validator.
  explicit JsonValidator(std::string_view text) : text_(text) {}
  // Space is skipped on both sides, so the newline that ends a report is accepted, but anything
  // else after the value makes the text invalid.
  bool Valid() {
    Space();
    if (!Value()) return false;
    Space();
    return pos_ == text_.size();
  }

 private:
  void Space() {
    while (pos_ < text_.size() && std::string_view(" \t\r\n").find(text_[pos_]) != std::string_view::npos) ++pos_;
  }
  // Moves pos_ on a match and leaves it alone otherwise, which lets Container try the closing
  // bracket first and then the comma at the same place. pos_ stays within the text's size, as
  // substr would throw beyond it.
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // Checks quotes, escapes and control bytes. Bytes from 0x80 up pass as they are, without a check
  // that they form valid UTF-8.
  bool String() {
    if (!Literal("\"")) return false;
    while (pos_ < text_.size()) {
      // Unsigned on purpose: where char is signed, a byte such as 0xC5 would be negative and fail
      // the test for control bytes below.
      const auto c = uint8_t(text_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (pos_ >= text_.size()) return false;
        const char e = text_[pos_++];
        // Exactly four hex digits must follow, each consumed as it is tested. A text that ends
        // among them fails.
        if (e == 'u') {
          for (int i = 0; i < 4; ++i)
            if (pos_ >= text_.size() || !std::isxdigit(uint8_t(text_[pos_++]))) return false;
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
      }
    }
    // The text ended before the closing quote.
    return false;
  }
  // Takes an optional minus and digits. A fraction or an exponent stays unread, so the caller
  // meets it where it expects a comma, a bracket or the end, and fails.
  bool Number() {
    const size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && std::isdigit(uint8_t(text_[pos_]))) ++pos_;
    // Rejects both an empty match, where value text such as "x" lands, and a lone minus. The first
    // test also keeps pos_ - 1 from wrapping below zero.
    return pos_ > start && text_[pos_ - 1] != '-';
  }
  // Objects and arrays share this loop; `member` reads one element and leaves pos_ just behind it.
  template <typename Member>
  bool Container(char open, char close, Member member) {
    if (!Literal(std::string_view(&open, 1))) return false;
    Space();
    // The empty container is accepted here, before the first member. After a comma a member is
    // required, so "[1,]" fails: the next Value meets "]" and reads no number.
    if (Literal(std::string_view(&close, 1))) return true;
    for (;;) {
      Space();
      if (!member()) return false;
      Space();
      if (Literal(std::string_view(&close, 1))) return true;
      if (!Literal(",")) return false;
    }
  }
  // The first byte decides the kind of value. Nested containers come back here through the
  // lambdas, so the depth of the text is the depth of the recursion.
  bool Value() {
    if (pos_ >= text_.size()) return false;
    switch (text_[pos_]) {
      case '{':
        // One member of an object: a string, a colon, a value. Names are not collected, so a
        // repeated one is not noticed.
        return Container('{', '}', [&] {
          if (!String()) return false;
          Space();
          if (!Literal(":")) return false;
          Space();
          return Value();
        });
      case '[': return Container('[', ']', [&] { return Value(); });
      case '"': return String();
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      default: return Number();
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

TEST(CheckMagazine, CleanMagazineHasNothingToReport) {
  TempDir dir;
  WriteCleanMagazine(dir.path());
  const CheckReport report = CheckMagazine(dir.path());
  // Fails once for each finding and prints it, which tells more than a count that is not zero.
  for (const Finding& f : report.findings) ADD_FAILURE() << f.kind << " " << f.file << ": " << f.message;
  EXPECT_EQ(report.reachable, 24u);  // the editorial, 22 icons' articles, clanek.200
  EXPECT_EQ(report.present, 24u);
  EXPECT_TRUE(report.orphans.empty());

  const CheckRun run = Check({dir.path().string()});
  EXPECT_EQ(run.exitCode, 0);
  // The fixture does hold bytes above 127, \xC8 and \xB0, but they are link markers (200 and 176)
  // and do not count as characters of the text.
  EXPECT_EQ(run.out,
            "code page: kamenicky: the texts hold no character beyond ASCII, so every code page reads them alike; "
            "mostly English\n"
            "summary: 24 articles reachable (24 present, 0 missing), 0 in the directory that nothing links to; no "
            "findings\n");
  EXPECT_EQ(run.err, "");
}

TEST(CheckMagazine, NamesFoundInAnyLetterCaseAreWhole) {
  TempDir dir;
  WriteCleanMagazine(dir.path());
  fs::rename(dir / "vorn.fnt", dir / "VORN.FNT");
  fs::rename(dir / "clanek.200", dir / "Clanek.200");
  const CheckReport report = CheckMagazine(dir.path());
  EXPECT_TRUE(report.findings.empty());
  // Relies on the font being the last resource in the survey's list.
  EXPECT_EQ(report.survey.resources.back().found, "VORN.FNT");
  // ASSERT, since the next line dereferences the result.
  ASSERT_NE(report.survey.Find(200), nullptr);
  EXPECT_EQ(report.survey.Find(200)->entry.found, "Clanek.200");
}

// A place in two systems: line and column count in the file, row and rowColumn in the text as laid
// out for the screen. They part once a long line wraps. 0 stands for no such place.
struct Expected {
  const char* kind;
  const char* file;
  uint32_t line, column, row, rowColumn;
  const char* message;  // a part of it
};

TEST(CheckMagazine, DamagedMagazineFindsEachFaultAtItsPlace) {
  TempDir dir;
  WriteDamagedMagazine(dir.path());
  const CheckReport report = CheckMagazine(dir.path());

  // In clanek.180 a row holds 61 characters, so the first 1700 fill 27 rows (1647) and 53 cells of
  // row 28. The second line therefore starts at row 28, column 54, and character 1648 is the first
  // one in row 28. Both lines make 3400 characters, 55 rows and 45 cells, hence the last row 56.
  // For the pictures, menu.tga keeps 786 + 640 * 100 + 5 = 64791 bytes: 100 whole rows, and the 5
  // bytes of the next do not count as one.
  const Expected expected[] = {
      {kind::kNotRegularFile, "k4.tga", 0, 0, 0, 0, "a directory, not a file: the hand pointer"},
      {kind::kMissingFile, "kup.tga", 0, 0, 0, 0, "missing: the scroll-up pointer (over the top strip) is invisible"},
      {kind::kWrongSize, "kdn.tga", 0, 0, 0, 0,
       "1036 bytes, not 1211: only 10 of the 17 rows of the scroll-down pointer"},
      {kind::kWrongSize, "menu.tga", 0, 0, 0, 0,
       "64791 bytes, not 307986: only 100 of its 480 rows are in the file: the rows below keep the logo's pixels"},
      {kind::kNotRegularFile, "sip.sec", 0, 0, 0, 0, "a symbolic link, which the reader does not follow"},
      {kind::kAbsentLink, "uvodnik.txt", 2, 5, 2, 5, "link to 220: clanek.220 is missing"},
      {kind::kNoEndMark, "clanek.176", 0, 0, 0, 0, "no end mark \"#\""},
      {kind::kLongLine, "clanek.177", 3, 0, 3, 1,
       "64 characters, 3 more than a row holds: every later row shifts by 3 cells"},
      {kind::kLostByte, "clanek.178", 1, 0, 0, 0, "the byte 116 (\"t\") after it is dropped"},
      {kind::kTooManyRows, "clanek.179", 538, 0, 538, 0,
       "the text fills 601 rows, the text store holds 537: from row 538 on nothing is shown"},
      {kind::kLongLine, "clanek.180", 1, 0, 1, 1, "1700 characters"},
      {kind::kLongLine, "clanek.180", 2, 0, 28, 54, "1700 characters"},
      {kind::kRowsOutOfReach, "clanek.180", 1, 1648, 28, 1,
       "rows 28 to 56 hold text that the scroll controls never reach: with 2 line breaks the view ends at row 27"},
      {kind::kMarkerOutOfRange, "clanek.181", 1, 3, 1, 3, "byte 230 is no link marker"},
      {kind::kMissingArticle, "clanek.185", 0, 0, 0, 0, "missing (opened by icon 10)"},
      {kind::kMissingArticle, "clanek.220", 0, 0, 0, 0, "missing (opened by uvodnik.txt)"},
      {kind::kOrphanArticle, "clanek.215", 0, 0, 0, 0, "nothing that the reader reaches links to it"},
  };

  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(e.kind) + " " + e.file);
    const Finding* match = nullptr;
    // Kind, file, line and row pick out one finding; clanek.180 has two long lines that differ in
    // line and row. The columns are left out of the search and compared afterwards, so that a
    // wrong column is reported as such and not as a missing finding.
    for (const Finding& f : report.findings)
      if (f.kind == e.kind && f.file == e.file && f.line == e.line && f.row == e.row) match = &f;
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->column, e.column);
    EXPECT_EQ(match->rowColumn, e.rowColumn);
    EXPECT_NE(match->message.find(e.message), std::string::npos) << match->message;
  }
  // The loop shows that each expected finding is there; the equal count shows that there are no
  // others.
  EXPECT_EQ(report.findings.size(), std::size(expected));
  for (const Finding& f : report.findings) {
    if (f.file == "kdn.tga") {
      // `file` keeps the name the reader asks for, `found` the spelling on disk.
      EXPECT_EQ(f.found, "KDN.TGA");
    }
  }
  EXPECT_EQ(report.byKind.at(kind::kLongLine), 3u);
  EXPECT_EQ(report.byKind.at(kind::kMissingArticle), 2u);
  EXPECT_EQ(report.orphans, std::vector<std::string>{"clanek.215"});
  // The clean magazine's 24 and the linked but absent 220. Of these 25, articles 185 and 220 are
  // missing, which leaves 23 present.
  EXPECT_EQ(report.reachable, 25u);
  EXPECT_EQ(report.present, 23u);
}

TEST(CheckMagazine, TextReportIsOneLinePerFindingWithItsPlace) {
  TempDir dir;
  WriteDamagedMagazine(dir.path());
  const CheckRun run = Check({dir.path().string()});
  EXPECT_EQ(run.exitCode, 1);
  // The newline at the front of the searched text ties the match to the start of a line.
  EXPECT_NE(
      run.out.find("\nuvodnik.txt line 2, column 5 (row 2, column 5): error: link to 220: clanek.220 is missing\n"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\nkdn.tga (found as KDN.TGA): error: 1036 bytes, not 1211: "), std::string::npos);
  EXPECT_NE(run.out.find("\nclanek.177 line 3 (row 3, column 1): warning: 64 characters"), std::string::npos);
  EXPECT_NE(run.out.find("\nclanek.215: note: nothing that the reader reaches links to it\n"), std::string::npos);
  EXPECT_NE(run.out.find("\ncode page: cp852, "), std::string::npos) << run.out;
  // The kinds are listed in alphabetical order. Their counts add up to 17, as do the 10 errors, 5
  // warnings and 2 notes.
  EXPECT_NE(run.out.find("\nsummary: 25 articles reachable (23 present, 2 missing), 1 in the directory that nothing "
                         "links to; 17 findings (10 errors, 5 warnings, 2 notes): 1 absent-link, 3 long-line, 1 "
                         "lost-byte, 1 marker-out-of-range, 2 missing-article, 1 missing-file, 1 no-end-mark, 2 "
                         "not-regular-file, 1 orphan-article, 1 rows-out-of-reach, 1 too-many-rows, 2 wrong-size\n"),
            std::string::npos)
      << run.out;
  // One line per finding, the code page and the summary.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 19);
}

TEST(CheckMagazine, JsonReportHoldsTheSameFindings) {
  TempDir dir;
  WriteDamagedMagazine(dir.path());
  const CheckRun run = Check({"--json", dir.path().string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(JsonValidator(run.out).Valid()) << run.out;
  // Matches the layout as well as the values: the order of the keys and the indentation are part
  // of what is tested.
  EXPECT_NE(run.out.find("\"kind\": \"absent-link\",\n      \"weight\": \"error\",\n      \"file\": \"uvodnik.txt\",\n      \"line\": 2,\n      "
                         "\"column\": 5,\n      \"row\": 2,\n      \"rowColumn\": 5,\n      \"id\": 220,"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"findings\": 17,"), std::string::npos);
  EXPECT_NE(run.out.find("\"byWeight\": {\n      \"error\": 10,\n      \"warning\": 5,\n      \"note\": 2\n    }"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"codePage\": {\n    \"name\": \"cp852\","), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"orphans\": [\n    \"clanek.215\"\n  ]"), std::string::npos);

  TempDir clean;
  WriteCleanMagazine(clean.path());
  // Here the option follows the path; above it came first. Both orders must work.
  const CheckRun ok = Check({clean.path().string(), "--json"});
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_TRUE(JsonValidator(ok.out).Valid());
  EXPECT_NE(ok.out.find("\"findings\": []"), std::string::npos);
}

// Every kind of finding has its weight; errors and warnings fail the check,
// notes only with --strict.
TEST(CheckMagazine, FindingsAreWeighedByWhatTheReaderShows) {
  TempDir dir;
  WriteDamagedMagazine(dir.path());
  // The damaged fixture has no file of excess length, so one is added: 118712 is 22 icons of 5396
  // bytes, and 3 bytes follow them. This raises the notes from 2 to 3.
  fs::resize_file(dir / "ico.sec", 118712 + 3);
  const CheckReport report = CheckMagazine(dir.path());
  const std::pair<const char*, Weight> weights[] = {
      {kind::kMissingFile, Weight::kError},       {kind::kNotRegularFile, Weight::kError},
      {kind::kWrongSize, Weight::kError},         {kind::kMissingArticle, Weight::kError},
      {kind::kTooManyRows, Weight::kError},       {kind::kRowsOutOfReach, Weight::kError},
      {kind::kAbsentLink, Weight::kError},        {kind::kNoEndMark, Weight::kWarning},
      {kind::kLongLine, Weight::kWarning},        {kind::kLostByte, Weight::kWarning},
      {kind::kLongFile, Weight::kNote},           {kind::kMarkerOutOfRange, Weight::kNote},
      {kind::kOrphanArticle, Weight::kNote},
  };
  for (const auto& [what, weight] : weights) {
    SCOPED_TRACE(what);
    EXPECT_EQ(WeightOf(what), weight);
    size_t seen = 0;
    for (const Finding& f : report.findings) {
      if (f.kind != what) continue;
      ++seen;
      EXPECT_EQ(f.weight, weight) << f.file;
    }
    // Without this, a kind that the fixture no longer produces would pass the loop above
    // unchecked.
    EXPECT_GT(seen, 0u) << "the fixture has no finding of this kind";
  }
  // The fixture produces neither of these two kinds, so their weight is asked for directly.
  EXPECT_EQ(WeightOf(kind::kUnreadableFile), Weight::kError);
  EXPECT_EQ(WeightOf(kind::kUncertainCodePage), Weight::kNote);
  EXPECT_EQ(report.Count(Weight::kError), 10u);
  EXPECT_EQ(report.Count(Weight::kWarning), 5u);
  EXPECT_EQ(report.Count(Weight::kNote), 3u);
}

TEST(CheckMagazine, ExitCodesFollowTheWeights) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
    std::vector<std::string> options;
    int exitCode;
    const char* weights;  // as the summary counts them, "" for no findings
  };
  // Three notes, one from each file: an orphan, the byte 250 that is no link marker, and a font
  // one byte longer than its 4096.
  const auto notesOnly = [](const fs::path& dir) {
    WriteFile(dir / "clanek.215", ArticleText({"nobody links here"}));
    WriteFile(dir / "clanek.200", ArticleText({"The story \xFA is short."}));
    fs::resize_file(dir / "vorn.fnt", 4096 + 1);
  };
  const auto warning = [](const fs::path& dir) { WriteFile(dir / "clanek.200", "no end mark\r\n"); };
  // Removing one article gives two errors: the editorial's link to it and the missing article
  // itself. --absent 200 turns both into notes.
  const auto error = [](const fs::path& dir) { fs::remove(dir / "clanek.200"); };
  const Case cases[] = {
      {"clean", [](const fs::path&) {}, {}, 0, ""},
      {"clean, strict", [](const fs::path&) {}, {"--strict"}, 0, ""},
      {"notes only", notesOnly, {}, 0, "(0 errors, 0 warnings, 3 notes)"},
      {"notes only, strict", notesOnly, {"--strict"}, 1, "(0 errors, 0 warnings, 3 notes)"},
      {"a warning", warning, {}, 1, "(0 errors, 1 warning, 0 notes)"},
      {"an error", error, {}, 1, "(2 errors, 0 warnings, 0 notes)"},
      {"an error known to be absent", error, {"--absent", "200"}, 0, "(0 errors, 0 warnings, 2 notes)"},
      {"an error known to be absent, strict", error, {"--absent", "200", "--strict"}, 1,
       "(0 errors, 0 warnings, 2 notes)"},
      {"another article known to be absent", error, {"--absent", "201"}, 1, "(2 errors, 0 warnings, 0 notes)"},
      // "d" 150 "m" is "dům" in Kamenický and "dľm" in code page 852.
      {"an uncertain code page", [](const fs::path& dir) { WriteFile(dir / "clanek.200", "d\x96m\r\n#"); }, {}, 0,
       "(0 errors, 0 warnings, 1 note): 1 uncertain-code-page"},
  };
  // Each case starts from a clean magazine of its own, so damage does not add up from case to
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteCleanMagazine(dir.path());
    c.damage(dir.path());
    std::vector<std::string> args = c.options;
    args.push_back(dir.path().string());
    const CheckRun run = Check(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_EQ(run.err, "");
    // With no findings the summary prints no counts in brackets, so its closing words are looked
    // for instead.
    if (*c.weights == 0)
      EXPECT_NE(run.out.find("; no findings\n"), std::string::npos) << run.out;
    else
      EXPECT_NE(run.out.find(c.weights), std::string::npos) << run.out;
    // The same arguments again as JSON: the format must not change the exit code.
    args.insert(args.begin(), "--json");
    const CheckRun json = Check(args);
    EXPECT_EQ(json.exitCode, c.exitCode);
    EXPECT_TRUE(JsonValidator(json.out).Valid());
  }
}

TEST(CheckMagazine, TheSampleMagazinePassesWithItsLostArticleKnown) {
  // Its one broken link, to clanek.226, is there on purpose.
  const CheckRun known = Check({"--absent", "226", FOLIO_SAMPLE_MAGAZINE});
  EXPECT_EQ(known.exitCode, 0) << known.out;
  EXPECT_NE(known.out.find("\ncode page: kamenicky, "), std::string::npos) << known.out;
  const CheckRun plain = Check({FOLIO_SAMPLE_MAGAZINE});
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_NE(plain.out.find("(2 errors, 0 warnings, 1 note): 1 absent-link, 1 marker-out-of-range, 1 missing-article"),
            std::string::npos)
      << plain.out;
}

TEST(CheckMagazine, ListsAreCappedButCountedWhole) {
  TempDir dir;
  WriteCleanMagazine(dir.path());
  // Lines of 62 characters are one longer than a row holds, so each gives one long-line finding, 5
  // more than are listed.
  std::vector<std::string> lines(ListedPerKind + 5, std::string(62, 'n'));
  WriteFile(dir / "clanek.190", ArticleText(lines));
  const CheckReport report = CheckMagazine(dir.path());
  EXPECT_EQ(report.byKind.at(kind::kLongLine), ListedPerKind + 5);
  size_t listed = 0;
  for (const Finding& f : report.findings)
    if (f.kind == kind::kLongLine) ++listed;
  // The listed findings and one closing finding that stands for the rest.
  EXPECT_EQ(listed, ListedPerKind + 1);
  // Ordinary findings have a count of 1, so another count marks the closing one.
  const auto more = std::find_if(report.findings.begin(), report.findings.end(),
                                 [](const Finding& f) { return f.count != 1; });
  ASSERT_NE(more, report.findings.end());
  EXPECT_EQ(more->kind, kind::kLongLine);
  EXPECT_EQ(more->count, 5u);
  EXPECT_EQ(more->message, "and 5 more lines longer than 61 characters, not listed");
}

TEST(CheckMagazine, ResourceConsequences) {
  struct Case {
    const char* name;
    // The marker for removal is a value no file here can have, which leaves 0 free as a real size.
    uint64_t size;  // UINT64_MAX: removed
    const char* message;
  };
  // The sizes are chosen to cut at telling places. A logo of 400 bytes has 382 after its 18 header
  // bytes, which is 127 colours of 3 bytes and one left over, so entry 127 is the first one not
  // whole. A font of 1000 bytes at 16 a glyph holds glyphs 0 to 61 and half of 62. In k1.tga 200
  // bytes of pixels are 10 rows of 20.
  const Case cases[] = {
      {"vornlogo.sec", UINT64_MAX, "missing: the logo screen stays black until the click"},
      {"vornlogo.sec", 400, "its colour map ends at entry 127: colours 127 to 255 stay black"},
      {"menu.tga", 307986 + 10, "10 bytes more than the format's, which land below the visible screen"},
      {"c_kur.tga", UINT64_MAX, "nothing shows of it"},
      {"k1.tga", UINT64_MAX, "the arrow pointer keeps the picture of c_kur.tga"},
      {"k1.tga", 786 + 200, "only 10 of the 20 rows of the arrow pointer are in the file: the rest shows the pixels "
                            "of c_kur.tga"},
      {"sip.sec", 1660 + 100, "the file ends inside the lit right arrow"},
      {"sip.sec", UINT64_MAX, "no control lights up under the pointer"},
      {"ico.sec", 5396 * 3, "the file holds 3 whole icons: icons 4 to 22 are wholly transparent"},
      {"ico.sec", 5396 * 21 + 1, "icon 22 is partly transparent"},
      {"ico.sec", 118712 + 1, "1 byte more than the format's, which are never read"},
      {"vorn.fnt", 1000, "only 62 of the 256 glyphs are whole: characters from code 62 on have no ink (that one partly)"},
      {"vorn.fnt", UINT64_MAX, "every glyph is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
    TempDir dir;
    WriteCleanMagazine(dir.path());
    if (c.size == UINT64_MAX)
      fs::remove(dir / c.name);
    else
      fs::resize_file(dir / c.name, c.size);
    const CheckReport report = CheckMagazine(dir.path());
    // One changed resource must give one finding, without others that follow from it. ASSERT also
    // protects the index below.
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].file, c.name);
    EXPECT_NE(report.findings[0].message.find(c.message), std::string::npos) << report.findings[0].message;
  }
}

// Needs a file system that tells letter case apart: elsewhere CLANEK.200 would overwrite
// clanek.200 and not stand beside it.
TEST(CheckMagazine, OrphansThatNoIdOpens) {
  TempDir dir;
  WriteCleanMagazine(dir.path());
  WriteFile(dir / "clanek.0200", "#");
  WriteFile(dir / "clanek.227", "#");
  WriteFile(dir / "CLANEK.200", "#");  // clanek.200 itself is what the reader opens
  WriteFile(dir / "clanek.txt", "#");  // not named as an article
  const CheckReport report = CheckMagazine(dir.path());
  // In byte order, capitals before small letters. The findings checked by index below come in this
  // same order.
  EXPECT_EQ(report.orphans, (std::vector<std::string>{"CLANEK.200", "clanek.0200", "clanek.227"}));
  ASSERT_EQ(report.findings.size(), 3u);
  EXPECT_NE(report.findings[0].message.find("the reader opens clanek.200 for clanek.200 instead"), std::string::npos);
  EXPECT_NE(report.findings[1].message.find("no link can open it"), std::string::npos);
}

TEST(CheckMagazine, UnreadableFile) {
  // Root can open a file of mode 0, so the finding would not appear.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not keep root from reading";
  TempDir dir;
  WriteCleanMagazine(dir.path());
  ::chmod((dir / "vorn.fnt").c_str(), 0);
  // The unreadable file does not hinder the clean-up, since removing a file needs permission on
  // its directory and not on the file.
  const CheckReport report = CheckMagazine(dir.path());
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].kind, kind::kUnreadableFile);
}

TEST(CheckMagazine, FifoIsNotARegularFile) {
  TempDir dir;
  WriteCleanMagazine(dir.path());
  // mkfifo fails on a name that exists, so the article has to go first.
  fs::remove(dir / "clanek.200");
  ASSERT_EQ(::mkfifo((dir / "clanek.200").c_str(), 0644), 0);
  // Neither the check nor the reader's loader waits for a writer.
  const CheckReport report = CheckMagazine(dir.path());
  // One cause, two findings: the link in the editorial and the file itself. The link's message
  // says "does not open", not "is missing", because the name is there.
  ASSERT_EQ(report.findings.size(), 2u);
  EXPECT_EQ(report.findings[0].kind, kind::kAbsentLink);
  EXPECT_EQ(report.findings[0].message, "link to 200: clanek.200 does not open");
  EXPECT_EQ(report.findings[1].kind, kind::kNotRegularFile);
  EXPECT_EQ(report.findings[1].file, "clanek.200");
  EXPECT_NE(report.findings[1].message.find("not a regular file, so the reader takes it for missing"),
            std::string::npos);
}

TEST(CheckCommand, UsageErrors) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  // In the third case --absent takes the path as its article number, which is none. 227 is refused
  // where the sample magazine's 226 is accepted, and 0180 is refused for its leading zero. The
  // last two name a plain file that is no archive, and a path that does not exist.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--jsn", dir.path().string()},
      {"--absent", dir.path().string()},
      {"--absent", "227", dir.path().string()},
      {"--absent", "0180", dir.path().string()},
      {"--absent"},
      {(dir / "file").string()},
      {(dir / "absent").string()},
  };
  for (const auto& args : cases) {
    const CheckRun run = Check(args);
    EXPECT_EQ(run.exitCode, 2);
    // A usage error leaves the standard output empty, so a program that reads the report does not
    // take the message for one.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("folio-check: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: folio-check"), std::string::npos);
  }
  EXPECT_EQ(Check({"--help"}).exitCode, 0);
}

// Several magazines: each report under its name, then a table of all with
// the verdict and the worst finding; one that cannot be read fails there.
TEST(CheckCommand, SeveralMagazinesEndWithATableOfAll) {
  TempDir clean, damaged;
  WriteCleanMagazine(clean.path());
  WriteDamagedMagazine(damaged.path());
  // Named inside the clean directory, where nothing creates it, so it is sure not to exist.
  const std::string absent = (clean / "absent").string();
  const CheckRun run = Check({clean.path().string(), damaged.path().string(), absent});
  EXPECT_EQ(run.exitCode, 1);
  // The unreadable magazine does not stop the run, and its message carries no usage text here.
  EXPECT_EQ(run.err, "folio-check: " + absent + ": \"" + absent + "\" does not exist.\n");
  EXPECT_NE(run.out.find("== " + clean.path().string() + " ==\ncode page: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("== " + damaged.path().string() + " ==\n"), std::string::npos);
  // Finds the table by its header line; the + 1 below skips the newline matched in front of it.
  const size_t table = run.out.find("\nmagazine ");
  ASSERT_NE(table, std::string::npos) << run.out;
  std::istringstream rows(run.out.substr(table + 1));
  std::string header, first, second, third, more;
  std::getline(rows, header);
  std::getline(rows, first);
  std::getline(rows, second);
  std::getline(rows, third);
  EXPECT_FALSE(std::getline(rows, more)) << "the table ends the output";
  // The column positions are read from the header, since the width of the first column varies with
  // the temporary paths.
  const size_t verdictAt = header.find("verdict"), worstAt = header.find("worst finding");
  EXPECT_EQ(first.substr(0, clean.path().string().size()), clean.path().string());
  EXPECT_EQ(first.substr(verdictAt), "passes  -");
  EXPECT_EQ(second.substr(verdictAt, 6), "fails ");
  // The worst is an error: the first one the report lists, cut to 100 bytes.
  const std::string report = Check({damaged.path().string()}).out;
  const std::string firstError = report.substr(0, report.find('\n'));
  ASSERT_NE(firstError.find(": error: "), std::string::npos);
  EXPECT_EQ(second.substr(worstAt), firstError.size() > 100 ? firstError.substr(0, 100) + "…" : firstError);
  EXPECT_EQ(third.substr(verdictAt), "fails   cannot be read: \"" + absent + "\" does not exist.");
  // As JSON: one document for each, in a list.
  const CheckRun json = Check({"--json", clean.path().string(), absent});
  // 1 and not 2, although the other magazine is clean: among several, one that cannot be read
  // counts as a failed magazine and not as a usage error.
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_TRUE(json.out.starts_with("[\n{") && json.out.ends_with("}\n]\n")) << json.out;
  EXPECT_NE(json.out.find("\"error\": " + JsonQuoted("\"" + absent + "\" does not exist.")), std::string::npos)
      << json.out;
  // Each passes alone: no table then.
  const CheckRun alone = Check({clean.path().string()});
  EXPECT_EQ(alone.exitCode, 0);
  EXPECT_EQ(alone.out.find("verdict"), std::string::npos);
}

}  // namespace
// A standard output that takes only so many bytes (a full disk, /dev/full):
// the report is not called written, and the exit code is neither 0 nor 1.
class FullAfter : public std::streambuf {
 public:
  // No buffer is ever set up, so each character written arrives in overflow and is counted one by
  // one.
  explicit FullAfter(size_t room) : room_(room) {}

 protected:
  int_type overflow(int_type c) override {
    // A call without a character has nothing to store and must report success, which any value
    // other than eof does.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    // Returning eof makes the ostream set its badbit, the sign of a failed write that the command
    // can see.
    if (room_ == 0) return traits_type::eof();
    --room_;
    return c;
  }

 private:
  size_t room_;
};

TEST(CheckCommand, AReportThatCannotBeWrittenWholeFails) {
  TempDir dir;
  WriteCleanMagazine(dir.path());
  for (const bool json : {false, true}) {
    std::vector<std::string> args = {dir.path().string()};
    if (json) args.insert(args.begin(), "--json");
    const size_t whole = Check(args).out.size();
    // Makes sure that room for 10 bytes is too little, and that whole - 1 does not wrap around.
    ASSERT_GT(whole, 10u);
    // Fails at the first byte, early in the report, and at the very last byte, where just the end
    // is lost.
    for (const size_t room : {size_t{0}, size_t{10}, whole - 1}) {
      SCOPED_TRACE(std::to_string(room) + (json ? " bytes, JSON" : " bytes, text"));
      FullAfter full(room);
      std::ostream out(&full);
      std::ostringstream err;
      // The magazine is clean and would give 0, so the 2 comes from the failed write alone.
      EXPECT_EQ(RunCheck(args, out, err), 2);
      EXPECT_EQ(err.str(), "folio-check: the report could not be written whole to the standard output.\n");
    }
  }
}

}  // namespace folio::archive
