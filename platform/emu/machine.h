// The emulated PC: one implementation of every platform service, with the
// controls a front end needs (input, the machine clock, what is on screen).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emu/host_io.h"
#include "platform/emu/kept_text.h"
#include "platform/emu/magazine_source.h"
#include "platform/platform.h"
#include "platform/scan_codes.h"

namespace folio::emu {

class EmulatedPc;

struct MachineConfig {
  bool expandedMemory = true;
  uint32_t expandedMemoryFreeKB = 32768;  // rounded down to whole 16 KB pages
  bool mouse = true;
  uint16_t mouseButtons = 2;
  uint32_t vesaGranularityKB = 64;  // 64, 16 or 4
  uint32_t heapKB = 400;
  // The program's command-line words; they are joined with blanks and split
  // again at codes of 20h and below, as the run-time splits a command line.
  std::vector<std::string> commandLine;
  // The program's current directory: where its files are found.
  std::filesystem::path directory = ".";
  // Where its files come from instead, when set (an archive, say).
  std::shared_ptr<MagazineSource> source;
  // The front end's conveniences, given to the logic; null for none.
  platform::HostRequests* requests = nullptr;
  // Whether the machine keeps the reader's place (platform::HostPlaces):
  // the reader then opens at `startPlace` when one is given, and tells the
  // machine each place it shows (EmulatedPc::PlaceShown).
  bool keepsPlace = false;
  std::optional<platform::Place> startPlace;
  // Keep what the text panel shows (Text()): the logic then tells it.
  bool keepText = false;
  // Where reads of the program's files wait for the host; null: the
  // process's own (DefaultHostIo).
  HostIo* io = nullptr;
  // Record lifecycle events (allocations, releases, mode sets, file opens).
  bool recordEvents = false;
};

// What a front end does when the machine hands it control. All calls come
// from the thread that runs the program, from inside a service call. The
// base host is quiet: it drops console text and types nothing.
class Host {
 public:
  virtual ~Host() = default;
  // A mouse-driver call or a key-buffer poll; the clock has advanced 1 ms.
  virtual void OnPoll(EmulatedPc&) {}
  // Port 60h has been read; the clock has advanced one frame period.
  virtual void OnPort60Read(EmulatedPc&) {}
  // A delay has passed on the machine clock.
  virtual void OnDelay(EmulatedPc&, uint32_t /*milliseconds*/) {}
  // The program has opened a file by name, or failed to (it is absent or
  // cannot be read).
  virtual void OnFileOpen(EmulatedPc&, std::string_view /*name*/, bool /*opened*/) {}
  // The display has been switched to a VBE mode (0x101) or a BIOS mode (3).
  virtual void OnVideoMode(EmulatedPc&, uint16_t /*mode*/) {}
  // Console text from the program.
  virtual void WriteConsole(std::string_view /*text*/) {}
  // One typed line without its line end; nullopt at the end of input.
  virtual std::optional<std::string> ReadConsoleLine() { return std::nullopt; }
};

// A host whose console is the process's standard output and standard input.
class StdioHost : public Host {
 public:
  void WriteConsole(std::string_view text) override;
  // Reads standard input with ReadBoundedLine.
  std::optional<std::string> ReadConsoleLine() override;
};

// A typed line holds at most this much: an answer to a prompt, not a file.
inline constexpr size_t kConsoleLineBytes = 4096;
// The next line of `in` without its line end: its first `limit` bytes, the
// rest of the line read and dropped, so that an endless line costs no
// memory. Nothing at the end of input.
std::optional<std::string> ReadBoundedLine(std::istream& in, size_t limit = kConsoleLineBytes);

enum class MouseButton : uint8_t { kLeft = 0, kRight = 1 };

// Set-1 scan codes of the keys a front end or a script sends.
namespace scan = platform::scan;

// Behaviour of the services where real machines differ:
// - Expanded memory: handles 1 to 255, the lowest free number first; new
//   pages are zero; an unmapped physical page shows a scratch page.
// - Heap: a failed allocation writes "Runtime error 203 at 0000:XXXX." where
//   XXXX is the allocation's sequence number (1 for the first Allocate call)
//   in four upper-case hex digits, then ends the program with exit code 203.
// - Files: handles from 5 up, the lowest free number first; a name is found
//   exactly or else ignoring ASCII case (the lowest such name in byte order).
// - The key buffer's ReadKey polls (1 ms and OnPoll) before each look at the
//   buffer, so it takes at least one poll even when a key is waiting.
class EmulatedPc {
 public:
  static constexpr uint32_t kDisplayMemoryBytes = 1u << 20;
  static constexpr uint16_t kPageFrameSegment = 0xE000;
  static constexpr uint64_t kFramePeriodMicros = 14286;  // 1/70 s

  EmulatedPc(MachineConfig config, Host& host);
  ~EmulatedPc();
  EmulatedPc(const EmulatedPc&) = delete;
  EmulatedPc& operator=(const EmulatedPc&) = delete;

  // The services, as the logic sees them.
  platform::Platform Services();

  // --- Controls for front ends and tests ---

  // The mouse position in driver units, clamped to the driver's ranges.
  void MoveMouse(int32_t column, int32_t row);
  void SetMouseButton(MouseButton button, bool down);
  // A key event: port 60h receives the scan code (with bit 80h on release);
  // a press also enters the key buffer as (scanCode << 8) | character.
  void KeyEvent(uint8_t scanCode, bool pressed, uint8_t character = 0);

  uint64_t ClockMicros() const;
  void AdvanceClock(uint64_t micros);

  // 0x101 after the VBE mode set, 3 in text mode (the state at power-on).
  uint16_t VideoMode() const;
  // All of display memory, 1 MB.
  std::span<const uint8_t> DisplayMemory() const;
  // The 256 colour registers: red, green, blue, 6-bit each.
  const std::array<uint8_t, 768>& ColourRegisters() const;
  // The visible 640 x 480 screen through the colour registers, 3 bytes a
  // pixel, each 6-bit component v shown as round(v * 255 / 63).
  std::vector<uint8_t> VisibleScreenRgb() const;

  // The place the reader shows now, once it has told one (keepsPlace).
  std::optional<platform::Place> PlaceShown() const;

  // Mouse driver state, for tests and front ends.
  struct MouseRanges {
    uint16_t columnMin, columnMax, rowMin, rowMax;
  };
  MouseRanges MouseRange() const;

  // Expanded memory, for tests: bytes of a handle's logical page.
  std::span<uint8_t> LogicalPage(uint16_t handle, uint16_t logicalPage);
  uint16_t FreePages() const;

  // Lifecycle events in the order they happened (when recordEvents is set),
  // e.g. "ems.allocate 40 -> 1", "heap.free 400", "vbe.mode 0101".
  const std::vector<std::string>& Events() const;
  // One sentence for each file the program wrote that could not be put in
  // place (a full disk): the earlier file was kept. The program itself is
  // told nothing, as its files' outcomes are never examined.
  const std::vector<std::string>& FileFaults() const;

  // The text panel as last shown; empty unless the configuration keeps it.
  const KeptText& Text() const;

  Host& host();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace folio::emu
