/*
 * Drives an emulated PC's display through its platform services and checks the result in raw
 * display memory, the colour registers, the event log and the modes reported to the host. Each
 * test builds its own Machine, so no mode, window position or colour carries over from one test to
 * the next. A pixel goes from the window, at the position last accepted, into display memory, and
 * from there through the colour registers into the RGB picture. Window() is asked for after the
 * position is set, because the address it returns depends on that position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/emu/machine.h"
#include "tests/platform/test_host.h"

namespace folio::emu {
namespace {

using platform::DisplayAdapter;
using platform::IoPorts;
constexpr uint32_t kDisplayBytes = EmulatedPc::kDisplayMemoryBytes;
constexpr uint32_t kWindow = DisplayAdapter::kWindowBytes;

// The granularity decides how far one step of the window position moves: 65536 bytes at 64, 4096
// at 4. Events are recorded because one test compares the log.
MachineConfig WithGranularity(uint32_t kilobytes) {
  MachineConfig config;
  config.vesaGranularityKB = kilobytes;
  config.recordEvents = true;
  return config;
}

// Members are built in the order they are declared: pc is constructed with host, and services
// comes from pc, so neither may move up.
struct Machine {
  explicit Machine(MachineConfig config = WithGranularity(64)) : pc(config, host) {}
  test::TestHost host;
  EmulatedPc pc;
  platform::Platform services = pc.Services();
  // Meaningful only for a window that starts within display memory, since pointers into different
  // arrays may not be subtracted.
  uint32_t OffsetOf(const uint8_t* window) const {
    return static_cast<uint32_t>(window - pc.DisplayMemory().data());
  }
};

TEST(Display, PowerOnIsTextModeWithTheTextColours) {
  Machine m;
  EXPECT_EQ(m.pc.VideoMode(), 3);
  const std::array<uint8_t, 768>& dac = m.pc.ColourRegisters();
  // Components run from 0 to 63. Entry 6 has green 21, not 42, which makes it brown instead of
  // dark yellow; entries 16 and 255 sample the black part past the sixteen text colours.
  const struct {
    int entry;
    uint8_t r, g, b;
  } colours[] = {{0, 0, 0, 0},     {1, 0, 0, 42},    {6, 42, 21, 0},   {7, 42, 42, 42},
                 {8, 21, 21, 21},  {12, 63, 21, 21}, {14, 63, 63, 21}, {15, 63, 63, 63},
                 {16, 0, 0, 0},    {255, 0, 0, 0}};
  for (const auto& c : colours) {
    EXPECT_EQ(dac[c.entry * 3 + 0], c.r) << c.entry;
    EXPECT_EQ(dac[c.entry * 3 + 1], c.g) << c.entry;
    EXPECT_EQ(dac[c.entry * 3 + 2], c.b) << c.entry;
  }
}

TEST(Display, ModeSetClearsMemoryUnlessBit15IsSet) {
  // Bit 15 asks for memory to be kept and is not part of the mode reported: 0x8101 gives 0x101. A
  // refused mode returns 0x014F and leaves both mode 3 and the memory alone.
  const struct {
    uint16_t mode;
    uint16_t ax;
    bool cleared;
    uint16_t after;
  } cases[] = {{0x0101, 0x004F, true, 0x101}, {0x8101, 0x004F, false, 0x101},
               {0x0100, 0x014F, false, 3},    {0x0103, 0x014F, false, 3},
               {0x4101, 0x014F, false, 3},    {0x0003, 0x014F, false, 3}};
  for (const auto& c : cases) {
    Machine m;
    // At 64 KB granularity position 15 covers the last 65536 bytes, so the marks at both ends show
    // whether the whole memory was cleared, not just the current window.
    m.services.display.SetWindowPosition(0, 15);
    std::memset(m.services.display.Window(), 0x77, kWindow);
    m.services.display.SetWindowPosition(0, 0);
    m.services.display.Window()[5] = 0x66;
    EXPECT_EQ(m.services.display.SetVbeMode(c.mode), c.ax) << std::hex << c.mode;
    EXPECT_EQ(m.pc.VideoMode(), c.after) << std::hex << c.mode;
    const std::span<const uint8_t> memory = m.pc.DisplayMemory();
    ASSERT_EQ(memory.size(), kDisplayBytes);
    EXPECT_EQ(memory[5], c.cleared ? 0 : 0x66) << std::hex << c.mode;
    EXPECT_EQ(memory[kDisplayBytes - 1], c.cleared ? 0 : 0x77) << std::hex << c.mode;
    // A refused mode must not reach the host, and an accepted one arrives without bit 15.
    EXPECT_EQ(m.host.modes, c.ax == 0x004F ? std::vector<uint16_t>{0x101} : std::vector<uint16_t>{});
  }
}

TEST(Display, WindowPositionCountsInGranularityUnits) {
  // The offset is position * granularity * 1024: position 5 at 16 KB gives 81920. The window stays
  // 64 KB long, so with a finer granularity neighbouring positions overlap.
  const struct {
    uint32_t granularityKB;
    uint16_t position;
    uint32_t offset;
  } cases[] = {{64, 0, 0},          {64, 3, 3 * 65536},  {64, 15, 15 * 65536}, {16, 12, 3 * 65536},
               {16, 5, 5 * 16384},  {4, 48, 3 * 65536},  {4, 1, 4096},         {4, 16 * 6, 6 * 65536},
               {4, 240, 15 * 65536}};
  for (const auto& c : cases) {
    Machine m(WithGranularity(c.granularityKB));
    DisplayAdapter& display = m.services.display;
    EXPECT_EQ(display.SetWindowPosition(0, c.position), 0x004F);
    uint8_t* window = display.Window();
    EXPECT_EQ(m.OffsetOf(window), c.offset) << c.granularityKB << " KB, " << c.position;
    window[0] = 0xC1;
    window[kWindow - 1] = 0xC2;
    EXPECT_EQ(m.pc.DisplayMemory()[c.offset], 0xC1);
    EXPECT_EQ(m.pc.DisplayMemory()[c.offset + kWindow - 1], 0xC2);
  }
}

TEST(Display, WindowBIsRefusedAndTheWindowStays) {
  Machine m;
  DisplayAdapter& display = m.services.display;
  display.SetWindowPosition(0, 2);
  // Position 5 differs from the current 2, so a refused call that still moved the window would
  // show in the offset below.
  EXPECT_EQ(display.SetWindowPosition(1, 5), 0x014F);
  EXPECT_EQ(display.SetWindowPosition(7, 5), 0x014F);
  EXPECT_EQ(m.OffsetOf(display.Window()), 2u * 65536);
}

TEST(Display, WindowPastTheEndReadsFFAndDropsWrites) {
  // The bytes inside are what remains after position * granularity: 255 * 4096 = 1044480 leaves
  // 4096 of 1048576. A start at or past the end leaves none, yet the call still succeeds.
  const struct {
    uint32_t granularityKB;
    uint16_t position;
    uint32_t bytesInside;  // of the window, before the end of display memory
  } cases[] = {{64, 16, 0}, {64, 0xFFFF, 0}, {4, 255, 4096}, {16, 63, 16384}, {4, 0xFFFF, 0}};
  for (const auto& c : cases) {
    Machine m(WithGranularity(c.granularityKB));
    DisplayAdapter& display = m.services.display;
    // Setting the mode clears display memory, so the bytes equal to 0x12 counted later can come
    // only from the fill below.
    display.SetVbeMode(0x0101);
    EXPECT_EQ(display.SetWindowPosition(0, c.position), 0x004F);
    uint8_t* window = display.Window();
    EXPECT_TRUE(std::all_of(window + c.bytesInside, window + kWindow,
                            [](uint8_t b) { return b == 0xFF; }));
    std::memset(window, 0x12, kWindow);
    window = display.Window();
    EXPECT_TRUE(std::all_of(window + c.bytesInside, window + kWindow,
                            [](uint8_t b) { return b == 0xFF; }))
        << c.granularityKB << " KB, " << c.position;
    const std::span<const uint8_t> memory = m.pc.DisplayMemory();
    // Counting over the whole memory also catches writes that wrapped round to its start.
    const auto inside = std::count(memory.begin(), memory.end(), uint8_t{0x12});
    EXPECT_EQ(static_cast<uint32_t>(inside), c.bytesInside);
    // The next position also sees a fresh guard area.
    display.SetWindowPosition(0, c.position);
    EXPECT_EQ(display.Window()[kWindow - 1], 0xFF);
  }
}

TEST(Display, ColourRegistersTakeIndexThenRedGreenBlue) {
  Machine m;
  IoPorts& ports = m.services.ports;
  ports.Out(IoPorts::kDacWriteIndex, 254);
  const uint8_t written[] = {1, 2, 3, 0xFF, 0x40, 0x7F, 10, 20, 30};  // 254, 255, then wraps to 0
  for (uint8_t v : written) ports.Out(IoPorts::kDacData, v);
  const std::array<uint8_t, 768>& dac = m.pc.ColourRegisters();
  // Six bits of each value are kept: 0xFF becomes 0x3F and 0x40 becomes 0. Index 3, the red of
  // entry 1, shows that the nine writes stopped there.
  const struct {
    int index;
    uint8_t value;
  } expected[] = {{254 * 3, 1},      {254 * 3 + 1, 2},  {254 * 3 + 2, 3},  {255 * 3, 0x3F},
                  {255 * 3 + 1, 0},  {255 * 3 + 2, 0x3F}, {0, 10},        {1, 20},
                  {2, 30},           {3, 0}};
  for (const auto& e : expected) EXPECT_EQ(dac[e.index], e.value) << e.index;

  ports.Out(IoPorts::kDacReadIndex, 255);
  const uint8_t read[] = {0x3F, 0, 0x3F, 10, 20, 30, 0, 0, 42};  // 255, 0, then 1
  for (uint8_t v : read) EXPECT_EQ(ports.In(IoPorts::kDacData), v);
  // A new index restarts the component sequence at red.
  ports.Out(IoPorts::kDacReadIndex, 0);
  // This leaves the sequence at green; without a restart the read after the next index would give
  // 2, not 1.
  ports.In(IoPorts::kDacData);
  ports.Out(IoPorts::kDacReadIndex, 254);
  EXPECT_EQ(ports.In(IoPorts::kDacData), 1);
  ports.Out(IoPorts::kDacWriteIndex, 7);
  ports.Out(IoPorts::kDacData, 5);
  ports.Out(IoPorts::kDacWriteIndex, 8);
  ports.Out(IoPorts::kDacData, 6);
  EXPECT_EQ(dac[7 * 3], 5);
  EXPECT_EQ(dac[7 * 3 + 1], 42);  // untouched
  EXPECT_EQ(dac[8 * 3], 6);
}

TEST(Display, TextModeReloadsTheTextColours) {
  Machine m;
  IoPorts& ports = m.services.ports;
  m.services.display.SetVbeMode(0x0101);
  ports.Out(IoPorts::kDacWriteIndex, 0);
  for (int i = 0; i < 768; ++i) ports.Out(IoPorts::kDacData, 33);
  m.services.display.SetBiosVideoMode(3);
  EXPECT_EQ(m.pc.VideoMode(), 3);
  Machine fresh;
  EXPECT_EQ(m.pc.ColourRegisters(), fresh.pc.ColourRegisters());
  EXPECT_EQ(m.host.modes, (std::vector<uint16_t>{0x101, 3}));
  EXPECT_EQ(m.pc.Events(), (std::vector<std::string>{"vbe.mode 0101", "bios.mode 03"}));
}

TEST(Display, VisibleScreenGoesThroughTheColourRegisters) {
  Machine m;
  DisplayAdapter& display = m.services.display;
  IoPorts& ports = m.services.ports;
  display.SetVbeMode(0x0101);
  ports.Out(IoPorts::kDacWriteIndex, 200);
  // Six bits widen to eight as v * 4 + v / 16 does: 63 gives 255, 32 gives 130 and 1 gives 4.
  for (uint8_t v : {63, 32, 1}) ports.Out(IoPorts::kDacData, v);
  display.Window()[0] = 200;        // pixel (0, 0)
  display.Window()[641] = 15;       // pixel (1, 1)
  display.SetWindowPosition(0, 4);  // the last pixel is offset 307199 = 4 * 65536 + 45055
  display.Window()[45055] = 200;
  display.Window()[45056] = 15;     // below the screen: not shown

  const std::vector<uint8_t> rgb = m.pc.VisibleScreenRgb();
  ASSERT_EQ(rgb.size(), 640u * 480 * 3);
  const struct {
    size_t pixel;
    // Pixel 641 is white although entry 15 was never written, so setting mode 0x0101 keeps the
    // power-on colours.
    uint8_t r, g, b;
  } expected[] = {{0, 255, 130, 4}, {641, 255, 255, 255}, {1, 0, 0, 0}, {307199, 255, 130, 4}};
  for (const auto& e : expected) {
    EXPECT_EQ(rgb[e.pixel * 3], e.r) << e.pixel;
    EXPECT_EQ(rgb[e.pixel * 3 + 1], e.g) << e.pixel;
    EXPECT_EQ(rgb[e.pixel * 3 + 2], e.b) << e.pixel;
  }
}

}  // namespace
}  // namespace folio::emu
