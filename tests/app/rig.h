// In-process test rig for the shell: an emulated PC over a fixture magazine,
// a host that records the console and plays scripted input, and helpers to
// run the whole program or to drive a Reader frame by frame.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "platform/emu/machine.h"
#include "tests/support/support.h"

namespace folio::test {

// Thrown by the host when a run goes on far longer than any test needs.
struct Runaway {};

class RigHost : public emu::Host {
 public:
  void OnPoll(emu::EmulatedPc& pc) override;
  void OnPort60Read(emu::EmulatedPc& pc) override;
  void OnDelay(emu::EmulatedPc& pc, uint32_t milliseconds) override {
    if (onDelay) onDelay(pc, milliseconds);
  }
  void OnFileOpen(emu::EmulatedPc&, std::string_view, bool) override { ++fileOpens; }
  void WriteConsole(std::string_view text) override { console += text; }
  std::optional<std::string> ReadConsoleLine() override;

  std::string console;
  std::deque<std::string> consoleInput;
  std::function<void(emu::EmulatedPc&)> onPoll;
  // Called with the number of port 60h reads so far (1 for the first).
  std::function<void(emu::EmulatedPc&, int)> onPort60;
  std::function<void(emu::EmulatedPc&, uint32_t)> onDelay;
  int polls = 0;
  int port60Reads = 0;
  int fileOpens = 0;
  int port60Limit = 2000;
  long pollLimit = 20'000'000;
};

// The pointer and buttons for one frame, in screen pixels.
struct FrameInput {
  uint16_t x = 0, y = 0;
  bool left = false, right = false;
};

// An article whose LastTopLine is lastTopLine: row r reads "row r".
std::string ArticleWithLastTopLine(int lastTopLine);

// Colours of the fixture's sprites.
inline constexpr uint8_t kCursorFileColour = 201;  // c_kur.tga
inline constexpr uint8_t kArrowColour = 202;       // k1.tga
inline constexpr uint8_t kHandColour = 203;        // k4.tga
inline constexpr uint8_t kUpColour = 204;          // kup.tga
inline constexpr uint8_t kDownColour = 205;        // kdn.tga
inline constexpr uint8_t kLeftArrowLitColour = 211;
inline constexpr uint8_t kRightArrowLitColour = 212;
inline constexpr uint8_t kScrollUpLitColour = 213;
inline constexpr uint8_t kScrollDownLitColour = 214;
inline uint8_t IconColour(uint16_t i) { return uint8_t(150 + i); }

// A whole run of the program through RunProgram.
struct WholeRun {
  WholeRun();
  // Runs the program: the left button is held through the start-up (the
  // logo click) and the first frame; frames[0] places the pointer for the
  // first frame, frames[k] gives frame k + 1; Esc is released so that the
  // last frame given is the last one run. With a custom onPort60 handler the
  // frames are not played.
  void Run();

  TempDir dir;
  RigHost host;
  emu::MachineConfig config;
  std::vector<FrameInput> frames{FrameInput{}};
  std::unique_ptr<emu::EmulatedPc> pc;

  int exitCode = -1;
  bool ranAway = false;
};

// A Reader driven frame by frame on a fixture magazine.
class ReaderRig {
 public:
  explicit ReaderRig(std::string_view editorial, std::vector<std::string> commandLine = {},
                     void (*adjust)(emu::MachineConfig&) = nullptr);
  // Writes a file into the magazine directory.
  void Put(std::string_view name, std::string_view text) const;
  // Start-up up to the first frame, with a left click on the logo.
  void StartUp();
  // One frame with the given input; true when the loop would end after it.
  bool Frame(const FrameInput& input);
  bool Frame(uint16_t x, uint16_t y, bool left = false, bool right = false) {
    return Frame(FrameInput{x, y, left, right});
  }

  uint8_t Screen(uint32_t x, uint32_t y) const;
  uint8_t Composition(uint32_t x, uint32_t y);
  uint8_t Background(uint32_t x, uint32_t y);
  // Checks the 8 x 16 cell (row, col) of the screen against the fixture font.
  ::testing::AssertionResult CellOnScreen(uint16_t row, uint16_t col, uint8_t character, bool link) const;

  app::Reader& reader() { return *reader_; }
  emu::EmulatedPc& pc() { return *pc_; }
  platform::Platform& services() { return *services_; }
  RigHost& host() { return host_; }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  RigHost host_;
  std::unique_ptr<emu::EmulatedPc> pc_;
  std::optional<platform::Platform> services_;
  std::unique_ptr<app::Reader> reader_;
};

}  // namespace folio::test
