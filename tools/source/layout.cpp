/*
 * Ties the files a magazine's reader opens to the files of its source folder, in both directions.
 * Parts() is the one table of pictures, sprite sets and the font, built on first use; FindPart
 * looks in it by name and Size() adds up an entry's bytes from its image slots. Article names all
 * pass through TextFileOf, whose checks of pattern and number the two reverse lookups reuse. The
 * last functions build and read the header and colour map that stand before a picture's pixels.
 */
#include "tools/source/layout.h"

namespace folio::source {

uint32_t Part::Size() const {
  if (kind == PartKind::kFont) return kFontBytes;
  // Only a picture has 786 bytes of header and colour map in front: menu.tga comes to 786 + 640 ×
  // 480 = 307986. Sprite sets are pixels alone, so ico.sec is 22 × 76 × 71 = 118712.
  uint32_t size = kind == PartKind::kPicture ? kPixelsAt : 0;
  for (const ImageSlot& image : images) size += uint32_t(image.width) * image.height;
  return size;
}

const std::vector<Part>& Parts() {
  static const std::vector<Part> parts = [] {
    std::vector<Part> list;
    list.push_back({"vornlogo.sec", PartKind::kPicture, {{"pictures/logo.png", 640, 480, "the logo"}}});
    list.push_back({"menu.tga", PartKind::kPicture, {{"pictures/menu.png", 640, 480, "the menu picture"}}});
    list.push_back({"c_kur.tga", PartKind::kPicture, {{"pointers/start-arrow.png", 20, 20, "the first arrow pointer"}},
                    nullptr, true});
    list.push_back({"k1.tga", PartKind::kPicture, {{"pointers/arrow.png", 20, 20, "the arrow pointer"}}, nullptr, true});
    list.push_back({"k4.tga", PartKind::kPicture, {{"pointers/hand.png", 20, 20, "the hand pointer"}}, nullptr, true});
    list.push_back(
        {"kup.tga", PartKind::kPicture, {{"pointers/scroll-up.png", 25, 17, "the scroll-up pointer"}}, nullptr, true});
    list.push_back({"kdn.tga", PartKind::kPicture, {{"pointers/scroll-down.png", 25, 17, "the scroll-down pointer"}},
                    nullptr, true});
    list.push_back({"sip.sec",
                    PartKind::kSprites,
                    {{"buttons/left-arrow.png", 20, 83, "the lit left icon arrow"},
                     {"buttons/right-arrow.png", 20, 81, "the lit right icon arrow"},
                     {"buttons/scroll-up.png", 93, 36, "the lit scroll-up button"},
                     {"buttons/scroll-down.png", 94, 35, "the lit scroll-down button"}},
                    nullptr,
                    true});
    // ImageSlot holds bare char pointers, so these strings must live as long as the table does.
    // The list is also complete before a c_str() is taken, since a growing vector may move its
    // strings.
    static const std::vector<std::string> iconNames = [] {
      std::vector<std::string> names;
      for (int i = 1; i <= 22; ++i) names.push_back("icons/" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png");
      return names;
    }();
    Part icons{"ico.sec", PartKind::kSprites, {}, nullptr, true};
    for (const std::string& name : iconNames) icons.images.push_back({name.c_str(), 76, 71, "an icon"});
    list.push_back(icons);
    list.push_back({"vorn.fnt", PartKind::kFont, {}, "font.psf"});
    return list;
  }();
  return parts;
}

const Part* FindPart(std::string_view file) {
  for (const Part& part : Parts())
    if (file == part.file) return &part;
  return nullptr;
}

std::string TextFileOf(std::string_view article) {
  if (article == kEditorial) return std::string(kTextsDir) + "/" + kEditorial;
  if (article.size() == 10 && article.starts_with("clanek.")) {
    const std::string digits(article.substr(7));
    // The digits are checked before stoi, which throws on letters. "clanek.181" gives
    // texts/181.txt; "clanek.175" is below the range and gives an empty string.
    if (digits.find_first_not_of("0123456789") != std::string::npos) return {};
    const int id = std::stoi(digits);
    if (id >= kFirstArticle && id <= kLastArticle) return std::string(kTextsDir) + "/" + digits + ".txt";
  }
  return {};
}

std::string ArticleOfText(std::string_view text) {
  if (text == kEditorial) return kEditorial;
  if (text.size() == 7 && text.ends_with(".txt")) {
    const std::string article = "clanek." + std::string(text.substr(0, 3));
    // Going back through TextFileOf applies its checks here too: "181.txt" returns as
    // texts/181.txt and matches, while "abc.txt" and "300.txt" return empty and do not.
    if (TextFileOf(article) == std::string(kTextsDir) + "/" + std::string(text)) return article;
  }
  return {};
}

uint8_t ArticleIdOf(std::string_view article) {
  // 0 is free to mean "none" because ids start at 176; the highest, 226, still fits the byte.
  if (article == kEditorial || TextFileOf(article).empty()) return 0;
  return uint8_t(std::stoi(std::string(article.substr(7))));
}

std::array<uint8_t, kHeaderBytes> StandardHeader(uint16_t width, uint16_t height) {
  std::array<uint8_t, kHeaderBytes> header{};
  header[1] = 1;        // a colour map follows
  header[2] = 1;        // uncompressed, colour-mapped
  header[5] = 0;        // 256 entries (low, high) from entry 0
  header[6] = 1;
  header[7] = 24;       // bits an entry
  // Sizes are stored low byte first: a width of 640, 0x0280, becomes 0x80, 0x02.
  header[12] = uint8_t(width & 0xFF);
  header[13] = uint8_t(width >> 8);
  header[14] = uint8_t(height & 0xFF);
  header[15] = uint8_t(height >> 8);
  header[16] = 8;       // bits a pixel
  header[17] = 0x20;    // top row first
  return header;
}

Palette PaletteOfColourMap(std::span<const uint8_t> colourMap) {
  Palette palette{};
  // The second condition admits whole entries only, so a short map leaves the remaining colours
  // black.
  for (size_t i = 0; i < 256 && 3 * i + 2 < colourMap.size(); ++i)
    palette[i] = {colourMap[3 * i + 2], colourMap[3 * i + 1], colourMap[3 * i]};
  return palette;
}

void AppendColourMap(const Palette& palette, std::vector<uint8_t>& out) {
  for (const Rgb& c : palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
  }
}

Palette GreyPalette() {
  Palette palette{};
  for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  return palette;
}

}  // namespace folio::source
