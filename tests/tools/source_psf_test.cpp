// PC Screen Fonts read: PSF 1 and 2, gzip or not, their Unicode tables, and
// the reader's 4096-byte font taken from one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "tools/common/kamenicky.h"
#include "tools/source/psf_font.h"
#include "tools/source/psf_writer.h"

namespace folio::tools {
namespace {

using Bytes = std::vector<uint8_t>;

// A glyph whose 16 rows all hold `row`.
Bytes Glyph(uint8_t row, uint32_t rows = 16) { return Bytes(rows, row); }

// Both writers scan the whole list for each glyph, so entries need not be in glyph order. An empty
// sequence writes no sequence mark at all.
struct Mapping {
  uint32_t glyph;
  std::vector<char32_t> characters;
  std::vector<char32_t> sequence;  // written after the characters, as a sequence
};

// The test fonts: glyph g (1 to 255) has rows of value g.
const std::vector<Mapping> kMappings = {
    {0x11, {U'A'}, {}},
    {0x22, {U'č', U'\u010D'}, {U'c', U'\u030C'}},  // a sequence must not count as 'c'
    {0x33, {U'\0'}, {}},                            // U+0000 must not fill glyph 0
    {0x44, {U'\t'}, {}},                            // control codes stay empty
    {0x55, {U'ř', U'Ř'}, {}},
    {0x66, {U'▓'}, {}},
};

// Defaults give 4 + 256 × 16 = 4100 bytes before the table. Without a table the mode byte is 0 and
// the file ends after the glyphs, so the two must change together.
Bytes Psf1(uint32_t height = 16, bool table = true) {
  Bytes file = {0x36, 0x04, static_cast<uint8_t>(table ? 0x02 : 0x00), static_cast<uint8_t>(height)};
  for (uint32_t g = 0; g < 256; ++g) {
    const Bytes glyph = Glyph(static_cast<uint8_t>(g), height);
    file.insert(file.end(), glyph.begin(), glyph.end());
  }
  if (!table) return file;
  // Units are 16 bits, low byte first: U+010D becomes 0D 01. A character above U+FFFF would lose
  // its high bits, so the mappings must stay below that.
  const auto put = [&](uint32_t value) {
    file.push_back(static_cast<uint8_t>(value & 0xFF));
    file.push_back(static_cast<uint8_t>(value >> 8));
  };
  for (uint32_t g = 0; g < 256; ++g) {
    for (const Mapping& m : kMappings) {
      if (m.glyph != g) continue;
      for (const char32_t c : m.characters) put(c);
      // For glyph 0x22 the entry reads 0D 01 0D 01, then FE FF, then 63 00 0C 03, then the end
      // mark.
      if (!m.sequence.empty()) {
        put(0xFFFE);
        for (const char32_t c : m.sequence) put(c);
      }
    }
    // Glyphs without a mapping get the end mark too: an entry carries no glyph number, so its
    // place in the table is what ties it to its glyph.
    put(0xFFFF);
  }
  return file;
}

// Row values are the glyph number cut to a byte, so they would repeat above 255 glyphs. The
// highest mapped glyph is 0x66, so a font of 128 glyphs still carries the full set of mappings.
Bytes Psf2(uint32_t glyphs = 256) {
  Bytes file = {0x72, 0xB5, 0x4A, 0x86};
  const auto put32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) file.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  put32(0);    // version
  put32(32);   // header size
  put32(1);    // has a Unicode table
  put32(glyphs);
  put32(16);   // bytes a glyph
  put32(16);   // height
  put32(8);    // width
  for (uint32_t g = 0; g < glyphs; ++g) {
    const Bytes glyph = Glyph(static_cast<uint8_t>(g));
    file.insert(file.end(), glyph.begin(), glyph.end());
  }
  for (uint32_t g = 0; g < glyphs; ++g) {
    for (const Mapping& m : kMappings) {
      if (m.glyph != g) continue;
      for (const char32_t c : m.characters) {
        // U+0000 is written here as one zero byte, without going through EncodeUtf8.
        const std::string utf8 = c == 0 ? std::string(1, '\0') : EncodeUtf8(c);
        file.insert(file.end(), utf8.begin(), utf8.end());
      }
      if (!m.sequence.empty()) {
        // The bytes 0xFE and 0xFF never occur in UTF-8, so they can mark a sequence and the end of
        // an entry without being mistaken for text.
        file.push_back(0xFE);
        for (const char32_t c : m.sequence) {
          const std::string utf8 = EncodeUtf8(c);
          file.insert(file.end(), utf8.begin(), utf8.end());
        }
      }
    }
    file.push_back(0xFF);
  }
  return file;
}

Bytes Gzip(const Bytes& data) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The whole input is compressed in one call, so the buffer must hold the complete result from
  // the start; otherwise deflate would not return Z_STREAM_END.
  Bytes out(deflateBound(&stream, data.size()) + 32);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(PsfFontTest, ReadsGlyphsAndTheUnicodeTable) {
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {{"PSF 1", Psf1()}, {"PSF 2", Psf2()}, {"PSF 1, gzip", Gzip(Psf1())}, {"PSF 2, gzip", Gzip(Psf2())}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fault;
    const std::optional<PsfFont> psf = ParsePsf(c.file, fault);
    ASSERT_TRUE(psf) << fault;
    EXPECT_EQ(psf->width, 8u);
    EXPECT_EQ(psf->height, 16u);
    EXPECT_EQ(psf->glyphCount, 256u);
    ASSERT_EQ(psf->glyphs.size(), 256u * 16);
    // Glyph 0x87 has no mapping, so this checks placement by number alone: its rows are bytes 2160
    // to 2175.
    EXPECT_EQ(Bytes(psf->glyphs.begin() + 0x87 * 16, psf->glyphs.begin() + 0x88 * 16), Glyph(0x87));
    // The table names U+010D twice for glyph 0x22, and the map holds it once. U+0000 and the tab
    // stay in the parsed map.
    const std::map<char32_t, uint32_t> expected = {{U'A', 0x11}, {U'č', 0x22}, {U'\0', 0x33}, {U'\t', 0x44},
                                                   {U'ř', 0x55}, {U'Ř', 0x55}, {U'▓', 0x66}};
    EXPECT_EQ(psf->glyphOf, expected) << "a sequence names no single character: c is not in it";
  }
}

TEST(PsfFontTest, RefusesDamagedOrUnsuitableFonts) {
  Bytes cut = Psf1();
  // Keeps the header and 100 of the 256 glyphs, 1604 bytes, while the header still promises the
  // rest.
  cut.resize(4 + 100 * 16);
  Bytes badTable = Psf1();
  badTable.resize(badTable.size() - 2);  // the last glyph's end mark is gone
  Bytes badGzip = Gzip(Psf1());
  badGzip.resize(badGzip.size() / 2);
  Bytes badHeader = Psf2();
  // Byte 20 is the low byte of the fifth 32-bit field after the magic, the glyph size. A glyph 8
  // wide and 16 high needs 16 bytes, not 15.
  badHeader[20] = 15;  // bytes a glyph disagree with the size
  struct Case {
    const char* name;
    Bytes file;
    const char* parseFault;  // empty: parses, but gives no reader font
    const char* fontFault;
  };
  const Case cases[] = {
      {"not a font", Bytes{'h', 'e', 'l', 'l', 'o'}, "not a PSF font", ""},
      {"cut short", cut, "ends inside its glyphs", ""},
      {"damaged table", badTable, "Unicode table is damaged", ""},
      {"damaged gzip", badGzip, "gzip data is damaged", ""},
      {"bad PSF 2 header", badHeader, "inconsistent", ""},
      {"8 by 14", Psf1(14), "", "its glyphs are 8 × 14 pixels; the reader's are 8 × 16."},
      {"128 glyphs", Psf2(128), "", "it has 128 glyphs; the reader's font has 256."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fault;
    const std::optional<PsfFont> psf = ParsePsf(c.file, fault);
    // A fault in the file itself must stop both ParsePsf and FontOfPsf. A font that merely does
    // not suit the reader parses, and FontOfPsf alone refuses it, with its exact sentence
    // compared.
    if (*c.parseFault) {
      EXPECT_FALSE(psf);
      EXPECT_NE(fault.find(c.parseFault), std::string::npos) << fault;
      EXPECT_FALSE(source::FontOfPsf(c.file, fault));
      continue;
    }
    ASSERT_TRUE(psf) << fault;
    EXPECT_FALSE(source::FontOfPsf(c.file, fault));
    EXPECT_EQ(fault, c.fontFault);
  }
}

// The reader's font is the first 256 glyphs by position: a font without a
// table gives it too.
TEST(PsfFontTest, TheReaderFontIsTheGlyphsByPosition) {
  // One font has no table and the other is gzipped with one; both must give the same 4096 bytes,
  // 256 glyphs of 16 rows.
  for (const Bytes& file : {Psf1(16, false), Gzip(Psf2())}) {
    std::string fault;
    const std::optional<Bytes> font = source::FontOfPsf(file, fault);
    ASSERT_TRUE(font) << fault;
    ASSERT_EQ(font->size(), 4096u);
    for (uint32_t g = 0; g < 256; ++g) ASSERT_EQ(Bytes(font->begin() + g * 16, font->begin() + (g + 1) * 16), Glyph(uint8_t(g))) << g;
  }
}

}  // namespace
}  // namespace folio::tools
