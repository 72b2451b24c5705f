// Start-up and shutdown of the whole program: the checks and their
// messages, the options, the cursor files, the result file, running out of
// heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "tests/app/rig.h"

namespace folio::test {
namespace {

namespace fs = std::filesystem;

// One way for the start-up checks to fail. The adjust members are plain function pointers, so the
// lambdas given for them cannot capture anything; console is the complete expected output, not a
// part of it.
struct StopCase {
  const char* name;
  void (*adjust)(emu::MachineConfig&);
  const char* console;
};

TEST(StartUpTest, ChecksThatStopTheProgramWriteTheirLinesInTextMode) {
  const StopCase cases[] = {
      {"no mouse", [](emu::MachineConfig& c) { c.mouse = false; }, "SORRY! You need a mouse to run this program\n"},
      {"no mouse and no expanded memory",
       [](emu::MachineConfig& c) {
         // With both missing only the mouse message is expected, which fixes the order of the two
         // checks.
         c.mouse = false;
         c.expandedMemory = false;
       },
       "SORRY! You need a mouse to run this program\n"},
      {"no expanded memory", [](emu::MachineConfig& c) { c.expandedMemory = false; },
       "SORRY,  EMS Driver not available\n"},
      {"1024 KB", [](emu::MachineConfig& c) { c.expandedMemoryFreeKB = 1024; },
       "HALTED! chtelo by to alespon 2mega EMS\nmas jenom 1024 kilo\n"},
      // The machine hands out whole 16 KB pages: 2047 KB are 127 pages.
      {"2047 KB", [](emu::MachineConfig& c) { c.expandedMemoryFreeKB = 2047; },
       "HALTED! chtelo by to alespon 2mega EMS\nmas jenom 2032 kilo\n"},
      {"no free pages", [](emu::MachineConfig& c) { c.expandedMemoryFreeKB = 0; },
       "HALTED! chtelo by to alespon 2mega EMS\nmas jenom 0 kilo\n"},
  };
  for (const StopCase& c : cases) {
    WholeRun run;
    // The machine is built from the config inside Run, so the change has to be made before that
    // call.
    c.adjust(run.config);
    run.config.recordEvents = true;
    run.Run();
    EXPECT_FALSE(run.ranAway) << c.name;
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(run.host.console, c.console) << c.name;
    EXPECT_EQ(run.pc->VideoMode(), 3) << c.name;
    // The division drops the odd kilobytes as the machine does: 2047 / 16 is 127 pages, and 127 *
    // 16 gives the 2032 in the message.
    EXPECT_EQ(run.pc->FreePages(), run.config.expandedMemoryFreeKB / 16)
        << c.name << ": nothing is allocated before the checks pass";
    EXPECT_FALSE(fs::exists(run.dir / "aa.aa")) << c.name;
  }
}

TEST(StartUpTest, ExactlyTwoMegabytesOfExpandedMemoryPass) {
  WholeRun run;
  run.config.expandedMemoryFreeKB = 2048;
  run.Run();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.host.console, "");
  // The default script is one frame at (0, 0), over no hot area, so the hover id written is 0.
  EXPECT_EQ(ReadFile(run.dir / "aa.aa"), Bytes{0});
  // 2048 KB are 128 pages. The run takes 4 + 40 + 40 of them, and the full count must be back once
  // it has ended.
  EXPECT_EQ(run.pc->FreePages(), 128u) << "everything allocated is released";
  EXPECT_EQ(run.pc->VideoMode(), 3);
}

TEST(StartUpTest, AMouseNotInTwoButtonModeWarnsThenGoesOnAfterTheReleaseOfEsc) {
  for (uint16_t buttons : {uint16_t(3), uint16_t(0), uint16_t(0xFFFF)}) {
    WholeRun run;
    run.config.mouseButtons = buttons;
    int readsInWait = 0;
    // Setting this handler turns off the frame script, so the keys sent here are the only ones in
    // the run.
    run.host.onPort60 = [&](emu::EmulatedPc& pc, int read) {
      // Text mode lasts until the wait is over, so the last value stored is the number of reads
      // the wait took.
      if (pc.VideoMode() == 3) readsInWait = read;
      // Each event is met one read later. Read 2 finds the letter and read 3 the press of Esc,
      // neither of which ends the wait; read 4 finds the release, hence the 4 expected below.
      if (read == 1) pc.KeyEvent(0x1E, true, 'a');
      if (read == 2) pc.KeyEvent(emu::scan::kEsc, true, 27);
      if (read == 3) pc.KeyEvent(emu::scan::kEsc, false);
    };
    run.Run();
    EXPECT_FALSE(run.ranAway) << buttons;
    EXPECT_EQ(run.exitCode, 0) << buttons;
    EXPECT_EQ(run.host.console,
              "WARNING! Please, switch your mouse to two-button-mode\n"
              "              ....... press ESC to continue\n")
        << buttons;
    EXPECT_EQ(readsInWait, 4) << buttons;
    // The release that ended the wait is still the port's last byte, so
    // the loop ends after its first frame.
    EXPECT_EQ(run.host.port60Reads, 5) << buttons;
    EXPECT_EQ(ReadFile(run.dir / "aa.aa"), Bytes{0}) << buttons;
  }
}

// The words of a command line, with the granularity shift and the erase setting they must lead to.
struct OptionCase {
  std::vector<std::string> words;
  uint8_t shift;
  bool erase;
};

TEST(StartUpTest, CommandLineOptionsCompareWholeWordsExactly) {
  // G1 to G8 count only as the sole word: a second word after G3 brings the shift back to 0. In
  // contrast, noerase counts as the first word whatever follows it, but not as the second. Case
  // matters, and G10 is not read as G1.
  const OptionCase cases[] = {
      {{}, 0, true},
      {{"G1"}, 1, true},
      {{"G2"}, 2, true},
      {{"G3"}, 3, true},
      {{"G4"}, 4, true},
      {{"G5"}, 5, true},
      {{"G6"}, 6, true},
      {{"G7"}, 7, true},
      {{"G8"}, 8, true},
      {{"g1"}, 0, true},
      {{"G0"}, 0, true},
      {{"G9"}, 0, true},
      {{"G10"}, 0, true},
      {{"Granularity"}, 0, true},
      {{"GRANULARITY"}, 0, true},
      {{"G3", "x"}, 0, true},
      {{"noerase"}, 0, false},
      {{"noerase", "G3"}, 0, false},
      {{"noerase", "granularity"}, 0, false},
      {{"NoErase"}, 0, true},
      {{"x", "noerase"}, 0, true},
      {{"granularity", "x"}, 0, true},
  };
  for (const OptionCase& c : cases) {
    std::string label;
    for (const std::string& w : c.words) label += "[" + w + "]";
    ReaderRig rig(ArticleText({"editorial"}), c.words);
    rig.StartUp();
    EXPECT_EQ(rig.reader().Shift(), c.shift) << label;
    EXPECT_EQ(rig.reader().Video().GranularityShift(), c.shift) << label;
    EXPECT_EQ(rig.reader().EraseOption(), c.erase) << label;
    // A lone granularity is what brings up the prompt. Here it appears only in another case or
    // beside a second word, so the console has to stay empty.
    EXPECT_EQ(rig.host().console, "") << label << ": no prompt";
  }
}

TEST(StartUpTest, ThePromptTakesTheLowEightBitsOfTheTypedNumber) {
  struct Case {
    std::vector<std::string> lines;
    uint8_t shift;
  };
  // 300 is 256 + 44, so 44 remains; -1 has all eight low bits set, giving 255; 256 leaves 0. Text
  // that is no number counts as 0. The last case shows that an empty line is passed over and
  // leading blanks are skipped.
  const Case cases[] = {
      {{"300"}, 44}, {{"-1"}, 255}, {{"abc"}, 0}, {{"4"}, 4}, {{"256"}, 0}, {{"", "  7"}, 7},
  };
  for (const Case& c : cases) {
    ReaderRig rig(ArticleText({"editorial"}), {"granularity"});
    // The lines must be queued before StartUp, which asks for the number and takes them from the
    // front.
    rig.host().consoleInput.assign(c.lines.begin(), c.lines.end());
    rig.StartUp();
    EXPECT_EQ(rig.reader().Shift(), c.shift) << c.lines.back();
    EXPECT_EQ(rig.reader().Video().GranularityShift(), c.shift) << c.lines.back();
    EXPECT_TRUE(rig.host().console.starts_with("Enter SHIFTLEFT: ")) << rig.host().console;
    EXPECT_FALSE(rig.host().console.starts_with("Enter SHIFTLEFT: \n")) << "no line end after the prompt";
    EXPECT_TRUE(rig.reader().EraseOption());
  }
}

TEST(StartUpTest, TheShiftMustMatchTheAdaptersGranularityForThePictureToShow) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> typed;
    uint32_t granularityKB;
    bool pictureWhole;
  };
  // The picture is whole when 64 KB shifted right by the option equals the adapter's granularity:
  // 64 >> 2 is 16 and 64 >> 4 is 4. The two false cases have a shift too small and a shift too
  // large.
  const Case cases[] = {
      {{}, {}, 64, true},          {{"G2"}, {}, 16, true},          {{"G4"}, {}, 4, true},
      {{}, {}, 16, false},         {{"granularity"}, {"2"}, 16, true}, {{"G2"}, {}, 64, false},
  };
  // Static because the lambda below has to convert to a function pointer and so cannot capture a
  // local. It is set before each rig is made, since the constructor calls the lambda.
  static uint32_t granularity;
  for (const Case& c : cases) {
    granularity = c.granularityKB;
    ReaderRig rig(ArticleText({"editorial"}), c.words,
                  [](emu::MachineConfig& config) { config.vesaGranularityKB = granularity; });
    rig.host().consoleInput.assign(c.typed.begin(), c.typed.end());
    rig.StartUp();
    // StartUp leaves the page in the background buffer, so one frame is needed to bring it to the
    // screen.
    rig.Frame(0, 470);
    // Outside the text panel the screen shows the menu picture wherever it is whole.
    bool whole = true;
    // These rows start at bytes 3200, 96000, 192000 and 300800, in the 64 KB chunks 0, 1, 2 and 4.
    // A wrong shift misplaces the chunks after the first, so rows near the top alone would not be
    // enough.
    for (uint32_t y : {5u, 150u, 300u, 470u})
      for (uint32_t x : {615u, 630u})
        if (rig.Screen(x, y) != FixtureMenuPixel(y)) whole = false;
    for (uint32_t x : {200u, 400u})
      if (rig.Screen(x, 5) != FixtureMenuPixel(5) || rig.Screen(x, 465) != FixtureMenuPixel(465)) whole = false;
    EXPECT_EQ(whole, c.pictureWhole) << c.granularityKB << " KB, " << (c.words.empty() ? "" : c.words[0]);
  }
}

TEST(StartUpTest, TheFirstFrameBringsTheEditorialToTheScreen) {
  ReaderRig rig(ArticleText({"Hi"}));
  rig.StartUp();
  // The state StartUp hands to the loop: a page still to be shown, the first icon, no hover, and
  // the click latch set by the press that ended the logo.
  EXPECT_TRUE(rig.reader().PageDirty());
  EXPECT_EQ(rig.reader().TopLine(), 0);
  EXPECT_EQ(rig.reader().IconIndex(), 1);
  EXPECT_TRUE(rig.reader().ClickLatch());
  EXPECT_EQ(rig.reader().HoverId(), 0);
  // Before the first frame the text is in the background buffer only.
  EXPECT_EQ(rig.Screen(125, 30), FixtureMenuPixel(30));
  EXPECT_FALSE(rig.CellOnScreen(0, 0, 'H', false));
  rig.Frame(0, 470);
  EXPECT_FALSE(rig.reader().PageDirty());
  EXPECT_TRUE(rig.CellOnScreen(0, 0, 'H', false));
  EXPECT_TRUE(rig.CellOnScreen(0, 1, 'i', false));
  // The cell after the text holds character 0, so the row must stop there without leftovers.
  EXPECT_TRUE(rig.CellOnScreen(0, 2, 0, false));
}

TEST(StartUpTest, TheLogoStaysUntilTheLeftButtonIsPressed) {
  ReaderRig rig(ArticleText({"editorial"}));
  int pollsOnLogo = 0;
  // Polls before the graphics mode is set do not count, as the logo is not up yet.
  rig.host().onPoll = [&](emu::EmulatedPc& pc) {
    if (pc.VideoMode() != 0x101) return;
    if (++pollsOnLogo == 40) pc.SetMouseButton(emu::MouseButton::kLeft, true);
  };
  // Called on the reader itself, because the rig's StartUp would already hold the button down and
  // the wait would end at once.
  rig.reader().StartUp();
  // The handler refers to a local counter and must not stay installed once it has done its work.
  rig.host().onPoll = nullptr;
  EXPECT_GE(pollsOnLogo, 40);
  EXPECT_LE(pollsOnLogo, 42) << "the wait ends with the first poll that sees the button";
}

// prepare changes the fixture's files, and the four byte strings are the complete sprites expected
// afterwards: 400 bytes for the arrow and the hand, 425 for up and down.
struct CursorCase {
  const char* name;
  void (*prepare)(const fs::path& dir);
  Bytes arrow, hand, up, down;
};

Bytes Solid(size_t n, uint8_t v) { return Bytes(n, v); }
// The first n bytes are v and the rest 0, as in a sprite whose file ended early; n must not exceed
// total. Prefix(100, 204, 425) has 325 zeros at its end.
Bytes Prefix(size_t n, uint8_t v, size_t total) {
  Bytes b(total, 0);
  std::fill(b.begin(), b.begin() + std::ptrdiff_t(n), v);
  return b;
}

TEST(StartUpTest, CursorFilesFillTheirSpritesAsFarAsTheyReach) {
  // The arrow is loaded twice into the same bytes, first from c_kur.tga and then from k1.tga. A
  // missing k1.tga therefore leaves 201 everywhere, and a short one leaves 201 after its own 150
  // pixels. The other sprites have no such first layer, so what their files do not reach stays 0.
  // Bytes beyond the sprite's size are not taken.
  const CursorCase cases[] = {
      {"all present", [](const fs::path&) {}, Solid(400, 202), Solid(400, 203), Solid(425, 204), Solid(425, 205)},
      {"k1.tga missing", [](const fs::path& d) { fs::remove(d / "k1.tga"); }, Solid(400, 201), Solid(400, 203),
       Solid(425, 204), Solid(425, 205)},
      {"k1.tga and c_kur.tga missing",
       [](const fs::path& d) {
         fs::remove(d / "k1.tga");
         fs::remove(d / "c_kur.tga");
       },
       Solid(400, 0), Solid(400, 203), Solid(425, 204), Solid(425, 205)},
      {"short k1.tga over c_kur.tga", [](const fs::path& d) { WriteFile(d / "k1.tga", PointerFile(Solid(150, 9))); },
       [] {
         Bytes b = Solid(400, 201);
         std::fill(b.begin(), b.begin() + 150, 9);
         return b;
       }(),
       Solid(400, 203), Solid(425, 204), Solid(425, 205)},
      {"short kup.tga", [](const fs::path& d) { WriteFile(d / "kup.tga", PointerFile(Solid(100, 204))); },
       Solid(400, 202), Solid(400, 203), Prefix(100, 204, 425), Solid(425, 205)},
      {"k4.tga ends in its colour map", [](const fs::path& d) { WriteFile(d / "k4.tga", Solid(500, 7)); },
       Solid(400, 202), Solid(400, 0), Solid(425, 204), Solid(425, 205)},
      {"long kdn.tga", [](const fs::path& d) { WriteFile(d / "kdn.tga", PointerFile(Solid(1000, 205))); },
       Solid(400, 202), Solid(400, 203), Solid(425, 204), Solid(425, 205)},
      {"kdn.tga pixels in file order",
       [](const fs::path& d) {
         Bytes p(425);
         // Values run from 1 to 251 and never 0, so a pixel that was moved or not loaded differs
         // from the expected one.
         for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i % 251 + 1);
         WriteFile(d / "kdn.tga", PointerFile(p));
       },
       Solid(400, 202), Solid(400, 203), Solid(425, 204),
       [] {
         Bytes p(425);
         for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i % 251 + 1);
         return p;
       }()},
  };
  for (const CursorCase& c : cases) {
    ReaderRig rig(ArticleText({"editorial"}));
    // The rig's constructor has written the complete fixture and StartUp will load it, so files
    // can be changed only between the two.
    c.prepare(rig.path());
    rig.StartUp();
    const app::Reader& r = rig.reader();
    EXPECT_EQ(Bytes(r.PointerArrow(), r.PointerArrow() + 400), c.arrow) << c.name;
    EXPECT_EQ(Bytes(r.PointerHand(), r.PointerHand() + 400), c.hand) << c.name;
    EXPECT_EQ(Bytes(r.PointerUp(), r.PointerUp() + 425), c.up) << c.name;
    EXPECT_EQ(Bytes(r.PointerDown(), r.PointerDown() + 425), c.down) << c.name;
  }
}

TEST(StartUpTest, AnArrowPointerWithoutFilesIsInvisible) {
  ReaderRig rig(ArticleText({"editorial"}));
  fs::remove(rig.path() / "k1.tga");
  fs::remove(rig.path() / "c_kur.tga");
  rig.StartUp();
  rig.Frame(40, 300);
  // Without its files the sprite is all 0, the transparent value, so the 20 x 20 pixels from the
  // pointer's position down and right must still show the menu picture.
  for (uint32_t y = 300; y < 320; ++y)
    for (uint32_t x = 40; x < 60; ++x) ASSERT_EQ(rig.Screen(x, y), FixtureMenuPixel(y)) << x << ", " << y;
}

struct ResultCase {
  const char* name;
  std::vector<FrameInput> frames;
  Bytes result;
};

TEST(ShutdownTest, TheResultFileHoldsTheHoverIdOfTheLastFrame) {
  // The right button on the control at (100, 50) moves on by one icon in every frame it is held,
  // so two frames lead from 176 to 178. The link's character is 0xb5, which is 181, and column 3
  // starts at pixel 125 + 24 = 149, so x = 150 points at it.
  const ResultCase cases[] = {
      {"over nothing", {{300, 300}}, {0}},
      {"over the first icon", {{50, 50}}, {176}},
      {"over the icon showing the third", {{100, 50, false, true}, {100, 50, false, true}, {50, 50}}, {178}},
      {"over a link", {{0, 470}, {126 + 8 * 3, 30}}, {181}},
      {"over plain text beside the link", {{126 + 8 * 8, 30}}, {0}},
      {"moved off the icon in the last frame", {{50, 50}, {300, 300}}, {0}},
  };
  for (const ResultCase& c : cases) {
    WholeRun run;
    // The literal is split because a hex escape takes in all hex digits that follow, and d and e
    // would count as digits.
    WriteFile(run.dir / "uvodnik.txt", ArticleText({"abc\xb5link\x00" "de"}));
    // The old content is longer than the one byte expected, so the comparison also proves that the
    // file is replaced and not written over in part.
    WriteFile(run.dir / "aa.aa", std::string_view("previous content"));
    run.frames = c.frames;
    run.Run();
    EXPECT_FALSE(run.ranAway) << c.name;
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(ReadFile(run.dir / "aa.aa"), c.result) << c.name;
    // The loop reads the port once per frame, so this shows that exactly the scripted frames were
    // run.
    EXPECT_EQ(run.host.port60Reads, int(c.frames.size())) << c.name;
    EXPECT_EQ(run.pc->VideoMode(), 3) << c.name;
  }
}

TEST(ShutdownTest, AResultFileThatCannotBeCreatedIsLeftOutSilently) {
  WholeRun run;
  // A directory of that name makes creating the file fail.
  fs::create_directory(run.dir / "aa.aa");
  run.Run();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.host.console, "");
  EXPECT_TRUE(fs::is_directory(run.dir / "aa.aa"));
}

// The machine's record of bring-up and release, with the fades (64 waits of
// 200 ms each) and the loop's frames (each read of port 60h) put in place.
std::vector<std::string> Trace(WholeRun& run) {
  // A mark belongs before event number at, which is the count of events recorded when it was made.
  struct Mark {
    size_t at;
    std::string what;
  };
  // Shared, because Run leaves onDelay installed in the host, where the handler outlives this
  // function's locals.
  auto marks = std::make_shared<std::vector<Mark>>();
  auto waits = std::make_shared<int>(0);
  run.config.recordEvents = true;
  run.host.onDelay = [marks, waits](emu::EmulatedPc& pc, uint32_t ms) {
    if (ms != 200) return;
    if (++*waits % 64 == 0) marks->push_back({pc.Events().size(), "fade"});
  };
  run.Run();
  std::vector<std::string> trace;
  const std::vector<std::string>& events = run.pc->Events();
  size_t m = 0;
  // Goes one past the last event so that marks made after it are kept. A mark with at = 2 comes
  // out between events[1] and events[2].
  for (size_t i = 0; i <= events.size(); ++i) {
    for (; m < marks->size() && (*marks)[m].at == i; ++m) trace.push_back((*marks)[m].what);
    if (i < events.size()) trace.push_back(events[i]);
  }
  EXPECT_EQ(*waits % 64, 0) << "every fade has 64 steps";
  return trace;
}

TEST(LifecycleTest, ResourcesAreBroughtUpAndReleasedInTheirFixedOrder) {
  WholeRun run;
  // The pointer rests on an icon and the right button moves to the next one, but no article is
  // opened, so the loop adds nothing to the trace.
  run.frames = {{300, 300}, {50, 50}, {100, 50, false, true}};
  std::vector<std::string> trace = Trace(run);
  ASSERT_EQ(run.exitCode, 0);
  // Compared as a whole, so an extra, missing or moved event fails the test. The number after an
  // arrow is the handle given out, and the releases further down refer to these handles.
  std::vector<std::string> expected = {
      "mouse.reset",
      "heap.allocate 400",
      "file.open c_kur.tga",
      "file.close c_kur.tga",
      "ems.allocate 4 -> 1",  // the text store
      "ems.allocate 40 -> 2",  // the composition
      "ems.allocate 40 -> 3",  // the background
      "vbe.mode 0101",
      "mouse.columns 0 1279",
      "mouse.rows 0 957",
      "file.open vornlogo.sec",
      "file.close vornlogo.sec",
      "fade",
      "fade",
      "file.open k1.tga",
      "file.close k1.tga",
      "heap.allocate 400",
      "file.open k4.tga",
      "file.close k4.tga",
      "heap.allocate 425",
      "file.open kup.tga",
      "file.close kup.tga",
      "heap.allocate 425",
      "file.open kdn.tga",
      "file.close kdn.tga",
      "file.open menu.tga",
      "file.close menu.tga",
      "fade",
      "heap.allocate 1660",
      "heap.allocate 1620",
      "heap.allocate 3348",
      "heap.allocate 3290",
      "file.open sip.sec",
      "file.close sip.sec",
      "file.open ico.sec",
  };
  expected.insert(expected.end(), 22, "heap.allocate 5396");
  for (const char* e : {"file.close ico.sec", "file.open vorn.fnt", "file.close vorn.fnt", "file.open uvodnik.txt",
                        "file.close uvodnik.txt", "fade", "heap.free 1660", "heap.free 1620", "heap.free 3348",
                        "heap.free 3290"})
    expected.push_back(e);
  expected.insert(expected.end(), 22, "heap.free 5396");
  // The expanded memory goes back as 2, 3, 1: the composition, the background, then the text
  // store. The pointer sprites follow, and only then does text mode return and the result file get
  // written.
  for (const char* e : {"ems.deallocate 2", "ems.deallocate 3", "ems.deallocate 1", "heap.free 400", "heap.free 400",
                        "heap.free 425", "heap.free 425", "bios.mode 03", "file.create aa.aa", "file.close aa.aa"})
    expected.push_back(e);
  EXPECT_EQ(trace, expected);
}

TEST(LifecycleTest, FramesOpenNoFileAndAllocateNothingButTheArticleTheyLoad) {
  WholeRun run;
  WriteFile(run.dir / "clanek.176", ArticleText({"icon article"}));
  // The second frame opens the icon's article; the others page, press
  // both buttons on a control that cannot scroll, and point at the text.
  run.frames = {{50, 50}, {50, 50, true}, {100, 50, false, true}, {300, 470, true, true}, {300, 300}};
  const std::vector<std::string> trace = Trace(run);
  ASSERT_EQ(run.exitCode, 0);
  // Closing the editorial is the last event before the loop, and the next fade comes after it. The
  // search for that fade must begin here, because the start-up has fades of its own.
  const auto loopStart = std::find(trace.begin(), trace.end(), "file.close uvodnik.txt");
  ASSERT_NE(loopStart, trace.end());
  const auto loopEnd = std::find(loopStart, trace.end(), "fade");
  ASSERT_NE(loopEnd, trace.end());
  // The left button is down over the icon in the first frame too, still held from the start-up,
  // yet the article is loaded only once.
  EXPECT_EQ(std::vector<std::string>(loopStart + 1, loopEnd),
            (std::vector<std::string>{"file.open clanek.176", "file.close clanek.176"}));
}

TEST(HeapTest, RunningOutOfHeapEndsWithRunTimeError203) {
  struct Case {
    uint32_t heapKB;
    uint16_t videoMode;  // where the program stood when the heap ran out
  };
  // With no heap the very first request fails, still in text mode. With 64 KB the pointer and
  // control sprites take 11568 bytes and leave room for at most ten icons of 5396, so the run ends
  // at the eleventh at the latest, in graphics mode.
  for (Case c : {Case{0, 3}, Case{64, 0x101}}) {
    WholeRun run;
    run.config.heapKB = c.heapKB;
    run.config.recordEvents = true;
    run.Run();
    EXPECT_FALSE(run.ranAway) << c.heapKB;
    EXPECT_EQ(run.exitCode, 203) << c.heapKB;
    EXPECT_TRUE(run.host.console.starts_with("Runtime error 203 at ")) << run.host.console;
    EXPECT_TRUE(run.host.console.ends_with(".\n")) << run.host.console;
    EXPECT_EQ(run.pc->VideoMode(), c.videoMode) << c.heapKB << ": nothing is released on this path";
    EXPECT_FALSE(fs::exists(run.dir / "aa.aa")) << c.heapKB;
    // Searching for parts of the names covers releases of any size or handle, as well as the
    // return to text mode.
    for (const std::string& e : run.pc->Events()) {
      EXPECT_EQ(e.find("free"), std::string::npos) << e;
      EXPECT_EQ(e.find("deallocate"), std::string::npos) << e;
      EXPECT_EQ(e.find("bios.mode"), std::string::npos) << e;
    }
    // rfind with position 0 matches only at the start of the string. The failed request must be
    // the last thing recorded, with no event after it.
    EXPECT_EQ(run.pc->Events().back().rfind("heap.allocate-failed", 0), 0u) << run.pc->Events().back();
  }
}

}  // namespace
}  // namespace folio::test
