/*
 * Turns palette indices into 32-bit pixels two at a time, finds the rows in which two pictures
 * differ, and writes captures to numbered files. Colours pass through BuildColourTable, then
 * PairTable::Build, then ConvertPicture; when a register changes, the first two must run again, or
 * the conversion goes on using the old colours. Where SSE2 is there it takes the wide steps, and
 * the plain loops after it do what is left, or everything without it.
 */
#include "frontend/window/picture.h"

#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frontend/common/png.h"
#include "platform/emu/replace_file.h"
#include "platform/platform.h"

namespace folio::frontend::window {

namespace fs = std::filesystem;

namespace {

uint32_t Component(uint8_t sixBit) { return platform::DisplayAdapter::Intensity(sixBit); }

constexpr uint32_t kMaxCaptureNumber = 99999;

std::string CaptureName(uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "folio-%04u.png", unsigned(number));
  return name;
}

}  // namespace

void BuildColourTable(const std::array<uint8_t, 768>& registers, ColourTable& table) {
  // Each entry is laid out as alpha, red, green, blue from the top byte down: registers 63, 0, 0
  // give 0xFFFF0000.
  for (size_t i = 0; i < 256; ++i)
    table[i] = 0xFF000000u | Component(registers[3 * i]) << 16 | Component(registers[3 * i + 1]) << 8 |
               Component(registers[3 * i + 2]);
}

// The SSE2 steps move a pair as 8 bytes, the first pixel at the lower address.
static_assert(sizeof(PixelPair) == 8);

void PairTable::Build(const ColourTable& colours) {
  for (uint32_t second = 0; second < 256; ++second) {
    PixelPair* row = pairs_.data() + (second << 8);
    uint32_t first = 0;
#if defined(__SSE2__)
    // Four entries a step: four first pixels interleaved with the second.
    const __m128i right = _mm_set1_epi32(int(colours[second]));
    // The low unpack makes the pairs for first and first + 1, the high one those for first + 2 and
    // first + 3. 256 is a multiple of 4, so the plain loop below then has nothing left to do.
    for (; first < 256; first += 4) {
      const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&colours[first]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + first), _mm_unpacklo_epi32(left, right));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + first + 2), _mm_unpackhi_epi32(left, right));
    }
#endif
    for (; first < 256; ++first) row[first] = {colours[first], colours[second]};
  }
}

void ConvertPicture(const uint8_t* indices, uint32_t width, uint32_t height, const PairTable& table,
                    uint32_t* pixels, size_t pitchPixels) {
  const PixelPair* pairs = table.data();
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = indices + size_t(y) * width;
    uint32_t* dst = pixels + size_t(y) * pitchPixels;
    uint32_t x = 0;
#if defined(__SSE2__)
    // Eight pixels a step: one 8-byte read of indices (little-endian, so
    // each 16 bits are a pair's entry number), four look-ups of two pixels,
    // two 16-byte writes.
    for (; x + 8 <= width; x += 8) {
      // Copied with memcpy because src + x need not be aligned for a 64-bit read. Indices 5 and 7
      // at the front read as 0x0705 in the low 16 bits, which is entry 7 << 8 | 5.
      uint64_t eight;
      std::memcpy(&eight, src + x, 8);
      auto pair = [pairs](uint64_t entry) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs + (entry & 0xFFFF)));
      };
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_unpacklo_epi64(pair(eight), pair(eight >> 16)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 4),
                       _mm_unpacklo_epi64(pair(eight >> 32), pair(eight >> 48)));
    }
#endif
    // A width of 13 takes one step of eight, two pairs here and one single pixel below.
    for (; x + 2 <= width; x += 2) std::memcpy(dst + x, &pairs[src[x] | src[x + 1] << 8], sizeof(PixelPair));
    // The last index of an odd width is looked up with a second index of 0, and only the first
    // pixel is stored, so nothing is written past the row.
    if (x < width) dst[x] = pairs[src[x]].first;
  }
}

RowSpan ChangedRows(const uint8_t* picture, const uint8_t* before, uint32_t width, uint32_t height) {
  auto differs = [&](uint32_t y) {
    return std::memcmp(picture + size_t(y) * width, before + size_t(y) * width, width) != 0;
  };
  uint32_t first = 0;
  while (first < height && !differs(first)) ++first;
  // This also covers a height of 0, for which height - 1 below would wrap around.
  if (first == height) return {};
  uint32_t last = height - 1;
  while (last > first && !differs(last)) --last;
  // Equal rows between the two ends are counted in: if only rows 3 and 7 differ, the result is
  // first 3, count 5.
  return {first, last - first + 1};
}

std::optional<fs::path> SaveCapture(const fs::path& dir, std::span<const uint8_t> rgb, std::string& error) {
  // Written as every file is, then given the first free number: no earlier
  // file is ever replaced.
  emu::ReplacementFile file(dir.string(), CaptureName(1), emu::Replacing::kNothing);
  using platform::DisplayAdapter;
  const bool written =
      file.get() && WritePng(file.get(), rgb, DisplayAdapter::kGraphicsWidth, DisplayAdapter::kGraphicsHeight);
  if (file.get() &&
      file.CommitUnderFreeName([](uint32_t i) { return i < kMaxCaptureNumber ? CaptureName(i + 1) : std::string(); },
                               written))
    return dir / file.Leaf();
  error = file.Renamed() ? (dir / file.Leaf()).string() + " is written, but " + file.Error()
                         : "cannot write a file in " + dir.string() + " (" + file.Error() + ")";
  return std::nullopt;
}

}  // namespace folio::frontend::window
