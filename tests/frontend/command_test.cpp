// The `folio` command as a process: help and version, the faults of a bad
// command line or script, and headless runs that end with the reader's own
// exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "folio/build_info.h"
#include "tests/support/support.h"

namespace folio::test {
namespace {

namespace fs = std::filesystem;

// Starts folio as a separate process and judges it by exit code, standard output, standard error
// and the files it leaves. Two kinds of ending are kept apart: a fault of the command gives code 2
// and sentences on standard error, while the reader's own endings give its code, 0 or 203, with
// its text on standard output. The tests build their own temporary folders and share no state.
// Lines counts newline characters, so a last line without one is not counted.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(CommandTest, HelpAndVersionGoToStandardOutput) {
  const RunResult help = RunFolio({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // rfind with position 0 can match only at the start, so this pins the usage line and leaves the
  // rest of the help text free to change.
  EXPECT_EQ(help.out.rfind("Usage: folio [options] [PATH] [--] [word ...]\n", 0), 0u) << help.out;
  EXPECT_TRUE(help.err.empty());
  const RunResult version = RunFolio({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "folio " + std::string(kVersion) + "\n");
}

TEST(CommandTest, AFaultOfTheCommandIsOneSentenceAndExitCode2) {
  TempDir dir;
  // In order: an unknown option, a value that is no number, a number that is not accepted, a
  // missing folder, a missing script and an option without its value.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--headless", "--ems-kb", "many"},
      {"--headless", "--vesa-granularity", "8"},
      {"--headless", "--dir", (dir / "missing").string()},
      {"--headless", "--script", (dir / "missing.txt").string()},
      {"--headless", "--heap-kb"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult result = RunFolio(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.out.empty());
    EXPECT_EQ(Lines(result.err), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("folio: ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - 2), ".\n") << result.err;
  }
}

// Sets an environment variable for the scope (the child inherits it).
TEST(CommandTest, WithoutADisplayTheWindowRunPointsToHeadless) {
  // A video driver that does not exist: no display can be opened.
  ScopedEnv driver("SDL_VIDEODRIVER", "folio-no-such-driver");
  // The magazine is there, so the display is what is left to fail.
  TempDir dir;
  WriteFixtureMagazine(dir.path(), "#");
  const RunResult result = RunFolio({"--dir", dir.path().string()});
  EXPECT_EQ(result.exitCode, 2);
  // The whole text is compared, so no message of the video library may be added to the sentence.
  EXPECT_EQ(result.err, "folio: no display was found; --headless runs without one.\n");
}

TEST(CommandTest, EveryBadScriptLineIsReportedBeforeAnythingRuns) {
  TempDir dir, captures;
  WriteFixtureMagazine(dir.path(), "Hello#");
  WriteFile(dir / "play.txt",
            "wait 100\n"
            "shot first.png\n"
            "jump 3\n"
            "# a comment\n"
            "dump ../outside.dump\n"
            "key F1\n");
  const RunResult result = RunFolio({"--headless", "--dir", dir.path().string(), "--capture-dir",
                                     captures.path().string(), "--script", (dir / "play.txt").string()});
  EXPECT_EQ(result.exitCode, 2);
  const std::string script = "\"" + (dir / "play.txt").string() + "\"";
  EXPECT_EQ(result.err,
            "folio: line 3 of the script " + script + ": unknown command \"jump\".\n"
            "folio: line 5 of the script " + script + ": the file name \"../outside.dump\" leaves the "
            "capture directory.\n"
            "folio: line 6 of the script " + script + ": unknown key \"F1\" (esc, enter, space, a letter or "
            "a digit).\n");
  EXPECT_TRUE(result.out.empty());
  EXPECT_FALSE(fs::exists(dir / "aa.aa"));
  EXPECT_FALSE(fs::exists(captures / "first.png"));
}

TEST(CommandTest, HeadlessRunsEndWithTheReadersExitCodeAndConsoleText) {
  TempDir dir;
  WriteFixtureMagazine(dir.path(), "Hello#");
  struct Case {
    std::vector<std::string> options;
    int exitCode;
    std::string out;  // the start of standard output
  };
  // These are endings of the reader, so standard error stays empty even for code 203. Memory
  // counts in whole 16 KB pages: 2047 KB holds 127 of them, and 127 * 16 = 2032.
  const Case cases[] = {
      {{"--no-mouse"}, 0, "SORRY! You need a mouse to run this program\n"},
      {{"--ems-kb", "2047"}, 0, "HALTED! chtelo by to alespon 2mega EMS\nmas jenom 2032 kilo\n"},
      {{"--heap-kb", "0"}, 203, "Runtime error 203 at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> args = {"--headless", "--dir", dir.path().string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult result = RunFolio(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.out.rfind(c.out, 0), 0u) << result.out;
    EXPECT_TRUE(result.err.empty()) << result.err;
  }
}

TEST(CommandTest, TheWordsAreTheReadersCommandLineSplitAtBlanks) {
  TempDir dir;
  WriteFixtureMagazine(dir.path(), "Hello#");
  // The click takes the run past the logo; without it the run would not come to an end with code
  // 0.
  WriteFile(dir / "play.txt", "wait 13000\ndown left\nwait 100\nup left\nwait 26000\n");
  const std::string prompt = "Enter SHIFTLEFT: ";
  // The prompt needs granularity as the sole word, in lower case. The argument "granularity x" is
  // split at its blank and so counts as two words, just like the pair before it.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"granularity"}, true},
      {{"--", "granularity"}, true},
      {{"granularity", "--headless"}, true},  // options may follow the words
      {{"granularity", "x"}, false},
      {{"granularity x"}, false},  // one argument, two words
      {{"Granularity"}, false},
  };
  for (const auto& [words, prompted] : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    std::vector<std::string> args = {"--headless", "--dir", dir.path().string(), "--script",
                                     (dir / "play.txt").string()};
    args.insert(args.end(), words.begin(), words.end());
    // The typed line comes from standard input.
    const RunResult result = RunFolio(args, "3\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Both sides are truth values, so a prompt that appears unasked fails just as a missing one
    // does.
    EXPECT_EQ(result.out.rfind(prompt, 0) == 0, prompted) << result.out;
  }
}

TEST(CommandTest, AScriptedRunClicksThroughTheLogoCapturesAndEnds) {
  TempDir dir, captures;
  WriteFixtureMagazine(dir.path(), "Hello, reader.\r\n#");
  WriteFile(dir / "play.txt",
            "wait 13000      # the logo fades in\n"
            "down left\n"
            "wait 100\n"
            "up left\n"
            "wait 26000      # fade out, the menu fades in\n"
            "move 630 470    # over nothing\n"
            "frames 2\n"
            "dump menu.dump\n"
            "shot menu.png\n");
  const RunResult result = RunFolio({"--headless", "--dir", dir.path().string(), "--capture-dir",
                                     captures.path().string(), "--script", (dir / "play.txt").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  // The pointer was left over nothing, which gives 0; an icon under it would give that icon's
  // number instead.
  EXPECT_EQ(ReadFile(dir / "aa.aa"), Bytes{0});
  const Bytes dump = ReadFile(captures / "menu.dump");
  // 640 * 480 pixel bytes and 768 bytes of colour registers. The check also keeps the index below
  // in range: 300 * 640 + 10 = 192010, where the fixture's row rule gives 100 + 300 % 32 = 112.
  ASSERT_EQ(dump.size(), 307968u);
  // The menu picture of the fixture: row y holds index 100 + y % 32 away
  // from the text, the controls and the pointer.
  EXPECT_EQ(dump[300 * 640 + 10], FixtureMenuPixel(300));
  // The PNG signature alone takes 8 bytes, so a longer file has something after it.
  EXPECT_GT(ReadFile(captures / "menu.png").size(), 8u);
}

TEST(CommandTest, AnEndlessRunIsStoppedWithExitCode2) {
  TempDir dir;
  WriteFixtureMagazine(dir.path(), "Hello#");
  // No script: the input ends at once and nobody clicks the logo away.
  const RunResult result = RunFolio({"--headless", "--dir", dir.path().string()});
  // Code 2 marks a stop by the command and not an exit of the reader, which is also why no result
  // file may appear.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("600 s"), std::string::npos) << result.err;
  EXPECT_EQ(Lines(result.err), 1u);
  EXPECT_FALSE(fs::exists(dir / "aa.aa"));
}

// The run is on a long `wait` on the reading screen, the pointer on the
// first icon, when a signal comes: the reader is ended as its shutdown ends
// it, its result holding the icon's article, and the run counts as stopped.
TEST(CommandTest, AStopSignalEndsAHeadlessRunAsTheReaderEndsAndStopsIt) {
  TempDir dir, captures;
  WriteFixtureMagazine(dir.path(), "Hello#");
  WriteFile(dir / "play.txt",
            "wait 13000\ndown left\nwait 100\nup left\nwait 26000\n"
            "move 50 50\nframes 2\ndump ready.dump\nwait 4294967295\n");
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove(dir / "aa.aa");
    fs::remove(captures / "ready.dump");
    FolioRun run({"--headless", "--dir", dir.path().string(), "--capture-dir", captures.path().string(), "--script",
                  (dir / "play.txt").string(), "--time-limit", "4294967295"});
    ASSERT_TRUE(Eventually([&] { return fs::exists(captures / "ready.dump"); })) << run.Err();
    run.Signal(signal);
    EXPECT_EQ(run.WaitExit(kConditionTimeout), 2) << run.Err();
    const std::string name = signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "SIGINT";
    EXPECT_EQ(run.Err(), "folio: " + name + " stopped the run; the reader was ended as the release of Esc ends it.\n");
    EXPECT_EQ(ReadFile(dir / "aa.aa"), Bytes{176});
  }
}

// The `granularity` prompt's read of a standard input that never answers
// (a FIFO whose writer stays silent) does not hold the end.
TEST(CommandTest, AStopSignalEndsTheRunWhileThePromptWaitsForALine) {
  TempDir dir;
  WriteFixtureMagazine(dir.path(), "Hello#");
  const fs::path fifo = dir / "input";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Read and write: the reader's open does not wait for a writer, and none writes.
  const int silent = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(silent, 0);
  FolioRunOptions options;
  options.inputFrom = fifo;
  FolioRun run({"--headless", "--dir", dir.path().string(), "--time-limit", "4294967295", "granularity"}, options);
  ASSERT_TRUE(Eventually([&] { return run.Out() == "Enter SHIFTLEFT: "; })) << run.Out();
  run.Signal(SIGTERM);
  EXPECT_EQ(run.WaitExit(kConditionTimeout), 2) << run.Err();
  EXPECT_NE(run.Err().find("SIGTERM stopped the run"), std::string::npos) << run.Err();
  EXPECT_TRUE(fs::exists(dir / "aa.aa"));
  close(silent);
}

}  // namespace
}  // namespace folio::test
