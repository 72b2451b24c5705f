#include "bench/bench_magazine.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace folio::bench {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// An uncompressed colour-mapped picture header (640 x 480 x 8, top first),
// the colour map (blue, green, red) and the pixels.
Bytes Picture(const Bytes& pixels) {
  Bytes file = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 8, 0x20};
  for (uint32_t i = 0; i < 256; ++i) {
    file.push_back(uint8_t(i));
    file.push_back(uint8_t(255 - i));
    file.push_back(uint8_t(i * 7));
  }
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

Bytes FullScreen(uint32_t seed) {
  Bytes pixels(640 * 480);
  for (uint32_t y = 0; y < 480; ++y)
    for (uint32_t x = 0; x < 640; ++x) pixels[y * 640 + x] = uint8_t(1 + (x / 8 + y / 4 + seed) % 250);
  return pixels;
}

// A w x h sprite: a filled ellipse of varied colours on transparent 0.
Bytes Blob(int w, int h, uint8_t base) {
  Bytes sprite(size_t(w) * size_t(h), 0);
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - cx) / (w / 2.0), dy = (y - cy) / (h / 2.0);
      if (dx * dx + dy * dy <= 1.0) sprite[size_t(y * w + x)] = uint8_t(base + (x + y) % 5);
    }
  return sprite;
}

// A pointer: a triangle pointing up-left, w x h, on transparent 0.
Bytes Pointer(int w, int h, uint8_t colour) {
  Bytes sprite(size_t(w) * size_t(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x <= y * w / h && x < w; ++x) sprite[size_t(y * w + x)] = colour;
  return sprite;
}

// The 786 bytes of a picture's header and colour map, then the pixels.
Bytes PointerFile(const Bytes& pixels) {
  Bytes file(786 + pixels.size(), 0x40);
  std::copy(pixels.begin(), pixels.end(), file.begin() + 786);
  return file;
}

// rows rows of text: words of plain text with every fourth word a link
// to one of the articles, each line closed by CR LF, the last by "#".
Bytes Article(int rows, uint32_t seed) {
  static const char* const kWords[] = {"magazine", "disk", "reader", "article", "screen", "pixel",
                                       "memory", "page", "link", "text", "font", "picture"};
  Bytes text;
  for (int row = 0; row < rows; ++row) {
    size_t column = 0;
    for (uint32_t word = 0;; ++word) {
      const char* w = kWords[(seed + uint32_t(row) * 5 + word * 3) % 12];
      const size_t length = std::char_traits<char>::length(w);
      if (column + length + 1 > 60) break;
      const bool link = (word + uint32_t(row) + seed) % 4 == 0;
      if (link) text.push_back(uint8_t(176 + (seed + word + uint32_t(row)) % 51));
      text.insert(text.end(), w, w + length);
      if (link) text.push_back(0);
      text.push_back(' ');
      column += length + 1;
    }
    if (row + 1 < rows) {
      text.push_back(13);
      text.push_back(10);
    }
  }
  text.push_back('#');
  return text;
}

}  // namespace

void WriteBenchMagazine(const fs::path& dir) {
  Write(dir / "vornlogo.sec", Picture(FullScreen(0)));
  Write(dir / "menu.tga", Picture(FullScreen(97)));
  Write(dir / "c_kur.tga", PointerFile(Pointer(20, 20, 201)));
  Write(dir / "k1.tga", PointerFile(Pointer(20, 20, 202)));
  Write(dir / "k4.tga", PointerFile(Blob(20, 20, 203)));
  Write(dir / "kup.tga", PointerFile(Pointer(25, 17, 204)));
  Write(dir / "kdn.tga", PointerFile(Pointer(25, 17, 205)));
  Bytes sip;
  for (const Bytes& s : {Blob(20, 83, 211), Blob(20, 81, 212), Blob(93, 36, 213), Blob(94, 35, 214)})
    sip.insert(sip.end(), s.begin(), s.end());
  Write(dir / "sip.sec", sip);
  Bytes ico;
  for (uint8_t i = 1; i <= 22; ++i) {
    const Bytes icon = Blob(76, 71, uint8_t(140 + i));
    ico.insert(ico.end(), icon.begin(), icon.end());
  }
  Write(dir / "ico.sec", ico);
  Bytes font(4096);
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t r = 0; r < 16; ++r) font[16 * c + r] = uint8_t(c <= 32 ? 0 : (c ^ (r * 17)));
  Write(dir / "vorn.fnt", font);
  Write(dir / "uvodnik.txt", Article(kArticleRows, 0));
  for (int id = 176; id <= 226; ++id) Write(dir / ("clanek." + std::to_string(id)), Article(kArticleRows, uint32_t(id)));
}

}  // namespace folio::bench
