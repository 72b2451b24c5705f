// The `folio` command line: good option sets and the machine and front-end
// settings they give; bad ones and the one sentence that names the fault.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/options.h"
#include "tests/support/support.h"

namespace folio::frontend {
namespace {

using Action = ParsedCommand::Action;

// Calls the command-line parser directly, without starting the program, and compares what it
// returns with tables of expected settings and fault sentences. The fixture lays out a script file
// and a capture folder in a temporary directory, so that path options have real targets. Table
// rows write that directory as "@", and `Args` puts the real path in just before parsing. Good
// rows must end in a run action before their settings are read; bad rows must end in a fault whose
// sentence matches in full. The help text is checked separately, by searching it for option names.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The good rows name this file as their script. The bad rows also use it as a path that exists
    // but is no directory.
    test::WriteFile(dir_ / "play.txt", "wait 10\n");
    // A capture directory that does not exist is a fault, so the good rows need this one in place
    // before parsing.
    std::filesystem::create_directory(dir_ / "shots");
  }
  // Arguments with "@" replaced by the temporary directory.
  std::vector<std::string> Args(std::vector<std::string> args) const {
    // The vector is taken by value, so the edits here leave the caller's table row unchanged.
    for (std::string& arg : args) {
      // Only the first "@" of each argument is replaced: "@/play.txt" becomes the directory
      // followed by "/play.txt", and a second "@" would stay as it is.
      if (const size_t at = arg.find('@'); at != std::string::npos) arg.replace(at, 1, dir_.path().string());
    }
    return args;
  }
  test::TempDir dir_;
};

TEST_F(OptionsTest, GoodOptionSetsGiveTheirSettings) {
  struct Case {
    std::vector<std::string> args;
    // Some checks capture the fixture to compare paths with `dir_`, which a plain function pointer
    // could not hold.
    std::function<void(const CommandOptions&)> check;
  };
  const emu::MachineConfig defaults;
  const Case cases[] = {
      {{},
       [&](const CommandOptions& o) {
         EXPECT_FALSE(o.headless);
         EXPECT_FALSE(o.codePage) << "guessed from the texts";
         EXPECT_FALSE(o.machine.keepText);
         EXPECT_EQ(o.machine.directory, ".");
         EXPECT_TRUE(o.machine.expandedMemory);
         EXPECT_EQ(o.machine.expandedMemoryFreeKB, 32768u);
         EXPECT_TRUE(o.machine.mouse);
         EXPECT_EQ(o.machine.mouseButtons, 2u);
         EXPECT_EQ(o.machine.vesaGranularityKB, 64u);
         EXPECT_EQ(o.machine.heapKB, 400u);
         EXPECT_TRUE(o.machine.commandLine.empty());
         EXPECT_FALSE(o.headlessOptions.script.has_value());
         EXPECT_EQ(o.headlessOptions.captureDir, ".");
         // Zero stands for no scale given. It cannot be typed, since `--scale` takes only 1 to 25.
         EXPECT_EQ(o.windowOptions.scale, 0u);
         EXPECT_FALSE(o.windowOptions.fullscreen);
         EXPECT_EQ(o.windowOptions.fps, 70u);
         EXPECT_EQ(o.windowOptions.delayScale, 1.0);
       }},
      {{"--headless", "--dir", "@", "--script", "@/play.txt", "--capture-dir", "@/shots"},
       [&](const CommandOptions& o) {
         EXPECT_TRUE(o.headless);
         EXPECT_EQ(o.machine.directory, dir_.path());
         EXPECT_EQ(o.headlessOptions.script, dir_ / "play.txt");
         EXPECT_EQ(o.headlessOptions.captureDir, dir_ / "shots");
         // One `--capture-dir` fills the settings of both front ends, even though this row asks
         // for a headless run.
         EXPECT_EQ(o.windowOptions.captureDir, dir_ / "shots");
       }},
      {{"--ems-kb", "2047", "--mouse-buttons", "3", "--vesa-granularity", "4", "--heap-kb", "1"},
       [](const CommandOptions& o) {
         EXPECT_EQ(o.machine.expandedMemoryFreeKB, 2047u);
         EXPECT_EQ(o.machine.mouseButtons, 3u);
         EXPECT_EQ(o.machine.vesaGranularityKB, 4u);
         EXPECT_EQ(o.machine.heapKB, 1u);
       }},
      {{"--no-ems", "--no-mouse", "--vesa-granularity=16", "--ems-kb=0"},
       [](const CommandOptions& o) {
         EXPECT_FALSE(o.machine.expandedMemory);
         EXPECT_FALSE(o.machine.mouse);
         EXPECT_EQ(o.machine.vesaGranularityKB, 16u);
         // The size is kept although `--no-ems` stands in the same row: switching the memory off
         // and setting its size are separate fields.
         EXPECT_EQ(o.machine.expandedMemoryFreeKB, 0u);
       }},
      {{"--scale", "3", "--fullscreen", "--fps", "0", "--delay-scale", "0.25"},
       [](const CommandOptions& o) {
         EXPECT_EQ(o.windowOptions.scale, 3u);
         EXPECT_TRUE(o.windowOptions.fullscreen);
         // Zero is a valid value here, unlike for `--scale`.
         EXPECT_EQ(o.windowOptions.fps, 0u);
         // 0.25 has an exact binary form, so comparing for equality is sound.
         EXPECT_EQ(o.windowOptions.delayScale, 0.25);
       }},
      {{"--delay-scale", "100"},
       [](const CommandOptions& o) { EXPECT_EQ(o.windowOptions.delayScale, 100.0); }},
      {{"--codepage", "cp852"}, [](const CommandOptions& o) { EXPECT_EQ(o.codePage, archive::CodePage::kCp852); }},
      {{"--codepage=KEYBCS2"},
       [](const CommandOptions& o) { EXPECT_EQ(o.codePage, archive::CodePage::kKamenicky); }},
      {{"--codepage", "852", "--codepage", "437"},
       [](const CommandOptions& o) { EXPECT_EQ(o.codePage, archive::CodePage::kCp437); }},
      {{"--delay-scale", "0", "--ems-kb", "4294967295", "--mouse-buttons", "65535"},
       [](const CommandOptions& o) {
         EXPECT_EQ(o.windowOptions.delayScale, 0.0);
         // The largest 32-bit value is still taken; one more, 4294967296, is a fault in the table
         // of bad sets.
         EXPECT_EQ(o.machine.expandedMemoryFreeKB, 4294967295u);
         EXPECT_EQ(o.machine.mouseButtons, 65535u);
       }},
      // The program's words, around and after options; "--" passes the rest on.
      {{"G3", "--headless", "extra", "--", "--dir", "-x"},
       [](const CommandOptions& o) {
         EXPECT_TRUE(o.headless);
         // The first "--" is dropped and ends the options, so the "--dir" behind it is a word and
         // asks for no value. Words before and after it keep their order in one list.
         EXPECT_EQ(o.machine.commandLine, (std::vector<std::string>{"G3", "extra", "--dir", "-x"}));
       }},
      {{"noerase", "-"},
       [](const CommandOptions& o) {
         // A lone "-" counts as a word, while "-x" ahead of any "--" is an unknown option.
         EXPECT_EQ(o.machine.commandLine, (std::vector<std::string>{"noerase", "-"}));
       }},
      // The last of a repeated option counts.
      {{"--heap-kb", "100", "--heap-kb", "200"},
       [](const CommandOptions& o) { EXPECT_EQ(o.machine.heapKB, 200u); }},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> args = Args(c.args);
    SCOPED_TRACE(::testing::PrintToString(args));
    const ParsedCommand parsed = ParseCommandLine(args);
    // A failed parse ends the whole test here, because the settings beside a fault are not worth
    // checking; the message then shows the fault's sentence.
    ASSERT_EQ(parsed.action, Action::kRun) << parsed.fault;
    c.check(parsed.options);
  }
}

TEST_F(OptionsTest, HelpAndVersionActAsSoonAsTheyAreMet) {
  EXPECT_EQ(ParseCommandLine(Args({"--help"})).action, Action::kHelp);
  EXPECT_EQ(ParseCommandLine(Args({"--version"})).action, Action::kVersion);
  // Parsing stops at the help option, so the unknown one behind it is never reported. With the two
  // swapped, as below, the fault comes first and wins.
  EXPECT_EQ(ParseCommandLine(Args({"--help", "--bogus"})).action, Action::kHelp);
  // The missing directory is no fault here, so its existence is not checked at the moment `--dir`
  // is read.
  EXPECT_EQ(ParseCommandLine(Args({"--dir", "@/missing", "--version"})).action, Action::kVersion);
  EXPECT_EQ(ParseCommandLine(Args({"--bogus", "--help"})).action, Action::kFault);
  EXPECT_EQ(ParseCommandLine(Args({"--", "--help"})).action, Action::kRun);
}

// The names are listed by hand, so a new option is covered only once it is added here. The search
// finds a name anywhere in the text and checks neither order nor description.
TEST_F(OptionsTest, HelpListsEveryOption) {
  const std::string help = HelpText();
  for (const char* option : {"--dir", "--headless", "--script", "--capture-dir", "--ems-kb", "--no-ems",
                             "--no-mouse", "--mouse-buttons", "--vesa-granularity", "--heap-kb", "--scale",
                             "--fullscreen", "--fps", "--delay-scale", "--time-limit", "--codepage", "--strict", "--help",
                             "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

TEST_F(OptionsTest, BadOptionSetsAreOneSentenceNamingTheFault) {
  struct Case {
    std::vector<std::string> args;
    // This passes through `Args` too, so a sentence can hold just one "@" to be replaced.
    std::string expected;  // the whole sentence, "@" for the temporary directory
  };
  // Limits are tried one step outside: 65536 where 65535 is the most, and 0 and 26 around the
  // scale's 1 to 25. Signs are refused even when the number would fit, as "+5" shows. Paths fail
  // in distinct ways: missing, present but of the wrong kind, or unreachable because a file stands
  // in the middle, as in "@/play.txt/sub". The last row names a script that exists, so only the
  // absent `--headless` can be its fault.
  const Case cases[] = {
      {{"--bogus"}, "folio: unknown option --bogus; folio --help lists the options."},
      {{"-x"}, "folio: unknown option -x; folio --help lists the options."},
      {{"--dir"}, "folio: the option --dir needs a value."},
      {{"--headless", "--script"}, "folio: the option --script needs a value."},
      {{"--ems-kb", "lots"}, "folio: the option --ems-kb needs a whole number, not \"lots\"."},
      {{"--ems-kb", "-1"}, "folio: the option --ems-kb needs a whole number, not \"-1\"."},
      {{"--ems-kb", "+5"}, "folio: the option --ems-kb needs a whole number, not \"+5\"."},
      {{"--heap-kb", "12k"}, "folio: the option --heap-kb needs a whole number, not \"12k\"."},
      {{"--fps", ""}, "folio: the option --fps needs a whole number, not \"\"."},
      {{"--ems-kb", "4294967296"},
       "folio: the value 4294967296 of --ems-kb is out of range (at most 4294967295)."},
      {{"--mouse-buttons", "65536"},
       "folio: the value 65536 of --mouse-buttons is out of range (at most 65535)."},
      {{"--vesa-granularity", "8"}, "folio: the option --vesa-granularity must be 64, 16 or 4, not 8."},
      {{"--vesa-granularity", "0"}, "folio: the option --vesa-granularity must be 64, 16 or 4, not 0."},
      {{"--scale", "0"}, "folio: the option --scale must be from 1 to 25, not 0."},
      {{"--scale", "26"}, "folio: the option --scale must be from 1 to 25, not 26."},
      {{"--scale", "4294967295"}, "folio: the option --scale must be from 1 to 25, not 4294967295."},
      {{"--time-limit", "0"}, "folio: the option --time-limit must be 1 or more, not 0."},
      {{"--codepage", "latin2"}, "folio: the option --codepage must be cp852, cp437 or kamenicky, not \"latin2\"."},
      {{"--dir", "@/play.txt/sub"},
       "folio: the magazine directory \"@/play.txt/sub\" cannot be reached: Not a directory."},
      {{"--delay-scale", "-0.5"}, "folio: the option --delay-scale needs a number of 0 or more, not \"-0.5\"."},
      {{"--delay-scale", "inf"}, "folio: the option --delay-scale needs a number of 0 or more, not \"inf\"."},
      {{"--delay-scale", "nan"}, "folio: the option --delay-scale needs a number of 0 or more, not \"nan\"."},
      {{"--delay-scale", "1e300"}, "folio: the value 1e300 of --delay-scale is out of range (at most 100)."},
      {{"--delay-scale", "100.5"}, "folio: the value 100.5 of --delay-scale is out of range (at most 100)."},
      {{"--headless=yes"}, "folio: the option --headless takes no value."},
      {{"--dir", "@/missing"}, "folio: the magazine directory \"@/missing\" does not exist."},
      {{"--dir", "@/play.txt"}, "folio: the magazine directory \"@/play.txt\" is not a directory."},
      {{"--capture-dir", "@/nowhere"}, "folio: the capture directory \"@/nowhere\" does not exist."},
      {{"--headless", "--script", "@/missing.txt"}, "folio: the script \"@/missing.txt\" does not exist."},
      {{"--headless", "--script", "@"}, "folio: the script \"@\" is not a file."},
      {{"--script", "@/play.txt"}, "folio: the option --script works only with --headless."},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> args = Args(c.args);
    SCOPED_TRACE(::testing::PrintToString(args));
    const ParsedCommand parsed = ParseCommandLine(args);
    ASSERT_EQ(parsed.action, Action::kFault);
    // `Args` works on lists, so the sentence is wrapped in a list of one and taken out again.
    EXPECT_EQ(parsed.fault, Args({c.expected})[0]);
  }
}

// A path longer than the system takes is said to be too long, and quoted
// only in part.
TEST_F(OptionsTest, APathLongerThanTheSystemTakesIsSaidToBeTooLong) {
  // Each step adds 201 characters, so 25 steps give 5026. A single name of 200 stays within the
  // usual limit of 255, which leaves the length of the whole path as the fault.
  std::string deep = "@";
  while (deep.size() < 5000) deep += "/" + std::string(200, 'd');
  for (const char* option : {"--dir", "--capture-dir"}) {
    const ParsedCommand parsed = ParseCommandLine(Args({option, deep}));
    ASSERT_EQ(parsed.action, Action::kFault) << option;
    // Only the end is compared, since where the quoted path is cut depends on the temporary
    // directory's own length.
    EXPECT_TRUE(parsed.fault.ends_with("...\" cannot be reached: File name too long.")) << parsed.fault;
    // The path alone is over 5000 characters, so a sentence this short proves that it was cut.
    EXPECT_LT(parsed.fault.size(), 300u) << parsed.fault;
  }
}

}  // namespace
}  // namespace folio::frontend
