// The text panel told to a listener: the rows and links of each page drawn
// and of each article loaded, and nothing else of the reader's changed.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "tests/app/rig.h"

namespace folio::test {
namespace {

// The id byte opens the link and a zero byte closes it. The zero is appended as a char; a "\0"
// literal would append nothing.
std::string Link(uint8_t id, std::string_view text) { return char(id) + std::string(text) + '\0'; }

void KeepText(emu::MachineConfig& config) { config.keepText = true; }
// Events are recorded here too, so the run with kept text leaves a log to compare with the run
// without it.
void KeepTextAndEvents(emu::MachineConfig& config) {
  config.keepText = true;
  config.recordEvents = true;
}
void RecordEvents(emu::MachineConfig& config) { config.recordEvents = true; }

std::string Row(std::span<const uint8_t, article::PageColumns> row) {
  std::string text(row.begin(), row.end());
  // Cuts the zero padding. In an all-zero row the search gives npos, npos + 1 wraps to 0, and the
  // whole string is erased.
  text.erase(text.find_last_not_of('\0') + 1);
  return text;
}

// A left press here moves the page down two rows; a right press goes to the last top line.
constexpr uint16_t kDownStripX = 400, kDownStripY = 470;

TEST(PanelTextTest, TheKeptPageHoldsTheRowsAndLinksDrawn) {
  ReaderRig rig(ArticleText({"heading", "go " + Link(181, "to it") + " or " + Link(190, "there"),
                             Link(182, "a") + Link(183, "b"), ""}),
                {}, KeepText);
  rig.StartUp();
  const emu::KeptText& text = rig.pc().Text();
  ASSERT_TRUE(text.Shown());
  EXPECT_EQ(text.TopLine(), 0);
  EXPECT_EQ(Row(text.PageRow(0)), "heading");
  EXPECT_EQ(Row(text.PageRow(1)), "go to it or there");
  EXPECT_EQ(Row(text.PageRow(2)), "ab");
  EXPECT_EQ(Row(text.PageRow(26)), "");
  // Row, first column, last column (inclusive), id. The id and zero bytes take no column: after
  // "go ", "to it" fills columns 3 to 7.
  const std::vector<emu::TextLink> links = {{1, 3, 7, 181}, {1, 12, 16, 190}, {2, 0, 0, 182}, {2, 1, 1, 183}};
  EXPECT_EQ(text.PageLinks(), links);
  // The article: as many rows as it fills, one more than its line breaks.
  EXPECT_EQ(text.ArticleRowCount(), 5);
  EXPECT_EQ(Row(text.ArticleRow(1)), "go to it or there");
  EXPECT_EQ(text.ArticleLinks(), links);
  EXPECT_EQ(text.Article(), 0) << "the editorial";

  // The link to 181, pressed: its article, by number.
  rig.Put("clanek.181", ArticleText({"the next one"}));
  // Column 4 of row 1 in 8 x 16 cells, inside the first link. The pointer rests there for one
  // frame before the press.
  rig.Frame(125 + 8 * 4, 24 + 16 + 8);
  const uint32_t version = text.ArticleVersion();
  rig.Frame(125 + 8 * 4, 24 + 16 + 8, true, false);
  EXPECT_EQ(text.Article(), 181);
  EXPECT_EQ(Row(text.ArticleRow(0)), "the next one");
  EXPECT_GT(text.ArticleVersion(), version);
}

TEST(PanelTextTest, AScrollTellsTheNewPageAndItsTopLineAndAnUnchangedPageKeepsItsVersion) {
  ReaderRig rig(ArticleWithLastTopLine(6), {}, KeepText);
  rig.StartUp();
  const emu::KeptText& text = rig.pc().Text();
  const uint32_t first = text.PageVersion();
  const uint32_t article = text.ArticleVersion();
  // The last page starts at row 6 and shows 27 rows, so the article ends with row 32.
  EXPECT_EQ(text.ArticleRowCount(), 6 + 27);
  rig.Frame(kDownStripX, kDownStripY);
  rig.Frame(kDownStripX, kDownStripY, true, false);
  ASSERT_EQ(rig.reader().TopLine(), 2);
  EXPECT_EQ(text.TopLine(), 2);
  EXPECT_EQ(Row(text.PageRow(0)), "row 2");
  EXPECT_GT(text.PageVersion(), first);
  EXPECT_EQ(text.ArticleVersion(), article) << "a scroll loads no article";

  // The same article again, from its start: the first page's rows again.
  const uint32_t scrolled = text.PageVersion();
  rig.reader().ScrollTo(2);
  EXPECT_EQ(text.PageVersion(), scrolled) << "the same rows drawn again";
  // Loading equal rows leaves the article's version alone; the page's version moves because the
  // page goes from row 2 back to row 0.
  rig.reader().ShowArticle("uvodnik.txt");
  EXPECT_EQ(text.TopLine(), 0);
  EXPECT_EQ(text.ArticleVersion(), article) << "the same article's rows";
  EXPECT_GT(text.PageVersion(), scrolled);
}

TEST(PanelTextTest, AnArticleLongerThanTheStoreIsKeptAsFarAsTheStoreHoldsIt) {
  ReaderRig rig(ArticleWithLastTopLine(700), {}, KeepText);
  rig.StartUp();
  // The count stops at the end of the last page that can be shown, short of the 727 rows asked
  // for.
  EXPECT_EQ(rig.pc().Text().ArticleRowCount(), article::MaxLastTopLine + article::PageRows);
  EXPECT_LE(rig.pc().Text().ArticleRowCount(), article::TextStoreRows);
}

TEST(PanelTextTest, AListenerChangesNothingTheReaderDoes) {
  const std::string editorial = ArticleText({"go " + Link(181, "next") + " end"}) ;
  std::vector<std::string> events[2];
  std::vector<uint8_t> screens[2];
  for (int keep = 0; keep < 2; ++keep) {
    ReaderRig rig(editorial, {}, keep ? KeepTextAndEvents : RecordEvents);
    rig.Put("clanek.181", ArticleWithLastTopLine(8));
    rig.StartUp();
    rig.Frame(300, 300);
    rig.Frame(130 + 8 * 3, 30);
    rig.Frame(130 + 8 * 3, 30, true, false);
    rig.Frame(kDownStripX, kDownStripY);
    rig.Frame(kDownStripX, kDownStripY, true, false);
    rig.Frame(kDownStripX, kDownStripY, false, true);
    // The one-line editorial cannot scroll this far, so reaching 8 also shows that the link opened
    // its article.
    ASSERT_EQ(rig.reader().TopLine(), 8) << keep;
    events[keep] = rig.pc().Events();
    const std::span<const uint8_t> memory = rig.pc().DisplayMemory();
    // The span views memory of a rig that is destroyed at the end of this pass, so the bytes are
    // copied for the comparison after the loop.
    screens[keep].assign(memory.begin(), memory.end());
    EXPECT_EQ(rig.pc().Text().Shown(), keep == 1);
  }
  EXPECT_EQ(events[0], events[1]);
  EXPECT_TRUE(screens[0] == screens[1]);
}

}  // namespace
}  // namespace folio::test
