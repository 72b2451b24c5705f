// Pieces shared by the engine's source files: window positions, the
// geometry of a chunk, and the row walk that drives the transfers and the
// drawing through the chunks of a buffer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/platform.h"
#include "video/video.h"

namespace folio::video::internal {

inline constexpr uint16_t kGraphicsMode = platform::DisplayAdapter::kGraphicsMode;
inline constexpr uint32_t kPageBytes = platform::ExpandedMemory::kPageBytes;
inline constexpr uint32_t kPageMask = kPageBytes - 1;
inline constexpr uint32_t kPageShift = 14;
inline constexpr uint32_t kChunkMask = ChunkBytes - 1;
inline constexpr uint32_t kChunkShift = 16;
// A buffer is 40 pages: chunks 0 to 9. The walk never maps or touches a
// chunk past them, which would name pages the buffer does not have.
inline constexpr uint32_t kBufferChunks = FrameBufferPages / 4;
// The visible screen: chunks 0 to 3 whole, then this much of chunk 4.
inline constexpr uint32_t kLastChunk = VisibleBytes >> kChunkShift;
inline constexpr uint32_t kLastChunkBytes = VisibleBytes & kChunkMask;

using PageFrame = std::array<uint8_t*, 4>;

// Window position of a bank. Shifts that move every bit out of 16 bits give
// 0, without an undefined shift.
inline uint16_t WindowPosition(uint16_t chunk, uint8_t shift) {
  return shift < 32 ? uint16_t(uint32_t(chunk) << shift) : uint16_t(0);
}

// Whole-page copies between the display window and the page frame, from
// offset 0, `bytes` (at most 65536) long.
inline void CopyWindowToFrame(const uint8_t* window, const PageFrame& frame, uint32_t bytes) {
  for (uint32_t p = 0; p < frame.size() && p * kPageBytes < bytes; ++p)
    std::memcpy(frame[p], window + p * kPageBytes, std::min(kPageBytes, bytes - p * kPageBytes));
}

inline void CopyFrameToWindow(const PageFrame& frame, uint8_t* window, uint32_t bytes) {
  for (uint32_t p = 0; p < frame.size() && p * kPageBytes < bytes; ++p)
    std::memcpy(window + p * kPageBytes, frame[p], std::min(kPageBytes, bytes - p * kPageBytes));
}

// The chunk walk over `rows` rows that start `rowAdvance` bytes apart at the
// linear offset `start`, `rowBytes` bytes of each row touched (none when it
// is 0 or below). Linear offsets are 32-bit; a chunk is entered (CurrentChunk
// set to it, `map` called, CurrentChunk advanced past it) whenever the walk
// moves into another chunk, so the mappings follow the same chunks as a
// byte-by-byte walk with a 16-bit offset. Each row is cut at chunk and 16 KB
// page boundaries and every piece is handed to
// `piece(offsetInChunk, length, row, column)`; a piece never leaves one
// physical page. Chunks past the buffer's end are neither mapped nor touched.
template <typename Map, typename Piece>
void WalkRows(uint16_t& currentChunk, uint32_t start, int32_t rowBytes, int32_t rowAdvance,
              int32_t rows, Map map, Piece piece) {
  uint32_t entered = start >> kChunkShift;
  auto enter = [&](uint32_t chunk) {
    entered = chunk;
    currentChunk = uint16_t(chunk);
    if (chunk < kBufferChunks) map();
    currentChunk = uint16_t(chunk + 1);
  };
  enter(entered);

  const uint32_t length = rowBytes > 0 ? uint32_t(rowBytes) : 0;
  uint32_t linear = start;
  for (int32_t row = 0; row < rows; ++row, linear += uint32_t(rowAdvance)) {
    if (length == 0) continue;
    // Most rows lie inside one page of the chunk mapped last: one piece.
    if ((linear >> kChunkShift) == entered && (linear & kPageMask) + length <= kPageBytes) {
      if (entered < kBufferChunks) piece(uint16_t(linear & kChunkMask), length, uint32_t(row), 0u);
      continue;
    }
    uint32_t position = linear;
    uint32_t column = 0;
    for (uint32_t left = length; left != 0;) {
      const uint32_t chunk = position >> kChunkShift;
      if (chunk != entered) enter(chunk);
      const uint32_t offset = position & kChunkMask;
      const uint32_t run = std::min(left, kPageBytes - (offset & kPageMask));
      if (chunk < kBufferChunks) piece(uint16_t(offset), run, uint32_t(row), column);
      position += run;
      column += run;
      left -= run;
    }
  }
  // The step past the last row may still cross into the next chunk.
  if ((linear >> kChunkShift) != entered) enter(linear >> kChunkShift);
}

// The chunk mapped and CurrentChunk that WalkRows over the same rows leaves,
// without walking them: the walk enters the chunk of the offset past its
// last row last. When that chunk lies past the buffer, or the offsets wrap,
// the rows are walked.
template <typename Map>
void EndWalk(uint16_t& currentChunk, uint32_t start, int32_t rowBytes, int32_t rowAdvance, int32_t rows, Map map) {
  const uint64_t end = uint64_t(start) + uint64_t(std::max(rows, int32_t(0))) * uint64_t(uint32_t(rowAdvance));
  if (rowAdvance >= 0 && (end >> kChunkShift) < kBufferChunks) {
    currentChunk = uint16_t(end >> kChunkShift);
    map();
    currentChunk = uint16_t(currentChunk + 1);
    return;
  }
  WalkRows(currentChunk, start, rowBytes, rowAdvance, rows, map, [](uint16_t, uint32_t, uint32_t, uint32_t) {});
}

// Whole pages between two physical pages, 64 bytes a step. The two pages
// are either distinct or the same page (a handle mapped on both halves),
// never partly overlapping; each step reads before it writes, so the same
// page on both sides is left as it was. `bytes` is a multiple of 64.
inline void CopyPage(uint8_t* target, const uint8_t* source, uint32_t bytes) {
#if defined(__SSE2__)
  for (uint32_t i = 0; i < bytes; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i + 48), d);
  }
#else
  std::memmove(target, source, bytes);
#endif
}

// The runs of the transfers and the drawing are short (8 to 96 bytes a row)
// and many: they are moved inline, 16 bytes at a time, rather than by a
// call. A run that is not a multiple of 16 ends with a move that overlaps
// the one before it; its bytes are read before anything of the run is
// written, so no read waits for an overlapping write. Source and target
// never overlap.
inline void CopyRun(uint8_t* target, const uint8_t* source, uint32_t bytes) {
  if (bytes > 128) {
    std::memcpy(target, source, bytes);
    return;
  }
  if (bytes >= 16) {
    uint8_t tail[16];
    std::memcpy(tail, source + bytes - 16, 16);
    for (uint32_t i = 0; i + 16 < bytes; i += 16) std::memcpy(target + i, source + i, 16);
    std::memcpy(target + bytes - 16, tail, 16);
    return;
  }
  if (bytes >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, source, 8);
    std::memcpy(&tail, source + bytes - 8, 8);
    std::memcpy(target, &head, 8);
    std::memcpy(target + bytes - 8, &tail, 8);
    return;
  }
  for (uint32_t i = 0; i < bytes; ++i) target[i] = source[i];
}

// The sprite bytes that are not 0 over the target: each byte of the result
// is the source byte, or the target byte where the source is 0. Done 16
// bytes at a time as CopyRun does; the overlapping last move blends the
// target as it was before the run, which gives the overlapped bytes the
// same values that the move before wrote.
inline void CopyNonZero(uint8_t* target, const uint8_t* source, uint32_t bytes) {
#if defined(__SSE2__)
  if (bytes >= 16) {
    const __m128i zero = _mm_setzero_si128();
    auto blend = [&](uint32_t at) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at));
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + at));
      const __m128i transparent = _mm_cmpeq_epi8(s, zero);
      return _mm_or_si128(_mm_and_si128(transparent, t), _mm_andnot_si128(transparent, s));
    };
    const __m128i tail = blend(bytes - 16);
    for (uint32_t i = 0; i + 16 < bytes; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), blend(i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + bytes - 16), tail);
    return;
  }
#endif
  for (uint32_t i = 0; i < bytes; ++i)
    if (source[i] != 0) target[i] = source[i];
}

// Row length and source skip after the right-edge clip (a signed comparison).
struct Clip {
  int32_t length;
  int32_t skip;
};

inline Clip ClipRight(int32_t x, int32_t width) {
  if (x > int32_t(ScreenWidth) - width) {
    const int32_t length = int32_t(ScreenWidth) - x;
    return {length, width - length};
  }
  return {width, 0};
}

// The step from the end of one drawn row to column X of the next: V bytes
// touched (none when V is 0 or below), then ScreenWidth - V.
inline int32_t RowAdvance(int32_t length) {
  return std::max(length, int32_t(0)) + int32_t(ScreenWidth) - length;
}

// Linear offset of (x, y), computed in 32 bits.
inline uint32_t LinearOffset(int16_t x, int16_t y) {
  return uint32_t(int32_t(y) * int32_t(ScreenWidth) + int32_t(x));
}

}  // namespace folio::video::internal
