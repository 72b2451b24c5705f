// Console fonts in the PC Screen Font format (PSF 1 and 2, optionally
// gzip-compressed): their glyphs and their Unicode tables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace folio::tools {

struct PsfFont {
  uint32_t width = 0, height = 0;
  uint32_t glyphCount = 0;
  uint32_t bytesPerGlyph = 0;          // height rows of (width + 7) / 8 bytes
  std::vector<uint8_t> glyphs;         // glyphCount × bytesPerGlyph
  std::map<char32_t, uint32_t> glyphOf;  // the Unicode table: character to glyph
};

// Inflates gzip or zlib data; nullopt if it is damaged.
std::optional<std::vector<uint8_t>> Inflate(std::span<const uint8_t> data);

// Parses a PSF font, inflating it first if it is compressed. On failure,
// nullopt and one sentence in `fault`.
std::optional<PsfFont> ParsePsf(std::span<const uint8_t> file, std::string& fault);

}  // namespace folio::tools
