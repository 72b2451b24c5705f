// The Kamenický code page (KEYBCS2): the byte of each character of the
// magazine's texts and the character of each glyph of its font. Every Czech
// and Slovak letter lies below 176, clear of the article link markers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folio::tools {

// The character that byte b stands for: ASCII below 128, the Czech and
// Slovak letters from 128 to 175, the IBM PC graphics of code page 437 from
// 176 on. The control codes (0 to 31 and 127) stand for no character: 0.
char32_t KamenickyCharacter(uint8_t byte);

// The byte of a character, if the code page holds it (control codes do not).
std::optional<uint8_t> KamenickyByte(char32_t character);

// Decodes UTF-8 into code points; nullopt for a malformed sequence (bad
// lead or continuation byte, overlong form, surrogate, beyond U+10FFFF).
std::optional<std::u32string> DecodeUtf8(std::string_view text);

// Encodes a code point as UTF-8 (U+FFFD for a surrogate or one beyond U+10FFFF).
std::string EncodeUtf8(char32_t character);

// Encodes UTF-8 text to Kamenický bytes; nullopt if a character is malformed
// or not in the code page.
std::optional<std::vector<uint8_t>> EncodeKamenicky(std::string_view utf8);

}  // namespace folio::tools
