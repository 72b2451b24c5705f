// A byte-level pass over an article file, laid out cell by cell as the
// reader's text store lays it out, that keeps what the store's loader does
// not: the file's lines and their lengths, the end mark, the bytes that look
// like link markers but are characters, the carriage returns that swallow a
// character, and where each link lies both in the file and on the page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "article/article.h"

namespace folio::archive {

// Cells of the rows that the reader can ever show: the store's whole rows.
inline constexpr uint32_t StoreCells = uint32_t(article::TextStoreRows) * article::PageColumns;
// At most this many of one kind of fault are listed per article; the rest
// are only counted.
inline constexpr size_t ListedPerKind = 1000;
// Text kept for the export, per article: characters and lines together.
// That is some 17000 full rows, far past the 537 the reader can show.
inline constexpr size_t KeptTextCells = size_t(1) << 20;

// Places count from 0: rows and columns of the reader's layout, lines and
// columns (characters) of the file.
struct LongLine {
  uint32_t line = 0;
  uint32_t characters = 0;
  uint64_t shift = 0;     // cells by which every later row moves
  uint64_t firstCell = 0;  // where the line begins in the layout
  uint32_t lineFeeds = 0; // line feeds inside it that end no line
};

struct StrayMarker {
  uint32_t line = 0, column = 0;
  uint64_t cell = 0;  // in the layout
  uint8_t byte = 0;
};

struct LostByte {
  uint32_t line = 0;  // the line the carriage return ends
  uint8_t byte = 0;   // what was dropped
};

// A link's cells within one row.
struct LinkPlace {
  uint8_t target = 0;
  uint32_t row = 0, rowColumn = 0, length = 0;
  uint32_t line = 0, column = 0;  // its first character in the file
};

struct TextCell {
  uint8_t link = 0;
  uint8_t byte = 0;
};

struct ArticleScan {
  bool endMark = false;
  uint64_t bytesRead = 0;  // up to and including the end mark
  uint32_t lineBreaks = 0;
  uint64_t cells = 0;      // the layout's cells, closing blanks included
  uint64_t Rows() const { return (cells + article::PageColumns - 1) / article::PageColumns; }
  // The line break count minus 26, as the store sets it, within its ceiling.
  int16_t LastTopLine() const;

  std::vector<LongLine> longLines;
  uint64_t longLineCount = 0;
  std::vector<StrayMarker> strayMarkers;
  uint64_t strayMarkerCount = 0;
  std::vector<LostByte> lostBytes;
  uint64_t lostByteCount = 0;
  // Links within the store's rows, in order; those past them are counted.
  std::vector<LinkPlace> links;
  uint64_t linksPastStore = 0;
  // The first character past the store's rows: its line, when there is one.
  std::optional<uint32_t> firstLineLost;
  // Where each line begins in the layout, and its characters, for lines
  // that begin within the store's rows.
  std::vector<std::pair<uint64_t, uint32_t>> lineStarts;

  // The text by lines, when kept: each character with its link id.
  std::vector<std::vector<TextCell>> lines;
  bool textCut = false;  // more text than KeptTextCells
};

class ArticleScanner {
 public:
  explicit ArticleScanner(bool keepText);
  // False once the end mark has been read: nothing after it counts.
  bool Feed(std::span<const uint8_t> bytes);
  // Ends the text at the end of the file, as the reader does.
  ArticleScan Finish();

 private:
  void Character(uint8_t byte);
  void CloseRow();
  void EndLine();
  void StartLine();

  bool keepText_;
  bool ended_ = false;
  bool afterCarriageReturn_ = false;
  uint8_t column_ = 1;  // the reader's 8-bit column counter
  uint8_t link_ = 0;
  uint32_t lineCharacters_ = 0;
  uint32_t lineFeeds_ = 0;
  uint64_t lineStartCell_ = 0;
  size_t keptCells_ = 0;
  bool hasLastLink_ = false;  // the last linked cell, to join a link's cells
  uint64_t lastLinkCell_ = 0;
  uint8_t lastLinkTarget_ = 0;
  ArticleScan scan_;
};

ArticleScan ScanArticle(std::span<const uint8_t> bytes, bool keepText = false);

// The highest TopLine the scroll controls reach for a LastTopLine.
int32_t HighestTopLine(int16_t lastTopLine);

}  // namespace folio::archive
