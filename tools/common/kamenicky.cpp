/*
 * Converts text between Unicode, UTF-8 and the single-byte Kamenický code page. KamenickyCharacter
 * is the base: KamenickyByte inverts it by search, and EncodeKamenicky runs DecodeUtf8 first and
 * then KamenickyByte on each code point. No state is kept, and one malformed or unmapped character
 * makes the whole result nullopt, so a caller gets no partial text.
 */
#include "tools/common/kamenicky.h"

#include "frontend/common/codepage.h"

namespace folio::tools {

char32_t KamenickyCharacter(uint8_t byte) {
  if (byte < 32 || byte == 127) return 0;
  if (byte < 128) return byte;
  // One table serves both the magazine's writer and its export.
  return archive::DecodeByte(archive::CodePage::kKamenicky, byte);
}

std::optional<uint8_t> KamenickyByte(char32_t character) {
  if (character == 0) return std::nullopt;
  // The lowest matching byte wins. Bytes without a character yield 0, which is why 0 is refused
  // before the search.
  for (uint32_t byte = 1; byte < 256; ++byte) {
    if (KamenickyCharacter(static_cast<uint8_t>(byte)) == character) return static_cast<uint8_t>(byte);
  }
  return std::nullopt;
}

std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    uint32_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    for (uint32_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      value = (value << 6) | (next & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // The length must be the shortest that fits: C3 A9 gives (3 << 6) | 0x29 = 0xE9, at least
    // 0x80, and passes, while E0 80 80 gives 0, below 0x800, and fails.
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return std::nullopt;
    }
    out.push_back(value);
    i += length;
  }
  return out;
}

std::string EncodeUtf8(char32_t c) {
  std::string out;
  archive::AppendUtf8(out, c);
  return out;
}

std::optional<std::vector<uint8_t>> EncodeKamenicky(std::string_view utf8) {
  const std::optional<std::u32string> characters = DecodeUtf8(utf8);
  if (!characters) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(characters->size());
  for (const char32_t c : *characters) {
    const std::optional<uint8_t> byte = KamenickyByte(c);
    if (!byte) return std::nullopt;
    out.push_back(*byte);
  }
  return out;
}

}  // namespace folio::tools
