// The headless script: its commands, the parser, and the host that plays
// them into an emulated PC on the machine's own clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/codepage.h"
#include "frontend/common/reader_end.h"
#include "frontend/common/stop_signals.h"
#include "platform/emu/machine.h"
#include "platform/platform.h"

namespace folio::frontend::headless {

// One command of a script, a small fixed record (24 bytes): a script of
// short lines takes a few times its size, however many lines it has.
struct Command {
  enum class Kind : uint8_t { kMove, kDown, kUp, kPress, kRelease, kKey, kWait, kFrames, kShot, kDump, kText };
  Kind kind = Kind::kWait;
  emu::MouseButton button = emu::MouseButton::kLeft;  // down, up
  uint8_t scanCode = 0;                        // press, release, key
  uint8_t character = 0;                       // what a press enters in the key buffer
  uint32_t line = 0;                           // 1-based line of the script
  int32_t x = 0, y = 0;                        // move: screen pixels
  uint32_t amount = 0;                         // wait: milliseconds; frames: port 60h reads
  uint32_t nameAt = 0;                         // shot, dump, text: where its name starts in Script::names
};

struct ScriptFault {
  uint32_t line;
  std::string what;  // e.g. unknown command "jump"
};

struct Script {
  std::vector<Command> commands;
  // The capture names, each ended by a NUL (a name holds none): a file
  // inside the capture directory.
  std::string names;
  // The first kFaultsKept bad lines, in order, and how many there are.
  std::vector<ScriptFault> faults;
  uint32_t faultCount = 0;

  std::string_view Name(const Command& command) const { return names.c_str() + command.nameAt; }
  // Whether a command writes the text panel (the machine must keep it).
  bool WritesText() const;
};

inline constexpr size_t kFaultsKept = 20;

// One command a line; blank lines and text from "#" to the line's end are
// ignored. Every line is checked, so all faults are known before a run. A
// line may hold no control byte but tabs and a carriage return at its end,
// and at most kMaxLineBytes bytes.
inline constexpr size_t kMaxLineBytes = 8192;
Script ParseScript(std::string_view text);

// Plays a script into the machine from its hooks. Input commands act at
// once; `wait` holds the script until the clock reaches its end, `frames`
// until that many further reads of port 60h. When the script is done, both
// buttons are released and Esc is pressed and released; if the program has
// not ended kEndGraceMicros of machine time later, the run is stopped. So is
// a run whose `frames` sees no read of port 60h for kEndGraceMicros, and
// every run whose machine time reaches `timeLimitSeconds`. A stop signal
// (StopSignals) drops the rest of the script and ends the reader as the
// window's close does (ReaderEnd): the run is then one that was stopped.
class ScriptHost : public emu::StdioHost {
 public:
  static constexpr uint64_t kEndGraceMicros = 600'000'000;
  static constexpr uint32_t kNoTimeLimit = 0;

  ScriptHost(Script script, std::filesystem::path captureDir, uint32_t timeLimitSeconds = kNoTimeLimit);
  // The code page `text` decodes the panel's bytes through.
  void SetCodePage(archive::CodePage page) { codePage_ = page; }

  void OnPoll(emu::EmulatedPc& pc) override;
  void OnPort60Read(emu::EmulatedPc& pc) override;
  void OnDelay(emu::EmulatedPc& pc, uint32_t milliseconds) override;
  void OnVideoMode(emu::EmulatedPc& pc, uint16_t mode) override;
  std::optional<std::string> ReadConsoleLine() override { return console_.ReadLine(); }

  // True once the last command has run and the end input has been sent.
  bool Finished() const { return finished_; }
  // The stop signal that ended the run; 0 for none.
  int StoppedBy() const { return stoppedBy_; }
  const ReaderEnd& End() const { return end_; }

 private:
  void Advance(emu::EmulatedPc& pc);
  void Execute(const Command& command, emu::EmulatedPc& pc);
  void Finish(emu::EmulatedPc& pc);

  Script script_;
  std::filesystem::path captureDir_;
  uint32_t timeLimitSeconds_;
  size_t next_ = 0;
  bool waitingForClock_ = false;
  uint64_t waitUntilMicros_ = 0;
  uint32_t framesLeft_ = 0;
  uint64_t lastFrameMicros_ = 0;  // the `frames` began, or the port was last read
  bool finished_ = false;
  uint64_t stopAtMicros_ = 0;
  ReaderEnd end_;
  int stoppedBy_ = 0;
  ConsoleInput console_;
  archive::CodePage codePage_ = archive::CodePage::kKamenicky;
};

// Runs a program on a machine whose host is a ScriptHost; returns the
// program's exit code, or 2 with one sentence on `errors` when the run was
// stopped (it did not end in time, a `frames` saw no frame, a capture could
// not be written, or a stop signal ended it). A program that returns
// instead of halting gives 0.
int RunScripted(emu::EmulatedPc& pc, const std::function<void(platform::Platform&)>& program,
                std::ostream& errors);

}  // namespace folio::frontend::headless
