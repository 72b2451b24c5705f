/*
 * Turns the arguments into a ParsedCommand in one pass from left to right, then makes the checks
 * that need the whole line. The loop and Value() share one cursor, so an option can take the
 * argument after it; the current option's name and inline value are members that Flag() and
 * Value() read. A fault is thrown as a finished sentence from wherever it is found and becomes a
 * result at the public entry, so the helpers need no error returns. The help text is also built
 * here, and its wording has to follow the options by hand.
 */
#include "frontend/options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "folio/build_info.h"
#include "platform/emu/quoted.h"

namespace folio::frontend {

namespace fs = std::filesystem;

namespace {

using emu::Quoted;

// Thrown inside the parser only; becomes ParsedCommand::fault.
struct Fault {
  std::string sentence;
};

// Adds the command's prefix, so callers pass a sentence that starts in lower case and ends with a
// full stop. As it never returns, the code after a failed check can rely on what was checked, such
// as an optional that holds a value.
[[noreturn]] void Fail(std::string sentence) { throw Fault{"folio: " + std::move(sentence)}; }

// Accepts digits only, over the whole text: "12k" stops before the end, and "-1", "+1" and " 1" do
// not start as an unsigned number, so each gets the first fault.
uint64_t WholeNumber(std::string_view option, std::string_view text, uint64_t max) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error == std::errc::invalid_argument || stop != end) {
    Fail("the option " + std::string(option) + " needs a whole number, not " + Quoted(text) + ".");
  }
  // On overflow from_chars leaves value at 0, which would pass the comparison with max, so the
  // error code has to be tested too. It still moves stop past all the digits, so a number that is
  // too long gets this message and not the one above.
  if (error == std::errc::result_out_of_range || value > max) {
    Fail("the value " + std::string(text) + " of " + std::string(option) +
         " is out of range (at most " + std::to_string(max) + ").");
  }
  return value;
}

uint32_t Uint32(std::string_view option, std::string_view text) {
  return static_cast<uint32_t>(WholeNumber(option, text, std::numeric_limits<uint32_t>::max()));
}

// from_chars also reads "inf" and "nan", which isfinite turns away. Exponents are allowed: "5e-1"
// gives 0.5.
double NonNegativeNumber(std::string_view option, std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value) || value < 0) {
    Fail("the option " + std::string(option) + " needs a number of 0 or more, not " +
         Quoted(text) + ".");
  }
  return value;
}

// A path that the system cannot look up at all (too long, a file where a
// directory should be, no permission) is said so, not called missing.
void RequireReachable(std::string_view what, const fs::path& path, const std::error_code& error) {
  if (!error || error == std::errc::no_such_file_or_directory) return;
  Fail("the " + std::string(what) + " " + Quoted(path.string()) + " cannot be reached: " + error.message() + ".");
}

// Returns only for a directory; a link to one counts, as is_directory follows links. The order of
// the tests picks the sentence: first a path that cannot be looked up, then one that is there but
// of another kind, and last one that is missing.
void RequireDirectory(std::string_view what, const fs::path& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) return;
  RequireReachable(what, path, error);
  if (fs::exists(path, error)) Fail("the " + std::string(what) + " " + Quoted(path.string()) +
                                    " is not a directory.");
  Fail("the " + std::string(what) + " " + Quoted(path.string()) + " does not exist.");
}

// Works as RequireDirectory does, but passes only regular files: a folder or a named pipe is
// reported as not a file.
void RequireFile(std::string_view what, const fs::path& path) {
  std::error_code error;
  if (fs::is_regular_file(path, error)) return;
  RequireReachable(what, path, error);
  if (fs::exists(path, error)) Fail("the " + std::string(what) + " " + Quoted(path.string()) +
                                    " is not a file.");
  Fail("the " + std::string(what) + " " + Quoted(path.string()) + " does not exist.");
}

// Case matters and the range is closed: "G1" and "G8" match, "g1", "G0" and "G10" do not.
bool IsReaderWord(std::string_view arg) {
  if (arg == "granularity" || arg == "noerase") return true;
  return arg.size() == 2 && arg[0] == 'G' && arg[1] >= '1' && arg[1] <= '8';
}

// Judges by the name alone, without touching the disk, so a mistyped "issue.zip" is still taken as
// the magazine and reported missing, not handed to the reader as a word. Only the part after the
// last dot counts: "a.tar.gz" matches through "gz".
bool HasArchiveExtension(std::string_view arg) {
  const size_t dot = arg.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension(arg.substr(dot + 1));
  // tolower is undefined for negative values other than EOF, and a plain char may be negative for
  // bytes above 127, hence the cast.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* known : {"zip", "lha", "lzh", "rar", "7z", "iso", "tar", "tgz", "gz", "bz2", "xz", "cab", "arj"})
    if (extension == known) return true;
  return false;
}

// The reader's words are tested first, so a folder named G1 in the current directory does not
// capture the word G1; "./G1" still names the folder, through its slash.
bool LooksLikePath(const std::string& arg) {
  if (IsReaderWord(arg)) return false;
  if (arg.find('/') != std::string::npos || HasArchiveExtension(arg)) return true;
  std::error_code error;
  // symlink_status does not follow the link, so a dangling link counts as a path here and is
  // reported later as a magazine that does not exist. The overload with an error code keeps a
  // failed lookup from throwing; it then counts as no path.
  return fs::exists(fs::symlink_status(arg, error));
}

// Holds the state of one pass over the arguments. It keeps a span, not a copy, so the strings must
// outlive it.
class Parser {
 public:
  explicit Parser(std::span<const std::string> args) : args_(args) {}

  ParsedCommand Parse() {
    ParsedCommand result;
    CommandOptions& o = result.options;
    bool scriptGiven = false;
    bool directoryGiven = false;
    std::optional<std::string> path;
    for (next_ = 0; next_ < args_.size();) {
      const std::string& arg = args_[next_++];
      if (arg == "--") {
        // Everything after "--" goes to the reader untested, even what looks like an option or a
        // path.
        for (; next_ < args_.size(); ++next_) o.machine.commandLine.push_back(args_[next_]);
        break;
      }
      // An empty argument and a lone "-" are not options; they go through the path test like other
      // bare arguments.
      if (arg.size() < 2 || arg[0] != '-') {
        if (LooksLikePath(arg)) {
          // Only a second bare path is refused. A repeated option with a value simply overwrites
          // the earlier one: "--scale 2 --scale 3" leaves 3.
          if (path) Fail("give one magazine, not both " + Quoted(*path) + " and " + Quoted(arg) + ".");
          path = arg;
        } else {
          o.machine.commandLine.push_back(arg);
        }
        continue;
      }
      const size_t equals = arg.find('=');
      // Without an "=", equals is npos and substr takes the whole argument. Only the first "="
      // splits: "--dir=a=b" gives the name "--dir" and the value "a=b".
      name_ = arg.substr(0, equals);
      // Cleared for each option, or the value of an earlier "--fps=30" would still be there for
      // the next one.
      inlineValue_.reset();
      if (equals != std::string::npos) inlineValue_ = arg.substr(equals + 1);

      if (name_ == "--help" || name_ == "-h") {
        Flag();
        result.action = ParsedCommand::Action::kHelp;
        // Returns before the checks after the loop, so help is given even when the magazine is
        // missing. A fault in an argument before this one has already been thrown.
        return result;
      } else if (name_ == "--version") {
        Flag();
        result.action = ParsedCommand::Action::kVersion;
        return result;
      } else if (name_ == "--dir") {
        o.machine.directory = Value();
        directoryGiven = true;
      } else if (name_ == "--headless") {
        Flag();
        o.headless = true;
      } else if (name_ == "--script") {
        o.headlessOptions.script = fs::path(Value());
        scriptGiven = true;
      } else if (name_ == "--capture-dir") {
        const fs::path dir = Value();
        // One option serves both front ends, since --headless may still follow. The flag records
        // that the folder was chosen, which the path alone cannot show.
        o.headlessOptions.captureDir = dir;
        o.windowOptions.captureDir = dir;
        o.windowOptions.captureDirGiven = true;
      } else if (name_ == "--time-limit") {
        const std::string text = Value();
        const uint32_t seconds = Uint32(name_, text);
        if (seconds == 0) Fail("the option --time-limit must be 1 or more, not 0.");
        o.headlessOptions.timeLimitSeconds = seconds;
      } else if (name_ == "--codepage") {
        const std::string text = Value();
        const std::optional<archive::CodePage> page = archive::CodePageNamed(text);
        // An unknown name is a fault, so codePage stays empty only when the option was not given.
        if (!page) Fail("the option --codepage must be cp852, cp437 or kamenicky, not " + Quoted(text) + ".");
        o.codePage = page;
      } else if (name_ == "--ems-kb") {
        o.machine.expandedMemoryFreeKB = Uint32(name_, Value());
      } else if (name_ == "--no-ems") {
        Flag();
        o.machine.expandedMemory = false;
      } else if (name_ == "--no-mouse") {
        Flag();
        o.machine.mouse = false;
      } else if (name_ == "--mouse-buttons") {
        // The limit passed here is what keeps the cast from cutting bits off: 65536 is refused,
        // not turned into 0.
        o.machine.mouseButtons =
            static_cast<uint16_t>(WholeNumber(name_, Value(), std::numeric_limits<uint16_t>::max()));
      } else if (name_ == "--vesa-granularity") {
        const std::string text = Value();
        const uint32_t kb = Uint32(name_, text);
        if (kb != 64 && kb != 16 && kb != 4) {
          Fail("the option --vesa-granularity must be 64, 16 or 4, not " + text + ".");
        }
        o.machine.vesaGranularityKB = kb;
      } else if (name_ == "--heap-kb") {
        o.machine.heapKB = Uint32(name_, Value());
      } else if (name_ == "--scale") {
        const std::string text = Value();
        const uint32_t scale = Uint32(name_, text);
        if (scale == 0 || scale > window::kMaxScale) {
          Fail("the option --scale must be from 1 to " + std::to_string(window::kMaxScale) + ", not " + text + ".");
        }
        o.windowOptions.scale = scale;
        o.windowOptions.scaleChosen = true;
        // Marks the setting as given on the command line, so that a remembered one does not
        // replace it. The strings in this set are keys and must match those the header lists.
        o.given.insert("scale");
      } else if (name_ == "--fullscreen") {
        Flag();
        o.windowOptions.fullscreen = true;
        o.given.insert("fullscreen");
      } else if (name_ == "--whole-pixels") {
        Flag();
        o.windowOptions.wholePixels = true;
      } else if (name_ == "--fps") {
        // 0 is accepted here, unlike for --scale and --time-limit: it means unpaced.
        o.windowOptions.fps = Uint32(name_, Value());
      } else if (name_ == "--delay-scale") {
        const std::string text = Value();
        const double scale = NonNegativeNumber(name_, text);
        // Only the upper bound is left to test, as NonNegativeNumber has refused negative and
        // non-finite values. 0 is allowed.
        if (scale > window::kMaxDelayScale) {
          Fail("the value " + text + " of --delay-scale is out of range (at most " +
               std::to_string(int(window::kMaxDelayScale)) + ").");
        }
        o.windowOptions.delayScale = scale;
        o.given.insert("delay-scale");
      } else if (name_ == "--strict") {
        Flag();
        o.windowOptions.strict = true;
      } else if (name_ == "--from-start") {
        Flag();
        o.windowOptions.fromStart = true;
      } else {
        Fail("unknown option " + name_ + "; folio --help lists the options.");
      }
    }

    // Tested after the loop, so --script may stand before --headless.
    if (scriptGiven && !o.headless) Fail("the option --script works only with --headless.");
    o.magazineNamed = directoryGiven || path.has_value();
    if (path && directoryGiven)
      Fail("give the magazine once, as PATH or with --dir, not both " + Quoted(*path) + " and --dir.");
    if (path) {
      // Any kind of file passes here, since a bare path may be a folder or an archive; exists
      // follows links, so a dangling one fails.
      std::error_code error;
      if (!fs::exists(*path, error)) {
        RequireReachable("magazine", *path, error);
        Fail("the magazine " + Quoted(*path) + " does not exist.");
      }
      o.machine.directory = *path;
    } else {
      // Reached with --dir or with the default folder. Both must be directories, so an archive can
      // be given only as a bare path.
      RequireDirectory("magazine directory", o.machine.directory);
    }
    // Checked in window runs and without --capture-dir too: the configured default must then be a
    // directory.
    RequireDirectory("capture directory", o.headlessOptions.captureDir);
    if (o.headlessOptions.script) RequireFile("script", *o.headlessOptions.script);
    return result;
  }

 private:
  // Each option without a value calls this first, so "--headless=no" is a fault and does not
  // switch headless on.
  void Flag() {
    if (inlineValue_) Fail("the option " + name_ + " takes no value.");
  }

  // Call it once per option, as it moves the cursor past the argument it takes. That argument is
  // taken whatever it looks like: "--dir --headless" names a folder called "--headless". An inline
  // value wins even when empty, so "--dir=" gives an empty string and leaves the next argument
  // alone.
  std::string Value() {
    if (inlineValue_) return *inlineValue_;
    if (next_ >= args_.size()) Fail("the option " + name_ + " needs a value.");
    return args_[next_++];
  }

  std::span<const std::string> args_;
  size_t next_ = 0;
  std::string name_;
  std::optional<std::string> inlineValue_;
};

}  // namespace

ParsedCommand ParseCommandLine(std::span<const std::string> args) {
  try {
    return Parser(args).Parse();
  } catch (const Fault& fault) {
    // Starts from a fresh result, so options read before the fault do not leak out. Exceptions
    // other than Fault pass through to the caller.
    ParsedCommand result;
    result.action = ParsedCommand::Action::kFault;
    result.fault = fault.sentence;
    return result;
  }
}

// The version and the largest scale are put in from their constants. The other defaults and
// ranges, such as 0 to 100 for --delay-scale, are plain text, so a change to them in the code
// needs the same change here.
std::string HelpText() {
  return "Usage: folio [options] [PATH] [--] [word ...]\n"
         "Folio " + std::string(kVersion) + " runs the disk-magazine reader on an emulated PC. PATH is\n"
         "the magazine: a folder, or an archive (ZIP, LHA/LZH, RAR, 7z, an ISO image)\n"
         "holding its files at the top or in a folder, read into memory and never\n"
         "unpacked. Without one, the magazine is the current folder when it holds\n"
         "one, else the sample magazine installed with folio. The words are the\n"
         "reader's own command line (G1 to G8, granularity, noerase).\n"
         "\n"
         "Running:\n"
         "  --dir DIR               the magazine folder; the reader runs in it and\n"
         "                          writes aa.aa there (never into an archive or the\n"
         "                          installed sample)\n"
         "  --headless              no window; machine time is virtual and every run\n"
         "                          is deterministic\n"
         "  --script FILE           the input of a headless run\n"
         "  --capture-dir DIR       where screenshots and dumps are written\n"
         "                          (default: the current directory)\n"
         "  --time-limit S          stop a headless run after S seconds of machine\n"
         "                          time (default 3600)\n"
         "  --codepage cp852|cp437|kamenicky\n"
         "                          the code page of the magazine's texts, for the\n"
         "                          page as text (default: guessed from the texts)\n"
         "\n"
         "The machine:\n"
         "  --ems-kb N              free expanded memory in KB (default 32768)\n"
         "  --no-ems                no expanded-memory manager\n"
         "  --no-mouse              no mouse driver\n"
         "  --mouse-buttons N       buttons the mouse driver reports (default 2)\n"
         "  --vesa-granularity KB   display window granularity: 64, 16 or 4 (default 64)\n"
         "  --heap-kb N             heap for the reader in KB (default 400)\n"
         "\n"
         "The window:\n"
         "  --scale N               integer scale, 1 to " + std::to_string(window::kMaxScale) + " (default: the largest that fits)\n"
         "  --fullscreen            fill the screen\n"
         "  --whole-pixels          whole scales only, with black borders, rather than\n"
         "                          filling the window at a sharp fractional scale\n"
         "  --fps N                 frames a second (default 70; 0 runs unpaced)\n"
         "  --delay-scale F         scales the reader's delays, 0 to 100 (default 1);\n"
         "                          a click or a key during a fade finishes it at once\n"
         "  --strict                the reader's own inputs only: no skipped fades, no\n"
         "                          wheel, paging keys, Back or Forward, no dropped\n"
         "                          magazines, no remembered settings or places\n"
         "  --from-start            start from the logo, not where the magazine was left\n"
         "\n"
         "In the window, the wheel, Page Up/Down, the arrows and Home/End scroll the\n"
         "text, Backspace or Alt+Left goes back, Alt+Right forward, and a magazine\n"
         "dropped onto it is opened. Scale, full screen and delay scale are\n"
         "remembered in $XDG_CONFIG_HOME/folio/settings; F12 saves the screen into\n"
         "the Folio folder of the pictures directory unless --capture-dir is given.\n"
         "The window opens each magazine where it was left, past the logo, and says\n"
         "so in its title (places kept in $XDG_STATE_HOME/folio/places); Ctrl+Home\n"
         "starts it over from the logo.\n"
         "\n"
         "  -h, --help              print this text\n"
         "  --version               print the version\n"
         "\n"
         "An option's value may also be given as --option=VALUE. A fault in the\n"
         "command, or a headless run that was stopped, ends it with exit code 2, a\n"
         "window whose display was lost with 3; otherwise the exit code is the reader's.\n"
         "The manual page folio(1) describes the script format.\n";
}

}  // namespace folio::frontend
