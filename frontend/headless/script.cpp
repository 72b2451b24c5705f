/*
 * Turns the text of a script into a flat list of commands and plays that list into an emulated PC
 * from the hooks the machine calls while the program runs. Parsing checks the whole text first and
 * gathers its faults, so a caller can refuse a bad script before a machine exists. During the run
 * the poll, delay and port 60h hooks lead into Advance, which holds the script's position and its
 * pending wait and runs commands until one has to wait. A run that must be cut short is left by an
 * exception thrown through the program, which RunScripted turns into a message and an exit code.
 */
#include "frontend/headless/script.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <ostream>
#include <system_error>
#include <utility>

#include "frontend/common/capture.h"
#include "frontend/common/page_text.h"
#include "platform/emu/quoted.h"

namespace folio::frontend::headless {

namespace fs = std::filesystem;

namespace {

using emu::ShortPrintable;

// A word of the line in a message: a short, escaped piece of it.
std::string Quoted(std::string_view word) { return emu::Quoted(word, emu::kQuotedWordBytes); }

// Thrown from a hook to stop the run; caught by RunScripted only.
struct RunStopped {
  // The whole message but its line end, which RunScripted adds when it prints it.
  std::string sentence;
};

// The carriage return counts as a blank so that a script with CRLF line ends gives the same words;
// one elsewhere in the line is refused earlier, by LineFault.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The line's words into `words`, which a parse reuses from line to line.
void SplitWords(std::string_view line, std::vector<std::string_view>& words) {
  // The words are views into the script's text, so they hold only as long as that text does.
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // Blanks at the end of the line leave `start` at the line's end with nothing after it, which
    // is no word.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
}

template <typename T>
std::optional<T> Number(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole word must be the number: "12x" stops early, "+5" and an empty word do not parse, and
  // a value outside T, such as "-1" for an unsigned one, sets the error.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

struct Key {
  uint8_t scanCode;
  uint8_t character;
};

// Names are matched exactly and in lower case: "a" is a key, "A" and "Esc" are not.
std::optional<Key> KeyNamed(std::string_view name) {
  if (name == "esc") return Key{emu::scan::kEsc, 0x1B};
  if (name == "enter") return Key{emu::scan::kEnter, 0x0D};
  if (name == "space") return Key{emu::scan::kSpace, 0x20};
  if (name.size() != 1) return std::nullopt;
  const char c = name[0];
  if (c >= '0' && c <= '9') return Key{emu::scan::Digit(c), static_cast<uint8_t>(c)};
  if (c >= 'a' && c <= 'z') return Key{emu::scan::Letter(c), static_cast<uint8_t>(c)};
  return std::nullopt;
}

// The line's command, or the reason it is not one. A capture's name is
// added to `names`.
std::pair<std::optional<Command>, std::string> ParseLine(const std::vector<std::string_view>& words,
                                                         std::string& names) {
  using Kind = Command::Kind;
  const std::string_view verb = words[0];
  // Gives an empty string when the count fits. The verb itself is words[0], so it is taken off the
  // count.
  const auto wantArguments = [&](size_t count) -> std::string {
    if (words.size() - 1 == count) return {};
    const std::string needs = count == 1 ? "one argument" : std::to_string(count) + " arguments";
    return std::string(verb) + " takes " + needs + ", not " + std::to_string(words.size() - 1);
  };
  Command command;

  if (verb == "move") {
    if (std::string error = wantArguments(2); !error.empty()) return {std::nullopt, error};
    // Doubled into driver units, so half the 32-bit range.
    constexpr int32_t kLimit = std::numeric_limits<int32_t>::max() / 2;
    const std::optional<int32_t> x = Number<int32_t>(words[1]), y = Number<int32_t>(words[2]);
    // x is looked at before y, so a line with two bad coordinates reports the first.
    for (const auto& [value, text] : {std::pair{x, words[1]}, std::pair{y, words[2]}}) {
      if (!value) return {std::nullopt, "move needs whole numbers, not " + Quoted(text)};
      // 1073741823 passes and doubles to 2147483646, which still fits; one more would overflow in
      // Execute. A word beyond 32 bits, such as 3000000000, has already failed as a number above.
      if (*value > kLimit || *value < -kLimit) return {std::nullopt, "the coordinate " + ShortPrintable(text, emu::kQuotedWordBytes) + " is out of range"};
    }
    command.kind = Kind::kMove;
    command.x = *x;
    command.y = *y;
    return {command, {}};
  }
  if (verb == "down" || verb == "up") {
    if (std::string error = wantArguments(1); !error.empty()) return {std::nullopt, error};
    if (words[1] == "left") {
      command.button = emu::MouseButton::kLeft;
    } else if (words[1] == "right") {
      command.button = emu::MouseButton::kRight;
    } else {
      return {std::nullopt, "unknown button " + Quoted(words[1]) + " (left or right)"};
    }
    command.kind = verb == "down" ? Kind::kDown : Kind::kUp;
    return {command, {}};
  }
  if (verb == "press" || verb == "release" || verb == "key") {
    if (std::string error = wantArguments(1); !error.empty()) return {std::nullopt, error};
    const std::optional<Key> key = KeyNamed(words[1]);
    if (!key) {
      return {std::nullopt, "unknown key " + Quoted(words[1]) + " (esc, enter, space, a letter or a digit)"};
    }
    command.kind = verb == "press" ? Kind::kPress : verb == "release" ? Kind::kRelease : Kind::kKey;
    command.scanCode = key->scanCode;
    command.character = key->character;
    return {command, {}};
  }
  if (verb == "wait" || verb == "frames") {
    if (std::string error = wantArguments(1); !error.empty()) return {std::nullopt, error};
    const std::optional<uint32_t> amount = Number<uint32_t>(words[1]);
    if (!amount) {
      return {std::nullopt, std::string(verb) + " needs a whole number from 0 to 4294967295, not " +
                                Quoted(words[1])};
    }
    command.kind = verb == "wait" ? Kind::kWait : Kind::kFrames;
    command.amount = *amount;
    return {command, {}};
  }
  if (verb == "shot" || verb == "dump" || verb == "text") {
    if (std::string error = wantArguments(1); !error.empty()) return {std::nullopt, error};
    // The name is checked here, while parsing, so a bad one stops the script before the run and
    // not in the middle of it.
    if (std::optional<std::string> fault = CaptureNameFault(words[1])) return {std::nullopt, *fault};
    command.kind = verb == "shot" ? Kind::kShot : verb == "dump" ? Kind::kDump : Kind::kText;
    // An offset and not a pointer, since `names` may move as it grows. With "a.png" first, its
    // name starts at 0 and the next one at 6, after the NUL.
    command.nameAt = uint32_t(names.size());
    names.append(words[1]);
    names.push_back('\0');
    return {command, {}};
  }
  return {std::nullopt, "unknown command " + Quoted(verb)};
}

// Why a line cannot be read at all, before its words are looked at.
std::optional<std::string> LineFault(std::string_view line) {
  // The length is taken before the carriage return is removed and includes text after "#".
  if (line.size() > kMaxLineBytes) return "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes";
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  for (size_t i = 0; i < line.size(); ++i) {
    // Unsigned, because a byte from 0x80 up may be negative as a char and would then pass for a
    // control byte.
    const auto byte = uint8_t(line[i]);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      return "byte " + std::to_string(i + 1) + " of the line is the control byte " + ShortPrintable(line.substr(i, 1));
    }
  }
  return std::nullopt;
}

}  // namespace

// ParseScript reserves room for the most commands a text can hold, so this size sets its memory:
// 24 bytes for each 6 of text, about four times the script.
static_assert(sizeof(Command) <= 24, "a command is a small record");

bool Script::WritesText() const {
  return std::any_of(commands.begin(), commands.end(), [](const Command& c) { return c.kind == Command::Kind::kText; });
}

// The shortest command ("key a") and its line end: no script holds more
// commands than its size over this.
constexpr size_t kShortestCommandLine = 6;

Script ParseScript(std::string_view text) {
  Script script;
  // The 1 added stands for the line end that the last line may lack: "key a" alone is 5 bytes and
  // still gets room for one command.
  script.commands.reserve((text.size() + 1) / kShortestCommandLine);
  uint32_t lineNumber = 0;
  size_t start = 0;
  // Faults past the first kFaultsKept are counted but not stored, so a large file of bad lines
  // cannot fill memory with messages.
  const auto fault = [&](std::string what) {
    if (script.faults.size() < kFaultsKept) script.faults.push_back({lineNumber, std::move(what)});
    ++script.faultCount;
  };
  std::vector<std::string_view> words;
  // A line end at the very end of the text starts no further line, as `start` then equals the
  // size.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    // Looked at before the comment is cut off, so a control byte after "#" is a fault too.
    if (std::optional<std::string> lineFault = LineFault(line)) {
      fault(std::move(*lineFault));
      continue;
    }
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    SplitWords(line, words);
    if (words.empty()) continue;
    auto [command, what] = ParseLine(words, script.names);
    if (command) {
      command->line = lineNumber;
      script.commands.push_back(*command);
    } else {
      // Parsing goes on after a fault, so `commands` then holds just the good lines; a caller must
      // look at `faults` before playing them.
      fault(std::move(what));
    }
  }
  return script;
}

ScriptHost::ScriptHost(Script script, fs::path captureDir, uint32_t timeLimitSeconds)
    : script_(std::move(script)), captureDir_(std::move(captureDir)), timeLimitSeconds_(timeLimitSeconds) {}

// Advance goes first: if it finds a stop signal and begins the end, the same poll already acts on
// it.
void ScriptHost::OnPoll(emu::EmulatedPc& pc) {
  Advance(pc);
  end_.OnPoll(pc);
}

// One read of the port counts as one frame. With `frames 2`, the second read brings the count to 0
// and the next command runs inside that same hook.
void ScriptHost::OnPort60Read(emu::EmulatedPc& pc) {
  end_.OnPort60Read(pc);
  if (framesLeft_ > 0) --framesLeft_;
  lastFrameMicros_ = pc.ClockMicros();
  // The input after `frames` is in place before the next frame's first poll.
  Advance(pc);
}

// The delay's length is not needed, as Advance compares against the machine's clock.
void ScriptHost::OnDelay(emu::EmulatedPc& pc, uint32_t) { Advance(pc); }

void ScriptHost::OnVideoMode(emu::EmulatedPc&, uint16_t mode) { end_.OnVideoMode(mode); }

void ScriptHost::Advance(emu::EmulatedPc& pc) {
  // Widened before the product: 4295 s is 4295000000 microseconds, more than 32 bits hold. This
  // check stands first so that it also bounds a run whose end has begun or whose script is done.
  if (timeLimitSeconds_ != kNoTimeLimit && pc.ClockMicros() >= uint64_t{timeLimitSeconds_} * 1'000'000) {
    throw RunStopped{"folio: the run reached its limit of " + std::to_string(timeLimitSeconds_) +
                     " s of machine time (--time-limit), so it was stopped."};
  }
  // Begun() keeps the end from being started again at each later hook, since the received signal
  // stays set.
  if (!end_.Begun() && StopSignals::Received() != 0) {
    stoppedBy_ = StopSignals::Received();
    end_.Begin(pc);
  }
  // The end then comes within a few frames; the time limit still bounds it.
  if (end_.Begun()) return;
  if (finished_) {
    if (pc.ClockMicros() >= stopAtMicros_) {
      throw RunStopped{"folio: the program did not end within 600 s of machine time after the "
                       "script ended, so the run was stopped."};
    }
    return;
  }
  // Commands that do not wait run one after another at the same machine time. A `wait 0` or
  // `frames 0` passes straight through.
  for (;;) {
    if (waitingForClock_) {
      if (pc.ClockMicros() < waitUntilMicros_) return;
      waitingForClock_ = false;
    }
    if (framesLeft_ > 0) {
      // Screens without frames (the logo's wait for a click) never read the port.
      if (pc.ClockMicros() >= lastFrameMicros_ + kEndGraceMicros) {
        // `next_` was moved on before the `frames` was executed, so the command being waited for
        // is the one before it.
        throw RunStopped{"folio: line " + std::to_string(script_.commands[next_ - 1].line) +
                         " of the script waits for frames, but none ended within 600 s of machine "
                         "time, so the run was stopped."};
      }
      return;
    }
    if (next_ == script_.commands.size()) {
      Finish(pc);
      return;
    }
    Execute(script_.commands[next_++], pc);
  }
}

void ScriptHost::Execute(const Command& command, emu::EmulatedPc& pc) {
  using Kind = Command::Kind;
  switch (command.kind) {
    case Kind::kMove:
      pc.MoveMouse(command.x * 2, command.y * 2);
      break;
    case Kind::kDown:
    case Kind::kUp:
      pc.SetMouseButton(command.button, command.kind == Kind::kDown);
      break;
    case Kind::kPress:
      pc.KeyEvent(command.scanCode, true, command.character);
      break;
    case Kind::kRelease:
      pc.KeyEvent(command.scanCode, false, command.character);
      break;
    case Kind::kKey:
      pc.KeyEvent(command.scanCode, true, command.character);
      pc.KeyEvent(command.scanCode, false, command.character);
      break;
    case Kind::kWait:
      waitingForClock_ = true;
      // Counted from the hook that runs the command, not from the moment an earlier wait was due,
      // so a late hook shifts the waits that follow.
      waitUntilMicros_ = pc.ClockMicros() + uint64_t{command.amount} * 1000;
      break;
    case Kind::kFrames:
      framesLeft_ = command.amount;
      // The grace time starts here; a stamp left from a frame long before could stop the run at
      // once.
      lastFrameMicros_ = pc.ClockMicros();
      break;
    case Kind::kShot:
    case Kind::kDump:
    case Kind::kText: {
      const std::string_view name = script_.Name(command);
      const fs::path path = captureDir_ / name;
      std::string error;
      const bool written = command.kind == Kind::kShot   ? WriteScreenPng(captureDir_, name, pc, error)
                           : command.kind == Kind::kDump ? WriteScreenDump(captureDir_, name, pc, error)
                                                         : WritePageText(captureDir_, name, pc, codePage_, error);
      if (!written) {
        throw RunStopped{"folio: line " + std::to_string(command.line) + " of the script could not write \"" +
                         ShortPrintable(path.string()) + "\" (" + error + "), so the run was stopped."};
      }
      break;
    }
  }
}

// Reached once no wait is pending. Buttons the script left down are released first, then Esc is
// sent, and from here on Advance just watches the clock.
void ScriptHost::Finish(emu::EmulatedPc& pc) {
  finished_ = true;
  pc.SetMouseButton(emu::MouseButton::kLeft, false);
  pc.SetMouseButton(emu::MouseButton::kRight, false);
  pc.KeyEvent(emu::scan::kEsc, true, 0x1B);
  pc.KeyEvent(emu::scan::kEsc, false, 0x1B);
  stopAtMicros_ = pc.ClockMicros() + kEndGraceMicros;
}

// The hooks throw RunStopped from inside `program`, so the program has to let exceptions it does
// not know pass through.
int RunScripted(emu::EmulatedPc& pc, const std::function<void(platform::Platform&)>& program,
                std::ostream& errors) {
  platform::Platform services = pc.Services();
  try {
    program(services);
  } catch (const platform::ProgramEnd& end) {
    const auto* host = dynamic_cast<const ScriptHost*>(&pc.host());
    // A machine with another kind of host, or a run without a stop signal, gives the program's own
    // exit code. After a stop signal that code is replaced by 2, as the script was cut short.
    if (host == nullptr || host->StoppedBy() == 0) return end.exitCode;
    errors << "folio: " << SignalName(host->StoppedBy())
           << " stopped the run; the reader was ended as the release of Esc ends it.\n";
    errors.flush();
    return 2;
  } catch (const RunStopped& stopped) {
    errors << stopped.sentence << '\n';
    errors.flush();
    return 2;
  }
  return 0;
}

}  // namespace folio::frontend::headless
