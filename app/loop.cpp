#include "app/app.h"

namespace folio::app {

namespace {

// The hot areas: strict bounds on the unsigned pointer position.
bool InTopStrip(uint16_t x, uint16_t y) { return x > 120 && x < 600 && y < 16; }
bool InScrollUpArea(uint16_t x, uint16_t y) { return x > 13 && x < 106 && y > 105 && y < 140; }
bool InBottomStrip(uint16_t x, uint16_t y) { return x > 120 && x < 600 && y > 460; }
bool InScrollDownArea(uint16_t x, uint16_t y) { return x > 13 && x < 106 && y > 437 && y < 472; }
bool InLeftArrowArea(uint16_t x, uint16_t y) { return x < 20 && y > 11 && y < 95; }
bool InRightArrowArea(uint16_t x, uint16_t y) { return x > 98 && x < 118 && y > 11 && y < 90; }
bool InIconArea(uint16_t x, uint16_t y) { return x > 19 && x < 96 && y > 16 && y < 88; }
bool InTextPanelArea(uint16_t x, uint16_t y) { return x > 125 && x < 613 && y > 24 && y < 456; }

// Rows the pointer is moved one pixel down from, right after each reading.
bool IsNudgedRow(uint16_t y) {
  return y == 102 || y == 204 || y == 215 || y == 307 || y == 409 || y == 460;
}

constexpr uint16_t kIconCount = article::InterfaceSprites::IconCount;
constexpr uint8_t kFirstIconArticle = 175;  // icon i opens article 175 + i

enum Shape : uint8_t { kArrow = 1, kHand = 2, kScrollUp = 3, kScrollDown = 4 };

int16_t Plus(int16_t value, int16_t step) {
  return static_cast<int16_t>(static_cast<uint16_t>(value) + static_cast<uint16_t>(step));
}

}  // namespace

void Reader::RunInteractionLoop() {
  while (!Frame()) {
  }
}

bool Reader::Frame() {
  // A press acts on what lay under the pointer when the previous frame was drawn.
  if (input_.LeftButton() && hoverId_ != 0) OpenArticle(hoverId_);
  if (!input_.LeftButton()) clickLatch_ = true;

  input_.ReadMousePosition();
  if (IsNudgedRow(input_.MouseY())) input_.SetMouseY(static_cast<uint16_t>(input_.MouseY() + 1));
  const uint16_t x = input_.MouseX();
  const uint16_t y = input_.MouseY();

  // The scroll controls; whether each acts is decided once, before its buttons.
  if (topLine_ > 1 && (InTopStrip(x, y) || InScrollUpArea(x, y))) {
    if (input_.LeftButton()) ScrollTo(Plus(topLine_, -2));
    if (input_.RightButton()) ScrollTo(0);
  }
  if (topLine_ < store_.LastTopLine() && (InBottomStrip(x, y) || InScrollDownArea(x, y))) {
    if (input_.LeftButton()) ScrollTo(Plus(topLine_, 2));
    if (input_.RightButton()) ScrollTo(store_.LastTopLine());
  }

  if (erase_) video_.RestoreComposition();
  video_.DrawSprite(sprites_.Icons(iconIndex_), 20, 17, article::InterfaceSprites::IconWidth,
                    article::InterfaceSprites::IconHeight);

  // The icon arrows: the right button pages every frame, the left one once
  // per press through the latch.
  if (InLeftArrowArea(x, y)) {
    video_.DrawSprite(sprites_.LeftArrowLit(), 0, 12, 20, 83);
    const bool right = input_.RightButton();
    const bool left = input_.LeftButton();
    if (right || (left && clickLatch_)) {
      iconIndex_ = static_cast<uint16_t>(iconIndex_ - 1);
      clickLatch_ = false;
    }
    if (iconIndex_ == 0) iconIndex_ = 1;
  }
  if (InRightArrowArea(x, y)) {
    video_.DrawSprite(sprites_.RightArrowLit(), 98, 14, 20, 81);
    const bool right = input_.RightButton();
    const bool left = input_.LeftButton();
    if (right || (left && clickLatch_)) {
      iconIndex_ = static_cast<uint16_t>(iconIndex_ + 1);
      clickLatch_ = false;
    }
    if (iconIndex_ > kIconCount) iconIndex_ = kIconCount;
  }
  if (InScrollUpArea(x, y)) video_.DrawSprite(sprites_.ScrollUpLit(), 13, 105, 93, 36);
  if (InScrollDownArea(x, y)) video_.DrawSprite(sprites_.ScrollDownLit(), 13, 437, 94, 35);

  // What lies under the pointer.
  cursorShape_ = kArrow;
  hoverId_ = 0;
  if (InIconArea(x, y)) {
    cursorShape_ = kHand;
    hoverId_ = static_cast<uint8_t>(iconIndex_ + kFirstIconArticle);
  }
  if (InTextPanelArea(x, y)) {
    const uint16_t row = static_cast<uint16_t>((y - uint16_t(article::PanelY)) / 16);
    const uint16_t column = static_cast<uint16_t>((x - uint16_t(article::PanelX)) / 8);
    const uint8_t link = page_.PageMap()[article::PageColumns * row + column].linkId;
    if (link != 0) {
      cursorShape_ = kHand;
      hoverId_ = link;
    }
  }
  if (InTopStrip(x, y)) cursorShape_ = kScrollUp;
  if (InBottomStrip(x, y)) cursorShape_ = kScrollDown;

  DrawPointer();
  CopyRectangles();
  if (pageDirty_) video_.ShowComposition();
  pageDirty_ = false;

  return input_.EscReleased();
}

void Reader::DrawPointer() {
  const int16_t x = static_cast<int16_t>(input_.MouseX());
  const int16_t y = static_cast<int16_t>(input_.MouseY());
  switch (cursorShape_) {
    case kHand:
      video_.DrawSprite(pointerHand_, x, y, PointerWidth, PointerHeight);
      break;
    case kScrollUp:
      video_.DrawSprite(pointerUp_, x, y, ScrollPointerWidth, ScrollPointerHeight);
      break;
    case kScrollDown:
      video_.DrawSprite(pointerDown_, x, y, ScrollPointerWidth, ScrollPointerHeight);
      break;
    default:
      video_.DrawSprite(pointerArrow_, x, y, PointerWidth, PointerHeight);
      break;
  }
}

void Reader::CopyRectangles() {
  video_.ShowRect(20, 17, 76, 71);
  video_.ShowRect(98, 14, 20, 81);
  video_.ShowRect(0, 12, 20, 83);
  video_.ShowRect(13, 105, 93, 36);
  video_.ShowRect(13, 437, 94, 35);
  // 20 x 20 for every shape, the scroll pointers included.
  video_.ShowRect(static_cast<int16_t>(input_.MouseX()), static_cast<int16_t>(input_.MouseY()),
                  PointerWidth, PointerHeight);
  video_.ShowRect(static_cast<int16_t>(input_.PrevMouseX()), static_cast<int16_t>(input_.PrevMouseY()),
                  PointerWidth, PointerHeight);
}

}  // namespace folio::app
