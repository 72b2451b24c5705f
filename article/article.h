// Articles and glyphs: the text store in expanded memory, the page view with
// the font and the page map, and the interface sprite sets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "video/video.h"

namespace folio::article {

// A byte from 176 to 226 naming an article; icon i (1 to 22) is 175 + i.
using ArticleId = uint8_t;
inline constexpr ArticleId FirstArticleId = 176;
inline constexpr ArticleId LastArticleId = 226;
// The article icon i opens (the 8-bit sum).
inline constexpr ArticleId IconArticle(uint16_t icon) { return static_cast<ArticleId>(icon + 175u); }

// One character cell: the link it belongs to (0 for plain text) and its
// character code. A blank cell is (0, 0).
struct Cell {
  uint8_t linkId;
  uint8_t character;
};
static_assert(sizeof(Cell) == 2);

inline constexpr uint16_t PageRows = platform::PanelText::kRows;
inline constexpr uint16_t PageColumns = platform::PanelText::kColumns;
inline constexpr uint16_t RowBytes = PageColumns * 2;       // 122
inline constexpr uint16_t PageMapBytes = PageRows * RowBytes;  // 3294
inline constexpr uint16_t TextStorePages = 4;
inline constexpr uint32_t TextStoreBytes = 65536;
// Whole rows the store holds (and 11 cells more).
inline constexpr uint16_t TextStoreRows = TextStoreBytes / RowBytes;  // 537
// The highest LastTopLine a load gives: the scroll controls reach
// LastTopLine + 1, and that page still ends inside the store.
inline constexpr int16_t MaxLastTopLine = TextStoreRows - PageRows - 1;  // 509
// Largest single read request made while loading an article.
inline constexpr uint32_t ArticleReadBlock = platform::Runtime::kMaxTransfer;
// The most bytes a load reads of an article file; what lies past them is
// treated as the end of the file. Twice the store: a full store of text
// fits even with a link marker and a link end around every second
// character, and the line breaks that set LastTopLine besides. A larger
// file (a sparse 10 GB one, a 100 MB one under a held link) costs no more.
inline constexpr uint32_t ArticleByteLimit = 2 * TextStoreBytes;

// Text panel geometry and colours.
inline constexpr int16_t PanelX = 125;
inline constexpr int16_t PanelY = 24;
inline constexpr uint8_t CellBackground = 0;
inline constexpr uint8_t PlainInk = 253;
inline constexpr uint8_t LinkInk = 22;

// The current article, laid out as rows of 61 cells in expanded memory.
class TextStore {
 public:
  explicit TextStore(platform::Platform& platform);

  // Free expanded memory in KB: unallocated pages times 16.
  uint16_t FreeExpandedMemoryKB();
  void OpenTextStore();
  void CloseTextStore();
  // Parses the named article file into the store and sets LastTopLine.
  void LoadArticle(std::string_view fileName);
  // Maps the store's four pages to physical pages 0 to 3.
  void MapStore();
  // Copies `bytes` of the mapped store from `offset`, which wraps modulo
  // 65536 as the copy goes, within the store.
  void CopyCells(uint16_t offset, uint8_t* destination, uint32_t bytes);
  // The rows the loaded article fills, from the first: one more than its
  // line breaks, within the store.
  uint16_t ArticleRows() const;
  // For a write to the store's pages that bypasses it: the next load
  // clears the whole store and parses, whatever the last load read. (Only
  // loads write the store in the reader.)
  void ForgetContents() {
    last_.valid = false;
    writtenEnd_ = TextStoreBytes;
  }

  int16_t LastTopLine() const { return lastTopLine_; }
  uint16_t Handle() const { return handle_; }
  // The store's allocation answered success and is held: its pages are its
  // own, so loads write nothing else.
  bool Allocated() const { return allocated_; }
  uint16_t FrameSegment() const { return frameSegment_; }

  // For tests: 64 bytes of text parsed with the processor's 32-byte moves
  // and byte shuffles where it has them (the default), or as on any
  // processor. Returns the setting before.
  static bool SetWideParse(bool wide);

 private:
  platform::Platform& platform_;
  uint16_t handle_ = 0;
  uint16_t frameSegment_ = 0;
  bool allocated_ = false;
  int16_t lastTopLine_ = 0;
  // The file is read into one of these buffers in blocks, each buffer
  // allocated once and large enough for all a load reads. The reader reads
  // its articles byte by byte and allocates nothing for it: the buffers only
  // save the host a call per byte, so they come from the host's memory,
  // outside the reader's heap (--heap-kb), whose allocations and their order
  // stay those of the reader.
  std::unique_ptr<uint8_t[]> readBuffer_;
  // What the last load read, block by block, and the LastTopLine it gave.
  // The store's content is a function of those bytes alone (a load clears
  // it first), so a load that reads the same bytes again, as a held link
  // does in every frame, finds the store already as they leave it.
  static constexpr uint8_t kKeptReads = 8;
  struct LastLoad {
    bool valid = false;
    uint8_t reads = 0;
    std::array<uint32_t, kKeptReads> lengths{};
    int16_t lastTopLine = 0;
  };
  LastLoad last_;
  // Where the last parse stopped writing: the store is blank past it.
  uint32_t writtenEnd_ = TextStoreBytes;
  std::unique_ptr<uint8_t[]> lastBytes_;
};

// The 27 visible rows of the store, the font, and their drawing.
class PageView {
 public:
  PageView(platform::Platform& platform, TextStore& store, video::Engine& engine);

  void LoadFont();
  // Copies 27 rows from store offset topLine * 122 (16-bit) into the PageMap.
  void ShowPage(int16_t topLine);
  // Draws every cell of the PageMap into BackgroundBuffer.
  void DrawPage();
  void DrawGlyph(uint16_t col, uint16_t row, uint8_t character);
  void DrawLinkGlyph(uint16_t col, uint16_t row, uint8_t character);

  // For tests: rows laid out with the processor's 32-byte moves where it
  // has them (the default), or 16 bytes at a time as on any processor.
  // Returns the setting before.
  static bool SetWideLayout(bool wide);

  // Cell (row, col) is PageMap()[61 * row + col].
  const std::array<Cell, PageRows * PageColumns>& PageMap() const { return pageMap_; }
  const std::array<uint8_t, 4096>& Font() const { return font_; }

 private:
  // One text row of glyph blocks side by side: 61 cells of 8 x 16.
  static constexpr int16_t RowBlockWidth = PageColumns * 8;  // 488
  static constexpr int16_t RowBlockHeight = 16;

  void DrawCell(uint16_t col, uint16_t row, uint8_t character, bool link);
  // A cell's 8 x 16 glyph block into target, rows `stride` bytes apart.
  void ExpandGlyph(uint8_t* target, uint16_t stride, uint8_t character, bool link) const;
  // A text row's 61 cells into a row block.
  void LayOutRow(uint8_t* block, const Cell* cells) const;
  // Every glyph's rows as pixels, in both styles, from the font.
  void ExpandFont();
  static size_t GlyphIndex(uint8_t character, bool link) { return (size_t(link) * 256 + character) * 16; }

  platform::Platform& platform_;
  TextStore& store_;
  video::Engine& engine_;
  std::array<uint8_t, 4096> font_{};
  std::array<Cell, PageRows * PageColumns> pageMap_{};
  // The text rows drawn last, kept so that a row whose cells come back (in
  // place, or two rows up or down after a scroll step) is found in the
  // background rather than laid out again; and the block a new row is laid
  // out in.
  static constexpr uint16_t RowBlockBytes = RowBlockWidth * RowBlockHeight;
  std::unique_ptr<uint8_t[]> rowBlock_;
  // Row r of glyph (character, style) as 8 pixels: glyphRows_[GlyphIndex + r].
  std::unique_ptr<uint64_t[]> glyphRows_;
  std::array<Cell, PageRows * PageColumns> drawnCells_{};
  bool drawnValid_ = false;
  uint32_t drawnVersion_ = 0;  // the background's version after the last DrawPage
};

// The lit buttons of "sip.sec" and the 22 icons of "ico.sec".
class InterfaceSprites {
 public:
  static constexpr uint16_t IconCount = 22;
  static constexpr int16_t IconWidth = 76, IconHeight = 71;
  static constexpr uint16_t IconBytes = 5396;
  // Sizes of the lit buttons, in their order in "sip.sec".
  static constexpr uint16_t LeftArrowBytes = 20 * 83;    // 1660
  static constexpr uint16_t RightArrowBytes = 20 * 81;   // 1620
  static constexpr uint16_t ScrollUpBytes = 93 * 36;     // 3348
  static constexpr uint16_t ScrollDownBytes = 94 * 35;   // 3290

  explicit InterfaceSprites(platform::Platform& platform);

  void LoadButtonSprites();
  void LoadIcons();
  void FreeButtonSprites();
  void FreeIcons();

  const uint8_t* LeftArrowLit() const { return leftArrowLit_; }    // 20 x 83
  const uint8_t* RightArrowLit() const { return rightArrowLit_; }  // 20 x 81
  const uint8_t* ScrollUpLit() const { return scrollUpLit_; }      // 93 x 36
  const uint8_t* ScrollDownLit() const { return scrollDownLit_; }  // 94 x 35
  // Icon(i): icon i, for i from 1 to 22.
  const uint8_t* Icon(uint16_t i) const { return icons_[i]; }

 private:
  uint8_t* AllocateSprite(uint16_t bytes);
  void ReleaseSprite(uint8_t*& block, uint16_t bytes);

  platform::Platform& platform_;
  uint8_t* leftArrowLit_ = nullptr;
  uint8_t* rightArrowLit_ = nullptr;
  uint8_t* scrollUpLit_ = nullptr;
  uint8_t* scrollDownLit_ = nullptr;
  std::array<uint8_t*, IconCount + 1> icons_{};  // index 0 unused
};

}  // namespace folio::article
