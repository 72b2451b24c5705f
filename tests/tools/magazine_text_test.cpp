// Article sources: the link notation, the line checks and the bytes written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/mkmagazine/article_text.h"

namespace folio::tools {
namespace {

using Bytes = std::vector<uint8_t>;

// Feeds short article sources to EncodeArticle and checks the three things it gives: the bytes for
// the reader, the links with the lines as shown, or a fault with its line and reason. In the bytes
// a link is its number as one byte, the words and a zero byte; lines end in CR LF and a final '#'
// closes the article. The tests run from accepted sources to the limits of line length and line
// count, with the refused notations and characters between them.
TEST(ArticleTextTest, WritesCharactersMarkersAndLineEnds) {
  struct Case {
    const char* source;
    Bytes bytes;
  };
  const Case cases[] = {
      {"Ab\n{181|xy}z\n", {'A', 'b', 13, 10, 181, 'x', 'y', 0, 'z', 13, 10, '#'}},
      {"Ab\r\n{181|xy}z\r\n", {'A', 'b', 13, 10, 181, 'x', 'y', 0, 'z', 13, 10, '#'}},
      {"no end of line", {'n', 'o', ' ', 'e', 'n', 'd', ' ', 'o', 'f', ' ', 'l', 'i', 'n', 'e', 13, 10, '#'}},
      {"a  \n\nb\n\n\n", {'a', 13, 10, 13, 10, 'b', 13, 10, '#'}},  // trailing blanks and lines dropped
      {"", {'#'}},
      {"{176|č}{226?|ř}", {176, 0x87, 0, 226, 0xA9, 0, 13, 10, '#'}},
      {"š|ž", {0xA8, '|', 0x91, 13, 10, '#'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.source)));
    const EncodedArticle article = EncodeArticle(c.source);
    ASSERT_FALSE(article.fault) << article.fault->what;
    EXPECT_EQ(article.bytes, c.bytes);
  }
}

TEST(ArticleTextTest, RecordsLinksAndShownLines) {
  const EncodedArticle article = EncodeArticle("see {183|the history}\nor {226?|nothing} and {176|us}\n");
  ASSERT_FALSE(article.fault);
  // The entries are indexed below, so a wrong count has to stop the test here.
  ASSERT_EQ(article.links.size(), 3u);
  EXPECT_EQ(article.links[0].target, 183);
  EXPECT_EQ(article.links[0].line, 1u);
  EXPECT_EQ(article.links[0].text, "the history");
  EXPECT_FALSE(article.links[0].knownAbsent);
  EXPECT_EQ(article.links[1].target, 226);
  EXPECT_EQ(article.links[1].line, 2u);
  EXPECT_TRUE(article.links[1].knownAbsent);
  EXPECT_EQ(article.links[2].target, 176);
  // The shown lines keep only the words of a link: its number, the question mark and the braces
  // are gone.
  EXPECT_EQ(article.lines, (std::vector<std::string>{"see the history", "or nothing and us"}));
}

TEST(ArticleTextTest, LinesOfSixtyOneCharactersFitAndLongerOnesFail) {
  const std::string fits(61, 'x');
  EXPECT_FALSE(EncodeArticle(fits).fault);
  // The notation itself takes no cells.
  EXPECT_FALSE(EncodeArticle("{200|" + std::string(50, 'l') + "}" + std::string(11, 'x')).fault);
  // 30 + 11 + 20 = 61 characters, but 72 bytes of UTF-8, as each accented letter takes two. The
  // limit counts characters, so this line fits.
  EXPECT_FALSE(EncodeArticle(std::string(30, 'a') + "ěščřžýáíéůú" + std::string(20, 'b')).fault);

  const EncodedArticle tooLong = EncodeArticle("short\n" + std::string(62, 'x') + "\n");
  ASSERT_TRUE(tooLong.fault);
  EXPECT_EQ(tooLong.fault->line, 2u);
  // A fault leaves no partial article behind, not even the good first line.
  EXPECT_TRUE(tooLong.bytes.empty());
  // 50 characters in the link and 12 after it make 62, one too many.
  EXPECT_TRUE(EncodeArticle("{200|" + std::string(50, 'l') + "}" + std::string(12, 'x')).fault);
}

TEST(ArticleTextTest, FaultsNameTheLineAndTheReason) {
  struct Case {
    const char* source;
    uint32_t line;
    const char* reason;  // a part of the message
  };
  // 175 and 227 lie just outside the article numbers 176 to 226, while 99999 is already refused as
  // notation. In the last case the literal is split because the e would otherwise be read as part
  // of the hex escape.
  const Case cases[] = {
      {"ok\nC# is a language\n", 2, "would end the article"},
      {"α", 1, "byte 224"},                 // lands on a link marker
      {"Straße", 1, "byte 225"},
      {"╔═╗", 1, "byte 201"},
      {"ok\nok\n5 €\n", 3, "not in the Kamenický code page"},
      {"a\tb", 1, "control character"},
      {"a}b", 1, "closes no link"},
      {"{176|open", 1, "not closed"},
      {"{176|}", 1, "no words"},
      {"{176|a{177|b}}", 1, "cannot hold another link"},
      {"{abc|x}", 1, "written {id|words}"},
      {"{176 x}", 1, "written {id|words}"},
      {"{175|x}", 1, "not an article number"},
      {"{227|x}", 1, "not an article number"},
      {"{99999|x}", 1, "written {id|words}"},
      {"{180|Stra\xC3\x9F" "e}", 1, "byte 225"},  // inside a link too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.source)));
    const EncodedArticle article = EncodeArticle(c.source);
    ASSERT_TRUE(article.fault);
    EXPECT_EQ(article.fault->line, c.line);
    EXPECT_NE(article.fault->what.find(c.reason), std::string::npos) << article.fault->what;
  }
  // 0xC3 opens a two-byte character whose second byte is missing.
  const EncodedArticle malformed = EncodeArticle("ok\n\xC3");
  ASSERT_TRUE(malformed.fault);
  EXPECT_NE(malformed.fault->what.find("UTF-8"), std::string::npos);
}

TEST(ArticleTextTest, LimitsTheNumberOfLines) {
  std::string source;
  for (uint32_t i = 0; i < kMaxArticleLines; ++i) source += "line\n";
  EXPECT_FALSE(EncodeArticle(source).fault);
  const EncodedArticle tooMany = EncodeArticle(source + "one more\n");
  ASSERT_TRUE(tooMany.fault);
  EXPECT_EQ(tooMany.fault->line, 0u);
}

}  // namespace
}  // namespace folio::tools
