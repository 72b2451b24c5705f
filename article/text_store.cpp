// The text store: an article laid out as rows of 61 cells in four pages of
// expanded memory, and the one-pass parse of an article file into it.
#include <algorithm>
#include <cstring>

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

// Hands out the bytes of a file, read in blocks of up to ArticleReadBlock.
class BlockReader {
 public:
  BlockReader(platform::Runtime& runtime, platform::Runtime::File file, uint8_t* buffer)
      : runtime_(runtime), file_(file), buffer_(buffer) {}

  // The next byte, or -1 at the end of the file.
  int Next() {
    if (position_ == length_) {
      if (ended_) return -1;
      length_ = std::min(runtime_.Read(file_, buffer_, ArticleReadBlock), ArticleReadBlock);
      position_ = 0;
      if (length_ == 0) {
        ended_ = true;
        return -1;
      }
    }
    return buffer_[position_++];
  }

 private:
  platform::Runtime& runtime_;
  platform::Runtime::File file_;
  uint8_t* buffer_;
  uint32_t position_ = 0;
  uint32_t length_ = 0;
  bool ended_ = false;
};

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

  std::array<uint8_t*, TextStorePages> pages{};
  for (uint8_t page = 0; page < TextStorePages; ++page) {
    pages[page] = platform_.ems.PhysicalPage(page);
    // Cleared first, so rows past this article's end are blank rather than
    // left over from an earlier article.
    std::memset(pages[page], 0, kPageBytes);
  }

  // The write offset runs up to the store's end and stops there: an article
  // longer than the store keeps what fits instead of overwriting its start.
  // Cells are 2 bytes at even offsets, so none straddles a page.
  uint32_t writeOffset = 0;
  uint8_t column = 1;  // 8 bits wide: wraps to 0 after 255 characters
  uint8_t linkId = 0;
  uint32_t lineCount = 0;

  auto closeRow = [&] {
    // The cells are already blank; the row is closed by stepping over them.
    if (column <= PageColumns) writeOffset += 2u * (PageColumns + 1u - column);
    writeOffset = std::min(writeOffset, TextStoreBytes);
    column = 1;
  };

  BlockReader reader(platform_.runtime, file, readBuffer_.get());
  for (;;) {
    if (writeOffset >= TextStoreBytes && lineCount >= kLinesAtCeiling) break;
    int next = reader.Next();
    if (next < 0) {  // the end of the file ends the text as "#" does
      closeRow();
      break;
    }
    uint8_t byte = uint8_t(next);
    if (byte == kEndOfLink) {
      linkId = 0;
    } else if (IsLinkMarker(byte)) {
      linkId = byte;
    } else if (byte == kCarriageReturn) {
      next = reader.Next();  // the byte after a CR is dropped
      ++lineCount;
      closeRow();
      if (next < 0 || uint8_t(next) == kEndOfText) {
        closeRow();
        break;
      }
    } else if (byte == kEndOfText) {
      closeRow();
      break;
    } else {
      if (writeOffset < TextStoreBytes) {
        uint8_t* cell = pages[writeOffset >> kPageShift] + (writeOffset & (kPageBytes - 1));
        cell[0] = linkId;
        cell[1] = byte;
        writeOffset += 2;
      }
      column = uint8_t(column + 1);
    }
  }

  const int32_t lastTopLine = int32_t(lineCount) - (PageRows - 1);
  lastTopLine_ = int16_t(std::min<int32_t>(lastTopLine, MaxLastTopLine));
  platform_.runtime.Close(file);
}

}  // namespace folio::article
