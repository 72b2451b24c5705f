/*
 * Maps browser key names to USB usages and unpacks the page's modifier bits. UsageOfKeyCode and
 * KeyCodesJson read the same table, so the lookup and the list given to the page cannot disagree.
 * WebHost uses ModifiersOfBits on the key events it takes from the page.
 */
#include "frontend/web/key_codes.h"

#include <array>
#include <utility>
#include <vector>

namespace folio::frontend::web {

namespace usage = platform::scan::usage;

namespace {

// The names that follow a pattern (KeyA, Digit1, F1, Numpad1) come from
// their first usage; the others are listed.
const std::vector<std::pair<std::string, uint16_t>>& KeyCodes() {
  // Built once, on the first call; later calls return the same vector, so references into it stay
  // valid.
  static const std::vector<std::pair<std::string, uint16_t>> codes = [] {
    std::vector<std::pair<std::string, uint16_t>> out;
    // Relies on the letters' usages being consecutive: KeyA is kA and KeyZ is kA + 25.
    for (uint16_t i = 0; i < 26; ++i) out.emplace_back(std::string("Key") + char('A' + i), uint16_t(usage::kA + i));
    for (uint16_t d = 1; d <= 9; ++d)
      out.emplace_back(std::string("Digit") + char('0' + d), uint16_t(usage::kDigit1 + d - 1));
    // Zero stands apart because USB numbers it after 9, not before 1; the keypad does the same.
    out.emplace_back("Digit0", usage::kDigit0);
    for (uint16_t f = 1; f <= 12; ++f) out.emplace_back("F" + std::to_string(f), uint16_t(usage::kF1 + f - 1));
    for (uint16_t d = 1; d <= 9; ++d)
      out.emplace_back(std::string("Numpad") + char('0' + d), uint16_t(usage::kKeypad1 + d - 1));
    out.emplace_back("Numpad0", usage::kKeypad0);
    // Several keys are counted from kMinus. The offsets jump from 4 to 6 because kMinus + 5 has no
    // name in this table.
    const std::pair<const char*, uint16_t> named[] = {
        {"Enter", usage::kEnter},
        {"Escape", usage::kEscape},
        {"Backspace", usage::kBackspace},
        {"Tab", usage::kTab},
        {"Space", usage::kSpace},
        {"Minus", usage::kMinus},
        {"Equal", usage::kMinus + 1},
        {"BracketLeft", usage::kMinus + 2},
        {"BracketRight", usage::kMinus + 3},
        {"Backslash", usage::kMinus + 4},
        {"Semicolon", usage::kMinus + 6},
        {"Quote", usage::kMinus + 7},
        {"Backquote", usage::kMinus + 8},
        {"Comma", usage::kMinus + 9},
        {"Period", usage::kMinus + 10},
        {"Slash", usage::kSlash},
        {"Insert", usage::kInsert},
        {"Home", usage::kHome},
        {"PageUp", usage::kPageUp},
        {"Delete", usage::kDelete},
        {"End", usage::kEnd},
        {"PageDown", usage::kPageDown},
        {"ArrowRight", usage::kRight},
        {"ArrowLeft", usage::kLeft},
        {"ArrowDown", usage::kDown},
        {"ArrowUp", usage::kUp},
        {"NumpadDivide", usage::kKeypadDivide},
        {"NumpadMultiply", usage::kKeypadDivide + 1},
        {"NumpadSubtract", usage::kKeypadDivide + 2},
        {"NumpadAdd", usage::kKeypadDivide + 3},
        {"NumpadEnter", usage::kKeypadEnter},
        {"NumpadDecimal", usage::kKeypadPeriod},
        {"IntlBackslash", usage::kNonUsBackslash},
    };
    for (const auto& [name, u] : named) out.emplace_back(name, u);
    return out;
  }();
  return codes;
}

}  // namespace

// A linear search for the exact, case-sensitive name: "KeyA" is found, "keya" is not.
std::optional<uint16_t> UsageOfKeyCode(std::string_view code) {
  for (const auto& [name, u] : KeyCodes())
    if (name == code) return u;
  return std::nullopt;
}

// The names hold only ASCII letters and digits, so they need no escaping; a new name must keep to
// that.
std::string KeyCodesJson() {
  std::string json = "{";
  for (const auto& [name, u] : KeyCodes()) {
    // A length above 1 means an entry already follows the brace, so the first one gets no comma.
    if (json.size() > 1) json += ",";
    json += "\"" + name + "\":" + std::to_string(u);
  }
  return json + "}";
}

// The values are given by position and must follow the order of the fields in Modifiers. Bits
// outside the six are ignored; 17, for example, is 1 + 16 and sets Shift and Caps Lock.
platform::scan::Modifiers ModifiersOfBits(int32_t bits) {
  return {(bits & kShiftBit) != 0, (bits & kCtrlBit) != 0,     (bits & kAltBit) != 0,
          (bits & kMetaBit) != 0,  (bits & kCapsLockBit) != 0, (bits & kNumLockBit) != 0};
}

}  // namespace folio::frontend::web
