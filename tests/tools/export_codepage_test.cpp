// The code pages that the export decodes article texts through.
#include <gtest/gtest.h>

#include <set>

#include "frontend/common/codepage.h"

namespace folio::archive {
namespace {

TEST(CodePage, KnownCharacters) {
  struct Case {
    CodePage page;
    uint8_t byte;
    char32_t character;
  };
  // Several letters are looked up in two pages at different bytes, so tables that were swapped
  // would show: "č" is 0x9F in code page 852 but 0x87 in Kamenický.
  const Case cases[] = {
      {CodePage::kCp852, 0xD8, U'ě'}, {CodePage::kCp852, 0x9F, U'č'}, {CodePage::kCp852, 0xFD, U'ř'},
      {CodePage::kCp852, 0xE7, U'š'}, {CodePage::kCp852, 0xA7, U'ž'}, {CodePage::kCp852, 0x85, U'ů'},
      {CodePage::kCp852, 0xB7, U'Ě'}, {CodePage::kCp852, 0xFF, U'\u00A0'},
      {CodePage::kKamenicky, 0x87, U'č'}, {CodePage::kKamenicky, 0x88, U'ě'}, {CodePage::kKamenicky, 0xA9, U'ř'},
      {CodePage::kKamenicky, 0xA8, U'š'}, {CodePage::kKamenicky, 0x91, U'ž'}, {CodePage::kKamenicky, 0x96, U'ů'},
      {CodePage::kKamenicky, 0x80, U'Č'}, {CodePage::kKamenicky, 0xE1, U'ß'}, {CodePage::kKamenicky, 0xC5, U'┼'},
      {CodePage::kCp437, 0x82, U'é'}, {CodePage::kCp437, 0xE1, U'ß'}, {CodePage::kCp437, 0xB0, U'░'},
      {CodePage::kCp437, 0x9E, U'₧'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeByte(c.page, c.byte), c.character) << CodePageName(c.page) << " " << int(c.byte);
}

// A character that stood at two bytes of one page could not be traced back to a single byte, so
// the bytes from 32 up must all differ.
TEST(CodePage, EveryUpperByteIsADistinctPrintableCharacter) {
  for (const CodePage page : {CodePage::kCp852, CodePage::kCp437, CodePage::kKamenicky}) {
    SCOPED_TRACE(std::string(CodePageName(page)));
    std::set<char32_t> seen;
    for (uint32_t b = 0; b < 256; ++b) {
      const char32_t c = DecodeByte(page, uint8_t(b));
      EXPECT_TRUE(c >= 0x20 && !(c >= 0x7F && c < 0xA0)) << b;  // no control character reaches the page
      // 127 is left out of the ASCII range, as it decodes to a glyph of its own, checked below.
      if (b >= 32 && b < 127) {
        EXPECT_EQ(c, b);
      }
      if (b >= 32) {  // the control codes' symbols include § and ¶ once more
        // insert reports false in second when the character is already in the set.
        EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " repeats a character";
      }
    }
  }
  // Code page 437 draws glyphs for the control codes.
  EXPECT_EQ(DecodeByte(CodePage::kCp852, 1), U'☺');
  EXPECT_EQ(DecodeByte(CodePage::kKamenicky, 127), U'⌂');
}

TEST(CodePage, Names) {
  EXPECT_EQ(CodePageNamed("cp852"), CodePage::kCp852);
  EXPECT_EQ(CodePageNamed("CP437"), CodePage::kCp437);
  EXPECT_EQ(CodePageNamed("kamenicky"), CodePage::kKamenicky);
  // The two escaped bytes are "ý" in UTF-8, so the name is also accepted with its accent.
  EXPECT_EQ(CodePageNamed("Kamenick\xC3\xBD"), CodePage::kKamenicky);
  EXPECT_EQ(CodePageNamed("keybcs2"), CodePage::kKamenicky);
  // An unknown or empty name gives no value rather than some default page.
  EXPECT_FALSE(CodePageNamed("cp1250").has_value());
  EXPECT_FALSE(CodePageNamed("").has_value());
}

TEST(CodePage, Utf8) {
  // One character for each UTF-8 length from one to four bytes. 0xD800 is half of a surrogate pair
  // and has no valid UTF-8 form, so the replacement character U+FFFD is written in its place.
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"}, {U'č', "\xC4\x8D"}, {U'░', "\xE2\x96\x91"}, {U'\U0001F600', "\xF0\x9F\x98\x80"},
      {char32_t(0xD800), "\xEF\xBF\xBD"},
  };
  for (const auto& [c, bytes] : cases) {
    std::string out;
    AppendUtf8(out, c);
    EXPECT_EQ(out, bytes);
  }
}

}  // namespace
}  // namespace folio::archive
