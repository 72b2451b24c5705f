// The text store: an article laid out as rows of 61 cells in four pages of
// expanded memory, and the one-pass parse of an article file into it.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "article/article.h"

namespace folio::article {

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kEndOfText = '#';
constexpr uint8_t kEndOfLink = 0;
constexpr uint32_t kPageBytes = platform::ExpandedMemory::kPageBytes;
constexpr uint8_t kPageShift = 14;
static_assert(kPageBytes == 1u << kPageShift);
static_assert(TextStoreBytes == TextStorePages * kPageBytes);

// Reaching this many line breaks puts LastTopLine at its ceiling: once the
// store is also full, nothing more of the file can change the result.
constexpr uint32_t kLinesAtCeiling = uint32_t(MaxLastTopLine) + (PageRows - 1);

bool IsLinkMarker(uint8_t byte) { return byte >= FirstArticleId && byte <= LastArticleId; }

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

#if defined(__SSE2__)
// How many of the 16 bytes, from the first, are plain characters: none of
// 0, CR, "#" or a link marker.
uint32_t PlainPrefix(const uint8_t* bytes) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i zero = _mm_setzero_si128();
  const __m128i fromFirstMarker = _mm_sub_epi8(v, _mm_set1_epi8(char(FirstArticleId)));
  const __m128i marker = _mm_cmpeq_epi8(
      _mm_subs_epu8(fromFirstMarker, _mm_set1_epi8(char(LastArticleId - FirstArticleId))), zero);
  const __m128i control = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, _mm_set1_epi8(char(kCarriageReturn)))),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(kEndOfText))), marker));
  const uint32_t mask = uint32_t(_mm_movemask_epi8(control));
  return mask == 0 ? 16u : uint32_t(__builtin_ctz(mask));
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

// Stores `count` plain characters as cells of the current link. The caller
// makes sure they all fit in the store.
void StorePlain(ParseState& s, const uint8_t* bytes, uint32_t count, const StorePages& pages) {
  const uint32_t within = s.writeOffset & (kPageBytes - 1);
  uint8_t* cells = pages[s.writeOffset >> kPageShift] + within;
#if defined(__SSE2__)
  if (count == 16 && within + 32 <= kPageBytes) {
    // Cells are (link id, character): the link id interleaved with the text.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i link = _mm_set1_epi8(char(s.linkId));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(link, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 16), _mm_unpackhi_epi8(link, v));
    s.writeOffset += 32;
    s.column = uint8_t(s.column + 16);
    return;
  }
#endif
  for (uint32_t k = 0; k < count; ++k) {
    // Cells are 2 bytes at even offsets, so none straddles a page.
    uint8_t* cell = pages[s.writeOffset >> kPageShift] + (s.writeOffset & (kPageBytes - 1));
    cell[0] = s.linkId;
    cell[1] = bytes[k];
    s.writeOffset += 2;
  }
  s.column = uint8_t(s.column + count);
}

// Parses one block of the file into the store. Runs of plain characters
// are found 16 bytes at a time and stored together; every other byte is
// taken on its own. Kept out of line, so that the state lives in registers
// through the loop instead of being spilled around the caller's reads.
[[gnu::noinline]] void ParseBlock(ParseState& state, const uint8_t* bytes, uint32_t length, const StorePages& pages) {
  ParseState s = state;
  uint32_t i = 0;
  while (i < length && !s.Full()) {
    if (s.writeOffset >= TextStoreBytes && !s.dropNext) {
      // The store is full: only a line break or the end mark can still
      // change the result, so the bytes up to the next one are passed over.
      i += LinesEndAt(bytes + i, length - i);
      if (i == length) break;
    }
#if defined(__SSE2__)
    // A run that fits in the store whole cannot fill it before its last
    // cell, so no byte of it needs the check above.
    if (!s.dropNext && length - i >= 16) {
      const uint32_t run = PlainPrefix(bytes + i);
      if (run > 0 && s.writeOffset + 2 * run <= TextStoreBytes) {
        StorePlain(s, bytes + i, run, pages);
        i += run;
        continue;
      }
    }
#endif
    const uint8_t byte = bytes[i++];
    if (s.dropNext) {
      s.dropNext = false;
      if (byte == kEndOfText) {  // CR "#" ends the text as CR LF "#" does
        s.CloseRow();
        s.ended = true;
        break;
      }
    } else if (byte == kEndOfLink) {
      s.linkId = 0;
    } else if (IsLinkMarker(byte)) {
      s.linkId = byte;
    } else if (byte == kCarriageReturn) {
      ++s.lineCount;
      s.CloseRow();
      s.column = 1;
      s.dropNext = true;
    } else if (byte == kEndOfText) {
      s.CloseRow();
      s.ended = true;
      break;
    } else {
      if (s.writeOffset < TextStoreBytes) StorePlain(s, &byte, 1, pages);
      else s.column = uint8_t(s.column + 1);
    }
  }
  state = s;
}

}  // namespace

TextStore::TextStore(platform::Platform& platform)
    : platform_(platform), readBuffer_(std::make_unique<uint8_t[]>(ArticleReadBlock)) {}

uint16_t TextStore::FreeExpandedMemoryKB() {
  uint16_t freePages = 0;
  uint16_t totalPages = 0;
  platform_.ems.GetUnallocatedPageCount(freePages, totalPages);
  // Saturates: with 64 MB or more free a 16-bit product would wrap to a
  // small figure and fail the start-up's memory test.
  return uint16_t(std::min<uint32_t>(uint32_t(freePages) * 16u, 0xFFFFu));
}

void TextStore::OpenTextStore() {
  platform_.ems.AllocatePages(TextStorePages, handle_);
  platform_.ems.GetPageFrameAddress(frameSegment_);
}

void TextStore::CloseTextStore() { platform_.ems.DeallocatePages(handle_); }

void TextStore::MapStore() {
  for (uint8_t page = 0; page < TextStorePages; ++page) platform_.ems.MapHandlePage(page, page, handle_);
}

void TextStore::LoadArticle(std::string_view fileName) {
  MapStore();
  const platform::Runtime::File file = platform_.runtime.Open(fileName);
  if (file == platform::Runtime::kNoFile) return;  // store and LastTopLine stay as they were

  StorePages pages{};
  for (uint8_t page = 0; page < TextStorePages; ++page) {
    pages[page] = platform_.ems.PhysicalPage(page);
    // Cleared first, so rows past this article's end are blank rather than
    // left over from an earlier article.
    std::memset(pages[page], 0, kPageBytes);
  }

  ParseState state;
  uint32_t read = 0;
  while (!state.ended && !state.Full()) {
    const uint32_t ask = std::min(ArticleReadBlock, ArticleByteLimit - read);
    const uint32_t length = ask == 0 ? 0 : std::min(platform_.runtime.Read(file, readBuffer_.get(), ask), ask);
    read += length;
    if (length == 0) {  // the end of the file, or of what is read, ends the text as "#" does
      state.CloseRow();
      break;
    }
    ParseBlock(state, readBuffer_.get(), length, pages);
  }

  const uint32_t lineCount = state.lineCount;
  const int32_t lastTopLine = int32_t(lineCount) - (PageRows - 1);
  lastTopLine_ = int16_t(std::min<int32_t>(lastTopLine, MaxLastTopLine));
  platform_.runtime.Close(file);
}

}  // namespace folio::article
