// The parse of an article file into the text store's cells, a block at a
// time, shared by the store's load and its parse steps.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "article/article.h"

namespace folio::article::internal {

inline constexpr uint32_t kPageBytes = platform::ExpandedMemory::kPageBytes;
inline constexpr uint8_t kPageShift = 14;
static_assert(kPageBytes == 1u << kPageShift);
static_assert(TextStoreBytes == TextStorePages * kPageBytes);

// Reaching this many line breaks puts LastTopLine at its ceiling: once the
// store is also full, nothing more of the file can change the result.
inline constexpr uint32_t kLinesAtCeiling = uint32_t(MaxLastTopLine) + (PageRows - 1);

// Where a parse stands between two blocks of the file.
struct ParseState {
  // The write offset runs up to the store's end and stops there: an article
  // longer than the store keeps what fits instead of overwriting its start.
  uint32_t writeOffset = 0;
  uint8_t column = 1;  // wraps to 0 after 255 characters
  uint8_t linkId = 0;
  uint32_t lineCount = 0;
  bool dropNext = false;  // the byte after a CR is dropped
  bool ended = false;     // "#" was met

  bool Full() const { return writeOffset >= TextStoreBytes && lineCount >= kLinesAtCeiling; }

  // The cells are already blank; a row is closed by stepping over them.
  void CloseRow() {
    if (column <= PageColumns) writeOffset += 2u * (PageColumns + 1u - column);
    writeOffset = std::min(writeOffset, TextStoreBytes);
  }
};

using StorePages = std::array<uint8_t*, TextStorePages>;

// Parses one block of the file into the store's pages, on from `state`.
void ParseBlock(ParseState& state, const uint8_t* bytes, uint32_t length, const StorePages& pages);

}  // namespace folio::article::internal
