/*
 * Converts article bytes to editable UTF-8 text and back, with links written as {ID|words} and
 * awkward bytes as backslash escapes. DecodeArticleText goes byte by byte and reports no errors;
 * EncodeArticleText walks the decoded characters, follows the source position and the reader's row
 * side by side, and, once the UTF-8 is valid, gathers errors instead of stopping at the first. In
 * both directions bytes 176 to 226 are link markers, not characters, so a change to the notation
 * has to be made in both.
 */
#include "tools/source/article_markup.h"

#include <array>
#include <memory>
#include <optional>

#include "tools/common/kamenicky.h"

namespace folio::source {

namespace {

constexpr uint8_t kCr = 13, kLf = 10;
constexpr uint8_t kFirstMarker = 176, kLastMarker = 226;

bool IsMarker(uint8_t byte) { return byte >= kFirstMarker && byte <= kLastMarker; }

// Characters of the upper half that an editor would not show: written as bytes.
bool Invisible(char32_t c) { return c == 0x00A0 || c == 0x00AD; }

// Two digits are written even for small values, because the encoder reads exactly two: byte 10
// becomes \x0a.
void AppendHex(std::string& out, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

int HexValue(char32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

std::string Shown(char32_t c) {
  std::string out = "\"";
  archive::AppendUtf8(out, c);
  out += "\"";
  if (c < 0x20 || c == 0x7F) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out = "U+00";
    out += kDigits[(c >> 4) & 15];
    out += kDigits[c & 15];
  }
  return out;
}

// The byte of each character of the upper half in a code page, -1 where
// it has none (a link marker's character is none): built once for each.
const std::array<int16_t, 0x10000>& BytesOfCharacters(archive::CodePage page) {
  // The tables take 3 × 65536 × 2 bytes, so they are kept on the heap. The page's enum value is
  // the index, so a further code page needs both a place in the list and a larger array.
  static const auto tables = [] {
    auto all = std::make_unique<std::array<std::array<int16_t, 0x10000>, 3>>();
    for (const archive::CodePage each : {archive::CodePage::kCp852, archive::CodePage::kCp437, archive::CodePage::kKamenicky}) {
      std::array<int16_t, 0x10000>& byteOf = (*all)[size_t(each)];
      byteOf.fill(-1);
      for (int b = 0x80; b < 0x100; ++b) {
        const char32_t c = archive::DecodeByte(each, uint8_t(b));
        // When two bytes stand for the same character, the lower one is kept. The size test comes
        // first because it guards the index.
        if (c < byteOf.size() && byteOf[c] < 0 && !IsMarker(uint8_t(b))) byteOf[c] = int16_t(b);
      }
    }
    return all;
  }();
  return (*tables)[size_t(page)];
}

}  // namespace

std::string DecodeArticleText(std::span<const uint8_t> bytes, archive::CodePage page,
                              const std::bitset<256>& absent) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t byte = bytes[i];
    if (byte == kCr) {
      if (i + 1 < bytes.size() && bytes[i + 1] == kLf) {
        out += '\n';
        ++i;
      } else {
        out += "\\r";
      }
    } else if (byte == kLf) {
      // A line feed alone is a glyph on the reader's screen; the text breaks
      // its line there too, joined, to stay readable.
      AppendHex(out, byte);
      // The encoder drops a backslash together with the line break after it, so this break adds no
      // byte and \x0a alone restores the line feed.
      out += "\\\n";
    } else if (byte == 0) {
      out += '}';
    } else if (IsMarker(byte)) {
      // Tested before the code page is asked, as markers lie in its upper half. Byte 181 gives
      // "{181|", or "{181?|" when absent has bit 181 set.
      out += '{' + std::to_string(byte) + (absent[byte] ? "?|" : "|");
    } else if (byte == '{' || byte == '}' || byte == '\\') {
      out += '\\';
      out += char(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendHex(out, byte);
    } else if (byte < 0x80) {
      out += char(byte);
    } else {
      const char32_t c = archive::DecodeByte(page, byte);
      if (Invisible(c))
        AppendHex(out, byte);
      else
        archive::AppendUtf8(out, c);
    }
  }
  return out;
}

// With errors present, bytes holds only what could be encoded, so look at errors before using it.
// An id marked absent in several links is listed once for each.
EncodedText EncodeArticleText(std::string_view text, archive::CodePage page) {
  EncodedText result;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::optional<std::u32string> decoded = tools::DecodeUtf8(text);
  if (!decoded) {
    result.errors.push_back({0, 0, "the text is not valid UTF-8."});
    return result;
  }
  const std::array<int16_t, 0x10000>& byteOf = BytesOfCharacters(page);
  const std::u32string& s = *decoded;
  std::vector<uint8_t>& out = result.bytes;
  out.reserve(s.size());
  uint32_t line = 1, column = 1;
  // The reader's line in progress: where it began and how many cells it fills.
  uint32_t rowLine = 1, rowCells = 0;
  // Takes line and column as they stand, so it has to be called before the position moves on.
  auto error = [&](std::string what) { result.errors.push_back({line, column, std::move(what)}); };
  auto endRow = [&]() {
    // A row of exactly kRowCharacters is accepted. The warning names the source line where the row
    // began, as joined lines can spread one row over several.
    if (rowCells > kRowCharacters)
      result.warnings.push_back({rowLine, 0,
                                 std::to_string(rowCells) + " characters, " + std::to_string(rowCells - kRowCharacters) +
                                     " more than a row holds: the reader does not wrap, later rows shift"});
    rowCells = 0;
  };
  // Markers and the closing 0 take up no cell. A carriage return, from \r or \x0d, ends the row,
  // and endRow must run before rowLine moves so that the warning names the row just finished.
  auto character = [&](uint8_t byte) {
    if (byte == kCr) {
      out.push_back(byte);
      endRow();
      rowLine = line;
      return;
    }
    if (byte != 0 && !IsMarker(byte)) ++rowCells;
    out.push_back(byte);
  };
  auto newLine = [&]() {
    ++line;
    column = 1;
  };
  size_t i = 0;
  while (i < s.size()) {
    const char32_t c = s[i];
    if (c == '\n' || (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) {
      i += c == '\r' ? 2 : 1;
      // Pushed directly, since character would count the line feed as a cell.
      out.push_back(kCr);
      out.push_back(kLf);
      endRow();
      newLine();
      rowLine = line;
      continue;
    }
    if (c == '\\') {
      const char32_t next = i + 1 < s.size() ? s[i + 1] : 0;
      if (next == '{' || next == '}' || next == '\\') {
        character(uint8_t(next));
        i += 2;
        column += 2;
      } else if (next == 'r') {
        character(kCr);
        i += 2;
        column += 2;
      } else if (next == 'x' && i + 3 < s.size() && HexValue(s[i + 2]) >= 0 && HexValue(s[i + 3]) >= 0) {
        character(uint8_t(HexValue(s[i + 2]) * 16 + HexValue(s[i + 3])));
        i += 4;
        column += 4;
      } else if (next == '\n' || (next == '\r' && i + 2 < s.size() && s[i + 2] == '\n')) {
        // The join writes nothing and leaves rowCells running, so both source lines count as one
        // row.
        i += next == '\r' ? 3 : 2;
        newLine();
      } else {
        error("\"\\\" starts no known escape: write \\\\ for the character, \\xNN for a byte, \\r, \\{ or \\}.");
        ++i;
        ++column;
      }
      continue;
    }
    if (c == '{') {
      size_t j = i + 1;
      // At most four digits are read, so id stays below 10000 and cannot overflow; a fifth digit
      // is not "|" and makes the link malformed.
      uint32_t id = 0;
      while (j < s.size() && j < i + 5 && s[j] >= '0' && s[j] <= '9') id = id * 10 + uint32_t(s[j++] - '0');
      const bool digits = j > i + 1;
      const bool knownAbsent = digits && j < s.size() && s[j] == '?';
      if (knownAbsent) ++j;
      if (!digits || j >= s.size() || s[j] != '|') {
        error("\"{\" opens no link: a link is {ID|words}; write \\{ for the character.");
        ++i;
        ++column;
        continue;
      }
      // An id out of range loses only its marker: the words after it are still read, so faults in
      // them are reported in the same run.
      if (id < kFirstMarker || id > kLastMarker) {
        error("a link to " + std::to_string(id) + ": article ids run from 176 to 226.");
      } else {
        character(uint8_t(id));
        if (knownAbsent) result.knownAbsent.push_back(uint8_t(id));
      }
      column += uint32_t(j + 1 - i);
      i = j + 1;
      continue;
    }
    if (c == '}') {
      character(0);
      ++i;
      ++column;
      continue;
    }
    if (c == '#') {
      error("\"#\" would end the article here: the end of the text file is its end mark; write \\x23 to keep the byte.");
    } else if (c == '\r') {
      error("a carriage return alone: write \\r for the reader's lone CR.");
    } else if (c < 0x20 || c == 0x7F) {
      error("the control character " + Shown(c) + ": write it as \\xNN.");
    } else if (c < 0x80) {
      character(uint8_t(c));
    } else if (c < byteOf.size() && byteOf[c] >= 0) {
      character(uint8_t(byteOf[c]));
    } else {
      // This reason stands unless the loop finds the character at a marker byte, which the table
      // leaves out.
      std::string why = " is not in code page " + std::string(archive::CodePageName(page)) + ".";
      for (int b = kFirstMarker; b <= kLastMarker; ++b)
        if (archive::DecodeByte(page, uint8_t(b)) == c)
          why = " is byte " + std::to_string(b) + " in code page " + std::string(archive::CodePageName(page)) +
                ", which the reader takes for a link marker.";
      error(Shown(c) + why);
    }
    ++i;
    ++column;
  }
  // The last row may have no line break after it, so it is closed here to get its warning.
  endRow();
  return result;
}

}  // namespace folio::source
