/*
 * Checks the runtime services a program leans on: console text and numbers, command line words,
 * heap blocks under a budget, and ending the program. Console input is queued on the test host and
 * output is compared as one string. Both a heap failure and a halt leave the runtime as a
 * ProgramEnd exception carrying the exit code, so these tests catch it in place of a process exit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/emu/machine.h"
#include "tests/platform/test_host.h"

namespace folio::emu {
namespace {

struct Machine {
  explicit Machine(MachineConfig config = {}) : pc(config, host) {}
  test::TestHost host;
  EmulatedPc pc;
  // Bound from pc, so it must stay declared after it.
  platform::Runtime& runtime = pc.Services().runtime;
};

TEST(Console, WritesGoToTheHost) {
  Machine m;
  m.runtime.Write("mas jenom ");
  m.runtime.WriteNumber(1024);
  m.runtime.Write(" kilo");
  m.runtime.WriteLine();
  // Written as a subtraction because 2147483648 does not fit an int. Numbers get no separator, so
  // the 0 written next follows directly and the output ends in 21474836480.
  m.runtime.WriteNumber(-2147483647 - 1);
  m.runtime.WriteNumber(0);
  EXPECT_EQ(m.host.console, "mas jenom 1024 kilo\n-21474836480");
}

// The value is kept modulo 2^32 and read as signed: 4294967595 less 4294967296 gives 299, and
// 2147483648 becomes the lowest negative number. Text with no leading number gives 0 and still
// uses up its line, and so does the end of input, where nothing is left to use.
TEST(Console, ReadIntegerTakesTheFirstNumberOfALine) {
  const struct {
    std::vector<std::string> lines;
    int32_t value;
    size_t linesLeft;
  } cases[] = {
      {{"300"}, 300, 0},
      {{"  -1"}, -1, 0},
      {{"abc"}, 0, 0},
      {{"", "   ", "\t", "42 rest", "7"}, 42, 1},  // blank lines skipped, rest of line dropped
      {{}, 0, 0},                                  // end of input
      {{"", "  "}, 0, 0},                          // only blanks, then the end
      {{"12abc"}, 12, 0},
      {{"+5"}, 5, 0},
      {{"-"}, 0, 0},
      {{"4294967296"}, 0, 0},                      // wraps modulo 2^32
      {{"4294967595"}, 299, 0},
      {{"99999999999999999999"}, static_cast<int32_t>(1661992959u), 0},
      {{"2147483648"}, -2147483647 - 1, 0},
      {{"-4294967297"}, -1, 0},
      {{"8\r"}, 8, 0},
      {{"x", "5"}, 0, 1},                          // a word counts as 0; the next line waits
  };
  for (const auto& c : cases) {
    Machine m;
    m.host.lines.assign(c.lines.begin(), c.lines.end());
    // The last line serves as the label of a failed case; the check for an empty list is needed
    // because back() must not be called on one.
    EXPECT_EQ(m.runtime.ReadInteger(), c.value) << (c.lines.empty() ? "(end)" : c.lines.back());
    EXPECT_EQ(m.host.lines.size(), c.linesLeft);
  }
}

// A typed line is kept up to its first 4096 bytes; the rest of it is read
// and dropped, and the next line comes next.
TEST(Console, TypedLinesAreBoundedAndTheRestIsDropped) {
  std::istringstream in(std::string(10000, '7') + "\n300\n\nlast");
  EXPECT_EQ(ReadBoundedLine(in), std::string(kConsoleLineBytes, '7'));
  EXPECT_EQ(ReadBoundedLine(in), "300");
  // An empty line is an empty string, while the end of input is nullopt, so a caller can tell them
  // apart. The final line counts even without a newline.
  EXPECT_EQ(ReadBoundedLine(in), "");
  EXPECT_EQ(ReadBoundedLine(in), "last");
  EXPECT_EQ(ReadBoundedLine(in), std::nullopt);
  std::istringstream small("abcdef\nxy\n");
  EXPECT_EQ(ReadBoundedLine(small, 3), "abc");
  EXPECT_EQ(ReadBoundedLine(small, 3), "xy");
  EXPECT_EQ(ReadBoundedLine(small, 3), std::nullopt);
}

// Blanks inside one configured word split it as well, and empty words vanish, so the parameter
// count can differ from the number of words given.
TEST(CommandLine, WordsAreSplitAtControlCodesAndBlanks) {
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> params;
  } cases[] = {
      {{}, {}},
      {{"G3"}, {"G3"}},
      {{"noerase", "G3"}, {"noerase", "G3"}},
      {{"a b"}, {"a", "b"}},
      {{"  a\tb\x01" "c\x1F" "d\x20"}, {"a", "b", "c", "d"}},
      {{"", ""}, {}},
      {{"x\x7Fy", "\xE9"}, {"x\x7Fy", "\xE9"}},  // codes above 20h belong to words
      {{"granularity", "", "z"}, {"granularity", "z"}},
  };
  for (const auto& c : cases) {
    MachineConfig config;
    config.commandLine = c.words;
    Machine m(config);
    ASSERT_EQ(m.runtime.ParamCount(), c.params.size());
    for (size_t i = 0; i < c.params.size(); ++i) {
      // Parameters are numbered from 1. Number 0 is the program's name, and numbers past the last
      // give an empty string.
      EXPECT_EQ(m.runtime.ParamStr(static_cast<uint16_t>(i + 1)), c.params[i]);
    }
    EXPECT_EQ(m.runtime.ParamStr(static_cast<uint16_t>(c.params.size() + 1)), "");
    EXPECT_EQ(m.runtime.ParamStr(0xFFFF), "");
    EXPECT_EQ(m.runtime.ParamStr(0), "FOLIO.EXE");
  }
}

// The budget is 1024 bytes, which 1000 and 24 fill exactly. Freeing the first block makes room for
// another 1000, and a block of 0 bytes still gets a non-null pointer when nothing is left.
TEST(Heap, BlocksAreZeroedAndCountedAgainstTheBudget) {
  MachineConfig config;
  config.heapKB = 1;
  config.recordEvents = true;
  Machine m(config);
  uint8_t* first = m.runtime.Allocate(1000);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(std::all_of(first, first + 1000, [](uint8_t b) { return b == 0; }));
  uint8_t* second = m.runtime.Allocate(24);  // exactly the budget
  ASSERT_NE(second, nullptr);
  m.runtime.Free(first, 1000);
  uint8_t* third = m.runtime.Allocate(1000);  // freed bytes count again
  EXPECT_NE(third, nullptr);
  uint8_t* empty = m.runtime.Allocate(0);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(m.host.console, "");
  EXPECT_EQ(m.pc.Events(), (std::vector<std::string>{"heap.allocate 1000", "heap.allocate 24",
                                                     "heap.free 1000", "heap.allocate 1000",
                                                     "heap.allocate 0"}));
}

// The number after the colon is which allocation call failed, counting from 1. In the last case 64
// KB is 65536 bytes, so after 65535 one byte is left and the request for 2 fails as call 0002.
TEST(Heap, AnAllocationPastTheBudgetEndsWithError203) {
  const struct {
    uint32_t heapKB;
    std::vector<uint16_t> sizes;  // the last one fails
    const char* message;
  } cases[] = {
      {1, {1000, 24, 1}, "Runtime error 203 at 0000:0003.\n"},
      {0, {1}, "Runtime error 203 at 0000:0001.\n"},
      {64, {65535, 2}, "Runtime error 203 at 0000:0002.\n"},
  };
  for (const auto& c : cases) {
    MachineConfig config;
    config.heapKB = c.heapKB;
    Machine m(config);
    // Stops one short of the end: the last size is the one that must fail, and it is tried below.
    for (size_t i = 0; i + 1 < c.sizes.size(); ++i) m.runtime.Allocate(c.sizes[i]);
    try {
      m.runtime.Allocate(c.sizes.back());
      ADD_FAILURE() << "the allocation went through";
    } catch (const platform::ProgramEnd& end) {
      EXPECT_EQ(end.exitCode, 203);
    }
    EXPECT_EQ(m.host.console, c.message);
  }
}

TEST(Heap, ErrorLocationIsFourUpperCaseHexDigits) {
  MachineConfig config;
  config.heapKB = 0;
  Machine m(config);
  // Blocks of 0 bytes fit a budget of 0 but still count as calls, so the failing one is number 43,
  // printed as 002B.
  for (int i = 0; i < 42; ++i) m.runtime.Allocate(0);
  EXPECT_THROW(m.runtime.Allocate(1), platform::ProgramEnd);
  EXPECT_EQ(m.host.console, "Runtime error 203 at 0000:002B.\n");
}

TEST(Runtime, HaltThrowsProgramEndWithTheCode) {
  for (uint8_t code : {0, 1, 203, 255}) {
    Machine m;
    // Set only in the handler, so a Halt that simply returned would fail the test.
    bool ended = false;
    try {
      m.runtime.Halt(code);
    } catch (const platform::ProgramEnd& end) {
      ended = true;
      EXPECT_EQ(end.exitCode, code);
    }
    EXPECT_TRUE(ended);
  }
}

}  // namespace
}  // namespace folio::emu
