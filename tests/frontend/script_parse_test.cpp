// The headless script's lines: what each good line means, and every bad
// line reported with its number before anything runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/headless/script.h"

namespace folio::frontend::headless {
namespace {

using Kind = Command::Kind;

// One script line and the command it must parse to. The name has an empty default, so only the
// capture cases need to give one.
struct GoodLine {
  std::string line;
  // The helpers below set only the fields their kind uses; the others stay as a default Command
  // has them. The test still compares those others, so a parser that wrote a stray value, such as
  // a button on a move, would fail.
  Command expected;  // its line and nameAt fields are not compared
  std::string name = {};  // of a capture
};

Command Move(int32_t x, int32_t y) {
  Command c;
  c.kind = Kind::kMove;
  c.x = x;
  c.y = y;
  return c;
}
Command Button(Kind kind, emu::MouseButton button) {
  Command c;
  c.kind = kind;
  c.button = button;
  return c;
}
// The scan codes follow the rows of a PC keyboard, while the character is what the key types: q is
// 0x10, a is 0x1E and z is 0x2C. The digit 0 comes after 9 (0x0B after 0x0A), not before 1 (0x02),
// so one sum from the character cannot give all ten digits.
Command KeyCommand(Kind kind, uint8_t scanCode, uint8_t character) {
  Command c;
  c.kind = kind;
  c.scanCode = scanCode;
  c.character = character;
  return c;
}
// Serves both wait and frames, whose argument may fill the whole unsigned 32-bit range.
Command Amount(Kind kind, uint32_t amount) {
  Command c;
  c.kind = kind;
  c.amount = amount;
  return c;
}
// A capture's file name is not a field to set here; the test reads it back through Script::Name.
Command Capture(Kind kind) {
  Command c;
  c.kind = kind;
  return c;
}

// Several cases sit exactly on a limit whose next value is refused in the test below: the
// coordinate 1073741823, a name 32 directories deep and a name part of 255 bytes. Others fix what
// is tolerated: blanks and tabs around words, a comment after the command, one carriage return at
// the end, and dots inside a name part, as in a..b.
TEST(ScriptParseTest, GoodLines) {
  using emu::MouseButton;
  const GoodLine cases[] = {
      {"move 10 20", Move(10, 20)},
      {"  move\t639   478  ", Move(639, 478)},
      {"move -5 0", Move(-5, 0)},
      {"move 1073741823 0", Move(1073741823, 0)},
      {"down left", Button(Kind::kDown, MouseButton::kLeft)},
      {"down right", Button(Kind::kDown, MouseButton::kRight)},
      {"up left", Button(Kind::kUp, MouseButton::kLeft)},
      {"up right # done scrolling", Button(Kind::kUp, MouseButton::kRight)},
      {"press esc", KeyCommand(Kind::kPress, 0x01, 0x1B)},
      {"release esc", KeyCommand(Kind::kRelease, 0x01, 0x1B)},
      {"key enter", KeyCommand(Kind::kKey, 0x1C, 0x0D)},
      {"key space", KeyCommand(Kind::kKey, 0x39, 0x20)},
      {"key 1", KeyCommand(Kind::kKey, 0x02, '1')},
      {"key 9", KeyCommand(Kind::kKey, 0x0A, '9')},
      {"key 0", KeyCommand(Kind::kKey, 0x0B, '0')},
      {"key q", KeyCommand(Kind::kKey, 0x10, 'q')},
      {"key p", KeyCommand(Kind::kKey, 0x19, 'p')},
      {"key a", KeyCommand(Kind::kKey, 0x1E, 'a')},
      {"key l", KeyCommand(Kind::kKey, 0x26, 'l')},
      {"key z", KeyCommand(Kind::kKey, 0x2C, 'z')},
      {"key m", KeyCommand(Kind::kKey, 0x32, 'm')},
      {"press g", KeyCommand(Kind::kPress, 0x22, 'g')},
      {"wait 0", Amount(Kind::kWait, 0)},
      {"wait 13000", Amount(Kind::kWait, 13000)},
      {"wait 4294967295", Amount(Kind::kWait, 4294967295u)},
      {"frames 3", Amount(Kind::kFrames, 3)},
      {"shot menu.png", Capture(Kind::kShot), "menu.png"},
      {"shot run/1/menu.png", Capture(Kind::kShot), "run/1/menu.png"},
      {"dump ./a.dump", Capture(Kind::kDump), "./a.dump"},
      {"dump a..b", Capture(Kind::kDump), "a..b"},
      {"text page.txt", Capture(Kind::kText), "page.txt"},
      {"text run/2/page.txt", Capture(Kind::kText), "run/2/page.txt"},
      {"shot " + [] { std::string deep; for (int i = 0; i < 32; ++i) deep += "a/"; return deep + "x"; }(),
       Capture(Kind::kShot), "a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/x"},
      {"shot " + std::string(255, 'n'), Capture(Kind::kShot), std::string(255, 'n')},
      {"move 1 2\r", Move(1, 2)},
  };
  for (const GoodLine& c : cases) {
    SCOPED_TRACE(c.line);
    const Script script = ParseScript(c.line);
    // The streamed message is evaluated only when the assertion fails, that is when there is a
    // first fault to read.
    ASSERT_TRUE(script.faults.empty()) << script.faults[0].what;
    // ASSERT rather than EXPECT, because the next line indexes the list.
    ASSERT_EQ(script.commands.size(), 1u);
    const Command& got = script.commands[0];
    EXPECT_EQ(got.line, 1u);
    EXPECT_EQ(got.kind, c.expected.kind);
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
    EXPECT_EQ(got.button, c.expected.button);
    EXPECT_EQ(got.scanCode, c.expected.scanCode);
    EXPECT_EQ(got.character, c.expected.character);
    EXPECT_EQ(got.amount, c.expected.amount);
    // Only these three kinds carry a file name, so Name is not asked about the others.
    if (got.kind == Kind::kShot || got.kind == Kind::kDump || got.kind == Kind::kText) {
      EXPECT_EQ(script.Name(got), c.name);
    }
  }
}

// The cases also fix the order of the checks. A control byte is reported even inside a comment or
// after an unknown word, and 4096 letters are reported as too long a name, although they also make
// too long a part. Any ".." part is refused, even in "a/..", which would not climb above the
// capture directory.
TEST(ScriptParseTest, BadLinesNameTheirFault) {
  // Strings with a zero byte are built with an explicit length, since a plain literal would end at
  // that byte. Byte positions count from 1: in "dump ..\0/victim" the zero follows seven
  // characters and is byte 8. The length limit is met from both sides: "jump " with 8188 letters
  // makes 8193 bytes and is too long, while "jump" with 8188 blanks makes exactly 8192 and gets as
  // far as the unknown command.
  const std::pair<std::string, std::string> cases[] = {
      {"jump 3", "unknown command \"jump\""},
      {"Move 1 2", "unknown command \"Move\""},
      {"move 1", "move takes 2 arguments, not 1"},
      {"move 1 2 3", "move takes 2 arguments, not 3"},
      {"move a 2", "move needs whole numbers, not \"a\""},
      {"move 1 2.5", "move needs whole numbers, not \"2.5\""},
      {"move 1073741824 0", "the coordinate 1073741824 is out of range"},
      {"down", "down takes one argument, not 0"},
      {"down middle", "unknown button \"middle\" (left or right)"},
      {"up left right", "up takes one argument, not 2"},
      {"key", "key takes one argument, not 0"},
      {"key F1", "unknown key \"F1\" (esc, enter, space, a letter or a digit)"},
      {"press A", "unknown key \"A\" (esc, enter, space, a letter or a digit)"},
      {"release ;", "unknown key \";\" (esc, enter, space, a letter or a digit)"},
      {"wait", "wait takes one argument, not 0"},
      {"wait -1", "wait needs a whole number from 0 to 4294967295, not \"-1\""},
      {"wait 4294967296", "wait needs a whole number from 0 to 4294967295, not \"4294967296\""},
      {"frames 1s", "frames needs a whole number from 0 to 4294967295, not \"1s\""},
      {"shot", "shot takes one argument, not 0"},
      {"shot my shot.png", "shot takes one argument, not 2"},
      {"shot /tmp/x.png", "the file name \"/tmp/x.png\" is absolute"},
      {"dump ../x.dump", "the file name \"../x.dump\" leaves the capture directory"},
      {"text", "text takes one argument, not 0"},
      {"text /tmp/page.txt", "the file name \"/tmp/page.txt\" is absolute"},
      {"text ../page.txt", "the file name \"../page.txt\" leaves the capture directory"},
      {"dump a/../../x.dump", "the file name \"a/../../x.dump\" leaves the capture directory"},
      {"shot a/..", "the file name \"a/..\" leaves the capture directory"},
      {"shot ..", "the file name \"..\" leaves the capture directory"},
      {"shot .", "the file name \".\" names no file"},
      {"dump shots/", "the file name \"shots/\" names no file"},
      {"dump shots/.", "the file name \"shots/.\" names no file"},
      // Bytes the system would read differently from the parser.
      {std::string("dump ..\0/victim", 15), "byte 8 of the line is the control byte \\x00"},
      {std::string("dump a\0b", 8), "byte 7 of the line is the control byte \\x00"},
      {"shot a\x1b[2J.png", "byte 7 of the line is the control byte \\x1B"},
      {"move 1\v2", "byte 7 of the line is the control byte \\x0B"},
      {"wait 1\r\r", "byte 7 of the line is the control byte \\x0D"},
      {"key a # \x7f", "byte 9 of the line is the control byte \\x7F"},
      {"jump " + std::string(8188, 'j'), "the line is longer than 8192 bytes"},
      {"jump" + std::string(8188, ' '), "unknown command \"jump\""},
      {"shot " + std::string(4096, 'a'), "the file name \"" + std::string(40, 'a') + "...\" is longer than 4095 bytes"},
      {"shot " + std::string(256, 'b') + "/x", "the file name \"" + std::string(40, 'b') + "...\" has a part longer than 255 bytes"},
      {"shot " + [] { std::string deep; for (int i = 0; i < 33; ++i) deep += "a/"; return deep + "x"; }(),
       "the file name \"a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/...\" is more than 32 directories deep"},
      // A long or binary word is quoted in part, escaped.
      {"key " + std::string(1000, 'k'), "unknown key \"" + std::string(40, 'k') + "...\" (esc, enter, space, a letter or a digit)"},
      {"jump\xff\x1b\\", "byte 6 of the line is the control byte \\x1B"},
      {"jump\xc3\xa1\\", "unknown command \"jump\xc3\xa1\\x5C\""},
  };
  for (const auto& [line, what] : cases) {
    SCOPED_TRACE(line);
    const Script script = ParseScript(line);
    EXPECT_TRUE(script.commands.empty());
    // One line gives one fault, even when more than one thing is wrong with it.
    ASSERT_EQ(script.faults.size(), 1u);
    EXPECT_EQ(script.faults[0].line, 1u);
    EXPECT_EQ(script.faults[0].what, what);
  }
}

TEST(ScriptParseTest, CommentsAndBlankLinesAreSkippedAndLinesKeepTheirNumbers) {
  const Script script = ParseScript(
      "# the logo\n"
      "\n"
      "wait 13000   # through the fade\n"
      "   \t\n"
      "jump\n"
      "#move 1 2\n"
      "down left\r\n"
      "key F2\n"
      "up left");
  ASSERT_EQ(script.commands.size(), 3u);
  EXPECT_EQ(script.commands[0].kind, Kind::kWait);
  EXPECT_EQ(script.commands[0].line, 3u);
  EXPECT_EQ(script.commands[1].kind, Kind::kDown);
  EXPECT_EQ(script.commands[1].line, 7u);
  EXPECT_EQ(script.commands[2].kind, Kind::kUp);
  EXPECT_EQ(script.commands[2].line, 9u);
  ASSERT_EQ(script.faults.size(), 2u);
  EXPECT_EQ(script.faults[0].line, 5u);
  EXPECT_EQ(script.faults[1].line, 8u);
}

// The same name used twice, names of different lengths and a nameless command in between must not
// shift which name belongs to which capture.
TEST(ScriptParseTest, CapturesKeepTheirOwnNames) {
  const Script script = ParseScript(
      "shot a.png\n"
      "wait 5\n"
      "dump run/long-name.dump # after the wait\n"
      "shot a.png\n"
      "dump b\n");
  ASSERT_TRUE(script.faults.empty());
  const std::pair<Kind, std::string_view> expected[] = {
      {Kind::kShot, "a.png"}, {Kind::kWait, ""}, {Kind::kDump, "run/long-name.dump"}, {Kind::kShot, "a.png"},
      {Kind::kDump, "b"}};
  // The loop indexes both lists by the same number, so their sizes must agree first.
  ASSERT_EQ(script.commands.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(script.commands[i].kind, expected[i].first);
    if (!expected[i].second.empty()) {
      EXPECT_EQ(script.Name(script.commands[i]), expected[i].second);
    }
  }
}

// A script of bad lines keeps the first few faults whole and counts the
// rest, so that its faults take no memory in proportion to its size.
TEST(ScriptParseTest, ManyBadLinesAreCountedAndTheFirstKept) {
  // The counts are one fault, exactly the limit, one past it and far past it. The casts give the
  // braced list a single element type.
  for (const uint32_t bad : {1u, uint32_t(kFaultsKept), uint32_t(kFaultsKept) + 1, 100000u}) {
    SCOPED_TRACE(bad);
    std::string text;
    for (uint32_t i = 0; i < bad; ++i) text += "wait 1\njump " + std::to_string(i) + "\n";
    const Script script = ParseScript(text);
    // The count covers all the faults, including those whose text was dropped.
    EXPECT_EQ(script.faultCount, bad);
    ASSERT_EQ(script.faults.size(), std::min<size_t>(bad, kFaultsKept));
    for (size_t i = 0; i < script.faults.size(); ++i) {
      EXPECT_EQ(script.faults[i].line, 2 * i + 2);
      EXPECT_EQ(script.faults[i].what, "unknown command \"jump\"");
    }
    // Reaching the fault limit must not stop the parse: the good lines after it still become
    // commands.
    EXPECT_EQ(script.commands.size(), bad);
  }
}

TEST(ScriptParseTest, EmptyAndBinaryTextDoNotBreakTheParser) {
  EXPECT_TRUE(ParseScript("").commands.empty());
  EXPECT_TRUE(ParseScript("").faults.empty());
  std::string binary;
  // 37 is odd, so 256 steps of it reach every byte value once, and the 1024 bytes hold each value
  // four times. The newlines among them, the first at index 194, cut the data into five lines.
  for (int i = 0; i < 1024; ++i) binary.push_back(static_cast<char>(i * 37 % 256));
  const Script script = ParseScript(binary);
  EXPECT_TRUE(script.commands.empty());
  EXPECT_FALSE(script.faults.empty());
}

}  // namespace
}  // namespace folio::frontend::headless
