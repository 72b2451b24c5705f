#include "tools/mkmagazine/article_text.h"

#include "article/article.h"
#include "tools/common/kamenicky.h"

namespace folio::tools {

namespace {

constexpr uint8_t kEndOfLink = 0;
constexpr uint8_t kEndOfText = '#';

bool IsMarkerByte(uint8_t byte) {
  return byte >= article::FirstArticleId && byte <= article::LastArticleId;
}

std::string Quoted(char32_t c) { return "\"" + EncodeUtf8(c) + "\""; }

// Splits into lines, dropping a CR before each LF, trailing blanks and
// trailing empty lines.
std::vector<std::u32string> SourceLines(const std::u32string& text) {
  // One empty line to start with makes back() valid from the first character. An empty source
  // loses that line again below and encodes to just "#".
  std::vector<std::u32string> lines(1);
  for (const char32_t c : text) {
    if (c == U'\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  for (std::u32string& line : lines) {
    // The CR has to go first, or it would shield the blanks before it: "a \r" becomes "a".
    if (!line.empty() && line.back() == U'\r') line.pop_back();
    while (!line.empty() && line.back() == U' ') line.pop_back();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Serves a single line: the character count starts at zero and the shown text is moved out at the
// end. Bytes go straight into the shared result, so a fault can leave part of a line there, which
// EncodeArticle clears.
class LineEncoder {
 public:
  LineEncoder(uint32_t lineNumber, EncodedArticle& out) : lineNumber_(lineNumber), out_(out) {}

  // Appends the line's bytes; false with out.fault set on the first fault.
  bool Encode(const std::u32string& line) {
    size_t i = 0;
    while (i < line.size()) {
      const char32_t c = line[i];
      if (c == U'{') {
        if (!Link(line, i)) return false;
        continue;
      }
      if (c == U'}') return Fail("\"}\" closes no link");
      if (!Character(c)) return false;
      ++i;
    }
    // Counts what the reader shows, not the notation: "{183|abc}" is 3 characters here, though it
    // takes 5 bytes.
    if (shown_ > kMaxLineCharacters) {
      return Fail("the line has " + std::to_string(shown_) + " characters, more than " +
                  std::to_string(kMaxLineCharacters));
    }
    out_.lines.push_back(std::move(text_));
    return true;
  }

 private:
  bool Fail(std::string what) {
    out_.fault = TextFault{lineNumber_, std::move(what)};
    return false;
  }

  // Plain text and link words both pass through here. The bytes, the shown text and the count
  // change together after the last check, so they stay in step.
  bool Character(char32_t c) {
    const std::optional<uint8_t> byte = KamenickyByte(c);
    if (!byte) {
      return Fail(c < 32 || c == 127 ? "a control character (" + std::to_string(uint32_t(c)) + ") is not text"
                                      : Quoted(c) + " is not in the Kamenický code page");
    }
    if (*byte == kEndOfText) return Fail("\"#\" would end the article");
    if (IsMarkerByte(*byte)) {
      return Fail(Quoted(c) + " is byte " + std::to_string(*byte) + ", which the reader takes for a link marker");
    }
    out_.bytes.push_back(*byte);
    text_ += EncodeUtf8(c);
    ++shown_;
    return true;
  }

  // {id|words} or {id?|words}, starting at line[i] == '{'.
  bool Link(const std::u32string& line, size_t& i) {
    size_t j = i + 1;
    uint32_t id = 0;
    size_t digits = 0;
    // Stopping at four digits keeps `id` at 9999 or less. "{1830|x}" then fails the range check,
    // while "{18300|x}" fails the notation check because a digit stands where "|" should.
    while (j < line.size() && line[j] >= U'0' && line[j] <= U'9' && digits < 4) {
      id = id * 10 + uint32_t(line[j] - U'0');
      ++j;
      ++digits;
    }
    ArticleLink link;
    link.line = lineNumber_;
    if (j < line.size() && line[j] == U'?') {
      link.knownAbsent = true;
      ++j;
    }
    if (digits == 0 || j >= line.size() || line[j] != U'|') {
      return Fail("a link is written {id|words}");
    }
    if (id < article::FirstArticleId || id > article::LastArticleId) {
      return Fail("the link target " + std::to_string(id) + " is not an article number (176 to 226)");
    }
    link.target = static_cast<uint8_t>(id);
    ++j;
    const size_t wordsStart = j;
    // The closing brace is found before the first byte is written, so a malformed link adds
    // nothing to the output.
    while (j < line.size() && line[j] != U'}') {
      if (line[j] == U'{') return Fail("a link cannot hold another link");
      ++j;
    }
    if (j >= line.size()) return Fail("the link to " + std::to_string(id) + " is not closed on its line");
    if (j == wordsStart) return Fail("the link to " + std::to_string(id) + " has no words");
    out_.bytes.push_back(link.target);
    for (size_t k = wordsStart; k < j; ++k) {
      if (!Character(line[k])) return false;
      link.text += EncodeUtf8(line[k]);
    }
    out_.bytes.push_back(kEndOfLink);
    out_.links.push_back(std::move(link));
    // Moves the caller's position past the "}", as Encode does not advance after a link.
    i = j + 1;
    return true;
  }

  uint32_t lineNumber_;
  EncodedArticle& out_;
  uint32_t shown_ = 0;
  std::string text_;
};

}  // namespace

EncodedArticle EncodeArticle(std::string_view source) {
  EncodedArticle out;
  const std::optional<std::u32string> text = DecodeUtf8(source);
  if (!text) {
    out.fault = TextFault{0, "the text is not valid UTF-8"};
    return out;
  }
  const std::vector<std::u32string> lines = SourceLines(*text);
  if (lines.size() > kMaxArticleLines) {
    out.fault = TextFault{0, "the text has " + std::to_string(lines.size()) + " lines, more than " +
                                 std::to_string(kMaxArticleLines)};
    return out;
  }
  for (size_t n = 0; n < lines.size(); ++n) {
    LineEncoder encoder(static_cast<uint32_t>(n + 1), out);
    if (!encoder.Encode(lines[n])) {
      // Drops the half-built article; links and lines gathered before the fault stay in the
      // result.
      out.bytes.clear();
      return out;
    }
    // The last line gets its line end as well: "ab" becomes a, b, CR, LF, "#".
    out.bytes.push_back('\r');
    out.bytes.push_back('\n');
  }
  out.bytes.push_back(kEndOfText);
  return out;
}

}  // namespace folio::tools
