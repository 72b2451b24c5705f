/*
 * Turns a Manifest into text and back, one statement a line. FormatManifest writes only facts that
 * differ from the defaults, with names passed through EscapeName and bytes through Hex.
 * ParseManifest cuts each line at "#", splits it at blanks and tabs, then undoes the escapes word
 * by word, so the escaping must cover the characters that this splitting acts on. Parsing stops at
 * the first bad line and returns no partial manifest.
 */
#include "tools/source/manifest.h"

#include <algorithm>
#include <sstream>

#include "platform/emu/quoted.h"
#include "tools/source/layout.h"

namespace folio::source {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts digits of either case, though Hex writes lower case: "1F" and "1f" both give 31. An odd
// count is refused, because half a byte has no meaning; empty text gives no bytes, not a failure.
std::optional<std::vector<uint8_t>> FromHex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(uint8_t(high * 16 + low));
  }
  return out;
}

std::optional<std::string> UnescapeName(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // An escape takes four characters, so the last digit at i + 3 must still lie inside the text:
    // "\x2" is refused. "\x20" gives a blank; i then moves on by 3 here and by 1 in the loop.
    if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
    const int high = HexDigit(text[i + 2]), low = HexDigit(text[i + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    out += char(high * 16 + low);
    i += 3;
  }
  return out;
}

// The words are views into the caller's line, valid only as long as its text. Runs of blanks count
// as one separator, so no word is ever empty.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

const FileFacts& Manifest::Facts(const std::string& file) const {
  // A file without statements gets this shared set of defaults. Being static, it can be returned
  // by reference, and the lookup adds no entry to the map.
  static const FileFacts none;
  const auto found = files.find(file);
  return found == files.end() ? none : found->second;
}

std::string EscapeName(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto b = uint8_t(c);
    // A blank would split the name into two words and "#" would cut the line off, so both are
    // escaped, as is the backslash itself: "A B#1" becomes "A\x20B\x231". The test uses the
    // unsigned byte because a plain char above 0x7F may be negative.
    if (b <= 0x20 || b >= 0x7F || c == '\\' || c == '#') {
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string FormatManifest(const Manifest& manifest) {
  std::ostringstream out;
  out << "# The magazine's facts that its pictures, font and texts do not hold.\n";
  out << "codepage " << archive::CodePageName(manifest.codePage) << "\n";
  // An empty list gets no line at all, and reads back as the same empty list.
  if (!manifest.articles.empty()) {
    out << "articles";
    for (const std::string& article : manifest.articles) out << " " << EscapeName(article);
    out << "\n";
  }
  if (!manifest.absent.empty()) {
    out << "absent";
    for (const uint8_t id : manifest.absent) out << " clanek." << int(id);
    out << "\n";
  }
  // The map's order makes the output sorted by file name, so equal manifests give equal text.
  // Empty names and tails must be left out: their lines would have two words where the parser
  // demands three. An entry with nothing but defaults leaves no line and is gone after reading
  // back.
  for (const auto& [file, facts] : manifest.files) {
    const std::string name = EscapeName(file);
    if (!facts.name.empty()) out << "name " << name << " " << EscapeName(facts.name) << "\n";
    if (facts.header) out << "header " << name << " " << Hex(*facts.header) << "\n";
    if (facts.size) out << "size " << name << " " << *facts.size << "\n";
    if (!facts.tail.empty()) out << "tail " << name << " " << Hex(facts.tail) << "\n";
    if (facts.noEndMark) out << "no-end-mark " << name << "\n";
  }
  return out.str();
}

std::optional<Manifest> ParseManifest(std::string_view text, std::string_view fileName, std::string& fault) {
  Manifest manifest;
  uint32_t lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before empty and comment lines are skipped, so that a fault names the line an editor
    // shows.
    ++lineNumber;
    // Words splits at blanks and tabs only; a CR left here would become part of the last word and
    // spoil its value.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    const std::string place = std::string(fileName) + " line " + std::to_string(lineNumber) + ": ";
    auto fail = [&](const std::string& what) {
      fault = place + what;
      return std::nullopt;
    };
    const std::string_view keyword = words[0];
    if (keyword == "codepage") {
      if (words.size() != 2) return fail("\"codepage\" takes one name: cp852, cp437 or kamenicky.");
      const std::optional<archive::CodePage> page = archive::CodePageNamed(words[1]);
      if (!page) return fail(emu::Quoted(words[1]) + " is no code page: cp852, cp437 or kamenicky.");
      manifest.codePage = *page;
      continue;
    }
    if (keyword == "articles") {
      for (size_t i = 1; i < words.size(); ++i) {
        const std::optional<std::string> name = UnescapeName(words[i]);
        if (!name) return fail("a name with a bad \\x escape.");
        if (TextFileOf(*name).empty())
          return fail(emu::Quoted(words[i]) + " is no article: they are uvodnik.txt and clanek.176 to clanek.226.");
        const uint8_t id = ArticleIdOf(*name);
        // The two lists may come in either order, so this check has its mirror under "absent". The
        // editorial has id 0 and skips it, since it can never be listed as absent.
        if (id && std::find(manifest.absent.begin(), manifest.absent.end(), id) != manifest.absent.end())
          return fail(*name + " is named both as an article the magazine had and as an absent one.");
        manifest.articles.push_back(*name);
      }
      continue;
    }
    if (keyword == "absent") {
      for (size_t i = 1; i < words.size(); ++i) {
        const std::optional<std::string> name = UnescapeName(words[i]);
        if (!name) return fail("a name with a bad \\x escape.");
        const uint8_t id = ArticleIdOf(*name);
        if (!id)
          return fail(emu::Quoted(words[i]) + " is no article an icon or a link opens: they are clanek." +
                      std::to_string(kFirstArticle) + " to clanek." + std::to_string(kLastArticle) + ".");
        if (std::find(manifest.articles.begin(), manifest.articles.end(), *name) != manifest.articles.end())
          return fail(*name + " is named both as an article the magazine had and as an absent one.");
        // An id repeated here is dropped silently, whereas a repeated name under "articles" is
        // kept twice.
        if (std::find(manifest.absent.begin(), manifest.absent.end(), id) == manifest.absent.end())
          manifest.absent.push_back(id);
      }
      continue;
    }
    const bool oneArgument = keyword == "name" || keyword == "header" || keyword == "size" || keyword == "tail";
    if (!oneArgument && keyword != "no-end-mark")
      return fail(emu::Quoted(keyword) + " is no statement of a manifest.");
    if (words.size() != (oneArgument ? 3u : 2u))
      return fail("\"" + std::string(keyword) + "\" takes " + (oneArgument ? "a file name and a value." : "a file name."));
    const std::optional<std::string> file = UnescapeName(words[1]);
    if (!file) return fail("a name with a bad \\x escape.");
    // Creates the entry on the file's first statement and finds it again on later ones, so "size"
    // and "tail" lines for one file add up. The same statement given twice keeps the last value.
    FileFacts& facts = manifest.files[*file];
    if (keyword == "no-end-mark") {
      facts.noEndMark = true;
    } else if (keyword == "name") {
      const std::optional<std::string> name = UnescapeName(words[2]);
      // The test looks at the unescaped name, so a slash written as \x2f is caught as well. What
      // remains is a single path component, neither the folder itself nor its parent.
      if (!name || name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos ||
          name->find('\0') != std::string::npos)
        return fail(emu::Quoted(words[2]) + " is no file name.");
      facts.name = *name;
    } else if (keyword == "size") {
      uint64_t size = 0;
      // Twelve digits at most keep the sum below 10^12, far inside 64 bits, so the loop cannot
      // overflow.
      if (words[2].empty() || words[2].size() > 12 || words[2].find_first_not_of("0123456789") != std::string::npos)
        return fail(emu::Quoted(words[2]) + " is no size in bytes.");
      for (char c : words[2]) size = size * 10 + uint64_t(c - '0');
      facts.size = size;
    } else {
      std::optional<std::vector<uint8_t>> bytes = FromHex(words[2]);
      if (!bytes) return fail("\"" + std::string(keyword) + "\" takes its bytes as pairs of hexadecimal digits.");
      if (keyword == "header") {
        if (bytes->size() != 18) return fail("a picture header is 18 bytes.");
        facts.header = std::move(*bytes);
      } else {
        facts.tail = std::move(*bytes);
      }
    }
  }
  return manifest;
}

}  // namespace folio::source
