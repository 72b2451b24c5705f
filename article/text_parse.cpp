// The parse of an article file into the text store: characters, link
// bytes and line ends turned into rows of 61 cells, 64 bytes at a time where
// the processor's moves allow, step by step elsewhere.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "article/text_parse.h"
#include "article/wide_moves.h"

namespace folio::article {

namespace internal {

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kEndOfText = '#';
constexpr uint8_t kEndOfLink = 0;

bool IsLinkMarker(uint8_t byte) { return byte >= FirstArticleId && byte <= LastArticleId; }

#if defined(__SSE2__)
// Of 16 bytes: how many, from the first, are plain characters (none of 0,
// CR, "#" or a link marker), which are link bytes (0 or a marker) and which
// end a line or the text (CR, "#"), a bit for each.
struct Window {
  uint32_t plain;
  uint32_t links;
  uint32_t ends;
  __m128i bytes;
  __m128i linkLanes;
};

Window Classify(const uint8_t* bytes) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i zero = _mm_setzero_si128();
  const __m128i fromFirstMarker = _mm_sub_epi8(v, _mm_set1_epi8(char(FirstArticleId)));
  const __m128i marker = _mm_cmpeq_epi8(
      _mm_subs_epu8(fromFirstMarker, _mm_set1_epi8(char(LastArticleId - FirstArticleId))), zero);
  const __m128i link = _mm_or_si128(_mm_cmpeq_epi8(v, zero), marker);
  const __m128i end = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(kCarriageReturn))),
                                   _mm_cmpeq_epi8(v, _mm_set1_epi8(char(kEndOfText))));
  const uint32_t links = uint32_t(_mm_movemask_epi8(link));
  const uint32_t ends = uint32_t(_mm_movemask_epi8(end));
  const uint32_t control = links | ends;
  return {control == 0 ? 16u : uint32_t(__builtin_ctz(control)), links, ends, v, link};
}

// Lanes below n (0 to 16) of a vector.
__m128i LanesBelow(uint32_t n) {
  const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_cmpgt_epi8(_mm_set1_epi8(char(n)), lane);
}

// A byte in every lane, from a 32-bit register (the compiler's own way may
// store the byte and load it back as 32 bits, which stalls).
__m128i Broadcast(uint8_t byte) { return _mm_shuffle_epi32(_mm_cvtsi32_si128(int(uint32_t(byte) * 0x01010101u)), 0); }

// 16 bytes of a link byte before every character, in the even lanes or
// the odd ones, as 8 cells: the characters' lanes, and the lanes just
// before them (the link carried in before the first), each packed into 8
// bytes.
void StorePairs(uint8_t* out, __m128i bytes, bool even, uint8_t carried) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i zero = _mm_setzero_si128();
  const __m128i before = even ? bytes : _mm_or_si128(_mm_slli_si128(bytes, 1), _mm_cvtsi32_si128(carried));
  const __m128i characters16 = even ? _mm_srli_epi16(bytes, 8) : _mm_and_si128(bytes, low);
  const __m128i cellLinks = _mm_packus_epi16(_mm_and_si128(before, low), zero);
  const __m128i cellCharacters = _mm_packus_epi16(characters16, zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(cellLinks, cellCharacters));
}

// The first n lanes of a window, characters and link bytes with no CR or
// "#" among them, stored as a run of cells: each character takes the link
// in force before it, the last link byte before it in the window or else
// the one carried in. The caller makes sure 32 bytes fit in the page and
// the store.
void StoreLanes(ParseState& s, const Window& w, const uint8_t* bytes, uint32_t n, const StorePages& pages) {
  uint8_t* out = pages[s.writeOffset >> kPageShift] + (s.writeOffset & (kPageBytes - 1));
  const uint32_t linkLanes = w.links & ((1u << n) - 1u);
  __m128i characters = w.bytes;
  __m128i links = Broadcast(s.linkId);
  uint32_t count = n;
  if (linkLanes != 0) {
    if (n == 16 && (linkLanes == 0x5555u || linkLanes == 0xAAAAu)) {
      // A link byte before every character, the worst case of the format.
      StorePairs(out, w.bytes, linkLanes == 0x5555u, s.linkId);
      s.linkId = bytes[31 - __builtin_clz(linkLanes)];
      s.writeOffset += 16;
      s.column = uint8_t(s.column + 8);
      return;
    }
    // The link bytes' values carried forward lane by lane (1, 2, 4, 8
    // lanes) over the lanes after them.
    __m128i value = _mm_and_si128(w.bytes, w.linkLanes);
    __m128i has = w.linkLanes;
    const auto step = [&](__m128i shiftedValue, __m128i shiftedHas) {
      value = _mm_or_si128(value, _mm_andnot_si128(has, shiftedValue));
      has = _mm_or_si128(has, shiftedHas);
    };
    step(_mm_slli_si128(value, 1), _mm_slli_si128(has, 1));
    step(_mm_slli_si128(value, 2), _mm_slli_si128(has, 2));
    step(_mm_slli_si128(value, 4), _mm_slli_si128(has, 4));
    step(_mm_slli_si128(value, 8), _mm_slli_si128(has, 8));
    links = _mm_or_si128(value, _mm_andnot_si128(has, links));
    s.linkId = bytes[31 - __builtin_clz(linkLanes)];
    // More than four link bytes (no population count: the processor's
    // baseline has none).
    uint32_t beyondFour = linkLanes;
    for (int k = 0; k < 4; ++k) beyondFour &= beyondFour - 1u;
    if (beyondFour != 0) {
      // Many link bytes: every lane's cell is stored at the next place,
      // which advances only past a character, so a link byte's cell is
      // overwritten by the next character's; the place after the last
      // character is cleared again (the store is blank past the write
      // offset).
      alignas(16) uint8_t cells[32];
      _mm_store_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(links, w.bytes));
      _mm_store_si128(reinterpret_cast<__m128i*>(cells + 16), _mm_unpackhi_epi8(links, w.bytes));
      uint32_t at = 0;
      for (uint32_t k = 0; k < n; ++k) {
        std::memcpy(out + 2 * at, cells + 2 * k, 2);
        at += ((linkLanes >> k) & 1u) ^ 1u;
      }
      std::memset(out + 2 * at, 0, 2);
      s.writeOffset += 2 * at;
      s.column = uint8_t(s.column + at);
      return;
    }
    // A few link bytes: each one's lane is taken out, the lanes above it
    // moved down by one, from the highest down so that the lower ones
    // stay where they are.
    for (uint32_t left = linkLanes; left != 0;) {
      const uint32_t lane = 31 - uint32_t(__builtin_clz(left));
      left &= ~(1u << lane);
      --count;
      const __m128i below = LanesBelow(lane);
      characters =
          _mm_or_si128(_mm_and_si128(below, characters), _mm_andnot_si128(below, _mm_srli_si128(characters, 1)));
      links = _mm_or_si128(_mm_and_si128(below, links), _mm_andnot_si128(below, _mm_srli_si128(links, 1)));
    }
  }
  // Cells past the run are stored blank, as the store is past the write offset.
  const __m128i kept = LanesBelow(count);
  characters = _mm_and_si128(characters, kept);
  links = _mm_and_si128(links, kept);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(links, characters));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(links, characters));
  s.writeOffset += 2 * count;
  s.column = uint8_t(s.column + count);
}

// From 16 - n: n lanes of ones, then zeros.
alignas(16) constexpr uint8_t kLanesBelow[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// `count` characters as cells of one link at `out`, 16 at a time; the
// lanes past the last are stored blank (the store is blank past the write
// offset), so up to 32 bytes past the run's cells are written, and up to 16
// bytes past the characters read.
[[gnu::always_inline]] inline void StoreRun(uint8_t* out, const uint8_t* bytes, uint32_t count, uint8_t linkId) {
  const __m128i link = Broadcast(linkId);
  for (; count > 16; count -= 16, bytes += 16, out += 32) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(link, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(link, v));
  }
  const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanesBelow + 16 - count));
  const __m128i characters = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), kept);
  const __m128i links = _mm_and_si128(link, kept);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(links, characters));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(links, characters));
}
#endif

// How many of the bytes come before the first CR or "#" (all of them when
// there is none).
uint32_t LinesEndAt(const uint8_t* bytes, uint32_t length) {
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(char(kCarriageReturn));
  const __m128i end = _mm_set1_epi8(char(kEndOfText));
  for (; i + 16 <= length; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, end))));
    if (mask != 0) return i + uint32_t(__builtin_ctz(mask));
  }
#endif
  for (; i < length; ++i)
    if (bytes[i] == kCarriageReturn || bytes[i] == kEndOfText) return i;
  return length;
}

#if defined(__SSE2__)
// Stores `count` plain characters as cells of the current link, one at a
// time (near the end of a page or of the store). The caller makes sure they
// all fit in the store.
void StorePlain(ParseState& s, const uint8_t* bytes, uint32_t count, const StorePages& pages) {
  for (uint32_t k = 0; k < count; ++k) {
    // Cells are 2 bytes at even offsets, so none straddles a page.
    uint8_t* cell = pages[s.writeOffset >> kPageShift] + (s.writeOffset & (kPageBytes - 1));
    cell[0] = s.linkId;
    cell[1] = bytes[k];
    s.writeOffset += 2;
  }
  s.column = uint8_t(s.column + count);
}
#endif

bool IsLineEnd(uint8_t byte) { return byte == kCarriageReturn || byte == kEndOfText; }

// Characters mixed with link bytes, one at a time, up to the next CR or "#",
// the end of the store or `end`; returns where it stopped.
uint32_t ParseBytes(ParseState& s, const uint8_t* bytes, uint32_t end, uint32_t i, const StorePages& pages) {
  for (; i < end; ++i) {
    const uint8_t byte = bytes[i];
    if (byte == kEndOfLink || IsLinkMarker(byte)) {
      s.linkId = byte;  // a 0 byte ends the link: link id 0
    } else if (IsLineEnd(byte)) {
      break;
    } else if (s.writeOffset < TextStoreBytes) {
      uint8_t* cell = pages[s.writeOffset >> kPageShift] + (s.writeOffset & (kPageBytes - 1));
      cell[0] = s.linkId;
      cell[1] = byte;
      s.writeOffset += 2;
      s.column = uint8_t(s.column + 1);
    } else {
      s.column = uint8_t(s.column + 1);
    }
  }
  return i;
}

#if defined(__SSE2__)
// The parse of 64 bytes at once reads 16 past them (a run's last 16 lanes
// start below 64, a CR's dropped byte is read) and writes, of its page, at
// most 64 cells and the blank lanes past them.
constexpr uint32_t kChunkBytes = 64;
constexpr uint32_t kChunkReads = kChunkBytes + 16;
constexpr uint32_t kChunkRoom = 2 * kChunkBytes + 32;
// More link bytes than this in 64 are stored window by window (the lanes
// of each link byte taken out), fewer as runs between them. After 64 of
// many, this many bytes go window by window before the next 64 are looked
// at whole.
constexpr uint32_t kDenseLinks = 12;
constexpr uint32_t kDenseStretch = 1024;
// Link bytes in the even lanes of 64, before every character.
constexpr uint64_t kEvenLanes = 0x5555555555555555u;

// Takes the CR or "#" at bytes[i], a CR with the byte it drops (which the
// caller makes sure is there), and returns where the parse goes on.
[[gnu::always_inline]] inline uint32_t TakeLineEnd(ParseState& s, const uint8_t* bytes, uint32_t i) {
  if (bytes[i] == kEndOfText) {
    s.CloseRow();
    s.ended = true;
    return i + 1;
  }
  ++s.lineCount;
  s.CloseRow();
  s.column = 1;
  if (bytes[i + 1] == kEndOfText) {  // CR "#" ends the text as CR LF "#" does
    s.CloseRow();
    s.ended = true;
  }
  return i + 2;
}
#endif

#if FOLIO_WIDE_MOVES
// For each set of cells of a group of 8 to leave out (a bit per cell), the
// byte shuffle that moves the others down in order and clears the lanes
// after them.
struct CompactShuffles {
  alignas(16) uint8_t lanes[256][16];
};

constexpr CompactShuffles MakeCompactShuffles() {
  CompactShuffles table{};
  for (uint32_t drop = 0; drop < 256; ++drop) {
    uint32_t at = 0;
    for (uint32_t cell = 0; cell < 8; ++cell) {
      if ((drop >> cell) & 1u) continue;
      table.lanes[drop][2 * at] = uint8_t(2 * cell);
      table.lanes[drop][2 * at + 1] = uint8_t(2 * cell + 1);
      ++at;
    }
    for (; at < 8; ++at) table.lanes[drop][2 * at] = table.lanes[drop][2 * at + 1] = 0x80;
  }
  return table;
}

constexpr CompactShuffles kCompactShuffles = MakeCompactShuffles();

#define FOLIO_WIDE [[gnu::target("avx2,popcnt")]]

// The link in force after the link bytes among the lanes of `lanes`
// (bits of the 64 lanes of `chunk`), or `before` if there are none.
[[gnu::always_inline]] inline uint8_t LinkAfter(const uint8_t* chunk, uint64_t lanes, uint8_t before) {
  return lanes == 0 ? before : chunk[63 - __builtin_clzll(lanes)];
}

// Of 64 bytes: the bytes, the link bytes (0 or a marker), each a lane of
// ones in `linkLanes` and a bit in `links`, the CRs and the "#"s a bit each.
struct WideMasks {
  __m256i bytes[2];
  __m256i linkLanes[2];
  uint64_t links;
  uint64_t crs;
  uint64_t marks;
};

FOLIO_WIDE [[gnu::always_inline]] inline WideMasks ClassifyChunk(const uint8_t* chunk) {
  WideMasks m;
  const __m256i zero = _mm256_setzero_si256();
  uint32_t links[2], crs[2], marks[2];
  for (uint32_t h = 0; h < 2; ++h) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk + 32 * h));
    const __m256i fromFirstMarker = _mm256_sub_epi8(v, _mm256_set1_epi8(char(FirstArticleId)));
    const __m256i marker = _mm256_cmpeq_epi8(
        _mm256_subs_epu8(fromFirstMarker, _mm256_set1_epi8(char(LastArticleId - FirstArticleId))), zero);
    m.bytes[h] = v;
    m.linkLanes[h] = _mm256_or_si256(_mm256_cmpeq_epi8(v, zero), marker);
    links[h] = uint32_t(_mm256_movemask_epi8(m.linkLanes[h]));
    crs[h] = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(char(kCarriageReturn)))));
    marks[h] = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(char(kEndOfText)))));
  }
  m.links = uint64_t(links[0]) | uint64_t(links[1]) << 32;
  m.crs = uint64_t(crs[0]) | uint64_t(crs[1]) << 32;
  m.marks = uint64_t(marks[0]) | uint64_t(marks[1]) << 32;
  return m;
}

// More link bytes and line ends than this in 64 are taken with all the
// cells at once, fewer as runs between them (which cost more for each).
constexpr uint32_t kSparseControls = 8;

// The link in force at each of 32 lanes, two halves of 16 each carrying in
// their own link from before them: the lane number (from 1) of the last
// link byte at or before each lane, carried up by 1, 2, 4 and 8 lanes as a
// maximum, picks that byte, or with 0 the link carried in. (A link byte's
// own lane gets a value that its cell, left out, never shows.)
FOLIO_WIDE [[gnu::always_inline]] inline __m256i LinksInForce(__m256i v, __m256i linkLanes, uint8_t carriedLow,
                                                             uint8_t carriedHigh) {
  const __m256i number = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,  //
                                          1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  __m256i last = _mm256_and_si256(linkLanes, number);
  last = _mm256_max_epu8(last, _mm256_slli_si256(last, 1));
  last = _mm256_max_epu8(last, _mm256_slli_si256(last, 2));
  last = _mm256_max_epu8(last, _mm256_slli_si256(last, 4));
  last = _mm256_max_epu8(last, _mm256_slli_si256(last, 8));
  const __m256i carried = _mm256_set_m128i(_mm_set1_epi8(char(carriedHigh)), _mm_set1_epi8(char(carriedLow)));
  // Per half: the link carried in, then the half's first 15 bytes.
  return _mm256_shuffle_epi8(_mm256_alignr_epi8(v, carried, 15), last);
}

// Where the parse of 64 bytes stands, cell by cell.
struct WideCursor {
  uint32_t at;     // the write offset
  uint8_t column;
};

// The cells of a group but those in `leftOut`, stored in order at the
// cursor, blank after them.
FOLIO_WIDE [[gnu::always_inline]] inline void StoreKept(WideCursor& c, __m128i group, uint32_t leftOut, uint8_t* page,
                                                       uint32_t pageStart) {
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(page + (c.at - pageStart)),
      _mm_shuffle_epi8(group, _mm_load_si128(reinterpret_cast<const __m128i*>(kCompactShuffles.lanes[leftOut]))));
  const uint32_t count = 8u - uint32_t(__builtin_popcount(leftOut));
  c.at += 2 * count;
  c.column = uint8_t(c.column + count);
}

// The cells of a group of 8 lanes but those in `out`, stored at the
// cursor, each CR among the group (`rowEnds`) closing its row between the
// cells before it and those after. Returns 0, or if a row closed near the
// page's end (`limit`) 1 + the lane of its CR, with the state after it.
FOLIO_WIDE [[gnu::always_inline]] inline uint32_t StoreGroup(ParseState& s, WideCursor& c, __m128i group,
                                                            uint32_t out, uint32_t rowEnds, uint8_t* page,
                                                            uint32_t pageStart, uint32_t limit) {
  uint32_t done = 0;  // lanes of the group already stored
  for (; rowEnds != 0; rowEnds &= rowEnds - 1u) {
    const uint32_t lane = uint32_t(__builtin_ctz(rowEnds));
    StoreKept(c, group, out | done | (0xFFu << lane & 0xFFu), page, pageStart);
    s.writeOffset = c.at;
    s.column = c.column;
    ++s.lineCount;
    s.CloseRow();
    s.column = 1;
    c.at = s.writeOffset;
    c.column = 1;
    done = (2u << lane) - 1u;
    if (c.at > limit) return lane + 1;
  }
  StoreKept(c, group, out | done, page, pageStart);
  return 0;
}

// 32 lanes' cells, each its link in force and its character, as 4 groups
// of 8 in order.
FOLIO_WIDE [[gnu::always_inline]] inline void GroupCells(__m128i* groups, __m256i inForce, __m256i v) {
  const __m256i a = _mm256_unpacklo_epi8(inForce, v);  // cells 0-7 and 16-23
  const __m256i b = _mm256_unpackhi_epi8(inForce, v);  // cells 8-15 and 24-31
  groups[0] = _mm256_castsi256_si128(a);
  groups[1] = _mm256_castsi256_si128(b);
  groups[2] = _mm256_extracti128_si256(a, 1);
  groups[3] = _mm256_extracti128_si256(b, 1);
}

// Parses 64 bytes at once where the page has room for what they write:
// every lane's cell (its character and the link in force) is made at once,
// and the cells of each group of 8 lanes stored with the link bytes, CRs
// and the bytes they drop left out by one byte shuffle; each CR closes its
// row between the two parts of its group. Returns how many bytes were
// taken: 0 if the 64 hold what is left to the other steps (a "#", a CR
// that drops a CR, a link byte or a "#"), fewer than 64 if a row closed
// near the page's end (`limit`).
FOLIO_WIDE [[gnu::always_inline]] inline uint32_t ParseWide(ParseState& s, const uint8_t* chunk, uint8_t* page,
                                                           uint32_t pageStart, uint32_t limit,
                                                           const WideMasks& m) {
  const uint64_t links = m.links;
  const uint64_t crs = m.crs;
  const uint64_t dropped = crs << 1;
  if (m.marks != 0 || (dropped & (crs | links)) != 0 || (crs >> 63 != 0 && chunk[kChunkBytes] == kEndOfText))
    return 0;
  const uint64_t leftOut = links | crs | dropped;

  const uint8_t carried1 = LinkAfter(chunk, links & 0xFFFFu, s.linkId);
  const uint8_t carried2 = LinkAfter(chunk, links & 0xFFFFFFFFu, s.linkId);
  const uint8_t carried3 = LinkAfter(chunk, links & 0xFFFFFFFFFFFFu, s.linkId);
  __m128i groups[kChunkBytes / 8];
  GroupCells(groups, LinksInForce(m.bytes[0], m.linkLanes[0], s.linkId, carried1), m.bytes[0]);
  GroupCells(groups + 4, LinksInForce(m.bytes[1], m.linkLanes[1], carried2, carried3), m.bytes[1]);

  WideCursor c{s.writeOffset, s.column};
#pragma GCC unroll 8
  for (uint32_t g = 0; g < kChunkBytes / 8; ++g) {
    const uint32_t closed = StoreGroup(s, c, groups[g], uint32_t(leftOut >> (8 * g)) & 0xFFu,
                                       uint32_t(crs >> (8 * g)) & 0xFFu, page, pageStart, limit);
    if (closed != 0) {  // the row closed near the page's end: the rest is left
      const uint32_t crLane = 8 * g + closed - 1;
      s.linkId = LinkAfter(chunk, links & ((uint64_t(2) << crLane) - 1u), s.linkId);
      return crLane + 2;
    }
  }
  s.writeOffset = c.at;
  s.column = c.column;
  s.linkId = LinkAfter(chunk, links, s.linkId);
  return kChunkBytes + uint32_t(crs >> 63);  // a CR in the last lane drops the byte after the 64
}

bool gWideParse = internal::ProcessorHasWideMoves();
#endif

// One step of the parse at bytes[i], where 64 bytes cannot be taken at
// once: near the end of a page, of the store or of the block, after a CR
// whose dropped byte is in the next block, and in text of many link bytes.
// What comes before the first CR or "#" of 16 bytes is stored at once, near
// the end of a page or of the store a run of characters, and elsewhere
// bytes one at a time. Inline, and the state passed by reference rather
// than by value: a copied state is packed into words from its bytes and
// read back whole, which stalls.
[[gnu::always_inline]] inline uint32_t ParseStep(ParseState& s, const uint8_t* bytes, uint32_t length, uint32_t i,
                                                 const StorePages& pages) {
  if (s.writeOffset >= TextStoreBytes && !s.dropNext) {
    // The store is full: only a line break or the end mark can still
    // change the result, so the bytes up to the next one are passed over.
    i += LinesEndAt(bytes + i, length - i);
    if (i == length) return i;
  }
  if (!s.dropNext) {
#if defined(__SSE2__)
    if (length - i >= 16) {
      const Window window = Classify(bytes + i);
      if (window.links == 0xFFFFu) {  // 0 bytes and markers: the last one holds
        s.linkId = bytes[i + 15];
        return i + 16;
      }
      if (s.writeOffset + 32 <= TextStoreBytes && (s.writeOffset & (kPageBytes - 1)) + 32 <= kPageBytes) {
        // Everything before the first CR or "#" of the window at once: at
        // most 16 cells, which fit in the store whole, so none of them
        // needs the check above.
        const uint32_t before = window.ends == 0 ? 16u : uint32_t(__builtin_ctz(window.ends));
        if (before > 0) StoreLanes(s, window, bytes + i, before, pages);
        i += before;
        if (before == 16) return i;
        // bytes[i] is a CR or "#", taken below
      } else if (window.plain > 0 && s.writeOffset + 2 * window.plain <= TextStoreBytes) {
        // Near the end of a page or of the store: a run that fits in the
        // store whole.
        StorePlain(s, bytes + i, window.plain, pages);
        return i + window.plain;
      } else {
        i = ParseBytes(s, bytes, std::min(length, i + 16), i, pages);
        if (i == length || !IsLineEnd(bytes[i])) return i;
      }
    } else
#endif
    {
      i = ParseBytes(s, bytes, length, i, pages);
      if (i == length) return i;
    }
  }
  const uint8_t byte = bytes[i++];
  if (s.dropNext) {
    s.dropNext = false;
    if (byte == kEndOfText) {  // CR "#" ends the text as CR LF "#" does
      s.CloseRow();
      s.ended = true;
    }
  } else if (byte == kCarriageReturn) {
    ++s.lineCount;
    s.CloseRow();
    s.column = 1;
    s.dropNext = true;
  } else {  // "#"
    s.CloseRow();
    s.ended = true;
  }
  return i;
}

#if defined(__SSE2__)
// 64 bytes at once, given their link bytes and line ends, where the page
// has room for what they write: a link byte before every character as
// pairs, and otherwise, with few link bytes, runs of characters between
// them and the line ends. Returns how many bytes were taken (more than 64
// when a CR in the last lane drops the byte after them; fewer when the
// text ended or a row closed near the page's end), or 0 for many link bytes.
[[gnu::always_inline]] inline uint32_t TakeChunk(ParseState& s, const uint8_t* chunk, uint8_t* page,
                                                 uint32_t pageStart, uint32_t limit, uint64_t links, uint64_t ends,
                                                 uint32_t linkBytes) {
  if (ends == 0 && (links == kEvenLanes || links == ~kEvenLanes)) {
    // A link byte before every character: 32 cells.
    uint8_t* const out = page + (s.writeOffset - pageStart);
    const bool even = links == kEvenLanes;
    for (uint32_t k = 0; k < 4; ++k)
      StorePairs(out + 16 * k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * k)), even,
                 k == 0 ? s.linkId : chunk[16 * k - 1]);
    s.linkId = chunk[even ? kChunkBytes - 2 : kChunkBytes - 1];
    s.writeOffset += kChunkBytes;
    s.column = uint8_t(s.column + kChunkBytes / 2);
    return kChunkBytes;
  }
  if (linkBytes > kDenseLinks) return 0;
  uint64_t control = links | ends;
  if (control == 0) {  // 64 characters of one link
    uint8_t* const out = page + (s.writeOffset - pageStart);
    const __m128i link = Broadcast(s.linkId);
    for (uint32_t k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * k), _mm_unpacklo_epi8(link, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * k + 16), _mm_unpackhi_epi8(link, v));
    }
    s.writeOffset += 2 * kChunkBytes;
    s.column = uint8_t(s.column + kChunkBytes);
    return kChunkBytes;
  }
  uint32_t from = 0;  // where the run in progress starts
  while (control != 0) {
    const uint32_t lane = uint32_t(__builtin_ctzll(control));
    control &= control - 1u;
    const uint32_t count = lane - from;
    StoreRun(page + (s.writeOffset - pageStart), chunk + from, count, s.linkId);
    s.writeOffset += 2 * count;
    s.column = uint8_t(s.column + count);
    if ((links >> lane) & 1u) {
      s.linkId = chunk[lane];  // a 0 byte ends the link: link id 0
      from = lane + 1;
      continue;
    }
    from = TakeLineEnd(s, chunk, lane);
    if (s.ended) return from;
    control &= ~(uint64_t(2) << lane);  // the dropped byte (past the 64 for the last lane)
    if (s.writeOffset > limit) return from;  // the row closed near the page's end
  }
  if (from < kChunkBytes) {
    const uint32_t count = kChunkBytes - from;
    StoreRun(page + (s.writeOffset - pageStart), chunk + from, count, s.linkId);
    s.writeOffset += 2 * count;
    s.column = uint8_t(s.column + count);
    from = kChunkBytes;
  }
  return from;
}
#endif

#if FOLIO_WIDE_MOVES
// 64 bytes at once with 32-byte moves: 64 link bytes passed over, many
// link bytes and line ends taken with all the cells at once, and fewer as
// runs between them. Returns as TakeChunk does.
FOLIO_WIDE inline uint32_t TakeWide(ParseState& s, const uint8_t* chunk, uint8_t* page, uint32_t pageStart,
                                    uint32_t limit) {
  const WideMasks m = ClassifyChunk(chunk);
  const uint64_t ends = m.crs | m.marks;
  if (ends == 0 && m.links == ~uint64_t(0)) {  // 64 link bytes: the last one holds
    s.linkId = chunk[kChunkBytes - 1];
    return kChunkBytes;
  }
  const uint32_t linkBytes = uint32_t(__builtin_popcountll(m.links));
  const bool pairs = ends == 0 && (m.links == kEvenLanes || m.links == ~kEvenLanes);  // stored as they are
  if (!pairs && linkBytes + uint32_t(__builtin_popcountll(ends)) > kSparseControls) {
    const uint32_t taken = ParseWide(s, chunk, page, pageStart, limit, m);
    if (taken != 0) return taken;
  }
  return TakeChunk(s, chunk, page, pageStart, limit, m.links, ends, linkBytes);
}
#endif

// Parses one block of the file into the store, 64 bytes at a time while 80
// remain and the page has room for what they write: the link bytes and line
// ends among them are found at once, the characters between them stored as
// runs of cells, each with the link in force, and each CR taken with the
// byte it drops (with 32-byte moves, many link bytes and line ends taken
// with all the cells at once, groups of them shuffled into place). The rest
// goes step by step. Kept out of line, so that the state lives in registers
// through the loop instead of being spilled around the caller's reads.
template <bool Wide>
inline void ParseBlockIn(ParseState& state, const uint8_t* bytes, uint32_t length, const StorePages& pages) {
  ParseState s = state;
  uint32_t i = 0;
#if defined(__SSE2__)
  uint32_t denseUntil = 0;  // up to here, window by window
#endif
  while (i < length && !s.Full()) {
#if defined(__SSE2__)
    if (!s.dropNext && length - i >= kChunkReads && s.writeOffset < TextStoreBytes &&
        (s.writeOffset & (kPageBytes - 1)) <= kPageBytes - kChunkRoom) {
      const uint32_t pageStart = s.writeOffset & ~(kPageBytes - 1);
      uint8_t* const page = pages[s.writeOffset >> kPageShift];
      const uint32_t limit = pageStart + kPageBytes - kChunkRoom;
      const uint8_t* const chunk = bytes + i;
#if FOLIO_WIDE_MOVES
      if constexpr (Wide) {
        const uint32_t taken = TakeWide(s, chunk, page, pageStart, limit);
        if (s.ended) break;
        if (taken != 0) {
          i += taken;
          continue;
        }
      } else
#endif
      if (i >= denseUntil) {
        uint64_t links = 0;
        uint64_t ends = 0;
        __m128i linkCount = _mm_setzero_si128();
        for (uint32_t k = 0; k < 4; ++k) {
          const Window window = Classify(chunk + 16 * k);
          links |= uint64_t(window.links) << (16 * k);
          ends |= uint64_t(window.ends) << (16 * k);
          linkCount = _mm_sub_epi8(linkCount, window.linkLanes);
        }
        linkCount = _mm_sad_epu8(linkCount, _mm_setzero_si128());
        const uint32_t linkBytes =
            uint32_t(_mm_cvtsi128_si32(linkCount)) + uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(linkCount, 8)));
        const uint32_t taken = TakeChunk(s, chunk, page, pageStart, limit, links, ends, linkBytes);
        if (s.ended) break;
        if (taken != 0) {
          i += taken;
          continue;
        }
        denseUntil = i + kDenseStretch;  // many link bytes: window by window, below
      }
    }
#endif
    i = ParseStep(s, bytes, length, i, pages);
    if (s.ended) break;
  }
  state = s;
}

[[gnu::noinline, gnu::flatten]] void ParseBlockNarrow(ParseState& state, const uint8_t* bytes, uint32_t length,
                                        const StorePages& pages) {
  ParseBlockIn<false>(state, bytes, length, pages);
}

#if FOLIO_WIDE_MOVES
// Everything inlined, the wide steps into a function that may use them.
FOLIO_WIDE [[gnu::noinline, gnu::flatten]] void ParseBlockWide(ParseState& state, const uint8_t* bytes, uint32_t length,
                                                 const StorePages& pages) {
  ParseBlockIn<true>(state, bytes, length, pages);
}
#endif

}  // namespace

void ParseBlock(ParseState& state, const uint8_t* bytes, uint32_t length, const StorePages& pages) {
#if FOLIO_WIDE_MOVES
  if (gWideParse) return ParseBlockWide(state, bytes, length, pages);
#endif
  ParseBlockNarrow(state, bytes, length, pages);
}

}  // namespace internal

bool TextStore::SetWideParse(bool wide) {
#if FOLIO_WIDE_MOVES
  const bool before = internal::gWideParse;
  internal::gWideParse = wide && internal::ProcessorHasWideMoves();
  return before;
#else
  (void)wide;
  return false;
#endif
}

}  // namespace folio::article
