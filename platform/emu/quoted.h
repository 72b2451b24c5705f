// Text in double quotes, as messages cite what they were given: at most a
// short piece of it, with every control byte and the backslash escaped, so a
// message never carries raw control bytes or a whole hostile word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace folio::emu {

inline constexpr size_t kQuotedBytes = 200;
// A word of a script line, a capture name: shorter still.
inline constexpr size_t kQuotedWordBytes = 40;

// At most `limit` bytes of `text`, control bytes (below 20h, and 7Fh) and
// "\" as \xNN, "..." where it was cut. Other bytes stay as they are, so a
// UTF-8 name reads as itself.
inline std::string ShortPrintable(std::string_view text, size_t limit = kQuotedBytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == limit) return out + "...";
    const auto byte = uint8_t(text[i]);
    if (byte >= 0x20 && byte != 0x7F && byte != '\\') {
      out += text[i];
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

inline std::string Quoted(std::string_view text, size_t limit = kQuotedBytes) {
  return "\"" + ShortPrintable(text, limit) + "\"";
}

}  // namespace folio::emu
