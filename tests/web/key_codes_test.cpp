// The browser's key names as the PC keyboard's keys: each name the page can
// send is a key of the PC, and the names land on the right keys.
#include "frontend/web/key_codes.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace folio::frontend::web {
namespace {

TEST(KeyCodes, NamesLandOnThePcKeys) {
  const struct {
    const char* code;
    uint8_t scanCode;
    uint8_t character;  // unshifted, Num Lock on
  } cases[] = {
      {"KeyQ", 0x10, 'q'},       {"KeyM", 0x32, 'm'},           {"Digit0", 0x0B, '0'},
      {"Digit9", 0x0A, '9'},     {"Backquote", 0x29, '`'},      {"Slash", 0x35, '/'},
      {"Quote", 0x28, '\''},     {"Escape", 0x01, 0x1B},        {"Enter", 0x1C, 0x0D},
      {"F1", 0x3B, 0},           {"F11", 0x57, 0},              {"ArrowUp", 0x48, 0},
      {"PageDown", 0x51, 0},     {"NumpadDecimal", 0x53, '.'},  {"Numpad7", 0x47, '7'},
      {"NumpadEnter", 0x1C, 0x0D}, {"IntlBackslash", 0x56, '\\'},
  };
  platform::scan::Modifiers numLock;
  numLock.numLock = true;
  for (const auto& c : cases) {
    const std::optional<uint16_t> usage = UsageOfKeyCode(c.code);
    ASSERT_TRUE(usage.has_value()) << c.code;
    const std::optional<platform::scan::PcKey> key = platform::scan::KeyOfUsage(*usage, numLock);
    ASSERT_TRUE(key.has_value()) << c.code;
    EXPECT_EQ(*key, (platform::scan::PcKey{c.scanCode, c.character})) << c.code;
  }
  for (const char* other : {"ShiftLeft", "CapsLock", "MetaLeft", "keya", "", "KeyA "})
    EXPECT_FALSE(UsageOfKeyCode(other).has_value()) << other;
}

TEST(KeyCodes, ThePagesListNamesEachKeyOnceAndOnlyPcKeys) {
  const std::string json = KeyCodesJson();
  ASSERT_TRUE(std::regex_match(json, std::regex(R"(\{("[A-Za-z0-9]+":\d+)(,"[A-Za-z0-9]+":\d+)*\})"))) << json;
  std::set<std::string> names;
  const std::regex entry(R"re("([A-Za-z0-9]+)":(\d+))re");
  for (std::sregex_iterator it(json.begin(), json.end(), entry), end; it != end; ++it) {
    const std::string name = (*it)[1];
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
    EXPECT_EQ(UsageOfKeyCode(name), uint16_t(std::stoi((*it)[2]))) << name;
    EXPECT_TRUE(platform::scan::KeyOfUsage(uint32_t(std::stoi((*it)[2])), {}).has_value()) << name;
  }
  // The letters, the digits, F1 to F12 and the keypad's digits at least.
  EXPECT_GE(names.size(), 26u + 10u + 12u + 10u);
}

}  // namespace
}  // namespace folio::frontend::web
