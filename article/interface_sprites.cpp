// The interface sprite sets: the lit buttons of "sip.sec" and the icons of
// "ico.sec", each sprite one heap block read raw from its set's file.
#include <cstring>

#include "article/article.h"

namespace folio::article {

namespace {

constexpr char kButtonFile[] = "sip.sec";
constexpr char kIconFile[] = "ico.sec";

}  // namespace

InterfaceSprites::InterfaceSprites(platform::Platform& platform) : platform_(platform) {}

// Sprites are cleared on allocation, so what a missing or short file does not
// supply is transparent.
uint8_t* InterfaceSprites::AllocateSprite(uint16_t bytes) {
  uint8_t* block = platform_.runtime.Allocate(bytes);
  std::memset(block, 0, bytes);
  return block;
}

void InterfaceSprites::ReleaseSprite(uint8_t*& block, uint16_t bytes) {
  if (block == nullptr) return;
  platform_.runtime.Free(block, bytes);
  block = nullptr;
}

void InterfaceSprites::LoadButtonSprites() {
  leftArrowLit_ = AllocateSprite(LeftArrowBytes);
  rightArrowLit_ = AllocateSprite(RightArrowBytes);
  scrollUpLit_ = AllocateSprite(ScrollUpBytes);
  scrollDownLit_ = AllocateSprite(ScrollDownBytes);
  platform::Runtime& runtime = platform_.runtime;
  const platform::Runtime::File file = runtime.Open(kButtonFile);
  runtime.Read(file, leftArrowLit_, LeftArrowBytes);
  runtime.Read(file, rightArrowLit_, RightArrowBytes);
  runtime.Read(file, scrollUpLit_, ScrollUpBytes);
  runtime.Read(file, scrollDownLit_, ScrollDownBytes);
  runtime.Close(file);
}

void InterfaceSprites::LoadIcons() {
  platform::Runtime& runtime = platform_.runtime;
  const platform::Runtime::File file = runtime.Open(kIconFile);
  for (uint16_t i = 1; i <= IconCount; ++i) {
    icons_[i] = AllocateSprite(IconBytes);
    runtime.Read(file, icons_[i], IconBytes);
  }
  runtime.Close(file);
}

void InterfaceSprites::FreeButtonSprites() {
  ReleaseSprite(leftArrowLit_, LeftArrowBytes);
  ReleaseSprite(rightArrowLit_, RightArrowBytes);
  ReleaseSprite(scrollUpLit_, ScrollUpBytes);
  ReleaseSprite(scrollDownLit_, ScrollDownBytes);
}

void InterfaceSprites::FreeIcons() {
  for (uint16_t i = 1; i <= IconCount; ++i) ReleaseSprite(icons_[i], IconBytes);
}

}  // namespace folio::article
