// The article text of a magazine source: UTF-8, one reader line a line, with
// a small markup for the bytes that are not characters, so that every byte
// of the article survives the way to text and back.
//
//   {181|linked words}   the link marker 181, the words, and the 0 byte that
//                        ends the link ("{" and a number 176 to 226 and "|"
//                        is the marker alone; "}" is a 0 byte alone)
//   {226?|words}         the same, to an article known to be absent
//   a line end           CR LF, the reader's line end
//   \r                   a CR not followed by LF (the reader drops the next byte)
//   \xNN                 the byte NN (hexadecimal): control codes, a lone LF
//   \{  \}  \\           the characters {, } and the backslash
//   \ at a line's end    joins the next line to it: no byte
//
// Every other character is encoded into the code page. The end mark "#" is
// not part of the text: the file's end stands for it.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/codepage.h"

namespace folio::source {

// The reader's row: lines longer than this run into the next row.
inline constexpr uint32_t kRowCharacters = 61;

struct TextPlace {
  uint32_t line = 0, column = 0;  // from 1, in characters of the text
  std::string what;               // one sentence
};

struct EncodedText {
  std::vector<uint8_t> bytes;
  std::vector<TextPlace> errors;    // nothing is usable when there is one
  std::vector<TextPlace> warnings;  // lines longer than a row
  std::vector<uint8_t> knownAbsent; // ids linked as {id?|...}
};

// The article's bytes before its end mark, as text. Links to the ids that
// `absent` holds are written as known to be absent.
std::string DecodeArticleText(std::span<const uint8_t> bytes, archive::CodePage page,
                              const std::bitset<256>& absent = {});

// The text back to bytes.
EncodedText EncodeArticleText(std::string_view text, archive::CodePage page);

}  // namespace folio::source
