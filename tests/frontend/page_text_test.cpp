// The kept text panel as text: rows decoded and trimmed, the whole article,
// its heading and a link's words.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "frontend/common/page_text.h"

namespace folio::frontend {
namespace {

// Builds kept panels from plain strings and checks the text read back from them. `Cells` lays rows
// out as two-byte cells, `Kept` stores them as both the loaded article and the shown page, and the
// tests decode a row, the page, the article or its heading.
constexpr uint16_t kColumns = emu::KeptText::kColumns;

// Cells of rows given as their characters (link 0), each padded with 0 cells.
std::vector<uint8_t> Cells(const std::vector<std::string>& rows, size_t rowCount) {
  // All bytes start at 0, which is the padding. `rowCount` must be at least the number of rows,
  // and no row may be longer than `kColumns`.
  std::vector<uint8_t> cells(2 * kColumns * rowCount);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) cells[2 * (kColumns * r + c) + 1] = uint8_t(rows[r][c]);
  // The character is the second byte of its cell: row 1, column 2 lands at 2 * (kColumns + 2) + 1.
  return cells;
}

emu::KeptText Kept(const std::vector<std::string>& article) {
  emu::KeptText text;
  text.ArticleLoaded(0, Cells(article, article.size()));
  const std::vector<uint8_t> page = Cells(article, platform::PanelText::kRows);
  // The span has a fixed length, so the page must hold exactly that many bytes; padding to `kRows`
  // rows provides them.
  text.PageShown(0, std::span<const uint8_t, 2 * platform::PanelText::kPageCells>(page.data(), page.size()));
  return text;
}

TEST(PageTextTest, ARowIsDecodedWithTheZeroByteAsABlankAndTrailingBlanksTrimmed) {
  struct Case {
    std::string row;
    archive::CodePage page;
    std::string text;
  } cases[] = {
      {"", archive::CodePage::kCp437, ""},
      {"   ", archive::CodePage::kCp437, ""},
      {std::string("a\0\0b", 4), archive::CodePage::kCp437, "a  b"},
      {"x  \x01", archive::CodePage::kCp437, "x  \u263A"},
      {"\x9F", archive::CodePage::kCp437, "\u0192"},
      {"\x9F", archive::CodePage::kCp852, "\u010D"},
      {"\x9F", archive::CodePage::kKamenicky, "\u0165"},
      {"end\xFF", archive::CodePage::kCp852, "end\u00A0"},  // a no-break space is no blank to trim
      {std::string(kColumns, 'w'), archive::CodePage::kCp437, std::string(kColumns, 'w')},
  };
  for (const Case& c : cases) {
    // Cells behind the given text stay 0 and read as blanks, so they are trimmed as well.
    std::array<uint8_t, kColumns> row{};
    std::copy(c.row.begin(), c.row.end(), row.begin());
    EXPECT_EQ(RowText(row, c.page), c.text) << c.row;
  }
}

TEST(PageTextTest, ThePageIsAlways27LinesAndTheArticleEndsAtItsLastText) {
  const emu::KeptText text = Kept({"first", "", "third  ", "", ""});
  const std::string page = PageText(text, archive::CodePage::kCp437);
  // Three lines carry the article's rows up to "third", and 24 empty ones fill the page to 27.
  EXPECT_EQ(page, "first\n\nthird\n" + std::string(24, '\n'));
  EXPECT_EQ(ArticleText(text, archive::CodePage::kCp437), "first\n\nthird\n");
  // An article of blank rows gives no text at all, not even a line end.
  EXPECT_EQ(ArticleText(Kept({"", ""}), archive::CodePage::kCp437), "");
}

TEST(PageTextTest, TheHeadingIsTheFirstRowThatHoldsALetterOrADigit) {
  const struct {
    std::vector<std::string> rows;
    std::string heading;
  } cases[] = {
      {{"", "\xCD\xCD\xCD\xCD", "  Slovo   do  pl\x82na ", "next"}, "Slovo do pl\u00E9na"},
      {{"1994"}, "1994"},
      {{"", "   ", "\xC4\xC4"}, ""},
  };
  // Besides skipping rows of line-drawing characters, the heading loses its outer blanks, and each
  // inner run of blanks shrinks to one.
  for (const auto& c : cases) EXPECT_EQ(ArticleHeading(Kept(c.rows), archive::CodePage::kCp437), c.heading);
}

}  // namespace
}  // namespace folio::frontend
