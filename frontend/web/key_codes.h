// The browser's names of the keys (KeyboardEvent.code) as USB usages, the
// numbers the PC keyboard's table (platform/scan_codes.h) is keyed by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/scan_codes.h"

namespace folio::frontend::web {

// The usage of a key the PC has, by its browser name; nothing for others.
std::optional<uint16_t> UsageOfKeyCode(std::string_view code);

// Every name UsageOfKeyCode knows, as the page reads them: a JSON object of
// name to usage.
std::string KeyCodesJson();

// The page's bits for the modifiers and locks in effect with a key.
enum ModifierBit : int32_t {
  kShiftBit = 1,
  kCtrlBit = 2,
  kAltBit = 4,
  kMetaBit = 8,
  kCapsLockBit = 16,
  kNumLockBit = 32,
};
platform::scan::Modifiers ModifiersOfBits(int32_t bits);

}  // namespace folio::frontend::web
