// The emulated PC's parts: one class per service, sharing the machine core
// (configuration, host, clock, event log). Private to platform/emu/.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/emu/host_io.h"
#include "platform/emu/machine.h"
#include "platform/platform.h"

namespace folio::emu::detail {

// What every part shares: the configuration, the host, the clock and the log.
struct Core {
  Core(MachineConfig machineConfig, Host& machineHost, EmulatedPc& machine)
      : config(std::move(machineConfig)), host(machineHost), pc(machine) {}

  MachineConfig config;
  Host& host;
  EmulatedPc& pc;
  uint64_t clockMicros = 0;
  std::vector<std::string> events;
  // Sentences for the front end: files the program wrote that were lost.
  std::vector<std::string> fileFaults;

  void Record(std::string event) {
    if (config.recordEvents) events.push_back(std::move(event));
  }
  // "what name", put together only when events are recorded (a file's are
  // made in frames).
  void Record(std::string_view what, std::string_view name) {
    if (!config.recordEvents) return;
    std::string event;
    event.reserve(what.size() + 1 + name.size());
    event.append(what).append(1, ' ').append(name);
    events.push_back(std::move(event));
  }
  // A mouse-driver call or a key-buffer poll: 1 ms passes, then the host
  // runs, so input it applies now is seen by the call that polled.
  void Poll() {
    clockMicros += 1000;
    host.OnPoll(pc);
  }
};

// "%0*X" without printf's varargs.
std::string Hex(uint32_t value, int digits);

struct FreeDeleter {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using HostBlock = std::unique_ptr<uint8_t, FreeDeleter>;

// Zeroed host memory that starts on a 4 KB page: the screen and the
// expanded memory's blocks, between which the frames copy 16 KB pages.
// Where two such blocks lie relative to each other then never depends on
// the heap's state (a copy whose target lies a few bytes past a page offset
// of its source runs several times slower on some processors).
struct PageBlockDeleter {
  size_t bytes = 0;
  void operator()(uint8_t* block) const;
};
using PageBlock = std::unique_ptr<uint8_t, PageBlockDeleter>;
// Null when the host has no memory for it.
PageBlock AllocatePageBlock(size_t bytes);

// LIM EMS manager status codes (AH).
namespace ems_status {
inline constexpr uint8_t kOk = 0x00;
inline constexpr uint8_t kSoftwareMalfunction = 0x80;  // also: no manager installed
inline constexpr uint8_t kInvalidHandle = 0x83;
inline constexpr uint8_t kNoMoreHandles = 0x85;
inline constexpr uint8_t kMoreThanTotal = 0x87;
inline constexpr uint8_t kMoreThanFree = 0x88;
inline constexpr uint8_t kZeroPages = 0x89;
inline constexpr uint8_t kLogicalPageOutOfRange = 0x8A;
inline constexpr uint8_t kPhysicalPageOutOfRange = 0x8B;
}  // namespace ems_status

class ExpandedMemoryImpl final : public platform::ExpandedMemory {
 public:
  // The vector 67h of an installed manager (any nonzero value will do).
  static constexpr Vector kInstalledVector{0x0140, 0xC800};
  static constexpr uint16_t kMaxPages = 65535;
  // Handles 1 to 255; 0 belongs to the operating system on a real manager.
  static constexpr uint16_t kMaxHandle = 255;

  explicit ExpandedMemoryImpl(Core& core);

  Vector InterruptVector67() override;
  uint8_t GetPageFrameAddress(uint16_t& segment) override;
  uint8_t GetUnallocatedPageCount(uint16_t& freePages, uint16_t& totalPages) override;
  uint8_t AllocatePages(uint16_t count, uint16_t& handle) override;
  uint8_t MapHandlePage(uint8_t physicalPage, uint16_t logicalPage, uint16_t handle) override;
  uint8_t DeallocatePages(uint16_t handle) override;
  uint8_t* PhysicalPage(uint8_t physicalPage) override;

  std::span<uint8_t> LogicalPage(uint16_t handle, uint16_t logicalPage);
  uint16_t FreePages() const;

 private:
  struct Allocation {
    PageBlock block;  // pages * 16 KB, one contiguous host block; null: the handle is free
    uint16_t pages = 0;
  };
  // The allocation of a handle in use, or null.
  Allocation* Find(uint16_t handle);

  Core& core_;
  bool present_;
  uint16_t totalPages_;
  uint32_t allocatedPages_ = 0;
  // Indexed by handle, so that a mapping call looks its handle up directly;
  // entry 0 stays free.
  std::array<Allocation, kMaxHandle + 1> handles_{};
  std::array<uint8_t*, kPhysicalPages> frame_{};
  // What an unmapped physical page shows.
  std::array<uint8_t, kPageBytes> scratch_{};
};

class DisplayImpl final : public platform::DisplayAdapter {
 public:
  static constexpr uint16_t kVbeRefused = 0x014F;

  explicit DisplayImpl(Core& core);

  uint16_t SetVbeMode(uint16_t mode) override;
  uint16_t SetWindowPosition(uint8_t window, uint16_t position) override;
  uint8_t* Window() override;
  void SetBiosVideoMode(uint8_t mode) override;

  // The colour registers as ports 3C7h, 3C8h and 3C9h reach them.
  void SetDacReadIndex(uint8_t index);
  void SetDacWriteIndex(uint8_t index);
  uint8_t ReadDacData();
  void WriteDacData(uint8_t value);
  uint8_t DacState() const;  // port 3C7h read: 3 after a read index, 0 after a write index
  uint8_t DacIndex() const;  // port 3C8h read

  uint16_t mode() const { return mode_; }
  std::span<const uint8_t> memory() const;
  const std::array<uint8_t, 768>& registers() const { return dac_; }
  std::vector<uint8_t> VisibleScreenRgb() const;

 private:
  void LoadTextColours();
  // Refills the guard area when the window reaches into it.
  void RefillGuardIfVisible();

  Core& core_;
  uint32_t granularityBytes_;
  uint16_t mode_ = kTextMode;
  uint64_t windowOffset_ = 0;
  // Display memory followed by the 64 KB guard area.
  PageBlock memory_;  // display memory, then the 64 KB guard past its end
  std::array<uint8_t, 768> dac_{};
  uint8_t dacIndex_ = 0;
  uint8_t dacComponent_ = 0;
  bool dacReading_ = false;
};

class KeyboardImpl final : public platform::KeyboardBuffer {
 public:
  static constexpr size_t kBufferEntries = 16;

  explicit KeyboardImpl(Core& core) : core_(core) {}

  bool KeyWaiting() override;
  uint16_t ReadKey() override;

  void KeyEvent(uint8_t scanCode, bool pressed, uint8_t character);
  uint8_t port60() const { return port60_; }

 private:
  Core& core_;
  uint8_t port60_ = 0;
  std::deque<uint16_t> buffer_;
};

class MouseImpl final : public platform::MouseDriver {
 public:
  explicit MouseImpl(Core& core);

  ResetResult Reset() override;
  State GetPositionAndButtons() override;
  void SetHorizontalRange(uint16_t min, uint16_t max) override;
  void SetVerticalRange(uint16_t min, uint16_t max) override;

  void Move(int32_t column, int32_t row);
  void SetButton(MouseButton button, bool down);
  EmulatedPc::MouseRanges ranges() const { return ranges_; }

 private:
  void ResetState();
  void Clamp();

  Core& core_;
  EmulatedPc::MouseRanges ranges_{};
  uint16_t column_ = 0;
  uint16_t row_ = 0;
  uint16_t buttons_ = 0;
};

class PortsImpl final : public platform::IoPorts {
 public:
  PortsImpl(Core& core, DisplayImpl& display, KeyboardImpl& keyboard)
      : core_(core), display_(display), keyboard_(keyboard) {}

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

 private:
  Core& core_;
  DisplayImpl& display_;
  KeyboardImpl& keyboard_;
};

class RuntimeImpl final : public platform::Runtime {
 public:
  static constexpr std::string_view kProgramName = "FOLIO.EXE";
  static constexpr File kFirstHandle = 5;  // 0 to 4 are the standard handles

  explicit RuntimeImpl(Core& core);
  ~RuntimeImpl() override;

  uint16_t ParamCount() override;
  std::string ParamStr(uint16_t n) override;

  void Write(std::string_view text) override;
  void WriteNumber(int32_t value) override;
  void WriteLine() override;
  int32_t ReadInteger() override;

  void Delay(uint16_t milliseconds) override;

  File Open(std::string_view name) override;
  File Create(std::string_view name) override;
  uint32_t Read(File file, void* destination, uint32_t count) override;
  uint32_t WriteFile(File file, const void* source, uint32_t count) override;
  void Close(File file) override;

  uint8_t* Allocate(uint16_t bytes) override;
  void Free(uint8_t* block, uint16_t bytes) override;

  [[noreturn]] void Halt(uint8_t exitCode) override;

 private:
  struct OpenFile {
    OpenedFile file;   // a descriptor, or bytes in memory
    size_t position;   // in the bytes
    std::string name;  // as the program asked for it
    // A created file: its descriptor belongs to this, which puts the file
    // in place at the close, unless a write fell short.
    std::unique_ptr<ReplacementFile> created = nullptr;
  };

  File AddFile(OpenedFile file, std::string_view name, std::unique_ptr<ReplacementFile> created = nullptr);
  // A file the program wrote that could not be put in place, or that was
  // (`renamed`) but may not survive a power cut.
  void FileFault(const std::string& name, const std::string& reason, bool renamed = false);

  Core& core_;
  std::shared_ptr<MagazineSource> source_;
  HostIo& io_;
  std::vector<std::string> words_;
  std::map<File, OpenFile> files_;
  uint64_t heapBudget_;
  uint64_t heapUsed_ = 0;
  uint32_t allocationCount_ = 0;
  std::unordered_map<uint8_t*, HostBlock> blocks_;
};

// Splits a command line at codes of 20h and below.
std::vector<std::string> SplitCommandLine(const std::vector<std::string>& words);
// The number at the start of a typed line (blanks skipped), if the line has
// anything but blanks: an optional sign and digits, wrapping modulo 2^32.
std::optional<int32_t> ParseLeadingInteger(std::string_view line);

}  // namespace folio::emu::detail
