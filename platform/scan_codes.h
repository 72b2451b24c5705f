// Set-1 scan codes of the PC keyboard as port 60h delivers them: a key's
// code on its press, the same code with bit 80h on its release.
#pragma once

#include <array>
#include <cstdint>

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

}  // namespace folio::platform::scan
