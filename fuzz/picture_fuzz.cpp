// A picture file into display memory and the colour map: ShowPicture (that
// is LoadPicture, then FadeIn), then FadeToBlack. The first input byte is the granularity shift (any value the
// start-up prompt can give), the second picks the adapter's window
// granularity (64, 16 or 4 KB); the rest is the file. Display memory is
// compared with a model of the reads that ShowPicture makes: each read lands
// at its window position and whatever falls past the end of display memory is
// lost. One machine for each granularity serves every input, its graphics
// mode set once: as in the reader, a picture is loaded over the one before,
// and each input first clears, through the adapter's window, what the one
// before it wrote (display memory is all zero then). The fades depend on
// nothing but the colour map and take ten times as long as the rest: they
// run for one colour map in 16, once in a process.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "video/video.h"

namespace {

using namespace folio;

constexpr char kPictureName[] = "x.tga";
constexpr uint32_t kDisplayBytes = emu::EmulatedPc::kDisplayMemoryBytes;
constexpr uint32_t kGranularitiesKB[] = {64, 16, 4};

// What ShowPicture leaves on one machine: display memory, and where in it
// the reads landed.
struct Model {
  std::vector<uint8_t> display = std::vector<uint8_t>(kDisplayBytes, 0);
  std::vector<std::pair<uint64_t, size_t>> written;  // (at, bytes), in the order of the reads
  std::array<uint8_t, 768> colourMap{};
};

Model& ModelOf(uint32_t granularityKB) {
  static std::array<Model, std::size(kGranularitiesKB)> models;
  return models[granularityKB == 64 ? 0 : granularityKB == 16 ? 1 : 2];
}

// What the previous input on this machine wrote, cleared in display memory
// through the adapter's window and in the model.
void ClearWritten(platform::DisplayAdapter& display, uint32_t granularity, Model& model) {
  for (const auto& [at, count] : model.written) {
    display.SetWindowPosition(0, uint16_t(at / granularity));
    std::memset(display.Window() + at % granularity, 0, count);
    std::memset(model.display.data() + at, 0, count);
  }
  model.written.clear();
}

// The model after this input's reads. The colour map keeps what a short
// file does not reach.
const Model& Expected(Model& model, const uint8_t* file, size_t size, uint8_t shift, uint32_t granularity,
                      const std::array<uint8_t, 768>& colourMapBefore) {
  std::vector<std::pair<uint64_t, size_t>>& written = model.written;
  model.colourMap = colourMapBefore;
  size_t next = 0;
  // One read request of `count` bytes into `target`.
  auto read = [&](uint8_t* target, uint32_t count) {
    const size_t moved = std::min<size_t>(count, size - next);
    if (moved > 0) std::memcpy(target, file + next, moved);
    next += moved;
  };
  // One read request of `count` bytes at window position `position`, offset `at`.
  auto readToWindow = [&](uint16_t position, uint32_t at, uint32_t count) {
    const size_t moved = std::min<size_t>(count, size - next);
    const uint64_t linear = uint64_t(position) * granularity + at;
    if (linear < kDisplayBytes && moved > 0) {
      const size_t kept = std::min<uint64_t>(moved, kDisplayBytes - linear);
      std::memcpy(model.display.data() + linear, file + next, kept);
      written.emplace_back(linear, kept);
    }
    next += moved;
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

bool AllZero(const uint8_t* bytes, size_t count) {
  static const std::vector<uint8_t> zeros(65536, 0);
  for (size_t at = 0; at < count; at += zeros.size()) {
    if (std::memcmp(bytes + at, zeros.data(), std::min(zeros.size(), count - at)) != 0) return false;
  }
  return true;
}

// Display memory equals the model: the bytes the reads wrote, and zero
// everywhere else.
bool DisplayMatches(std::span<const uint8_t> display, const Model& model) {
  if (display.size() != kDisplayBytes) return false;
  std::vector<std::pair<uint64_t, size_t>> ranges = model.written;
  std::sort(ranges.begin(), ranges.end());
  uint64_t clean = 0;  // where the bytes not yet looked at start
  for (const auto& [at, count] : ranges) {
    const uint64_t end = at + count;
    if (end <= clean) continue;
    const uint64_t from = std::max(at, clean);
    if (!AllZero(display.data() + clean, from - clean) ||
        std::memcmp(display.data() + from, model.display.data() + from, end - from) != 0)
      return false;
    clean = end;
  }
  return AllZero(display.data() + clean, kDisplayBytes - clean);
}

// Whether this input's fades run: for one colour map in 16 (by its hash, so
// that an input replayed alone does the same), the first time the process
// sees it (a set that starts again when it grows large).
bool FadesRun(const std::array<uint8_t, 768>& colourMap) {
  static std::unordered_set<uint64_t> seen;
  uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const uint8_t byte : colourMap) hash = (hash ^ byte) * 1099511628211u;
  if (hash % 16 != 0) return false;
  if (seen.size() >= (1u << 20)) seen.clear();
  return seen.insert(hash).second;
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

  fuzz::Rig& rig = fuzz::RigWithGranularity(granularityKB);
  emu::EmulatedPc& pc = rig.pc;
  video::Engine& engine = rig.engine;
  Model& model = ModelOf(granularityKB);
  ClearWritten(rig.services.display, granularityKB * 1024, model);
  const std::array<uint8_t, 768> colourMapBefore = engine.ColourMap();
  engine.SetGranularityShift(shift);
  engine.LoadPicture(kPictureName);
  fuzz::Check(rig.runtime.OpenFiles() == 0, "the picture was left open");

  const Model& expected = Expected(model, file, fileSize, shift, granularityKB * 1024, colourMapBefore);
  const std::span<const uint8_t> display = pc.DisplayMemory();
  fuzz::Check(DisplayMatches(display, expected), "display memory differs from the picture's reads");
  fuzz::Check(engine.ColourMap() == expected.colourMap, "the colour map differs from the file's");
  const std::array<uint8_t, 768>& registers = pc.ColourRegisters();
  fuzz::Check(std::all_of(registers.begin(), registers.end(), [](uint8_t v) { return v == 0; }),
              "a colour register is not black before the fade in");
  if (!FadesRun(expected.colourMap)) return 0;

  engine.FadeIn();
  // Faded in: each register holds its colour-map entry's top six bits, red first.
  for (uint32_t i = 0; i < 256; ++i) {
    for (uint32_t c = 0; c < 3; ++c) {
      fuzz::Check(registers[3 * i + c] == expected.colourMap[3 * i + 2 - c] >> 2,
                  "a colour register differs from its colour-map entry");
    }
  }
  engine.FadeToBlack();
  fuzz::Check(std::all_of(registers.begin(), registers.end(), [](uint8_t v) { return v == 0; }),
              "a colour register is not black after the fade");
  fuzz::Check(DisplayMatches(display, expected), "a fade changed display memory");
  return 0;
}
