#include <array>
#include <span>

#include "app/app.h"
#include "app/layout.h"

namespace folio::app {

namespace {

using namespace layout;

// Rows the pointer is moved one pixel down from, right after each reading.
bool IsNudgedRow(uint16_t y) {
  return y == 102 || y == 204 || y == 215 || y == 307 || y == 409 || y == 460;
}

constexpr uint16_t kIconCount = article::InterfaceSprites::IconCount;
// The icon, four lit controls at most, the pointer.
constexpr size_t kFrameSprites = 6;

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
  if (topLine_ > 1 && (kTopStripArea.Contains(x, y) || kScrollUpArea.Contains(x, y))) {
    if (input_.LeftButton()) ScrollTo(Plus(topLine_, -2));
    if (input_.RightButton()) ScrollTo(0);
  }
  const bool beforeEnd = topLine_ < store_.LastTopLine();
  if (beforeEnd && (kBottomStripArea.Contains(x, y) || kScrollDownArea.Contains(x, y))) {
    if (input_.LeftButton()) ScrollTo(Plus(topLine_, 2));
    if (input_.RightButton()) ScrollTo(store_.LastTopLine());
  }
  if (platform_.requests != nullptr) HandleRequest(platform_.requests->NextRequest());

  // The frame's sprites, drawn in this order once the pointer's shape is
  // known, right after the refresh.
  std::array<video::Sprite, kFrameSprites> sprites;
  size_t drawn = 0;
  const auto draw = [&](const uint8_t* sprite, const Rect& at) { sprites[drawn++] = {sprite, at.x, at.y, at.w, at.h}; };
  draw(sprites_.Icon(iconIndex_), kIcon);

  // The icon arrows: the right button pages every frame, the left one once
  // per press through the latch.
  if (kLeftArrowArea.Contains(x, y)) {
    draw(sprites_.LeftArrowLit(), kLeftArrow);
    const bool right = input_.RightButton();
    const bool left = input_.LeftButton();
    if (right || (left && clickLatch_)) {
      iconIndex_ = static_cast<uint16_t>(iconIndex_ - 1);
      clickLatch_ = false;
    }
    if (iconIndex_ == 0) iconIndex_ = 1;
  }
  if (kRightArrowArea.Contains(x, y)) {
    draw(sprites_.RightArrowLit(), kRightArrow);
    const bool right = input_.RightButton();
    const bool left = input_.LeftButton();
    if (right || (left && clickLatch_)) {
      iconIndex_ = static_cast<uint16_t>(iconIndex_ + 1);
      clickLatch_ = false;
    }
    if (iconIndex_ > kIconCount) iconIndex_ = kIconCount;
  }
  if (kScrollUpArea.Contains(x, y)) draw(sprites_.ScrollUpLit(), kScrollUp);
  if (kScrollDownArea.Contains(x, y)) draw(sprites_.ScrollDownLit(), kScrollDown);

  // What lies under the pointer.
  cursorShape_ = kArrowPointer;
  hoverId_ = 0;
  if (kIconArea.Contains(x, y)) {
    cursorShape_ = kHandPointer;
    hoverId_ = article::IconArticle(iconIndex_);
  }
  if (kTextPanelArea.Contains(x, y)) {
    const uint16_t row = static_cast<uint16_t>((y - uint16_t(article::PanelY)) / 16);
    const uint16_t column = static_cast<uint16_t>((x - uint16_t(article::PanelX)) / 8);
    const uint8_t link = page_.PageMap()[size_t{article::PageColumns} * row + column].linkId;
    if (link != 0) {
      cursorShape_ = kHandPointer;
      hoverId_ = link;
    }
  }
  if (kTopStripArea.Contains(x, y)) cursorShape_ = kScrollUpPointer;
  if (kBottomStripArea.Contains(x, y)) cursorShape_ = kScrollDownPointer;

  sprites[drawn++] = PointerSprite();
  const std::span<const video::Sprite> frameSprites(sprites.data(), drawn);
  // A frame that shows its whole composition may restore it onto the screen too.
  if (erase_) {
    video_.RefreshAndDraw(pageDirty_ && !framesInFull_, frameSprites);
  } else {
    for (const video::Sprite& sprite : frameSprites) video_.DrawSprite(sprite);
  }
  if (pageDirty_ && !framesInFull_) {
    // The whole composition goes to the screen after the rectangles, through
    // the same windows: every byte they would copy within the screen's rows
    // is overwritten. Only the pointer's two may reach past its last row.
    if (!PointerRectanglesOnScreen()) CopyPointerRectangles();
    video_.ShowComposition();
  } else {
    CopyRectangles();
    if (pageDirty_) video_.ShowComposition();
  }
  pageDirty_ = false;

  return input_.EscReleased();
}

video::Sprite Reader::PointerSprite() const {
  const int16_t x = static_cast<int16_t>(input_.MouseX());
  const int16_t y = static_cast<int16_t>(input_.MouseY());
  switch (cursorShape_) {
    case kHandPointer:
      return {pointerHand_, x, y, PointerWidth, PointerHeight};
    case kScrollUpPointer:
      return {pointerUp_, x, y, ScrollPointerWidth, ScrollPointerHeight};
    case kScrollDownPointer:
      return {pointerDown_, x, y, ScrollPointerWidth, ScrollPointerHeight};
    default:
      return {pointerArrow_, x, y, PointerWidth, PointerHeight};
  }
}

constexpr bool OnScreen(const Rect& r) {
  return r.x >= 0 && r.y >= 0 && r.x + r.w + 4 <= int32_t(video::ScreenWidth) &&
         r.y + r.h <= int32_t(video::ScreenHeight);
}
static_assert(OnScreen(kIcon) && OnScreen(kRightArrow) && OnScreen(kLeftArrow) && OnScreen(kScrollUp) &&
              OnScreen(kScrollDown));

// The fixed rectangles lie on the screen (above); the pointer's two may
// reach past its last row, into display memory the whole copy leaves alone.
bool Reader::PointerRectanglesOnScreen() const {
  constexpr uint16_t kLastTop = uint16_t(video::ScreenHeight - PointerHeight);
  return input_.MouseY() <= kLastTop && input_.PrevMouseY() <= kLastTop &&
         input_.MouseX() < video::ScreenWidth && input_.PrevMouseX() < video::ScreenWidth;
}

void Reader::CopyPointerRectangles() {
  const Rect rects[] = {
      {static_cast<int16_t>(input_.MouseX()), static_cast<int16_t>(input_.MouseY()), PointerWidth, PointerHeight},
      {static_cast<int16_t>(input_.PrevMouseX()), static_cast<int16_t>(input_.PrevMouseY()), PointerWidth,
       PointerHeight},
  };
  video_.ShowRects(rects);
}

void Reader::CopyRectangles() {
  // 20 x 20 for every shape of the pointer, the scroll pointers included.
  const Rect rects[] = {
      kIcon, kRightArrow, kLeftArrow, kScrollUp, kScrollDown,
      {static_cast<int16_t>(input_.MouseX()), static_cast<int16_t>(input_.MouseY()), PointerWidth, PointerHeight},
      {static_cast<int16_t>(input_.PrevMouseX()), static_cast<int16_t>(input_.PrevMouseY()), PointerWidth,
       PointerHeight},
  };
  video_.ShowRects(rects);
}

}  // namespace folio::app
