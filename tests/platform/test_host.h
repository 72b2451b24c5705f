// A host for the emulated PC's tests: console lines from a list, console
// output collected, and a hook run at every poll.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emu/machine.h"

namespace folio::emu::test {

class TestHost : public Host {
 public:
  void OnPoll(EmulatedPc& pc) override {
    ++polls;
    if (onPoll) onPoll(pc);
  }
  void OnPort60Read(EmulatedPc& pc) override {
    ++port60Reads;
    if (onPort60Read) onPort60Read(pc);
  }
  void OnDelay(EmulatedPc&, uint32_t milliseconds) override { delays.push_back(milliseconds); }
  void OnVideoMode(EmulatedPc&, uint16_t mode) override { modes.push_back(mode); }
  void WriteConsole(std::string_view text) override { console += text; }
  std::optional<std::string> ReadConsoleLine() override {
    if (lines.empty()) return std::nullopt;
    std::string line = lines.front();
    lines.pop_front();
    return line;
  }

  std::function<void(EmulatedPc&)> onPoll;
  std::function<void(EmulatedPc&)> onPort60Read;
  int polls = 0;
  int port60Reads = 0;
  std::vector<uint32_t> delays;
  std::vector<uint16_t> modes;
  std::string console;
  std::deque<std::string> lines;
};

}  // namespace folio::emu::test
