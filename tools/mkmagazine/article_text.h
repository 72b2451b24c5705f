// The magazine's article sources: UTF-8 text with a link notation, turned
// into the reader's article bytes (Kamenický characters, link markers, CR LF
// line ends and the closing "#").
//
// Notation: {183|linked words} links the words to article 183; the bytes are
// the marker 183, the words, and 0. {226?|words} is a link whose article is
// known to be absent. Every other character stands for itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folio::tools {

inline constexpr uint32_t kMaxLineCharacters = 61;
// Line breaks an article may have: its last page then still lies wholly
// inside the reader's text store.
inline constexpr uint32_t kMaxArticleLines = 535;

struct ArticleLink {
  uint8_t target = 0;        // the ArticleId
  uint32_t line = 0;         // 1-based source line
  bool knownAbsent = false;  // written as {id?|...}
  std::string text;          // the linked words, UTF-8
};

struct TextFault {
  uint32_t line = 0;  // 1-based; 0 for the whole text
  std::string what;
};

struct EncodedArticle {
  std::vector<uint8_t> bytes;       // the article file
  std::vector<ArticleLink> links;   // in order of appearance
  std::vector<std::string> lines;   // each line as shown, UTF-8, for checks
  std::optional<TextFault> fault;   // set when the source cannot be encoded
};

// Encodes one article source. Line ends may be LF or CR LF; trailing blanks
// and trailing empty lines are dropped.
EncodedArticle EncodeArticle(std::string_view source);

}  // namespace folio::tools
