#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/app.h"

namespace folio::app {

namespace {

// In 16 KB pages this is 128; 127 free pages make 2032 KB and halt the program.
constexpr uint16_t kMinimumFreeKB = 2048;
// The picture header and colour map that every cursor file begins with.
constexpr uint32_t kPictureHeaderBytes = 18 + 768;

constexpr uint16_t kArrowBytes = uint16_t(PointerWidth * PointerHeight);              // 400
constexpr uint16_t kScrollBytes = uint16_t(ScrollPointerWidth * ScrollPointerHeight);  // 425

// The driver's ranges, twice the screen's: the halved reading gives x 0 to
// 639 and y 0 to 478.
constexpr uint16_t kMouseColumnMax = 1279;
constexpr uint16_t kMouseRowMax = 957;

}  // namespace

// Just the first parameter is looked at. The noerase option counts even when more parameters
// follow, while granularity and the G form must stand alone.
void Reader::ReadOptions() {
  platform::Runtime& runtime = platform_.runtime;
  const uint16_t count = runtime.ParamCount();
  const std::string first = runtime.ParamStr(1);

  erase_ = first != "noerase";

  if (count == 1 && first == "granularity") {
    runtime.Write("Enter SHIFTLEFT: ");
    const int32_t typed = runtime.ReadInteger();
    // Keeps the low byte: 256 typed gives 0, and -1 gives 255.
    shift_ = static_cast<uint8_t>(static_cast<uint32_t>(typed) & 0xFFu);
    video_.SetGranularityShift(shift_);
  }
  // G1 to G8 give shifts 1 to 8; G0 and G9 match nothing and leave shift_ at 0.
  if (count == 1 && first.size() == 2 && first[0] == 'G' && first[1] >= '1' && first[1] <= '8') {
    shift_ = static_cast<uint8_t>(first[1] - '0');
  }
}

uint8_t* AllocatePointer(platform::Runtime& runtime, uint16_t bytes) {
  uint8_t* block = runtime.Allocate(bytes);
  std::memset(block, 0, bytes);
  return block;
}

void ReadCursorFile(platform::Runtime& runtime, std::string_view fileName, uint8_t* sprite, uint16_t bytes) {
  std::array<uint8_t, kPictureHeaderBytes> header;
  const platform::Runtime::File file = runtime.Open(fileName);
  // Read just to move the file position past 786 bytes, so that the next read starts at the
  // pixels.
  runtime.Read(file, header.data(), kPictureHeaderBytes);
  runtime.Read(file, sprite, bytes);
  runtime.Close(file);
}

void Reader::StartUp() {
  platform::Runtime& runtime = platform_.runtime;

  // Options, the shift and the erase option.
  shift_ = 0;
  video_.SetGranularityShift(0);
  ReadOptions();
  video_.SetGranularityShift(shift_);

  // Checks, in text mode; each may end the program.
  input_.CheckMouse();
  video_.CheckExpandedMemoryDriver();
  if (store_.FreeExpandedMemoryKB() < kMinimumFreeKB) {
    runtime.Write("HALTED! chtelo by to alespon 2mega EMS");
    runtime.WriteLine();
    runtime.Write("mas jenom ");
    runtime.WriteNumber(store_.FreeExpandedMemoryKB());
    runtime.Write(" kilo");
    runtime.WriteLine();
    runtime.Halt(0);
  }

  pointerArrow_ = AllocatePointer(runtime, kArrowBytes);
  ReadCursorFile(runtime, "c_kur.tga", pointerArrow_, kArrowBytes);
  store_.OpenTextStore();
  video_.LocatePageFrame();
  video_.AllocateFrameBuffers();
  video_.SetGraphicsMode();
  input_.SetMouseColumns(0, kMouseColumnMax);
  input_.SetMouseRows(0, kMouseRowMax);

  // A front end's place skips the logo and the fades: they leave nothing
  // on the reading screen.
  const std::optional<platform::Place> place =
      platform_.places != nullptr ? platform_.places->StartPlace() : std::nullopt;

  // The logo screen, until a left click.
  if (!place) {
    video_.ShowPicture("vornlogo.sec");
    video_.CaptureScreen();
    video_.RestoreComposition();
    video_.ShowRect(0, 0, int16_t(video::ScreenWidth), int16_t(video::ScreenHeight));
    while (!input_.LeftButton()) {
    }
    video_.FadeToBlack();
  }

  // The reading screen.
  ReadCursorFile(runtime, "k1.tga", pointerArrow_, kArrowBytes);
  pointerHand_ = AllocatePointer(runtime, kArrowBytes);
  ReadCursorFile(runtime, "k4.tga", pointerHand_, kArrowBytes);
  pointerUp_ = AllocatePointer(runtime, kScrollBytes);
  ReadCursorFile(runtime, "kup.tga", pointerUp_, kScrollBytes);
  pointerDown_ = AllocatePointer(runtime, kScrollBytes);
  ReadCursorFile(runtime, "kdn.tga", pointerDown_, kScrollBytes);
  if (place) {
    video_.LoadPicture("menu.tga");
    video_.ShowColoursAtOnce();
  } else {
    video_.ShowPicture("menu.tga");
  }
  video_.CaptureScreen();
  sprites_.LoadButtonSprites();
  sprites_.LoadIcons();
  page_.LoadFont();
  ShowHistoryEntry(0);
  if (platform_.requests != nullptr) {
    history_[0] = 0;  // the editorial
    historyLength_ = 1;
    historyAt_ = 0;
  }
  if (place) GoToPlace(*place);

  iconIndex_ = 1;
  clickLatch_ = true;
  hoverId_ = 0;
  cursorShape_ = kArrowPointer;
}

void Reader::Shutdown() {
  platform::Runtime& runtime = platform_.runtime;
  video_.FadeToBlack();
  sprites_.FreeButtonSprites();
  sprites_.FreeIcons();
  video_.FreeFrameBuffers();
  store_.CloseTextStore();
  runtime.Free(pointerArrow_, kArrowBytes);
  runtime.Free(pointerHand_, kArrowBytes);
  runtime.Free(pointerUp_, kScrollBytes);
  runtime.Free(pointerDown_, kScrollBytes);
  pointerArrow_ = pointerHand_ = pointerUp_ = pointerDown_ = nullptr;
  // Text mode loads its own colours again; the fade left every one black.
  platform_.display.SetBiosVideoMode(platform::DisplayAdapter::kTextMode);

  const platform::Runtime::File result = runtime.Create(ResultFileName);
  runtime.WriteFile(result, &hoverId_, 1);
  runtime.Close(result);
  runtime.Halt(0);
  std::abort();  // Halt does not return; the compiler cannot see that through the interface
}

}  // namespace folio::app
