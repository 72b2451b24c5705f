// The sample magazine: every resource file of a magazine directory, built
// from the sources in tools/magazine/ and a console font, and the
// `mkmagazine` command that writes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mkmagazine/article_text.h"
#include "tools/mkmagazine/canvas.h"
#include "tools/source/psf_font.h"

namespace folio::tools {

inline constexpr std::string_view kDefaultFontPath = "/usr/share/consolefonts/Lat2-Terminus16.psf.gz";

inline constexpr uint32_t kPictureHeaderBytes = 18;
inline constexpr uint32_t kColourMapBytes = 768;
inline constexpr uint32_t kPicturePixelsAt = kPictureHeaderBytes + kColourMapBytes;  // 786

// A picture file: an uncompressed colour-mapped TGA (image type 1) with no
// identification field, 256 colour-map entries of blue, green, red, and the
// canvas's pixels top row first. Pointer images are the same for their size.
std::vector<uint8_t> PictureFile(const Palette& palette, const Canvas& canvas);

struct Article {
  std::string file;         // "uvodnik.txt" or "clanek.<id>"
  uint8_t id = 0;           // 0 for the editorial
  EncodedArticle encoded;
};

struct Magazine {
  std::map<std::string, std::vector<uint8_t>> files;  // file name to content
  std::vector<Article> articles;                      // the editorial first, then by id
  Canvas logo{640, 480}, menu{640, 480}, menuLit{640, 480};
  std::vector<Canvas> icons;
  Palette palette{};
  ReaderFont font{};
};

// Builds every file in memory from the source directory (texts/, icons.txt,
// pointers.txt) and the PSF font. On failure, nullopt and one sentence.
std::optional<Magazine> BuildMagazine(const std::filesystem::path& sourceDir, const std::filesystem::path& fontFile,
                                      std::string& fault);

// Writes the files into dir (created if need be), removing stale article
// files there; false with one sentence on failure.
bool WriteMagazine(const Magazine& magazine, const std::filesystem::path& dir, std::string& fault);

// PNG views of the pictures, sprites, font and a mock reading screen.
bool WritePreviews(const Magazine& magazine, const std::filesystem::path& dir, std::string& fault);

// The `mkmagazine` command: arguments after the program name; returns the
// exit code (2 with one sentence on `err` for every fault).
int RunMkMagazine(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace folio::tools
