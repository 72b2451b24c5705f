// The Kamenický code page of the sample magazine: UTF-8 in, the reader's
// bytes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/kamenicky.h"

namespace folio::tools {
namespace {

TEST(KamenickyTest, CzechAndSlovakLettersLieBelowTheLinkMarkers) {
  // 0x80 to 0xAF, as the code page defines them.
  const char* const kUpperLetters =
      "ČüéďäĎŤčěĚĹÍľĺÄÁ"
      "ÉžŽôöÓůÚýÖÜŠĽÝŘť"
      "áíóúňŇŮÔšřŕŔ¼§«»";
  const std::optional<std::u32string> letters = DecodeUtf8(kUpperLetters);
  ASSERT_TRUE(letters);
  ASSERT_EQ(letters->size(), 48u);
  for (size_t i = 0; i < letters->size(); ++i) {
    SCOPED_TRACE(EncodeUtf8((*letters)[i]));
    EXPECT_EQ(KamenickyByte((*letters)[i]), std::optional<uint8_t>(0x80 + i));
    EXPECT_EQ(KamenickyCharacter(static_cast<uint8_t>(0x80 + i)), (*letters)[i]);
  }
}

TEST(KamenickyTest, EncodesUtf8Text) {
  struct Case {
    const char* utf8;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"Folio 01!", {'F', 'o', 'l', 'i', 'o', ' ', '0', '1', '!'}},
      {"čěřšž", {0x87, 0x88, 0xA9, 0xA8, 0x91}},
      {"ČĚŘŠŽ", {0x80, 0x89, 0x9E, 0x9B, 0x92}},
      {"ůÚťŇ", {0x96, 0x97, 0x9F, 0xA5}},
      {"»x«", {0xAF, 'x', 0xAE}},
      {"20°±1", {'2', '0', 0xF8, 0xF1, '1'}},  // code page 437 above the markers
      {"a·b", {'a', 0xFA, 'b'}},
      {"║", {0xBA}},  // code page 437's box drawing is encodable as such
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(EncodeKamenicky(c.utf8), std::optional(c.bytes));
  }
}

TEST(KamenickyTest, RefusesWhatItCannotEncode) {
  const char* const cases[] = {
      "€",             // not in the code page
      "ł",             // Polish, not Czech or Slovak
      "–",             // en dash
      "\t",            // control codes stand for no character
      "a\x7F",         // nor does DEL
      "\xC3",          // cut short
      "\xC3\x28",      // bad continuation byte
      "\xC0\x80",      // overlong zero
      "\xED\xA0\x80",  // a surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xFF",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    EXPECT_FALSE(EncodeKamenicky(text));
  }
}

TEST(KamenickyTest, EveryByteHasItsOwnCharacter) {
  for (uint32_t byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t c = KamenickyCharacter(static_cast<uint8_t>(byte));
    const bool control = byte < 32 || byte == 127;
    EXPECT_EQ(c == 0, control);
    if (!control) {
      EXPECT_EQ(KamenickyByte(c), std::optional<uint8_t>(byte));
    }
  }
}

TEST(KamenickyTest, Utf8RoundTrips) {
  for (const char32_t c : {U'A', U'ř', U'≡', U'\U0001F600'}) {
    const std::optional<std::u32string> back = DecodeUtf8(EncodeUtf8(c));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, std::u32string(1, c));
  }
}

}  // namespace
}  // namespace folio::tools
