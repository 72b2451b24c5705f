/*
 * Turns an article's raw bytes into a cell-by-cell layout and a tally of its faults. Feed sorts
 * each byte into link change, carriage return, end mark or character; Character places a character
 * in the next cell, and CloseRow pads with blanks when a line or the text ends. The state lives in
 * the scanner between calls, so a file may arrive in blocks cut at any byte. Finish must come last
 * and only once, because it moves the result out.
 */
#include "tools/common/archive_article.h"

#include <algorithm>

namespace folio::archive {

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kEndMark = '#';
constexpr uint8_t kEndOfLink = 0;
constexpr uint32_t kColumns = article::PageColumns;

bool IsMarker(uint8_t byte) { return byte >= article::FirstArticleId && byte <= article::LastArticleId; }

}  // namespace

// The subtraction is done in 64 bits so that a short text gives a negative number instead of
// wrapping: 10 line breaks give 10 - 26 = -16. The ceiling is applied before the narrowing to
// int16_t.
int16_t ArticleScan::LastTopLine() const {
  return int16_t(std::min<int64_t>(int64_t(lineBreaks) - (article::PageRows - 1), article::MaxLastTopLine));
}

int32_t HighestTopLine(int16_t lastTopLine) {
  // Steps of two from 0 stop at the first row not below LastTopLine; the
  // right button jumps to LastTopLine itself.
  if (lastTopLine <= 0) return 0;
  // An odd 7 gives 8; an even 8 stays 8.
  return (lastTopLine % 2 == 0) ? lastTopLine : lastTopLine + 1;
}

ArticleScanner::ArticleScanner(bool keepText) : keepText_(keepText) { StartLine(); }

void ArticleScanner::StartLine() {
  lineCharacters_ = 0;
  lineFeeds_ = 0;
  lineStartCell_ = scan_.cells;
  if (scan_.cells < StoreCells) scan_.lineStarts.push_back({scan_.cells, 0});
  if (keepText_) {
    // A line costs one unit of the budget even when empty, so a file of nothing but line ends is
    // bounded too.
    if (keptCells_ < KeptTextCells) {
      scan_.lines.emplace_back();
      ++keptCells_;
    } else {
      scan_.textCut = true;
    }
  }
}

void ArticleScanner::Character(uint8_t byte) {
  const uint64_t cell = scan_.cells;
  const uint32_t line = scan_.lineBreaks;
  const uint64_t row = cell / kColumns, col = cell % kColumns;
  if (byte > article::LastArticleId) {
    if (scan_.strayMarkers.size() < ListedPerKind)
      scan_.strayMarkers.push_back({line, lineCharacters_, cell, byte});
    ++scan_.strayMarkerCount;
  }
  if (byte == kLineFeed) ++lineFeeds_;
  if (link_ != 0) {
    // A link's cells in one row make one place.
    const bool continues = hasLastLink_ && lastLinkCell_ + 1 == cell && lastLinkTarget_ == link_ && col != 0;
    if (cell < StoreCells) {
      if (continues)
        ++scan_.links.back().length;
      else
        scan_.links.push_back({link_, uint32_t(row), uint32_t(col), 1, line, lineCharacters_});
    } else if (!continues) {
      // StoreCells is a whole number of rows, so a link crossing that limit starts anew at column
      // 0 and is counted here.
      ++scan_.linksPastStore;
    }
    hasLastLink_ = true;
    lastLinkCell_ = cell;
    lastLinkTarget_ = link_;
  }
  if (cell >= StoreCells && !scan_.firstLineLost) scan_.firstLineLost = line;
  if (keepText_) {
    if (keptCells_ < KeptTextCells && !scan_.textCut) {
      scan_.lines.back().push_back({link_, byte});
      ++keptCells_;
    } else {
      scan_.textCut = true;
    }
  }
  ++scan_.cells;
  column_ = uint8_t(column_ + 1);
  ++lineCharacters_;
}

void ArticleScanner::CloseRow() {
  // StartLine made an entry under this same test, so back() is the current line's.
  if (lineStartCell_ < StoreCells) scan_.lineStarts.back().second = lineCharacters_;
  // An empty line has column_ 1 and gets a whole blank row; one of kColumns characters gets none.
  // The 8-bit counter wraps, so a line of 255 characters leaves 0 and gets kColumns + 1 blanks.
  if (column_ <= kColumns) scan_.cells += kColumns + 1u - column_;
  if (lineCharacters_ > kColumns) {
    if (scan_.longLines.size() < ListedPerKind) {
      const uint64_t taken = scan_.cells - lineStartCell_;
      scan_.longLines.push_back(
          {scan_.lineBreaks, lineCharacters_, taken - kColumns, lineStartCell_, lineFeeds_});
    }
    ++scan_.longLineCount;
  }
  column_ = 1;
}

void ArticleScanner::EndLine() {
  CloseRow();
  ++scan_.lineBreaks;
  StartLine();
}

bool ArticleScanner::Feed(std::span<const uint8_t> bytes) {
  if (ended_) return false;
  for (const uint8_t byte : bytes) {
    ++scan_.bytesRead;
    if (afterCarriageReturn_) {
      // The byte after a carriage return is dropped unread.
      afterCarriageReturn_ = false;
      if (byte != kLineFeed) {
        if (scan_.lostBytes.size() < ListedPerKind) scan_.lostBytes.push_back({scan_.lineBreaks, byte});
        ++scan_.lostByteCount;
      }
      EndLine();
      // The dropped byte is still tested for the end mark, which here closes one more, blank row.
      // A link marker dropped in this place leaves link_ unchanged.
      if (byte == kEndMark) {
        CloseRow();
        scan_.endMark = true;
        ended_ = true;
        return false;
      }
      continue;
    }
    if (byte == kEndOfLink) {
      link_ = 0;
    } else if (IsMarker(byte)) {
      link_ = byte;
    } else if (byte == kCarriageReturn) {
      afterCarriageReturn_ = true;
    } else if (byte == kEndMark) {
      CloseRow();
      scan_.endMark = true;
      ended_ = true;
      return false;
    } else {
      Character(byte);
    }
  }
  return true;
}

ArticleScan ArticleScanner::Finish() {
  if (!ended_) {
    // The end of the file ends the text as the end mark does; a carriage
    // return just before it still ends its line.
    if (afterCarriageReturn_) {
      afterCarriageReturn_ = false;
      EndLine();
    }
    CloseRow();
    ended_ = true;
  }
  return std::move(scan_);
}

ArticleScan ScanArticle(std::span<const uint8_t> bytes, bool keepText) {
  ArticleScanner scanner(keepText);
  scanner.Feed(bytes);
  return scanner.Finish();
}

}  // namespace folio::archive
