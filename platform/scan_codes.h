// The PC keyboard: set-1 scan codes as port 60h delivers them (a key's code
// on its press, the same code with bit 80h on its release), and the keys a
// host names by their USB usage, with the characters a US layout types.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace folio::platform::scan {

inline constexpr uint8_t kEsc = 0x01;
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kTab = 0x0F;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kSpace = 0x39;
inline constexpr uint8_t kReleaseBit = 0x80;
inline constexpr uint8_t kEscRelease = kEsc | kReleaseBit;

// The letter keys a to z, by their place on the keyboard's rows.
inline constexpr std::array<uint8_t, 26> kLetters = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The key of a lower-case letter.
constexpr uint8_t Letter(char c) { return kLetters[static_cast<size_t>(c - 'a')]; }
// The key of a digit of the top row: 1 to 9 are 02h to 0Ah, 0 is 0Bh.
constexpr uint8_t Digit(char c) { return c == '0' ? uint8_t{0x0B} : static_cast<uint8_t>(0x02 + (c - '1')); }

// Host keys are named by their USB HID usage (keyboard page 07h): the
// numbers SDL's scancodes are, and the keys the browser's KeyboardEvent.code
// names.
namespace usage {
inline constexpr uint16_t kA = 0x04;            // to kA + 25, Z
inline constexpr uint16_t kDigit1 = 0x1E;       // to kDigit1 + 8, 9
inline constexpr uint16_t kDigit0 = 0x27;
inline constexpr uint16_t kEnter = 0x28;
inline constexpr uint16_t kEscape = 0x29;
inline constexpr uint16_t kBackspace = 0x2A;
inline constexpr uint16_t kTab = 0x2B;
inline constexpr uint16_t kSpace = 0x2C;
inline constexpr uint16_t kMinus = 0x2D;        // then = [ ] \ (non-US #) ; ' ` , . /
inline constexpr uint16_t kSlash = 0x38;
inline constexpr uint16_t kF1 = 0x3A;           // to kF1 + 11, F12
inline constexpr uint16_t kInsert = 0x49;
inline constexpr uint16_t kHome = 0x4A;
inline constexpr uint16_t kPageUp = 0x4B;
inline constexpr uint16_t kDelete = 0x4C;
inline constexpr uint16_t kEnd = 0x4D;
inline constexpr uint16_t kPageDown = 0x4E;
inline constexpr uint16_t kRight = 0x4F;
inline constexpr uint16_t kLeft = 0x50;
inline constexpr uint16_t kDown = 0x51;
inline constexpr uint16_t kUp = 0x52;
inline constexpr uint16_t kKeypadDivide = 0x54;  // then * - + Enter
inline constexpr uint16_t kKeypadEnter = 0x58;
inline constexpr uint16_t kKeypad1 = 0x59;       // to kKeypad1 + 8, 9
inline constexpr uint16_t kKeypad0 = 0x62;
inline constexpr uint16_t kKeypadPeriod = 0x63;
inline constexpr uint16_t kNonUsBackslash = 0x64;
inline constexpr uint16_t kCount = 0x65;         // usages at or past this are no PC key
}  // namespace usage

// One key of the PC keyboard: its scan code and the characters it types
// unshifted and shifted on a US layout (0: none).
struct KeyInfo {
  uint8_t scanCode = 0;  // 0: no key of the PC
  uint8_t normal = 0;
  uint8_t shifted = 0;
  bool letter = false;
  bool keypad = false;  // types its character only with Num Lock on
};

constexpr std::array<KeyInfo, usage::kCount> BuildUsageTable() {
  std::array<KeyInfo, usage::kCount> t{};
  for (size_t i = 0; i < 26; ++i)
    t[usage::kA + i] = {kLetters[i], uint8_t('a' + i), uint8_t('A' + i), true, false};
  constexpr char digitShifted[10] = {')', '!', '@', '#', '$', '%', '^', '&', '*', '('};
  for (size_t d = 1; d <= 9; ++d)
    t[usage::kDigit1 + d - 1] = {Digit(char('0' + d)), uint8_t('0' + d), uint8_t(digitShifted[d])};
  t[usage::kDigit0] = {Digit('0'), '0', uint8_t(digitShifted[0])};
  t[usage::kEnter] = {kEnter, 0x0D, 0x0D};
  t[usage::kEscape] = {kEsc, 0x1B, 0x1B};
  t[usage::kBackspace] = {kBackspace, 0x08, 0x08};
  t[usage::kTab] = {kTab, 0x09, 0x00};
  t[usage::kSpace] = {kSpace, ' ', ' '};
  // The punctuation from Minus to Slash, in usage order.
  constexpr KeyInfo punctuation[] = {
      {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x2B, '\\', '|'},
      {0x2B, '\\', '|'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'}, {0x33, ',', '<'},
      {0x34, '.', '>'}, {0x35, '/', '?'}};
  for (size_t i = 0; i <= size_t{usage::kSlash - usage::kMinus}; ++i) t[usage::kMinus + i] = punctuation[i];
  for (size_t i = 0; i < 10; ++i) t[usage::kF1 + i] = {uint8_t(0x3B + i), 0, 0};
  t[usage::kF1 + 10] = {0x57, 0, 0};
  t[usage::kF1 + 11] = {0x58, 0, 0};
  // The editing block and the arrows share their codes with the keypad.
  t[usage::kInsert] = {0x52, 0, 0};
  t[usage::kHome] = {0x47, 0, 0};
  t[usage::kPageUp] = {0x49, 0, 0};
  t[usage::kDelete] = {0x53, 0, 0};
  t[usage::kEnd] = {0x4F, 0, 0};
  t[usage::kPageDown] = {0x51, 0, 0};
  t[usage::kRight] = {0x4D, 0, 0};
  t[usage::kLeft] = {0x4B, 0, 0};
  t[usage::kDown] = {0x50, 0, 0};
  t[usage::kUp] = {0x48, 0, 0};
  t[usage::kKeypadDivide] = {0x35, '/', '/'};
  t[usage::kKeypadDivide + 1] = {0x37, '*', '*'};
  t[usage::kKeypadDivide + 2] = {0x4A, '-', '-'};
  t[usage::kKeypadDivide + 3] = {0x4E, '+', '+'};
  t[usage::kKeypadEnter] = {kEnter, 0x0D, 0x0D};
  constexpr uint8_t keypadDigits[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  t[usage::kKeypad0] = {keypadDigits[0], '0', '0', false, true};
  for (size_t d = 1; d <= 9; ++d)
    t[usage::kKeypad1 + d - 1] = {keypadDigits[d], uint8_t('0' + d), uint8_t('0' + d), false, true};
  t[usage::kKeypadPeriod] = {0x53, '.', '.', false, true};
  t[usage::kNonUsBackslash] = {0x56, '\\', '|'};
  return t;
}

inline constexpr std::array<KeyInfo, usage::kCount> kUsageKeys = BuildUsageTable();

// The modifiers and locks in effect with a key.
struct Modifiers {
  bool shift = false, ctrl = false, alt = false, meta = false, capsLock = false, numLock = false;
};

// A key as the PC sees it: the scan code at port 60h (without the E0
// prefix of the extended keys) and the character the key buffer receives.
struct PcKey {
  uint8_t scanCode;
  uint8_t character;
  bool operator==(const PcKey&) const = default;
};

// The PC key a host key stands for, with the character a US layout gives
// under the modifiers. Nothing for keys the PC does not see: modifiers and
// locks (the BIOS keeps them as shift state, not as keys), and keys without
// a PC counterpart.
constexpr std::optional<PcKey> KeyOfUsage(uint32_t hidUsage, const Modifiers& m) {
  if (hidUsage >= usage::kCount || kUsageKeys[hidUsage].scanCode == 0) return std::nullopt;
  const KeyInfo& key = kUsageKeys[hidUsage];
  uint8_t character;
  if (m.alt) {
    character = 0;  // Alt combinations carry no character
  } else if (key.letter) {
    character = m.ctrl ? uint8_t(key.normal - 'a' + 1) : (m.shift != m.capsLock) ? key.shifted : key.normal;
  } else if (m.ctrl) {
    character = 0;
  } else if (key.keypad) {
    character = m.numLock ? key.normal : 0;
  } else {
    character = m.shift ? key.shifted : key.normal;
  }
  return PcKey{key.scanCode, character};
}

}  // namespace folio::platform::scan
