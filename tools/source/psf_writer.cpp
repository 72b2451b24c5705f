/*
 * Turns the 4096 bytes of the reader's font into a PSF 1 file and reads them back. PsfOfFont
 * writes header, glyphs and a Unicode table for the chosen code page. FontOfPsf goes by glyph
 * position alone and looks no character up in the table.
 */
#include "tools/source/psf_writer.h"

#include "tools/source/psf_font.h"

namespace folio::source {

std::vector<uint8_t> PsfOfFont(std::span<const uint8_t, 4096> font, archive::CodePage page) {
  constexpr uint8_t kHasTable = 0x02;
  std::vector<uint8_t> out;
  out.reserve(4 + font.size() + 4 * 256);
  for (uint8_t b : {uint8_t(0x36), uint8_t(0x04), kHasTable, uint8_t(16)}) out.push_back(b);
  out.insert(out.end(), font.begin(), font.end());
  auto put16 = [&](uint32_t value) {
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t(value >> 8));
  };
  for (int b = 0; b < 256; ++b) {
    // Glyph 0 fills the reader's blank cells: it stands for no character.
    if (b != 0) {
      const char32_t c = archive::DecodeByte(page, uint8_t(b));
      // 0xFFFE and 0xFFFF are markers in a PSF 1 table, so such a glyph gets its end mark only.
      if (c < 0xFFFE) put16(uint32_t(c));
    }
    put16(0xFFFF);
  }
  return out;
}

std::optional<std::vector<uint8_t>> FontOfPsf(std::span<const uint8_t> file, std::string& fault) {
  const std::optional<tools::PsfFont> font = tools::ParsePsf(file, fault);
  if (!font) return std::nullopt;
  if (font->width != 8 || font->height != 16) {
    fault = "its glyphs are " + std::to_string(font->width) + " × " + std::to_string(font->height) +
            " pixels; the reader's are 8 × 16.";
    return std::nullopt;
  }
  if (font->glyphCount < 256) {
    fault = "it has " + std::to_string(font->glyphCount) + " glyphs; the reader's font has 256.";
    return std::nullopt;
  }
  // 256 glyphs of 16 one-byte rows make 4096 bytes; further glyphs are dropped.
  return std::vector<uint8_t>(font->glyphs.begin(), font->glyphs.begin() + 4096);
}

}  // namespace folio::source
