// Full-screen pictures streamed into display memory, and the palette fades.
#include <algorithm>
#include <array>

#include "video/engine_internal.h"
#include "video/video.h"

namespace folio::video {

using namespace internal;
using platform::IoPorts;

namespace {

constexpr uint32_t kHeaderBytes = 18;
// Where the header is parked: window position 6, not shifted.
constexpr uint16_t kHeaderWindowPosition = 6;
constexpr uint16_t kPixelBanks = 5;           // banks 0 to 4 read whole
constexpr uint32_t kLastBankBytes = 45056;    // then this much of bank 5
constexpr uint16_t kFadeSteps = 64;
constexpr uint16_t kFadeStepMillis = 200;
constexpr uint16_t kEntries = 256;

void WriteRegister(IoPorts& ports, uint8_t index, const uint8_t* rgb) {
  // The index is written once, then the DAC expects exactly three data writes in the order red,
  // green, blue, each 6-bit.
  ports.Out(IoPorts::kDacWriteIndex, index);
  ports.Out(IoPorts::kDacData, rgb[0]);
  ports.Out(IoPorts::kDacData, rgb[1]);
  ports.Out(IoPorts::kDacData, rgb[2]);
}

// Entry i of a colour map (blue, green, red, 8-bit) as the register's red,
// green and blue, 6-bit.
std::array<uint8_t, 3> FadeTarget(const std::array<uint8_t, 768>& colourMap, uint16_t i) {
  const uint8_t* stored = &colourMap[3u * i];
  return {uint8_t(stored[2] >> 2), uint8_t(stored[1] >> 2), uint8_t(stored[0] >> 2)};
}

}  // namespace

void Engine::ShowPicture(std::string_view fileName) {
  LoadPicture(fileName);
  FadeIn();
}

void Engine::LoadPicture(std::string_view fileName) {
  platform::Runtime& runtime = platform_.runtime;
  platform::DisplayAdapter& display = platform_.display;
  IoPorts& ports = platform_.ports;

  const platform::Runtime::File file = runtime.Open(fileName);
  screenHoldsRestore_ = false;  // the screen gets the picture
  ForgetScreen();

  display.SetWindowPosition(0, kHeaderWindowPosition);
  runtime.Read(file, display.Window(), kHeaderBytes);
  runtime.Read(file, colourMap_.data(), uint32_t(colourMap_.size()));

  fadePalette_.fill(0);
  for (uint16_t i = 0; i < kEntries; ++i) WriteRegister(ports, uint8_t(i), &fadePalette_[3 * i]);

  // A single read moves at most 65535 bytes: each bank takes two.
  for (uint16_t bank = 0; bank < kPixelBanks; ++bank) {
    display.SetWindowPosition(0, WindowPosition(bank, granularityShift_));
    uint8_t* window = display.Window();
    runtime.Read(file, window, platform::Runtime::kMaxTransfer);
    runtime.Read(file, window + platform::Runtime::kMaxTransfer, 1);
  }
  display.SetWindowPosition(0, WindowPosition(kPixelBanks, granularityShift_));
  runtime.Read(file, display.Window(), kLastBankBytes);
  runtime.Close(file);
}

void Engine::FadeIn() {
  platform::Runtime& runtime = platform_.runtime;
  IoPorts& ports = platform_.ports;
  for (uint16_t step = 0; step < kFadeSteps; ++step) {
    for (uint16_t i = 0; i < kEntries; ++i) {
      uint8_t* entry = &fadePalette_[3 * i];
      const std::array<uint8_t, 3> target = FadeTarget(colourMap_, i);
      for (size_t c = 0; c < 3; ++c)
        if (entry[c] < target[c]) ++entry[c];
      WriteRegister(ports, uint8_t(i), entry);
    }
    runtime.Delay(kFadeStepMillis);
  }
}

// A fade of 64 steps from black reaches every 6-bit target: this is its end.
void Engine::ShowColoursAtOnce() {
  for (uint16_t i = 0; i < kEntries; ++i) {
    const std::array<uint8_t, 3> target = FadeTarget(colourMap_, i);
    std::copy(target.begin(), target.end(), fadePalette_.begin() + 3 * i);
    WriteRegister(platform_.ports, uint8_t(i), target.data());
  }
}

void Engine::FadeToBlack() {
  IoPorts& ports = platform_.ports;
  for (uint16_t i = 0; i < kEntries; ++i) {
    // Reading the registers back starts the fade from the colours really shown, whatever set them;
    // three reads of the data port return red, green and blue.
    ports.Out(IoPorts::kDacReadIndex, uint8_t(i));
    for (size_t c = 0; c < 3; ++c) fadePalette_[3u * i + c] = ports.In(IoPorts::kDacData);
  }
  for (uint16_t step = 0; step < kFadeSteps; ++step) {
    for (uint16_t i = 0; i < kEntries; ++i) {
      uint8_t* entry = &fadePalette_[3 * i];
      // Components fall by one a step and stop at 0, so 10 is black after 10 steps and 63 after
      // 63. Darker colours vanish first, and fadePalette_ ends all zero, ready for FadeIn.
      for (int c = 0; c < 3; ++c)
        if (entry[c] > 0) --entry[c];
      WriteRegister(ports, uint8_t(i), entry);
    }
    platform_.runtime.Delay(kFadeStepMillis);
  }
}

}  // namespace folio::video
