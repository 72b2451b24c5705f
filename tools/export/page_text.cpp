/*
 * Turns the bytes of articles and the names of folders into UTF-8 text for the pages. Article
 * bytes are decoded through a code page, while a folder's name is taken as UTF-8 already and only
 * checked. Escaping is a separate step: the other functions here return plain text, which must
 * still go through HtmlEscaped before it enters a page.
 */
#include "tools/export/page_text.h"

namespace folio::archive {

namespace {

// Headings longer than this are cut, with an ellipsis.
constexpr size_t kHeadingCharacters = 100;

}  // namespace

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // The single quote passes unchanged, so escaped text fits only attributes in double quotes.
      default: out += c;
    }
  }
  return out;
}

std::string Decode(CodePage page, const std::vector<uint8_t>& bytes) { return DecodeBytes(page, bytes); }

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  // Nothing but blanks, or nothing at all; without this return, substr would throw on npos.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Heading(CodePage page, const ArticleScan& scan) {
  for (const std::vector<TextCell>& line : scan.lines) {
    std::vector<uint8_t> bytes;
    for (const TextCell& cell : line) bytes.push_back(cell.byte);
    if (std::optional<std::string> heading = HeadingOfLine(page, bytes, kHeadingCharacters)) return *heading;
  }
  return {};
}

std::string ReadableName(std::string_view name) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    const auto lead = uint8_t(name[i]);
    // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one.
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    for (size_t k = 1; k < length; ++k) {
      if (i + k >= name.size() || (uint8_t(name[i + k]) & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      code = code << 6 | (uint8_t(name[i + k]) & 0x3Fu);
    }
    // The smallest code that needs each length, indexed by length. It rejects overlong forms: C0
    // AF decodes to 0x2F, below the 0x80 that two bytes require.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = length != 0 && code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
    if (!valid || control) {
      out += kReplacement;
      // After a bad sequence only one byte is skipped, so what follows gets its own chance: E2 82
      // 41 gives two replacements and then "A". A valid control character is skipped whole, so C2
      // 85 gives one.
      i += valid ? length : 1;
    } else {
      out.append(name.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace folio::archive
