/*
 * Reads a PSF font, version 1 or 2 and plain or gzipped, into its glyph bitmaps and a map from
 * characters to glyph numbers. ParsePsf unpacks the file if needed, takes the sizes from whichever
 * header it finds, copies the glyphs and hands the bytes after them to the table reader of that
 * version. A failure at any step gives nullopt and a short reason in the fault.
 */
#include "tools/source/psf_font.h"

#include <zlib.h>

#include <cstring>

#include "tools/common/kamenicky.h"

namespace folio::tools {

namespace {

constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint8_t kPsf1Has512 = 0x01, kPsf1HasTable = 0x02, kPsf1HasSequences = 0x04;
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr uint32_t kPsf2HeaderBytes = 32;

// The bytes 20 00 00 00 give 32. The top byte is cast first because, as an int, a value from 0x80
// up would be shifted into the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// PSF 1 table: per glyph, 16-bit characters, FFFE before each sequence,
// FFFF at the end.
bool ReadPsf1Table(std::span<const uint8_t> table, PsfFont& font) {
  uint32_t glyph = 0;
  bool inSequence = false;
  for (size_t i = 0; i + 1 < table.size() && glyph < font.glyphCount; i += 2) {
    const char32_t value = table[i] | (table[i + 1] << 8);
    if (value == 0xFFFF) {
      ++glyph;
      inSequence = false;
    } else if (value == 0xFFFE) {
      inSequence = true;
    } else if (!inSequence) {
      font.glyphOf.emplace(value, glyph);
    }
  }
  // Each glyph must have its end mark, even one that names no character; a table that stops early
  // fails. Bytes after the last glyph's mark are not looked at.
  return glyph == font.glyphCount;
}

// PSF 2 table: per glyph, UTF-8 characters, FE before each sequence, FF at
// the end.
bool ReadPsf2Table(std::span<const uint8_t> table, PsfFont& font) {
  uint32_t glyph = 0;
  size_t i = 0;
  while (i < table.size() && glyph < font.glyphCount) {
    const uint8_t byte = table[i];
    if (byte == 0xFF) {
      ++glyph;
      ++i;
      continue;
    }
    if (byte == 0xFE) {
      // A sequence runs to the next FE or FF; it names no single character.
      ++i;
      while (i < table.size() && table[i] != 0xFE && table[i] != 0xFF) ++i;
      // i now rests on the FE or FF itself, which the outer loop must still see: FF counts the
      // glyph, FE opens another sequence.
      continue;
    }
    // The first byte alone tells the length: 0x41 gives 1, 0xC4 gives 2, 0xE2 gives 3. FE and FF
    // are handled above and never occur in UTF-8, so they cannot be mistaken for characters.
    const size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    if (i + length > table.size()) return false;
    const std::optional<std::u32string> one =
        DecodeUtf8(std::string_view(reinterpret_cast<const char*>(&table[i]), length));
    if (!one || one->size() != 1) return false;
    font.glyphOf.emplace((*one)[0], glyph);
    i += length;
  }
  return glyph == font.glyphCount;
}

}  // namespace

std::optional<std::vector<uint8_t>> Inflate(std::span<const uint8_t> data) {
  z_stream stream{};
  // 32 added to the window bits: detect gzip or zlib headers.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return std::nullopt;
  std::vector<uint8_t> out;
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  uint8_t block[16384];
  while (status == Z_OK) {
    stream.next_out = block;
    stream.avail_out = sizeof block;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.insert(out.end(), block, block + (sizeof block - stream.avail_out));
    // With the input used up and room left in the block, zlib has nothing more to give, yet the
    // end of the stream was not reached. A full block is different: more output may be waiting, so
    // the loop goes round again.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      status = Z_DATA_ERROR;  // the stream was cut short
    }
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<PsfFont> ParsePsf(std::span<const uint8_t> file, std::string& fault) {
  std::vector<uint8_t> inflated;
  if (file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B) {
    std::optional<std::vector<uint8_t>> data = Inflate(file);
    if (!data) {
      fault = "the font's gzip data is damaged";
      return std::nullopt;
    }
    inflated = std::move(*data);
    // From here on the span points into `inflated`, which therefore has to outlive the parsing
    // below.
    file = inflated;
  }
  PsfFont font;
  std::span<const uint8_t> table;
  bool hasTable = false;
  bool tableIsUtf8 = false;
  size_t glyphsAt = 0;
  if (file.size() >= 4 && std::memcmp(file.data(), kPsf1Magic, 2) == 0) {
    const uint8_t mode = file[2];
    font.width = 8;
    font.height = file[3];
    font.glyphCount = (mode & kPsf1Has512) ? 512 : 256;
    // Version 1 glyphs are 8 pixels wide, one byte a row, so the height is also the glyph's size
    // in bytes.
    font.bytesPerGlyph = font.height;
    hasTable = (mode & (kPsf1HasTable | kPsf1HasSequences)) != 0;
    glyphsAt = 4;
  } else if (file.size() >= kPsf2HeaderBytes && std::memcmp(file.data(), kPsf2Magic, 4) == 0) {
    const uint32_t headerSize = Le32(&file[8]);
    font.glyphCount = Le32(&file[16]);
    font.bytesPerGlyph = Le32(&file[20]);
    font.height = Le32(&file[24]);
    font.width = Le32(&file[28]);
    hasTable = (Le32(&file[12]) & kPsf2HasTable) != 0;
    tableIsUtf8 = true;
    glyphsAt = headerSize;
    // Rows are padded to whole bytes: a 9 × 16 glyph must claim 16 × 2 = 32 bytes. The limits also
    // hold the glyph data to 65536 × 512 bytes, 32 MiB.
    if (headerSize < kPsf2HeaderBytes || font.glyphCount == 0 || font.glyphCount > 65536 ||
        font.width == 0 || font.height == 0 || font.width > 64 || font.height > 64 ||
        font.bytesPerGlyph != font.height * ((font.width + 7) / 8)) {
      fault = "the font's PSF 2 header is inconsistent";
      return std::nullopt;
    }
  } else {
    fault = "the font is not a PSF font";
    return std::nullopt;
  }
  const size_t glyphBytes = size_t{font.glyphCount} * font.bytesPerGlyph;
  // The offset is compared first because the subtraction is unsigned and would wrap if a version 2
  // header claimed to be longer than the file.
  if (file.size() < glyphsAt || file.size() - glyphsAt < glyphBytes) {
    fault = "the font ends inside its glyphs";
    return std::nullopt;
  }
  font.glyphs.assign(file.begin() + glyphsAt, file.begin() + glyphsAt + glyphBytes);
  table = file.subspan(glyphsAt + glyphBytes);
  // Without the flag, bytes after the glyphs are ignored and the font has no character map; with
  // it, an incomplete table fails the whole font.
  if (hasTable) {
    const bool complete = tableIsUtf8 ? ReadPsf2Table(table, font) : ReadPsf1Table(table, font);
    if (!complete) {
      fault = "the font's Unicode table is damaged";
      return std::nullopt;
    }
  }
  return font;
}

}  // namespace folio::tools
