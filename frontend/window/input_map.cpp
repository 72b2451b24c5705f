/*
 * Works out where and how large the picture is drawn in an output area, carries window points over
 * to mouse-driver units, and turns keys from SDL or a terminal into those the shared input takes.
 * Nothing is kept between calls. FitPicture gets its whole scale from LargestScale, and
 * WindowToDriver divides by the sides of the rectangle it is given, so they must not be zero;
 * FitPicture's are at least 1.
 */
#include "frontend/window/input_map.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <array>

#include "platform/scan_codes.h"

namespace folio::frontend::window {

namespace scan = platform::scan;

namespace {

// Floor division for a positive divisor.
int32_t FloorDiv(int64_t value, int64_t divisor) {
  // C++ division rounds toward zero, so a negative inexact quotient is lowered by one: -3 / 2
  // gives -1, then -2. Without this, points just left of the picture could share unit 0 with its
  // first column.
  int64_t q = value / divisor;
  if (value % divisor != 0 && value < 0) --q;
  return int32_t(q);
}

// SDL's scancodes are the USB usages that the PC keyboard's table names.
static_assert(SDL_SCANCODE_A == scan::usage::kA && SDL_SCANCODE_1 == scan::usage::kDigit1 &&
              SDL_SCANCODE_0 == scan::usage::kDigit0 && SDL_SCANCODE_SLASH == scan::usage::kSlash &&
              SDL_SCANCODE_F1 == scan::usage::kF1 && SDL_SCANCODE_UP == scan::usage::kUp &&
              SDL_SCANCODE_KP_PERIOD == scan::usage::kKeypadPeriod &&
              SDL_SCANCODE_NONUSBACKSLASH == scan::usage::kNonUsBackslash);

}  // namespace

uint32_t LargestScale(int32_t areaWidth, int32_t areaHeight) {
  int32_t s = std::min(areaWidth / kPictureWidth, areaHeight / kPictureHeight);
  return uint32_t(std::max(s, 1));
}

PictureFit FitPicture(int32_t areaWidth, int32_t areaHeight, bool wholePixels) {
  areaWidth = std::max(areaWidth, 1);
  areaHeight = std::max(areaHeight, 1);
  // The largest fit, aspect kept: the side that limits it is filled.
  int32_t w, h;
  if (int64_t(areaWidth) * kPictureHeight <= int64_t(areaHeight) * kPictureWidth) {
    w = areaWidth;
    h = std::max(int32_t(int64_t(areaWidth) * kPictureHeight / kPictureWidth), 1);
  } else {
    h = areaHeight;
    w = std::max(int32_t(int64_t(areaHeight) * kPictureWidth / kPictureHeight), 1);
  }
  Scaling scaling = Scaling::kSmooth;
  uint32_t upscale = 1;
  if (w >= kPictureWidth && h >= kPictureHeight) {
    const int32_t whole = int32_t(LargestScale(areaWidth, areaHeight));
    // An area of 1300 x 1000 has a largest fit of 1300 x 975 and a whole scale of 2; 1280 is over
    // 0.9 * 1300 = 1170, so kWhole is taken and the rectangle starts at (10, 20). In 1920 x 1080
    // the fit is 1440 x 1080, and 1280 is under 1296, so the picture is enlarged by 3 and reduced.
    if (wholePixels || double(whole * kPictureWidth) >= kWholeFills * double(w)) {
      scaling = Scaling::kWhole;
      upscale = uint32_t(whole);
      w = kPictureWidth * whole;
      h = kPictureHeight * whole;
    } else {
      scaling = Scaling::kSharp;
      upscale = uint32_t(whole + 1);
    }
  }
  return {{(areaWidth - w) / 2, (areaHeight - h) / 2, w, h}, scaling, upscale};
}

DriverPosition WindowToDriver(int32_t x, int32_t y, const PictureRect& picture) {
  return {FloorDiv(int64_t(x - picture.x) * 2 * kPictureWidth, picture.w),
          FloorDiv(int64_t(y - picture.y) * 2 * kPictureHeight, picture.h)};
}

HostKey HostKeyOf(SDL_Scancode scancode, KeyModifiers modifiers) {
  return {uint32_t(scancode), ModifiersOf(modifiers)};
}

std::optional<PcKey> TerminalByteKey(uint8_t byte) {
  if (byte == 0) return std::nullopt;
  // These cases must come before the range test below, since 8, 9, 10 and 13 are also the codes of
  // Ctrl+H, I, J and M.
  switch (byte) {
    case 0x1B:
      return PcKey{0x01, 0x1B};
    case '\r':
    case '\n':
      return PcKey{0x1C, 0x0D};
    case 0x7F:
    case 0x08:
      return PcKey{0x0E, 0x08};
    case '\t':
      return PcKey{0x0F, 0x09};
    default:
      break;
  }
  if (byte >= 1 && byte <= 26) return PcKey{scan::kLetters[size_t(byte - 1)], byte};
  // Search the main block only: the keypad repeats some characters.
  for (size_t u = scan::usage::kA; u <= scan::usage::kSlash; ++u) {
    const scan::KeyInfo& key = scan::kUsageKeys[u];
    if (key.scanCode != 0 && (key.normal == byte || key.shifted == byte)) return PcKey{key.scanCode, byte};
  }
  return std::nullopt;
}

}  // namespace folio::frontend::window
