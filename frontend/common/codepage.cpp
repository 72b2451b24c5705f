#include "frontend/common/codepage.h"

#include <array>

namespace folio::archive {

namespace {

using UpperHalf = std::array<char16_t, 128>;

// Bytes 176 to 255 of code page 437; Kamenický shares them.
#define FOLIO_CP437_B0_FF                                                                   \
  0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, /* B0 */                   \
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, /* B8 */               \
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, /* C0 */               \
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, /* C8 */               \
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, /* D0 */               \
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, /* D8 */               \
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, /* E0 */               \
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, /* E8 */               \
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, /* F0 */               \
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0  /* F8 */

constexpr UpperHalf kCp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    FOLIO_CP437_B0_FF,
};

constexpr UpperHalf kKamenicky = {
    0x010C, 0x00FC, 0x00E9, 0x010F, 0x00E4, 0x010E, 0x0164, 0x010D,  // 80 Č ü é ď ä Ď Ť č
    0x011B, 0x011A, 0x0139, 0x00CD, 0x013E, 0x013A, 0x00C4, 0x00C1,  // 88 ě Ě Ĺ Í ľ ĺ Ä Á
    0x00C9, 0x017E, 0x017D, 0x00F4, 0x00F6, 0x00D3, 0x016F, 0x00DA,  // 90 É ž Ž ô ö Ó ů Ú
    0x00FD, 0x00D6, 0x00DC, 0x0160, 0x013D, 0x00DD, 0x0158, 0x0165,  // 98 ý Ö Ü Š Ľ Ý Ř ť
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0148, 0x0147, 0x016E, 0x00D4,  // A0 á í ó ú ň Ň Ů Ô
    0x0161, 0x0159, 0x0155, 0x0154, 0x00BC, 0x00A7, 0x00AB, 0x00BB,  // A8 š ř ŕ Ŕ ¼ § « »
    FOLIO_CP437_B0_FF,
};

#undef FOLIO_CP437_B0_FF

constexpr UpperHalf kCp852 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7,  // 80 Ç ü é â ä ů ć ç
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106,  // 88 ł ë Ő ő î Ź Ä Ć
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,  // 90 É Ĺ ĺ ô ö Ľ ľ Ś
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D,  // 98 ś Ö Ü Ť ť Ł × č
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E,  // A0 á í ó ú Ą ą Ž ž
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,  // A8 Ę ę ¬ ź Č ş « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A,  // B0 ░ ▒ ▓ │ ┤ Á Â Ě
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,  // B8 Ş ╣ ║ ╗ ╝ Ż ż ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,  // C0 └ ┴ ┬ ├ ─ ┼ Ă ă
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8 ╚ ╔ ╩ ╦ ╠ ═ ╬ ¤
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE,  // D0 đ Đ Ď Ë ď Ň Í Î
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,  // D8 ě ┘ ┌ █ ▄ Ţ Ů ▀
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,  // E0 Ó ß Ô Ń ń ň Š š
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4,  // E8 Ŕ Ú ŕ Ű ý Ý ţ ´
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,  // F0 soft hyphen ˝ ˛ ˇ ˘ § ÷ ¸
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,  // F8 ° ¨ ˙ ű Ř ř ■ nbsp
};

// What the PC's screen fonts draw for the control codes 0 to 31.
constexpr std::array<char16_t, 32> kControlSymbols = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char16_t kHouse = 0x2302;  // byte 127

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool IsAlphanumeric(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x391 && c <= 0x3C9);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

std::optional<CodePage> CodePageNamed(std::string_view name) {
  for (std::string_view n : {"cp852", "852"})
    if (SameIgnoringCase(name, n)) return CodePage::kCp852;
  for (std::string_view n : {"cp437", "437"})
    if (SameIgnoringCase(name, n)) return CodePage::kCp437;
  // "kamenický" in UTF-8; only its ASCII letters are folded.
  for (std::string_view n : {"kamenicky", "keybcs2", "kamenick\xC3\xBD", "kamenick\xC3\x9D"})
    if (SameIgnoringCase(name, n)) return CodePage::kKamenicky;
  return std::nullopt;
}

std::string_view CodePageName(CodePage page) {
  switch (page) {
    case CodePage::kCp852: return "cp852";
    case CodePage::kCp437: return "cp437";
    case CodePage::kKamenicky: return "kamenicky";
  }
  return "cp852";
}

char32_t DecodeByte(CodePage page, uint8_t byte) {
  if (byte < 32) return kControlSymbols[byte];
  if (byte < 127) return byte;
  if (byte == 127) return kHouse;
  const UpperHalf& table = page == CodePage::kCp852 ? kCp852 : page == CodePage::kCp437 ? kCp437 : kKamenicky;
  return table[byte - 128];
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string DecodeBytes(CodePage page, std::span<const uint8_t> bytes) {
  std::string out;
  for (const uint8_t b : bytes) AppendUtf8(out, DecodeByte(page, b));
  return out;
}

std::optional<std::string> HeadingOfLine(CodePage page, std::span<const uint8_t> line, size_t limit) {
  std::u32string characters;
  bool telling = false;
  for (const uint8_t byte : line) {
    const char32_t c = DecodeByte(page, byte);
    const bool blank = c == U' ' || c == 0xA0;
    if (blank && (characters.empty() || characters.back() == U' ')) continue;
    characters.push_back(blank ? U' ' : c);
    telling = telling || IsAlphanumeric(c);
  }
  if (!telling) return std::nullopt;
  while (!characters.empty() && characters.back() == U' ') characters.pop_back();
  if (limit > 0 && characters.size() > limit) {
    characters.resize(limit - 1);
    characters.push_back(U'\u2026');
  }
  std::string heading;
  for (const char32_t c : characters) AppendUtf8(heading, c);
  return heading;
}

}  // namespace folio::archive
