// The services the reader's logic asks of the PC it runs on. The logic (app/,
// video/, article/, input/) sees only these interfaces; an implementation
// (the emulated PC in platform/emu/) provides them.
//
// Every service call is made as on the real machine: statuses are returned,
// and the logic is free to ignore them, as it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace folio::platform {

// Thrown by Runtime::Halt to end the program; caught by whoever runs it.
// The logic never catches it.
struct ProgramEnd {
  int exitCode;
};

// Expanded-memory manager (software interrupt 67h, LIM EMS).
class ExpandedMemory {
 public:
  static constexpr uint32_t kPageBytes = 16384;
  static constexpr uint8_t kPhysicalPages = 4;

  struct Vector {
    uint16_t offset;
    uint16_t segment;
  };

  virtual ~ExpandedMemory() = default;

  // The real-mode interrupt-table entry of vector 67h (0000:019Ch and
  // 0000:019Eh). Both words are zero when no manager is installed.
  virtual Vector InterruptVector67() = 0;

  // Functions 41h to 45h. Each returns the manager's status (AH): 0 is success.
  virtual uint8_t GetPageFrameAddress(uint16_t& segment) = 0;                  // 41h
  virtual uint8_t GetUnallocatedPageCount(uint16_t& freePages,
                                          uint16_t& totalPages) = 0;           // 42h
  virtual uint8_t AllocatePages(uint16_t count, uint16_t& handle) = 0;         // 43h
  virtual uint8_t MapHandlePage(uint8_t physicalPage, uint16_t logicalPage,
                                uint16_t handle) = 0;                          // 44h
  virtual uint8_t DeallocatePages(uint16_t handle) = 0;                        // 45h

  // The page frame as the processor sees it: the 16 KB of physical page p
  // (0 to 3), that is page-frame offsets p * 16384 to p * 16384 + 16383.
  // What it shows is whatever logical page 44h last mapped there; the
  // pointer stays valid until the next 44h call for that physical page.
  virtual uint8_t* PhysicalPage(uint8_t physicalPage) = 0;
};

// Display adapter: VESA BIOS Extension, the 64 KB window at A000h, BIOS modes.
class DisplayAdapter {
 public:
  static constexpr uint32_t kWindowBytes = 65536;
  static constexpr uint16_t kVbeSuccess = 0x004F;
  // The reader's graphics mode: VBE mode 101h, 640 x 480 pixels of one byte
  // (a palette index) each; and BIOS mode 3, 80 x 25 colour text.
  static constexpr uint16_t kGraphicsMode = 0x0101;
  static constexpr uint16_t kGraphicsWidth = 640;
  static constexpr uint16_t kGraphicsHeight = 480;
  static constexpr uint32_t kGraphicsBytes = uint32_t{kGraphicsWidth} * kGraphicsHeight;  // 307200
  static constexpr uint8_t kTextMode = 3;
  // A colour register holds 6 bits a component; v is shown as round(v * 255 / 63).
  static constexpr uint8_t Intensity(uint8_t sixBit) {
    return static_cast<uint8_t>((uint32_t{sixBit & 0x3Fu} * 255u + 31u) / 63u);
  }

  virtual ~DisplayAdapter() = default;

  // VBE 4F02h: set mode (bit 15 clear clears display memory). Returns AX.
  virtual uint16_t SetVbeMode(uint16_t mode) = 0;
  // VBE 4F05h, BH = 0: set window (BL = 0 for window A) to a position in
  // units of the adapter's granularity. Returns AX.
  virtual uint16_t SetWindowPosition(uint8_t window, uint16_t position) = 0;
  // A000:0000 to A000:FFFF, read and written; valid until the next
  // SetWindowPosition. Bytes past the end of display memory read as FFh and
  // writes to them are dropped.
  virtual uint8_t* Window() = 0;
  // Interrupt 10h, AH = 0: set a BIOS video mode (3 is 80 x 25 colour text).
  virtual void SetBiosVideoMode(uint8_t mode) = 0;
};

// I/O ports: the colour registers (3C7h, 3C8h, 3C9h) and the keyboard
// controller's data port (60h).
class IoPorts {
 public:
  static constexpr uint16_t kDacReadIndex = 0x3C7;
  static constexpr uint16_t kDacWriteIndex = 0x3C8;
  static constexpr uint16_t kDacData = 0x3C9;
  static constexpr uint16_t kKeyboardData = 0x60;

  virtual ~IoPorts() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

// Mouse driver (software interrupt 33h).
class MouseDriver {
 public:
  static constexpr uint16_t kPresent = 0xFFFF;

  struct ResetResult {
    uint16_t status;   // AX: FFFFh when a driver is present
    uint16_t buttons;  // BX
  };
  struct State {
    uint16_t buttons;  // BX: bit 0 left, bit 1 right
    uint16_t column;   // CX
    uint16_t row;      // DX
  };

  virtual ~MouseDriver() = default;
  virtual ResetResult Reset() = 0;                                 // function 0
  virtual State GetPositionAndButtons() = 0;                       // function 3
  virtual void SetHorizontalRange(uint16_t min, uint16_t max) = 0; // function 7
  virtual void SetVerticalRange(uint16_t min, uint16_t max) = 0;   // function 8
};

// The BIOS keyboard buffer (interrupt 16h).
class KeyboardBuffer {
 public:
  virtual ~KeyboardBuffer() = default;
  virtual bool KeyWaiting() = 0;
  // Takes the oldest key: scan code in the high byte, character in the low
  // byte. Waits for one when the buffer is empty.
  virtual uint16_t ReadKey() = 0;
};

// The language run-time's facilities.
class Runtime {
 public:
  using File = int32_t;
  static constexpr File kNoFile = -1;
  static constexpr uint32_t kMaxTransfer = 65535;

  virtual ~Runtime() = default;

  // Command line: words split at codes of 20h and below, no quoting.
  virtual uint16_t ParamCount() = 0;
  // Word n, counted from 1; empty past the last word.
  virtual std::string ParamStr(uint16_t n) = 0;

  // Console.
  virtual void Write(std::string_view text) = 0;
  virtual void WriteNumber(int32_t value) = 0;  // decimal, no padding
  virtual void WriteLine() = 0;                 // a line end
  // Reads one whole number from a typed line: blanks and empty lines before
  // it are skipped, the rest of its line is discarded, text that is not a
  // number counts as 0. The value wraps modulo 2^32.
  virtual int32_t ReadInteger() = 0;

  // A wait of the given number of milliseconds.
  virtual void Delay(uint16_t milliseconds) = 0;

  // Files by name in the current directory. Open and Create give kNoFile
  // when they fail; Read and WriteFile move at most kMaxTransfer bytes a
  // request and return how many they moved. Calls on kNoFile do nothing.
  virtual File Open(std::string_view name) = 0;
  virtual File Create(std::string_view name) = 0;
  virtual uint32_t Read(File file, void* destination, uint32_t count) = 0;
  virtual uint32_t WriteFile(File file, const void* source, uint32_t count) = 0;
  virtual void Close(File file) = 0;

  // Heap blocks below 64 KB. An allocation that cannot be met ends the
  // program with run-time error 203; Allocate never returns null.
  virtual uint8_t* Allocate(uint16_t bytes) = 0;
  virtual void Free(uint8_t* block, uint16_t bytes) = 0;

  // Ends the program with an exit code (throws ProgramEnd).
  [[noreturn]] virtual void Halt(uint8_t exitCode) = 0;
};

// Requests of a front end that reads inputs the PC never had (the wheel,
// paging keys, going back): scrolling as the scroll controls scroll, and
// moving through the articles read. Only a front end that offers these
// conveniences gives one; a strict or headless one gives none, and the
// reader then runs as it always has.
class HostRequests {
 public:
  enum class Request : uint8_t {
    kNone,
    kStepUp,    // as a left click on the up control
    kStepDown,  // as a left click on the down control
    kPageUp,    // steps up while the up control acts, for a page at most
    kPageDown,
    kTop,       // as a right click on the up control
    kEnd,       // as a right click on the down control
    kBack,      // the article read before, from its first row
    kForward,
  };

  virtual ~HostRequests() = default;
  // The next request, or kNone; asked once a frame.
  virtual Request NextRequest() = 0;
};

// A place in the magazine: an article by its number (0: the editorial) and
// the first of its rows that the text panel shows.
struct Place {
  uint8_t article = 0;
  int16_t row = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

// Offered by a front end that keeps the reader's place between runs; a
// strict or headless one offers none, and the reader then starts as it
// always has.
class HostPlaces {
 public:
  virtual ~HostPlaces() = default;
  // Asked once, before the logo: a place opens at once, past the logo and
  // the fades, with the screen that reading there by hand gives. An article
  // whose file does not open gives the editorial's top, and a row is
  // brought to the nearest that the scroll controls reach.
  virtual std::optional<Place> StartPlace() = 0;
  // Told each place the reader shows, as it shows it.
  virtual void Shown(Place place) = 0;
};

// What the text panel shows, told to a front end that offers the page as
// text (to find, copy or read aloud). The logic only tells: it reads nothing
// back, and with no listener it tells nothing. Cells are as the text store
// holds them: the link byte (0 for plain text) then the character byte.
class PanelText {
 public:
  static constexpr uint16_t kRows = 27;
  static constexpr uint16_t kColumns = 61;
  static constexpr uint32_t kPageCells = uint32_t{kRows} * kColumns;

  virtual ~PanelText() = default;
  // An article has been loaded: its number (0: the editorial) and its rows
  // from the first, kColumns cells each.
  virtual void ArticleLoaded(uint8_t article, std::span<const uint8_t> cells) = 0;
  // The panel has been drawn with the kRows rows from store row `topLine`.
  virtual void PageShown(int16_t topLine, std::span<const uint8_t, 2 * kPageCells> cells) = 0;
};

// Everything the logic is given.
struct Platform {
  ExpandedMemory& ems;
  DisplayAdapter& display;
  IoPorts& ports;
  MouseDriver& mouse;
  KeyboardBuffer& keyboard;
  Runtime& runtime;
  HostRequests* requests = nullptr;  // null: no conveniences
  HostPlaces* places = nullptr;      // null: the reader keeps no place
  PanelText* text = nullptr;         // null: no one listens
};

}  // namespace folio::platform
