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
  int64_t q = value / divisor;
  if (value % divisor != 0 && value < 0) --q;
  return int32_t(q);
}

// One key of the PC keyboard: its scan code and the characters it types
// unshifted and shifted on a US layout (0: none).
struct KeyInfo {
  uint8_t scanCode = 0;
  uint8_t normal = 0;
  uint8_t shifted = 0;
  bool letter = false;
  bool keypad = false;  // types its character only with Num Lock on
};

constexpr std::array<KeyInfo, SDL_NUM_SCANCODES> BuildKeyTable() {
  std::array<KeyInfo, SDL_NUM_SCANCODES> t{};
  // Letters, by their place on the keyboard rows.
  for (int i = 0; i < 26; ++i)
    t[SDL_SCANCODE_A + i] = {scan::kLetters[size_t(i)], uint8_t('a' + i), uint8_t('A' + i), true, false};
  constexpr char digitShifted[10] = {'!', '@', '#', '$', '%', '^', '&', '*', '(', ')'};
  for (int i = 0; i < 9; ++i)
    t[SDL_SCANCODE_1 + i] = {scan::Digit(char('1' + i)), uint8_t('1' + i), uint8_t(digitShifted[i])};
  t[SDL_SCANCODE_0] = {scan::Digit('0'), '0', ')'};
  t[SDL_SCANCODE_RETURN] = {scan::kEnter, 0x0D, 0x0D};
  t[SDL_SCANCODE_ESCAPE] = {scan::kEsc, 0x1B, 0x1B};
  t[SDL_SCANCODE_BACKSPACE] = {scan::kBackspace, 0x08, 0x08};
  t[SDL_SCANCODE_TAB] = {scan::kTab, 0x09, 0x00};
  t[SDL_SCANCODE_SPACE] = {scan::kSpace, ' ', ' '};
  t[SDL_SCANCODE_MINUS] = {0x0C, '-', '_'};
  t[SDL_SCANCODE_EQUALS] = {0x0D, '=', '+'};
  t[SDL_SCANCODE_LEFTBRACKET] = {0x1A, '[', '{'};
  t[SDL_SCANCODE_RIGHTBRACKET] = {0x1B, ']', '}'};
  t[SDL_SCANCODE_BACKSLASH] = {0x2B, '\\', '|'};
  t[SDL_SCANCODE_NONUSHASH] = {0x2B, '\\', '|'};
  t[SDL_SCANCODE_SEMICOLON] = {0x27, ';', ':'};
  t[SDL_SCANCODE_APOSTROPHE] = {0x28, '\'', '"'};
  t[SDL_SCANCODE_GRAVE] = {0x29, '`', '~'};
  t[SDL_SCANCODE_COMMA] = {0x33, ',', '<'};
  t[SDL_SCANCODE_PERIOD] = {0x34, '.', '>'};
  t[SDL_SCANCODE_SLASH] = {0x35, '/', '?'};
  t[SDL_SCANCODE_NONUSBACKSLASH] = {0x56, '\\', '|'};
  for (int i = 0; i < 10; ++i) t[SDL_SCANCODE_F1 + i] = {uint8_t(0x3B + i), 0, 0};
  t[SDL_SCANCODE_F11] = {0x57, 0, 0};
  t[SDL_SCANCODE_F12] = {0x58, 0, 0};
  // The editing block and the arrows share their codes with the keypad.
  t[SDL_SCANCODE_INSERT] = {0x52, 0, 0};
  t[SDL_SCANCODE_DELETE] = {0x53, 0, 0};
  t[SDL_SCANCODE_HOME] = {0x47, 0, 0};
  t[SDL_SCANCODE_END] = {0x4F, 0, 0};
  t[SDL_SCANCODE_PAGEUP] = {0x49, 0, 0};
  t[SDL_SCANCODE_PAGEDOWN] = {0x51, 0, 0};
  t[SDL_SCANCODE_UP] = {0x48, 0, 0};
  t[SDL_SCANCODE_DOWN] = {0x50, 0, 0};
  t[SDL_SCANCODE_LEFT] = {0x4B, 0, 0};
  t[SDL_SCANCODE_RIGHT] = {0x4D, 0, 0};
  t[SDL_SCANCODE_KP_DIVIDE] = {0x35, '/', '/'};
  t[SDL_SCANCODE_KP_MULTIPLY] = {0x37, '*', '*'};
  t[SDL_SCANCODE_KP_MINUS] = {0x4A, '-', '-'};
  t[SDL_SCANCODE_KP_PLUS] = {0x4E, '+', '+'};
  t[SDL_SCANCODE_KP_ENTER] = {0x1C, 0x0D, 0x0D};
  constexpr uint8_t keypadDigits[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  t[SDL_SCANCODE_KP_0] = {keypadDigits[0], '0', '0', false, true};
  for (int i = 1; i <= 9; ++i)
    t[SDL_SCANCODE_KP_1 + i - 1] = {keypadDigits[i], uint8_t('0' + i), uint8_t('0' + i), false, true};
  t[SDL_SCANCODE_KP_PERIOD] = {0x53, '.', '.', false, true};
  return t;
}

constexpr std::array<KeyInfo, SDL_NUM_SCANCODES> kKeys = BuildKeyTable();

}  // namespace

uint32_t LargestScale(int32_t areaWidth, int32_t areaHeight) {
  int32_t s = std::min(areaWidth / kPictureWidth, areaHeight / kPictureHeight);
  return uint32_t(std::max(s, 1));
}

PictureRect FitPicture(int32_t areaWidth, int32_t areaHeight) {
  areaWidth = std::max(areaWidth, 1);
  areaHeight = std::max(areaHeight, 1);
  int32_t w, h;
  if (areaWidth >= kPictureWidth && areaHeight >= kPictureHeight) {
    int32_t s = int32_t(LargestScale(areaWidth, areaHeight));
    w = kPictureWidth * s;
    h = kPictureHeight * s;
  } else if (int64_t(areaWidth) * kPictureHeight <= int64_t(areaHeight) * kPictureWidth) {
    w = areaWidth;
    h = std::max(int32_t(int64_t(areaWidth) * kPictureHeight / kPictureWidth), 1);
  } else {
    h = areaHeight;
    w = std::max(int32_t(int64_t(areaHeight) * kPictureWidth / kPictureHeight), 1);
  }
  return {(areaWidth - w) / 2, (areaHeight - h) / 2, w, h};
}

DriverPosition WindowToDriver(int32_t x, int32_t y, const PictureRect& picture) {
  return {FloorDiv(int64_t(x - picture.x) * 2 * kPictureWidth, picture.w),
          FloorDiv(int64_t(y - picture.y) * 2 * kPictureHeight, picture.h)};
}

std::optional<PcKey> TranslateKey(SDL_Scancode scancode, KeyModifiers modifiers) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return std::nullopt;
  const KeyInfo& key = kKeys[scancode];
  if (key.scanCode == 0) return std::nullopt;
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  uint8_t character;
  if (modifiers & KMOD_ALT) {
    character = 0;  // Alt combinations carry no character
  } else if (key.letter) {
    if (modifiers & KMOD_CTRL)
      character = uint8_t(key.normal - 'a' + 1);
    else
      character = (shift != ((modifiers & KMOD_CAPS) != 0)) ? key.shifted : key.normal;
  } else if (modifiers & KMOD_CTRL) {
    character = 0;
  } else if (key.keypad) {
    character = (modifiers & KMOD_NUM) ? key.normal : 0;
  } else {
    character = shift ? key.shifted : key.normal;
  }
  return PcKey{key.scanCode, character};
}

std::optional<PcKey> TerminalByteKey(uint8_t byte) {
  if (byte == 0) return std::nullopt;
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
  if (byte >= 1 && byte <= 26) return PcKey{kKeys[SDL_SCANCODE_A + byte - 1].scanCode, byte};
  // Search the main block only: the keypad repeats some characters.
  for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_SLASH; ++sc) {
    const KeyInfo& key = kKeys[sc];
    if (key.scanCode != 0 && (key.normal == byte || key.shifted == byte)) return PcKey{key.scanCode, byte};
  }
  return std::nullopt;
}

}  // namespace folio::frontend::window
