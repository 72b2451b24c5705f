// A picture file into display memory and the colour map: ShowPicture, then
// FadeToBlack. The first input byte is the granularity shift (any value the
// start-up prompt can give), the second picks the adapter's window
// granularity (64, 16 or 4 KB); the rest is the file. Display memory is
// compared with a model of the reads that ShowPicture makes: each read lands
// at its window position and whatever falls past the end of display memory is
// lost.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "video/video.h"

namespace {

using namespace folio;

constexpr char kPictureName[] = "x.tga";
constexpr uint32_t kDisplayBytes = emu::EmulatedPc::kDisplayMemoryBytes;
constexpr uint32_t kGranularitiesKB[] = {64, 16, 4};

struct Model {
  std::vector<uint8_t> display = std::vector<uint8_t>(kDisplayBytes, 0);
  std::array<uint8_t, 768> colourMap{};
};

Model Expected(const uint8_t* file, size_t size, uint8_t shift, uint32_t granularity) {
  Model model;
  size_t next = 0;
  // One read request of `count` bytes at window position `position`, offset `at`.
  auto read = [&](uint8_t* target, uint32_t count) {
    for (uint32_t i = 0; i < count && next < size; ++i) target[i] = file[next++];
  };
  auto readToWindow = [&](uint16_t position, uint32_t at, uint32_t count) {
    for (uint32_t i = 0; i < count && next < size; ++i, ++next) {
      const uint64_t linear = uint64_t(position) * granularity + at + i;
      if (linear < kDisplayBytes) model.display[linear] = file[next];
    }
  };
  auto bankPosition = [&](uint16_t bank) {
    return shift < 32 ? uint16_t(uint32_t(bank) << shift) : uint16_t(0);
  };
  readToWindow(6, 0, 18);
  read(model.colourMap.data(), 768);
  for (uint16_t bank = 0; bank < 5; ++bank) {
    readToWindow(bankPosition(bank), 0, 65535);
    readToWindow(bankPosition(bank), 65535, 1);
  }
  readToWindow(bankPosition(5), 0, 45056);
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  const uint8_t shift = data[0];
  const uint32_t granularityKB = kGranularitiesKB[data[1] % 3];
  const uint8_t* file = data + 2;
  const size_t fileSize = size - 2;
  fuzz::Memory().Clear();
  fuzz::Memory().Put(kPictureName, {file, fileSize});

  emu::Host host;  // quiet
  emu::MachineConfig config = fuzz::MemoryMachine();
  config.vesaGranularityKB = granularityKB;
  emu::EmulatedPc pc(config, host);
  platform::Platform services = pc.Services();
  video::Engine engine(services);
  engine.SetGranularityShift(shift);
  engine.SetGraphicsMode();
  engine.ShowPicture(kPictureName);

  const Model expected = Expected(file, fileSize, shift, granularityKB * 1024);
  const std::span<const uint8_t> display = pc.DisplayMemory();
  fuzz::Check(std::equal(display.begin(), display.end(), expected.display.begin()),
              "display memory differs from the picture's reads");
  fuzz::Check(engine.ColourMap() == expected.colourMap, "the colour map differs from the file's");
  // Faded in: each register holds its colour-map entry's top six bits, red first.
  const std::array<uint8_t, 768>& registers = pc.ColourRegisters();
  for (uint32_t i = 0; i < 256; ++i) {
    for (uint32_t c = 0; c < 3; ++c) {
      fuzz::Check(registers[3 * i + c] == expected.colourMap[3 * i + 2 - c] >> 2,
                  "a colour register differs from its colour-map entry");
    }
  }

  engine.FadeToBlack();
  for (const uint8_t component : pc.ColourRegisters()) {
    fuzz::Check(component == 0, "a colour register is not black after the fade");
  }
  fuzz::Check(std::equal(display.begin(), display.end(), expected.display.begin()),
              "the fade changed display memory");
  return 0;
}
