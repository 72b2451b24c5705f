// What a magazine source folder holds for each file of a magazine: the
// reader's resources as PNGs and a PSF font, the articles as texts, and the
// formats' fixed sizes and headers.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/source/png_image.h"

namespace folio::source {

inline constexpr char kManifestFile[] = "manifest.txt";
inline constexpr char kTextsDir[] = "texts";
inline constexpr char kOtherDir[] = "other";
inline constexpr char kEditorial[] = "uvodnik.txt";
inline constexpr uint32_t kHeaderBytes = 18;
inline constexpr uint32_t kColourMapBytes = 768;
inline constexpr uint32_t kPixelsAt = kHeaderBytes + kColourMapBytes;
inline constexpr uint32_t kFontBytes = 4096;
inline constexpr uint8_t kFirstArticle = 176, kLastArticle = 226;
inline constexpr uint8_t kFirstIconArticle = 176, kLastIconArticle = 197;

enum class PartKind : uint8_t {
  kPicture,  // 18 header bytes, a colour map, one image: a palette PNG
  kSprites,  // raw images back to back, drawn in the screen's palette
  kFont,     // 256 glyphs of 8 × 16: a PSF font
};

struct ImageSlot {
  const char* png;  // path inside the source folder
  uint16_t width, height;
  const char* what;  // for messages: "the hand pointer"
};

struct Part {
  const char* file;  // the name the reader opens
  PartKind kind;
  std::vector<ImageSlot> images;  // kFont: none
  const char* font = nullptr;     // kFont: the PSF file
  // Pointer images and the sprite sets: index 0 is transparent.
  bool transparentZero = false;

  uint32_t Size() const;  // the format's size in bytes
};

// In the order the reader reads them... as the folder lists them.
const std::vector<Part>& Parts();
const Part* FindPart(std::string_view file);

// The source text of an article and back: "uvodnik.txt" is texts/uvodnik.txt,
// "clanek.181" texts/181.txt. Empty when the name is no article the reader opens.
std::string TextFileOf(std::string_view article);
std::string ArticleOfText(std::string_view text);
// The id of "clanek.181", 181; 0 for the editorial and for no article.
uint8_t ArticleIdOf(std::string_view article);

// The header an uncompressed colour-mapped TGA of that size starts with:
// image type 1, 256 entries of 24 bits from entry 0, 8 bits a pixel, top row first.
std::array<uint8_t, kHeaderBytes> StandardHeader(uint16_t width, uint16_t height);

// A colour map of blue, green, red entries and the palette it stands for.
Palette PaletteOfColourMap(std::span<const uint8_t> colourMap);
void AppendColourMap(const Palette& palette, std::vector<uint8_t>& out);

// A grey ramp, for sprites when the magazine has no menu picture.
Palette GreyPalette();

}  // namespace folio::source
