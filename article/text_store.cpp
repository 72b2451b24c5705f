// The text store: an article laid out as rows of 61 cells in four pages of
// expanded memory, loaded from its file in blocks, each parsed as it comes.
#include <algorithm>
#include <cstring>

#include "article/article.h"
#include "article/text_parse.h"

namespace folio::article {

using internal::kPageBytes;
using internal::kPageShift;
using internal::ParseBlock;
using internal::ParseState;
using internal::StorePages;

TextStore::TextStore(platform::Platform& platform)
    : platform_(platform),
      readBuffer_(std::make_unique<uint8_t[]>(ArticleByteLimit)),
      lastBytes_(std::make_unique<uint8_t[]>(ArticleByteLimit)) {}

uint16_t TextStore::FreeExpandedMemoryKB() {
  uint16_t freePages = 0;
  uint16_t totalPages = 0;
  platform_.ems.GetUnallocatedPageCount(freePages, totalPages);
  // Saturates: with 64 MB or more free a 16-bit product would wrap to a
  // small figure and fail the start-up's memory test.
  return uint16_t(std::min<uint32_t>(uint32_t(freePages) * 16u, 0xFFFFu));
}

void TextStore::OpenTextStore() {
  allocated_ = platform_.ems.AllocatePages(TextStorePages, handle_) == 0;
  ForgetContents();  // fresh pages hold anything
  platform_.ems.GetPageFrameAddress(frameSegment_);
}

void TextStore::CloseTextStore() {
  allocated_ = false;
  ForgetContents();
  platform_.ems.DeallocatePages(handle_);
}

void TextStore::MapStore() {
  for (uint8_t page = 0; page < TextStorePages; ++page) platform_.ems.MapHandlePage(page, page, handle_);
}

void TextStore::CopyCells(uint16_t offset, uint8_t* destination, uint32_t bytes) {
  while (bytes > 0) {
    const uint8_t page = uint8_t(offset >> kPageShift);
    const uint32_t within = offset & (kPageBytes - 1);
    const uint32_t piece = std::min(bytes, kPageBytes - within);
    std::memcpy(destination, platform_.ems.PhysicalPage(page) + within, piece);
    destination += piece;
    bytes -= piece;
    offset = uint16_t(offset + piece);
  }
}

uint16_t TextStore::ArticleRows() const {
  // LastTopLine is the line breaks less 26, up to its ceiling.
  return uint16_t(std::clamp<int32_t>(int32_t(lastTopLine_) + PageRows, 1, TextStoreRows));
}

void TextStore::LoadArticle(std::string_view fileName) {
  MapStore();
  const platform::Runtime::File file = platform_.runtime.Open(fileName);
  if (file == platform::Runtime::kNoFile) return;  // store and LastTopLine stay as they were

  StorePages pages{};
  for (uint8_t page = 0; page < TextStorePages; ++page) pages[page] = platform_.ems.PhysicalPage(page);
  // Cleared first, so rows past this article's end are blank rather than
  // left over from an earlier article: up to where the last load wrote,
  // when the store's pages are its own (past it they are blank still).
  const auto clear = [&] {
    const uint32_t end = allocated_ ? writtenEnd_ : TextStoreBytes;
    for (uint32_t at = 0; at < end; at += kPageBytes)
      std::memset(pages[at >> kPageShift], 0, std::min(kPageBytes, end - at));
  };

  // While every block read is the last load's again, the parse waits: if
  // they all are, the store already holds what they give. (Only a store of
  // its own pages, which nothing but a load writes.)
  bool again = allocated_ && last_.valid;
  if (!again) clear();
  LastLoad load;
  ParseState state;
  uint32_t read = 0;
  uint32_t reads = 0;
  for (;;) {
    if (again ? reads == last_.reads : state.ended || state.Full()) break;
    const uint32_t ask = std::min(ArticleReadBlock, ArticleByteLimit - read);
    uint8_t* block = readBuffer_.get() + read;
    const uint32_t length = ask == 0 ? 0 : std::min(platform_.runtime.Read(file, block, ask), ask);
    if (again && (length != last_.lengths[reads] || std::memcmp(block, lastBytes_.get() + read, length) != 0)) {
      // Another text from here: the blocks before, the last load's, are
      // parsed now, as they were then.
      again = false;
      clear();
      uint32_t at = 0;
      for (uint32_t k = 0; k < reads; ++k) {
        ParseBlock(state, readBuffer_.get() + at, last_.lengths[k], pages);
        at += last_.lengths[k];
      }
    }
    if (reads < kKeptReads) load.lengths[reads] = length;
    ++reads;
    read += length;
    if (again) continue;
    if (length == 0) {  // the end of the file, or of what is read, ends the text as "#" does
      state.CloseRow();
      break;
    }
    ParseBlock(state, block, length, pages);
  }

  if (again) {
    lastTopLine_ = last_.lastTopLine;
  } else {
    const uint32_t lineCount = state.lineCount;
    const int32_t lastTopLine = int32_t(lineCount) - (PageRows - 1);
    lastTopLine_ = int16_t(std::min<int32_t>(lastTopLine, MaxLastTopLine));
    // A load of more reads than kept (a file that comes in many short
    // reads) is not kept.
    load.valid = reads <= kKeptReads;
    load.reads = uint8_t(std::min<uint32_t>(reads, kKeptReads));
    load.lastTopLine = lastTopLine_;
    last_ = load;
    std::swap(readBuffer_, lastBytes_);
    // The parse leaves the store blank past its write offset.
    writtenEnd_ = std::min(state.writeOffset, TextStoreBytes);
  }
  platform_.runtime.Close(file);
}

}  // namespace folio::article
