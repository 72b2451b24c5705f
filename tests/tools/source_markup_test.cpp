// The article text markup: every byte sequence comes back from its text
// exactly, and hand-written text is encoded with its faults placed.
#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <string>
#include <vector>

#include "tools/source/article_markup.h"

namespace folio::source {
namespace {

using archive::CodePage;
using Bytes = std::vector<uint8_t>;

// Holds the article markup to one rule: bytes decoded to text and encoded again must come back
// unchanged, in three code pages. Fixed cases also pin the text in between, then the full range of
// byte values and seeded random runs look for sequences that break the rule. '#' is kept out of
// these because it would end the article. The later tests start from hand-written text and check
// the bytes, the errors and the warnings with their places. Decoding and encoding must be given
// the same code page, since one byte stands for different letters in different pages.
Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct RoundTripCase {
  const char* name;
  Bytes bytes;
  CodePage page;
  std::string text;  // the expected text
};

TEST(SourceMarkupTest, BytesComeBackFromTheirTextExactly) {
  // The link case passes its length, 19, because a plain literal would be cut at its zero byte. A
  // lone LF is written as \x0a followed by a backslash at the line's end; that backslash joins the
  // two text lines, so the break adds no bytes. Links left open in the bytes stay without a
  // closing brace in the text.
  const std::vector<RoundTripCase> cases = {
      {"plain lines", B("Ab\r\ncd\r\n"), CodePage::kKamenicky, "Ab\ncd\n"},
      {"a link", B(std::string_view("see \xB5the link\0 here", 19)), CodePage::kKamenicky, "see {181|the link} here"},
      {"a link over a line end and a marker after a marker", B("\xB0" "a\r\n\xB1\xB2" "b"), CodePage::kKamenicky,
       "{176|a\n{177|{178|b"},
      {"a link end alone", Bytes{'x', 0, 'y'}, CodePage::kKamenicky, "x}y"},
      {"markup characters", B("{a} \\ |"), CodePage::kKamenicky, "\\{a\\} \\\\ |"},
      {"a lone CR and a lone LF", B("a\rb\nc\r\r\n"), CodePage::kKamenicky, "a\\rb\\x0a\\\nc\\r\n"},
      {"a CR at the end", B("a\r"), CodePage::kKamenicky, "a\\r"},
      {"control codes", Bytes{1, 9, 27, 127}, CodePage::kKamenicky, "\\x01\\x09\\x1b\\x7f"},
      {"Czech in Kamenický", Bytes{0x9E, 0xA0, 0x87, 0x88}, CodePage::kKamenicky, "Řáčě"},
      {"Czech in 852", Bytes{0xAC, 0x9F, 0xFD}, CodePage::kCp852, "Ččř"},
      {"bytes above the markers", Bytes{0xE3, 0xE4, 0xFF}, CodePage::kCp437, "πΣ\\xff"},
      {"a marker that is a letter in 852", Bytes{0xB5, 'x'}, CodePage::kCp852, "{181|x"},
  };
  for (const RoundTripCase& c : cases) {
    const std::string text = DecodeArticleText(c.bytes, c.page);
    EXPECT_EQ(text, c.text) << c.name;
    const EncodedText encoded = EncodeArticleText(text, c.page);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(encoded.errors.empty()) << c.name << ": " << encoded.errors.front().what;
    EXPECT_EQ(encoded.bytes, c.bytes) << c.name;
  }
}

TEST(SourceMarkupTest, EveryByteOfEveryCodePageSurvives) {
  Bytes all;
  for (int b = 0; b < 256; ++b)
    if (b != '#') all.push_back(uint8_t(b));
  // In rising order 10 and 13 stand apart, so the loop gives only a lone LF and a lone CR. These
  // bytes add a CR LF pair, a CR before a pair, an LF after one and a CR at the very end.
  all.insert(all.end(), {13, 10, 13, 13, 10, 10, 13});
  for (CodePage page : {CodePage::kKamenicky, CodePage::kCp852, CodePage::kCp437}) {
    const EncodedText encoded = EncodeArticleText(DecodeArticleText(all, page), page);
    EXPECT_TRUE(encoded.errors.empty()) << archive::CodePageName(page);
    EXPECT_EQ(encoded.bytes, all) << archive::CodePageName(page);
  }
}

TEST(SourceMarkupTest, RandomBytesSurviveInEveryCodePage) {
  // Seeded, so that a failure repeats; line ends and markup characters are
  // made common, as they are where the markup could go wrong.
  std::mt19937 random(19);
  // 176 and 226 are the first and last link markers, and 227 is the first byte past them.
  const Bytes common = {13, 10, 0, '{', '}', '\\', '|', '?', 176, 226, 227, 255, ' '};
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 39, so empty articles occur too.
    Bytes bytes(random() % 40);
    for (uint8_t& b : bytes) {
      b = random() % 2 ? common[random() % common.size()] : uint8_t(random());
      if (b == '#') b = '+';
    }
    for (CodePage page : {CodePage::kKamenicky, CodePage::kCp852, CodePage::kCp437}) {
      std::bitset<256> absent;
      // 176 + (0 to 50) covers the article ids 176 to 226. One id is marked absent each time, so a
      // link to it gets the question mark, which must not change the bytes.
      absent.set(176 + random() % 51);
      const EncodedText encoded = EncodeArticleText(DecodeArticleText(bytes, page, absent), page);
      ASSERT_TRUE(encoded.errors.empty()) << round << ": " << encoded.errors.front().what;
      ASSERT_EQ(encoded.bytes, bytes) << "round " << round;
    }
  }
}

// This text is not in the form that decoding gives: it has a byte order mark, a CR LF line end and
// a joined line. The mark is dropped, CR LF counts as one line end, and the backslash pulls the !
// up to konec.
TEST(SourceMarkupTest, HandWrittenTextIsEncoded) {
  const EncodedText encoded = EncodeArticleText("\xEF\xBB\xBFJak {181?|číst}\r\nkonec\\\n!", CodePage::kKamenicky);
  ASSERT_TRUE(encoded.errors.empty());
  EXPECT_EQ(encoded.bytes, (Bytes{'J', 'a', 'k', ' ', 181, 0x87, 0xA1, 's', 't', 0, 13, 10, 'k', 'o', 'n', 'e', 'c', '!'}));
  EXPECT_EQ(encoded.knownAbsent, Bytes{181});
  std::bitset<256> absent;
  absent.set(181);
  // The bytes hold 181 but not the question mark, so the set of absent ids has to be passed in for
  // it to reappear. The joined line stays joined.
  EXPECT_EQ(DecodeArticleText(encoded.bytes, CodePage::kKamenicky, absent), "Jak {181?|číst}\nkonec!");
}

struct FaultCase {
  const char* text;
  // Both are counted from 1; a text that is not valid UTF-8 gives 0 and 0 instead of a place.
  uint32_t line, column;
  const char* says;
};

TEST(SourceMarkupTest, FaultsAreGivenWithTheirLineAndColumn) {
  const std::vector<FaultCase> cases = {
      {"ok\nab ř", 2, 4, "\"ř\" is not in code page cp437"},
      {"see {227|x}", 1, 5, "a link to 227: article ids run from 176 to 226"},
      {"see {175|x}", 1, 5, "a link to 175"},
      {"a {b", 1, 3, "opens no link"},
      {"x\n\ny # z", 3, 3, "\"#\" would end the article"},
      {"tab\there", 1, 4, "the control character U+0009"},
      {"a\\qb", 1, 2, "starts no known escape"},
      {"│", 1, 1, "is byte 179 in code page cp437, which the reader takes for a link marker"},
      {"bad \xFF utf", 0, 0, "not valid UTF-8"},
  };
  for (const FaultCase& c : cases) {
    const EncodedText encoded = EncodeArticleText(c.text, CodePage::kCp437);
    // Exactly one error: a fault must not set off others in the rest of the text.
    ASSERT_EQ(encoded.errors.size(), 1u) << c.text;
    EXPECT_EQ(encoded.errors[0].line, c.line) << c.text;
    EXPECT_EQ(encoded.errors[0].column, c.column) << c.text;
    EXPECT_NE(encoded.errors[0].what.find(c.says), std::string::npos) << c.text << ": " << encoded.errors[0].what;
  }
}

TEST(SourceMarkupTest, LongReaderLinesAreWarnedWhereTheyStart) {
  // Line 2 joins line 3 (one reader line of 62 cells); markers take no cell.
  const std::string text = "short\n" + std::string(40, 'a') + "\\\n" + std::string(22, 'b') + "\n{180|" +
                           std::string(61, 'c') + "}\n";
  const EncodedText encoded = EncodeArticleText(text, CodePage::kKamenicky);
  ASSERT_TRUE(encoded.errors.empty());
  ASSERT_EQ(encoded.warnings.size(), 1u);
  EXPECT_EQ(encoded.warnings[0].line, 2u);
  EXPECT_NE(encoded.warnings[0].what.find("62 characters, 1 more than a row holds"), std::string::npos);
}

}  // namespace
}  // namespace folio::source
