// Start-up and shutdown of the engine, and the five mappings.
#include <gtest/gtest.h>

#include "tests/video/video_fixture.h"

namespace folio::video::test {
namespace {

using Startup = EngineTest;

// The machine, services and engine are built by hand here, each from the one before it, because
// the check has to run on a machine configured without expanded memory. The program's exit arrives
// as a ProgramEnd exception, which carries the exit code.
TEST_F(Startup, MissingDriverEndsWithMessageAndExitZero) {
  emu::MachineConfig config;
  config.expandedMemory = false;
  pc = std::make_unique<emu::EmulatedPc>(config, host);
  services.emplace(pc->Services());
  engine = std::make_unique<Engine>(*services);
  try {
    engine->CheckExpandedMemoryDriver();
    // Reached only if the check returns normally; FAIL then leaves the test, so the console text
    // is not compared.
    FAIL() << "the program went on without a driver";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  EXPECT_EQ(host.console, "SORRY,  EMS Driver not available\n");
}

TEST_F(Startup, DriverPresentPassesSilently) {
  emu::MachineConfig config;
  pc = std::make_unique<emu::EmulatedPc>(config, host);
  services.emplace(pc->Services());
  engine = std::make_unique<Engine>(*services);
  EXPECT_NO_THROW(engine->CheckExpandedMemoryDriver());
  EXPECT_EQ(host.console, "");
}

TEST_F(Startup, BuffersModeAndRelease) {
  Start();
  // Read after Start, when both buffers already hold their pages, so releasing them must raise the
  // count by 80: two buffers of 40 pages.
  const uint16_t freeAfter = pc->FreePages();
  EXPECT_EQ(engine->PageFrameSegment(), emu::EmulatedPc::kPageFrameSegment);
  EXPECT_EQ(pc->VideoMode(), 0x101);
  // Kept in locals so that the same handles can be looked up again after the release.
  const uint16_t composition = engine->CompositionHandle(), background = engine->BackgroundHandle();
  EXPECT_NE(composition, background);
  for (uint16_t handle : {composition, background}) {
    // Page 39 is the last of a buffer's 40 pages; page 40 lies past the end and comes back empty.
    EXPECT_EQ(pc->LogicalPage(handle, 39).size(), kPageBytes) << handle;
    EXPECT_TRUE(pc->LogicalPage(handle, 40).empty()) << handle;
  }
  engine->FreeFrameBuffers();
  EXPECT_EQ(pc->FreePages(), freeAfter + 80);
  EXPECT_TRUE(pc->LogicalPage(composition, 0).empty());
  EXPECT_TRUE(pc->LogicalPage(background, 0).empty());
}

TEST_F(Startup, GranularityShiftIsStored) {
  Start();
  // Values of 32 and above must also come back unchanged: the setter neither masks nor clamps.
  for (uint8_t shift : {0, 4, 8, 44, 255}) {
    engine->SetGranularityShift(shift);
    EXPECT_EQ(engine->GranularityShift(), shift);
  }
}

// Marks one byte through the display window and one through each physical
// page; the test then finds where they landed.
struct Marks {
  uint32_t windowOffset;
  uint16_t pageOffset;
};

void WriteMarks(platform::Platform& services, Marks marks) {
  services.display.Window()[marks.windowOffset] = 0xEE;
  // Each physical page gets its own value, 0xA0 to 0xA3, so pages mapped in the wrong order are
  // noticed.
  for (uint8_t p = 0; p < 4; ++p) services.ems.PhysicalPage(p)[marks.pageOffset] = uint8_t(0xA0 + p);
}

// In the cases below, granularityKB << shift is always 64, which makes one chunk step move the
// window by 64 KB.
struct WindowCase {
  uint32_t granularityKB;
  uint8_t shift;
  uint16_t chunk;
};

class ScreenMappings : public EngineTest, public ::testing::WithParamInterface<WindowCase> {};

// Chunk c of the screen shows display bank c when the shift matches the
// adapter's granularity (chunk 3 is position 48 with 4 KB units).
TEST_P(ScreenMappings, WindowAndBufferShowTheSameChunk) {
  const WindowCase c = GetParam();
  Start(c.granularityKB, c.shift);
  SetCurrentChunk(c.chunk);
  const Marks marks{0x9876, 0x1234};
  for (bool composition : {true, false}) {
    SCOPED_TRACE(composition ? "composition" : "background");
    FillAll();
    // Taken before the mapping call, so a display byte changed by the mapping itself would also
    // show up as a difference.
    const Bytes screenBefore = Screen();
    if (composition)
      engine->MapScreenAndComposition();
    else
      engine->MapScreenAndBackground();
    EXPECT_EQ(engine->CurrentChunk(), c.chunk);
    WriteMarks(*services, marks);

    Bytes screen = screenBefore;
    // For chunk 3 this is 3 * 65536 + 39030 = 235638, whatever the granularity.
    screen[c.chunk * 65536u + marks.windowOffset] = 0xEE;
    EXPECT_EQ(FirstDifference(Screen(), screen), -1);
    const uint16_t handle = composition ? engine->CompositionHandle() : engine->BackgroundHandle();
    for (uint16_t p = 0; p < 4; ++p)
      EXPECT_EQ(pc->LogicalPage(handle, uint16_t(4 * c.chunk + p))[marks.pageOffset], 0xA0 + p) << p;
  }
}

// Chunk 9 is the last one a buffer holds: its pages are 36 to 39 of 0 to 39.
INSTANTIATE_TEST_SUITE_P(Granularities, ScreenMappings,
                         ::testing::Values(WindowCase{64, 0, 1}, WindowCase{64, 0, 3}, WindowCase{16, 2, 3},
                                           WindowCase{4, 4, 3}, WindowCase{4, 4, 4}, WindowCase{64, 0, 9}));

TEST_F(EngineTest, BufferOnlyMappingsLeaveTheWindowWhereItWas) {
  Start();
  for (bool composition : {true, false}) {
    SCOPED_TRACE(composition ? "composition" : "background");
    FillAll();
    SetCurrentChunk(2);
    // Sets the window to a bank other than the chunk mapped next. If the buffer-only call moved
    // the window too, the mark would land in bank 5 instead of bank 2.
    engine->MapScreenAndComposition();  // window at bank 2
    SetCurrentChunk(5);
    const Bytes screenBefore = Screen();
    if (composition)
      engine->MapComposition();
    else
      engine->MapBackground();
    EXPECT_EQ(engine->CurrentChunk(), 5);
    WriteMarks(*services, {0x10, 0x20});
    Bytes screen = screenBefore;
    screen[2 * 65536 + 0x10] = 0xEE;
    EXPECT_EQ(FirstDifference(Screen(), screen), -1);
    const uint16_t handle = composition ? engine->CompositionHandle() : engine->BackgroundHandle();
    // Chunk 5 starts at logical page 4 * 5 = 20, so physical pages 0 to 3 show pages 20 to 23.
    for (uint16_t p = 0; p < 4; ++p) EXPECT_EQ(pc->LogicalPage(handle, uint16_t(20 + p))[0x20], 0xA0 + p);
  }
}

// Here CurrentChunk counts pieces of two pages rather than four, because source and destination
// share the page frame: piece n shows pages 2n and 2n + 1 of both buffers.
TEST_F(EngineTest, RestoreHalvesLayout) {
  Start();
  FillAll();
  SetCurrentChunk(3);
  engine->MapRestoreHalves();
  EXPECT_EQ(engine->CurrentChunk(), 3);
  WriteMarks(*services, {0, 0x0777});
  // Piece 3: background pages 6 and 7, then composition pages 6 and 7.
  EXPECT_EQ(pc->LogicalPage(engine->BackgroundHandle(), 6)[0x0777], 0xA0);
  EXPECT_EQ(pc->LogicalPage(engine->BackgroundHandle(), 7)[0x0777], 0xA1);
  EXPECT_EQ(pc->LogicalPage(engine->CompositionHandle(), 6)[0x0777], 0xA2);
  EXPECT_EQ(pc->LogicalPage(engine->CompositionHandle(), 7)[0x0777], 0xA3);
}

struct LargeShiftCase {
  uint8_t shift;
  uint16_t chunk;
  uint32_t position;  // window position, in 64 KB units on this adapter
};

// The position is c << shift in 16 bits: bits moved out are lost, and shifts
// of 32 or more give 0, never an undefined shift.
TEST_F(EngineTest, WindowPositionsForLargeShifts) {
  // Worked through: 2 << 15 is 0x10000, whose low 16 bits are 0, so the window returns to bank 0,
  // while 1 << 15 still fits and stays far outside display memory.
  const LargeShiftCase cases[] = {
      {8, 1, 256},     // past display memory: the mark is dropped
      {15, 1, 0x8000}, // the same
      {15, 2, 0},      // 0x10000 loses its only bit
      {16, 3, 0}, {31, 4, 0}, {32, 4, 0}, {44, 1, 0}, {255, 2, 0},
  };
  for (const LargeShiftCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "shift " << int(c.shift) << " chunk " << c.chunk);
    Start(64, c.shift);
    SetCurrentChunk(c.chunk);
    FillAll();
    const Bytes before = Screen();
    engine->MapScreenAndComposition();
    services->display.Window()[0x55] = 0xEE;
    Bytes expected = before;
    // Display memory holds 16 banks of 64 KB. For a position of 16 or more, expected stays equal
    // to the earlier screen, so the comparison fails if the mark lands anywhere; for position 0 it
    // must appear at byte 0x55.
    if (c.position < 16) expected[c.position * 65536 + 0x55] = 0xEE;
    EXPECT_EQ(FirstDifference(Screen(), expected), -1);
  }
}

}  // namespace
}  // namespace folio::video::test
