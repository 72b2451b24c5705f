#include "frontend/window/picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frontend/common/png.h"

namespace folio::frontend::window {

namespace fs = std::filesystem;

namespace {

uint32_t Component(uint8_t sixBit) { return (uint32_t(sixBit & 0x3F) * 255u + 31u) / 63u; }

constexpr uint32_t kMaxCaptureNumber = 99999;

fs::path CaptureName(const fs::path& dir, uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "folio-%04u.png", unsigned(number));
  return dir / name;
}

}  // namespace

void BuildColourTable(const std::array<uint8_t, 768>& registers, ColourTable& table) {
  for (size_t i = 0; i < 256; ++i)
    table[i] = 0xFF000000u | Component(registers[3 * i]) << 16 | Component(registers[3 * i + 1]) << 8 |
               Component(registers[3 * i + 2]);
}

void ConvertPicture(const uint8_t* indices, uint32_t width, uint32_t height, const ColourTable& table,
                    uint32_t* pixels, size_t pitchPixels) {
  const uint32_t* lut = table.data();
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = indices + size_t(y) * width;
    uint32_t* dst = pixels + size_t(y) * pitchPixels;
    uint32_t x = 0;
#if defined(__SSE2__)
    // Eight pixels a step: one 8-byte read of indices, eight look-ups, two
    // 16-byte writes. Fewer instructions a pixel than a per-pixel loop, and
    // the same code whatever the optimization level.
    for (; x + 8 <= width; x += 8) {
      uint64_t eight;
      std::memcpy(&eight, src + x, 8);
      const __m128i low = _mm_setr_epi32(int(lut[eight & 0xFF]), int(lut[(eight >> 8) & 0xFF]),
                                         int(lut[(eight >> 16) & 0xFF]), int(lut[(eight >> 24) & 0xFF]));
      const __m128i high = _mm_setr_epi32(int(lut[(eight >> 32) & 0xFF]), int(lut[(eight >> 40) & 0xFF]),
                                          int(lut[(eight >> 48) & 0xFF]), int(lut[eight >> 56]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 4), high);
    }
#endif
    for (; x < width; ++x) dst[x] = lut[src[x]];
  }
}

std::optional<fs::path> SaveCapture(const fs::path& dir, std::span<const uint8_t> rgb, std::string& error) {
  // Written under a private name first, then given its number with link(),
  // which refuses an existing name: no earlier file is ever replaced.
  const fs::path temporary = dir / (".folio-capture-" + std::to_string(getpid()) + ".png");
  if (!WritePng(temporary, rgb, 640, 480)) {
    error = "cannot write a file in " + dir.string();
    ::unlink(temporary.c_str());
    return std::nullopt;
  }
  for (uint32_t n = 1; n <= kMaxCaptureNumber; ++n) {
    const fs::path name = CaptureName(dir, n);
    if (::link(temporary.c_str(), name.c_str()) == 0) {
      ::unlink(temporary.c_str());
      return name;
    }
    if (errno == EEXIST) continue;
    // A file system without hard links: claim the name exclusively, then
    // move the finished file over the empty one.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = std::string("cannot create ") + name.string() + ": " + std::strerror(errno);
      ::unlink(temporary.c_str());
      return std::nullopt;
    }
    ::close(fd);
    if (::rename(temporary.c_str(), name.c_str()) != 0) {
      error = std::string("cannot create ") + name.string() + ": " + std::strerror(errno);
      ::unlink(name.c_str());
      ::unlink(temporary.c_str());
      return std::nullopt;
    }
    return name;
  }
  ::unlink(temporary.c_str());
  error = "every screenshot name in " + dir.string() + " is taken";
  return std::nullopt;
}

}  // namespace folio::frontend::window
