// The application shell: start-up and shutdown, the interaction loop, and
// the moves between and within articles.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/layout.h"
#include "article/article.h"
#include "input/input.h"
#include "platform/platform.h"
#include "video/video.h"

namespace folio::app {

// The row nearest `row` that the scroll controls reach in an article of
// this LastTopLine, from its top: rows of either parity when it is odd,
// even rows up to it when it is even; none is past the last they reach.
int16_t NearestReachableRow(int16_t row, int16_t lastTopLine);
// The reader's article files: the editorial, and for article id n
// "clanek." and n in decimal.
inline constexpr char EditorialFile[] = "uvodnik.txt";
inline constexpr char ArticleFilePrefix[] = "clanek.";
// Every name the reader may open an article by: the editorial's, then each
// article id's, in order.
std::vector<std::string> ArticleFileNames();

// The result file that the shutdown writes: the article under the pointer.
inline constexpr std::string_view ResultFileName = "aa.aa";

// Runs the whole program on the given platform: start-up, the interaction
// loop, shutdown. It ends only through Runtime::Halt.
[[noreturn]] void RunProgram(platform::Platform& platform);

// The pointer's shape; the value is the shape's number.
enum Pointer : uint8_t { kArrowPointer = 1, kHandPointer = 2, kScrollUpPointer = 3, kScrollDownPointer = 4 };

// Cursor sprite sizes.
inline constexpr int16_t PointerWidth = 20, PointerHeight = 20;
inline constexpr int16_t ScrollPointerWidth = 25, ScrollPointerHeight = 17;

// A fresh cursor sprite block, cleared so that a missing or short file
// leaves transparent pixels.
uint8_t* AllocatePointer(platform::Runtime& runtime, uint16_t bytes);
// A cursor file into a sprite: the picture header and colour map are
// skipped, then `bytes` pixels are read.
void ReadCursorFile(platform::Runtime& runtime, std::string_view fileName, uint8_t* sprite, uint16_t bytes);

class Reader {
 public:
  explicit Reader(platform::Platform& platform);

  // Start-up, up to the first frame: options, the driver and memory checks,
  // then every resource in its fixed order, ending with the editorial shown.
  void StartUp();
  // Frames until the release of Esc.
  void RunInteractionLoop();
  // One frame; true when the loop ends after it.
  bool Frame();
  // Shutdown: fade out, release everything in a fixed order, text mode,
  // the result file; ends the program.
  [[noreturn]] void Shutdown();

  void OpenArticle(article::ArticleId id);
  void ShowArticle(std::string_view fileName);
  void ScrollTo(int16_t row);
  // A front end's request (platform::HostRequests), with the scroll
  // controls' limits.
  void HandleRequest(platform::HostRequests::Request request);
  // For a reference run: a frame that shows the whole composition restores
  // it without copying it to the screen, copies its rectangles, then the
  // whole composition, with none of the shortcuts that end the same.
  void ShowFramesInFull() { framesInFull_ = true; }

  // State, for front ends and tests.
  uint16_t IconIndex() const { return iconIndex_; }
  bool ClickLatch() const { return clickLatch_; }
  uint8_t HoverId() const { return hoverId_; }
  Pointer CursorShape() const { return cursorShape_; }
  bool PageDirty() const { return pageDirty_; }
  int16_t TopLine() const { return topLine_; }
  bool EraseOption() const { return erase_; }
  uint8_t Shift() const { return shift_; }
  const uint8_t* PointerArrow() const { return pointerArrow_; }
  const uint8_t* PointerHand() const { return pointerHand_; }
  const uint8_t* PointerUp() const { return pointerUp_; }
  const uint8_t* PointerDown() const { return pointerDown_; }

  video::Engine& Video() { return video_; }
  article::TextStore& Store() { return store_; }
  article::PageView& Page() { return page_; }
  article::InterfaceSprites& Sprites() { return sprites_; }
  input::Input& Input() { return input_; }

 private:
  void ReadOptions();
  // The pointer's sprite at the pointer, in its shape.
  video::Sprite PointerSprite() const;
  void CopyRectangles();
  // The pointer's two rectangles of CopyRectangles alone, for a frame whose
  // whole composition follows (the others lie within the screen).
  void CopyPointerRectangles();
  // Whether the pointer's rectangles, as CopyRectangles copies them, lie
  // within the screen's rows and columns.
  bool PointerRectanglesOnScreen() const;
  // Shows an article that the history names (0: the editorial).
  void ShowHistoryEntry(article::ArticleId id);
  // The article's file name: "uvodnik.txt" for 0, else "clanek." and the
  // number, in `buffer`.
  static std::string_view ArticleFileName(article::ArticleId id, std::array<char, 16>& buffer);
  // A front end's place, reached as a link from the editorial and the
  // scroll controls would reach it.
  void GoToPlace(platform::Place place);
  // Tells the front end that keeps the place what is shown now.
  void TellPlace();
  // Tell the panel's listener the article just loaded (with the store
  // mapped), and the page just drawn.
  void TellArticle();
  void TellPage();

  platform::Platform& platform_;
  video::Engine video_;
  article::TextStore store_;
  article::PageView page_;
  article::InterfaceSprites sprites_;
  input::Input input_;

  // Options.
  uint8_t shift_ = 0;
  bool erase_ = true;
  bool framesInFull_ = false;

  // Cursor sprites, heap blocks.
  uint8_t* pointerArrow_ = nullptr;
  uint8_t* pointerHand_ = nullptr;
  uint8_t* pointerUp_ = nullptr;
  uint8_t* pointerDown_ = nullptr;

  // Loop state.
  uint16_t iconIndex_ = 1;
  bool clickLatch_ = true;
  uint8_t hoverId_ = 0;
  Pointer cursorShape_ = kArrowPointer;
  bool pageDirty_ = false;
  int16_t topLine_ = 0;
  article::ArticleId articleShown_ = 0;

  // The articles read, kept only when a front end asks for conveniences:
  // the editorial (0) first, then each article that a link or the icon
  // opened, when it differs from the one shown. Back and Forward move
  // `historyAt_` through it; a new article drops what lay ahead.
  static constexpr uint16_t kHistoryLength = 64;
  std::array<article::ArticleId, kHistoryLength> history_{};
  uint16_t historyLength_ = 0;
  uint16_t historyAt_ = 0;

  // The loaded article's rows for the panel's listener, from the host's
  // memory (not the reader's heap), made once one listens.
  std::unique_ptr<uint8_t[]> articleCells_;
};

}  // namespace folio::app
