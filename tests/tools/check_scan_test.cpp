// The byte-level pass over article files, against its own expectations and
// against the reader's real text store.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/support.h"
#include "tools/common/archive_article.h"
#include "tools/common/archive_magazine.h"

namespace folio::archive {
namespace {

// The span only points into the string, so the string must outlive it. A temporary, as in
// Bytes(Lines(...)), lives until the end of the full expression, which is long enough for a scan
// made in that same expression.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Each line gets its own CR LF, so what follows starts on a new row: Lines(26, "row") + "#" is 27
// rows, the last one empty.
std::string Lines(size_t count, const std::string& line) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

// The bytes are a std::string because several cases hold a zero byte, which would end a C string
// early.
struct LayoutCase {
  const char* name;
  std::string bytes;
};

// Articles whose layout the store and the byte pass must agree on.
std::vector<LayoutCase> LayoutCases() {
  // Zero bytes are appended as characters, since a literal turned into a std::string stops at its
  // first zero. Literals such as "\xB6" "after" are split because a hex escape takes in every hex
  // digit that follows, and the "a" would become part of it.
  return {
      {"worked example", std::string("Ab\r\n\xB5xy") + '\0' + "z#"},
      {"only the end mark", "#"},
      {"26 lines", Lines(26, "row") + "#"},
      {"62 characters with a link at the end", Repeat('a', 59) + "\xB4xyz" + '\0' + "\r\nnext \xB5line\r\n#"},
      {"255 characters", Repeat('w', 255) + "\r\n\xB6" "after\r\n#"},
      {"300 characters", Repeat('w', 300) + "\xB6tail\r\n\xB7x#"},
      {"carriage return, carriage return, line feed", "one\r\r\ntwo\xB8link\r\n#"},
      {"link over a line break", "\xB9" "first\r\nsecond" + std::string(1, '\0') + " plain\r\n#"},
      {"two markers in a row", "\xBA\xBBwords\r\n#"},
      {"marker then end of link", std::string("\xBC") + '\0' + "plain#"},
      {"bytes after the end mark", "text#\xBDmore\r\nlines"},
      {"no end mark", "\xBEsome\r\ntext"},
      {"carriage return at the end of the file", "text\xBF link\r"},
      {"past the store", Lines(560, "\xC0l") + "#"},
      {"long lines past the store", Lines(300, Repeat('q', 100) + "\xC1z") + "#"},
      {"bytes above the markers", "\xE3\xF0\xFF\xB0x\r\n#"},
  };
}

// The same bytes go two ways: through a file that SurveyMagazine loads, and straight from memory
// into ScanArticle. The links are then compared one by one, in order.
TEST(ArticleScan, LaysOutLinksAsTheTextStoreDoes) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.name);
    // Each case gets a directory of its own, so the survey finds no file of an earlier case.
    test::TempDir dir;
    test::WriteFile(dir / "uvodnik.txt", c.bytes);
    const Survey survey = SurveyMagazine(dir.path(), false);
    const SurveyedArticle& editorial = survey.Editorial();
    ASSERT_TRUE(editorial.loaded);
    const ArticleScan scan = ScanArticle(Bytes(c.bytes));
    EXPECT_EQ(editorial.lastTopLine, scan.LastTopLine());
    // The sizes must match before the loop, which indexes both lists by the scan's count.
    ASSERT_EQ(editorial.links.size(), scan.links.size());
    for (size_t i = 0; i < scan.links.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(editorial.links[i].target, scan.links[i].target);
      EXPECT_EQ(editorial.links[i].row, scan.links[i].row);
      EXPECT_EQ(editorial.links[i].rowColumn, scan.links[i].rowColumn);
      EXPECT_EQ(editorial.links[i].length, scan.links[i].length);
      // The file places are joined onto the store's links.
      EXPECT_EQ(editorial.links[i].line, scan.links[i].line);
      EXPECT_EQ(editorial.links[i].column, scan.links[i].column);
    }
  }
}

// Random articles, heavy in the bytes that steer the layout.
TEST(ArticleScan, RandomArticlesLayOutAsTheTextStoreDoes) {
  // The fixed seed gives the same 40 articles on every run, as the standard fixes the generator's
  // sequence, so a failing round can be repeated.
  std::mt19937 random(20240901);
  // 13 stands twice and is drawn twice as often as the others. 176 and 226 are the lowest and
  // highest link markers, 227 and 255 the lowest and highest bytes above them.
  const uint8_t steering[] = {0, 13, 10, 13, 176, 200, 226, 227, 255, ' ', 'a', 'b'};
  test::TempDir dir;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::string text;
    const size_t length = random() % 6000;
    for (size_t i = 0; i < length; ++i) {
      const uint32_t pick = random() % 100;
      uint8_t byte = pick < 60 ? steering[random() % std::size(steering)] : uint8_t(random() % 256);
      // "#" ends the text, so seven in eight are replaced. It comes only from the 40 in 100 draws
      // over all byte values, about 1 byte in 640; thinned, about 1 in 5120, so many rounds run
      // through to their last byte.
      if (byte == '#' && random() % 8 != 0) byte = 'x';
      text += char(byte);
    }
    test::WriteFile(dir / "uvodnik.txt", text);
    const Survey survey = SurveyMagazine(dir.path(), false);
    const ArticleScan scan = ScanArticle(Bytes(text));
    const SurveyedArticle& editorial = survey.Editorial();
    EXPECT_EQ(editorial.lastTopLine, scan.LastTopLine());
    ASSERT_EQ(editorial.links.size(), scan.links.size());
    for (size_t i = 0; i < scan.links.size(); ++i) {
      EXPECT_EQ(editorial.links[i].target, scan.links[i].target);
      EXPECT_EQ(editorial.links[i].row, scan.links[i].row);
      EXPECT_EQ(editorial.links[i].rowColumn, scan.links[i].rowColumn);
      EXPECT_EQ(editorial.links[i].length, scan.links[i].length);
    }
  }
}

TEST(ArticleScan, WorkedExample) {
  const std::string text = std::string("A") + "b\r\n\xB5xy" + '\0' + "z#";
  const ArticleScan scan = ScanArticle(Bytes(text), true);
  EXPECT_TRUE(scan.endMark);
  EXPECT_EQ(scan.lineBreaks, 1u);
  // Two rows of 61 cells. "Ab" takes two cells and the line break fills up the row; "xyz" takes
  // three of the next, which the end of the text fills up too. The marker and the zero take no
  // cell.
  EXPECT_EQ(scan.cells, 122u);
  EXPECT_EQ(scan.Rows(), 2u);
  // The last top line is the row count less 27, here 2 - 27. It is negative while the text has
  // fewer than 27 rows.
  EXPECT_EQ(scan.LastTopLine(), -25);
  ASSERT_EQ(scan.links.size(), 1u);
  EXPECT_EQ(scan.links[0].target, 181);
  EXPECT_EQ(scan.links[0].row, 1u);
  EXPECT_EQ(scan.links[0].rowColumn, 0u);
  // Only "x" and "y" belong to the link: the zero byte closes it before "z", which is why the
  // third kept character has link 0 below.
  EXPECT_EQ(scan.links[0].length, 2u);
  EXPECT_EQ(scan.links[0].line, 1u);
  EXPECT_EQ(scan.links[0].column, 0u);
  ASSERT_EQ(scan.lines.size(), 2u);
  ASSERT_EQ(scan.lines[1].size(), 3u);
  EXPECT_EQ(scan.lines[1][0].link, 181);
  EXPECT_EQ(scan.lines[1][2].link, 0);
  EXPECT_EQ(scan.lines[1][2].byte, 'z');
}

TEST(ArticleScan, LineLengthsAndShifts) {
  struct Case {
    const char* name;
    size_t characters;
    uint64_t shift;  // cells by which later rows move
  };
  // The shift is what a line takes beyond one row of 61 cells. 200 characters take 200 cells, 139
  // too many. 255 characters and 62 blanks make 317, which is 256 too many; 256 characters reach
  // the same 317 with 61 blanks.
  const Case cases[] = {
      {"61 characters fill their row", 61, 0},
      {"62 characters", 62, 1},
      {"200 characters", 200, 139},
      // The 8-bit column counter wraps to 0: the closing writes 62 blanks.
      {"255 characters", 255, 256},
      {"256 characters", 256, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The measured line stands second, after one ordinary row, so it has line number 1 and its
    // first cell is 61. The line after it shows up in the total of cells.
    const std::string text = "short\r\n" + Repeat('x', c.characters) + "\r\nend#";
    const ArticleScan scan = ScanArticle(Bytes(text));
    // A line of exactly 61 characters fills its row without running over, so it is not listed as
    // long and the text keeps three plain rows, 183 cells.
    if (c.characters <= 61) {
      EXPECT_EQ(scan.longLineCount, 0u);
      EXPECT_EQ(scan.cells, 3u * 61);
      continue;
    }
    ASSERT_EQ(scan.longLines.size(), 1u);
    EXPECT_EQ(scan.longLines[0].line, 1u);
    EXPECT_EQ(scan.longLines[0].characters, c.characters);
    EXPECT_EQ(scan.longLines[0].shift, c.shift);
    EXPECT_EQ(scan.longLines[0].firstCell, 61u);
    EXPECT_EQ(scan.cells, 3u * 61 + c.shift);
  }
}

TEST(ArticleScan, LineFeedsInsideALineAreCounted) {
  // A line feed without a carriage return before it ends no line. The last piece has only 54
  // characters and would fit a row; joined with the three words before it, the line runs past 61.
  const std::string text = "unix\nline\nends\nhere and there are more than sixty-one characters here#";
  const ArticleScan scan = ScanArticle(Bytes(text));
  ASSERT_EQ(scan.longLines.size(), 1u);
  EXPECT_EQ(scan.longLines[0].lineFeeds, 3u);
  EXPECT_EQ(scan.lineBreaks, 0u);
}

TEST(ArticleScan, CarriageReturnSwallowsTheNextByte) {
  // The byte after a carriage return is dropped whatever it is. "one" loses the "t" of "two"; "wo"
  // is ended by a carriage return that swallows the next one, so the line feed after it opens the
  // third line. A swallowed line feed is the normal case and is not listed.
  const ArticleScan scan = ScanArticle(Bytes("one\rtwo\r\r\nthree\r\n#"));
  ASSERT_EQ(scan.lostBytes.size(), 2u);
  EXPECT_EQ(scan.lostBytes[0].line, 0u);
  EXPECT_EQ(scan.lostBytes[0].byte, 't');
  EXPECT_EQ(scan.lostBytes[1].line, 1u);
  EXPECT_EQ(scan.lostBytes[1].byte, 13);
  EXPECT_EQ(scan.lineBreaks, 3u);
}

TEST(ArticleScan, EndMarkAndEndOfFile) {
  struct Case {
    const char* text;
    bool endMark;
    uint32_t lineBreaks;
    uint64_t rows;
  };
  // The row count is the line breaks plus one, even for an empty file. A carriage return as the
  // last byte still counts as a break, and breaks after "#" do not.
  const Case cases[] = {
      {"#", true, 0, 1},
      {"text\r\n#", true, 1, 2},
      {"text\r#", true, 1, 2},  // a carriage return before "#" ends the text just the same
      {"text", false, 0, 1},
      {"text\r\n", false, 1, 2},
      {"text\r", false, 1, 2},
      {"", false, 0, 1},
      {"a#b\r\nc\r\n", true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ArticleScan scan = ScanArticle(Bytes(c.text));
    EXPECT_EQ(scan.endMark, c.endMark);
    EXPECT_EQ(scan.lineBreaks, c.lineBreaks);
    EXPECT_EQ(scan.Rows(), c.rows);
  }
}

TEST(ArticleScan, BytesAboveTheMarkersAreCharacters) {
  const ArticleScan scan = ScanArticle(Bytes("ab\xE3\xFF\r\n\xE2x\xF0#"), true);
  ASSERT_EQ(scan.strayMarkers.size(), 3u);
  EXPECT_EQ(scan.strayMarkers[0].byte, 0xE3);
  EXPECT_EQ(scan.strayMarkers[0].line, 0u);
  EXPECT_EQ(scan.strayMarkers[0].column, 2u);
  EXPECT_EQ(scan.strayMarkers[2].byte, 0xF0);
  EXPECT_EQ(scan.strayMarkers[2].line, 1u);
  EXPECT_EQ(scan.strayMarkers[2].column, 1u);  // 0xE2 (226) is a marker and takes no cell
  // The second row starts at cell 61, and "x" takes its first place, so 0xF0 lands one further.
  EXPECT_EQ(scan.strayMarkers[2].cell, 61u + 1u);
  ASSERT_EQ(scan.lines[1].size(), 2u);
  EXPECT_EQ(scan.lines[1][0].link, 226);
}

TEST(ArticleScan, TextPastTheStore) {
  const ArticleScan scan = ScanArticle(Bytes(Lines(600, "\xC0l") + "#"));
  ASSERT_TRUE(scan.firstLineLost.has_value());
  // Lines are numbered from 0, so the first line without a row in the store has the number of rows
  // as its index.
  EXPECT_EQ(*scan.firstLineLost, uint32_t(article::TextStoreRows));
  EXPECT_EQ(scan.LastTopLine(), article::MaxLastTopLine);
  EXPECT_EQ(scan.links.size(), size_t(article::TextStoreRows));
  // Each of the 600 lines has one link. Those with a row are kept in the list and the rest are
  // only counted, so the two numbers add up to 600.
  EXPECT_EQ(scan.linksPastStore, 600u - article::TextStoreRows);
  EXPECT_EQ(scan.Rows(), 601u);
  // Blank rows past the store lose nothing.
  EXPECT_FALSE(ScanArticle(Bytes(Lines(537, "x") + Lines(5, "") + "#")).firstLineLost.has_value());
}

TEST(ArticleScan, FedInPiecesGivesTheSameResult) {
  const std::string text = Lines(40, Repeat('k', 70) + "\xC5z") + "one\rtwo#rest";
  const ArticleScan whole = ScanArticle(Bytes(text));
  ArticleScanner scanner(false);
  // Each full line is 74 bytes, so cuts of 7 fall at changing places: the one at byte 147 parts
  // the second line's carriage return from its line feed. The scanner must carry its state from
  // one Feed to the next. The last piece, "rest", arrives wholly after the end mark and must
  // change nothing.
  for (size_t i = 0; i < text.size(); i += 7) scanner.Feed(Bytes(text.substr(i, 7)));
  const ArticleScan pieces = scanner.Finish();
  EXPECT_EQ(pieces.cells, whole.cells);
  EXPECT_EQ(pieces.lineBreaks, whole.lineBreaks);
  EXPECT_EQ(pieces.longLineCount, whole.longLineCount);
  EXPECT_EQ(pieces.links.size(), whole.links.size());
  EXPECT_EQ(pieces.lostByteCount, whole.lostByteCount);
  EXPECT_TRUE(pieces.endMark);
  // The end mark itself counts as read, the bytes after it do not.
  EXPECT_EQ(pieces.bytesRead, text.find('#') + 1);
}

TEST(ArticleScan, KeptTextIsBounded) {
  // Lines count against the bound as characters do.
  const ArticleScan empty = ScanArticle(Bytes(Lines(KeptTextCells + 10, "") + "#"), true);
  EXPECT_TRUE(empty.textCut);
  EXPECT_EQ(empty.lines.size(), KeptTextCells);
  // The bound limits only the text that is kept; counting goes on to the end mark.
  EXPECT_EQ(empty.lineBreaks, KeptTextCells + 10);
  const ArticleScan full = ScanArticle(Bytes(Repeat('c', KeptTextCells + 10) + "#"), true);
  EXPECT_TRUE(full.textCut);
  ASSERT_EQ(full.lines.size(), 1u);
  // The line itself uses up one of the KeptTextCells, which leaves one less for its characters.
  EXPECT_EQ(full.lines[0].size(), KeptTextCells - 1);
  EXPECT_FALSE(ScanArticle(Bytes(Lines(100, "text") + "#"), true).textCut);
}

TEST(ArticleScan, HighestTopLine) {
  // Steps of two from 0; the right button jumps to LastTopLine.
  const std::pair<int16_t, int32_t> cases[] = {{-26, 0}, {0, 0}, {1, 2}, {4, 4}, {5, 6}, {509, 510}};
  // An odd last top line is passed by one: from 4, still below 5, another step leads to 6.
  // Negative values, from texts shorter than the window, give 0.
  for (const auto& [last, highest] : cases) EXPECT_EQ(HighestTopLine(last), highest) << last;
}

TEST(ArticleNames, IdsAndNames) {
  EXPECT_EQ(ArticleFileName(176), "clanek.176");
  EXPECT_EQ(ArticleIdOfName("clanek.176"), 176);
  EXPECT_EQ(ArticleIdOfName("CLANEK.226"), 226);
  // 0 means that the name is no article's. The numbers run from 176 to 226, as the link markers
  // do, and must be written with exactly those three digits: a leading zero, a letter or a fourth
  // digit is refused.
  for (const char* name : {"clanek.175", "clanek.227", "clanek.0180", "clanek.", "clanek.18x", "clanek.1800", "uvodnik.txt"})
    EXPECT_EQ(ArticleIdOfName(name), 0) << name;
  EXPECT_EQ(IconArticle(1), 176);
  EXPECT_EQ(IconArticle(22), 197);
}

}  // namespace
}  // namespace folio::archive

namespace folio::archive {
namespace {

// The tools read an article as far as the reader does and no further: a
// sparse file of 10 GB, or text placed past the reader's bound.
TEST(ArticleScan, ReadsNoFurtherThanTheReader) {
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t holeTo;  // the file grown with zeros to this size, when not 0
    int16_t lastTopLine;
  };
  const size_t limit = article::ArticleByteLimit;
  // No case has a "#" within the bound, so each is read right up to it. In the second, 40 bytes
  // are left for 30 line breaks of two bytes: 20 fit, which makes 21 rows and 21 - 27 = -6. The
  // third has 3 breaks, so 4 rows and -23.
  const Case cases[] = {
      {"text past the bound", std::string(limit, '\0') + "late\r\n#", 0, -26},
      {"line breaks up to the bound", std::string(limit - 40, 'q') + Lines(30, ""), 0, -6},
      {"a sparse file of 10 GB", Lines(3, "start"), uint64_t(10) << 30, -23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "uvodnik.txt", c.bytes);
    // Growing a file this way fills it with zeros, so the test need not write the 10 GB itself.
    if (c.holeTo) std::filesystem::resize_file(dir / "uvodnik.txt", c.holeTo);
    const Survey survey = SurveyMagazine(dir.path(), false);
    const SurveyedArticle& editorial = survey.Editorial();
    ASSERT_TRUE(editorial.loaded);
    EXPECT_EQ(editorial.lastTopLine, c.lastTopLine);
    // Both the store's layout and the byte pass must stop at the bound, so each is held to the
    // same number.
    EXPECT_EQ(editorial.scan.LastTopLine(), c.lastTopLine);
    EXPECT_FALSE(editorial.scan.endMark);
    EXPECT_EQ(editorial.scan.bytesRead, limit);
  }
}

}  // namespace
}  // namespace folio::archive
