// Console fonts in, the reader's 4096-byte Kamenický font out.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tools/common/kamenicky.h"
#include "tools/mkmagazine/magazine.h"
#include "tools/source/psf_font.h"

namespace folio::tools {
namespace {

using Bytes = std::vector<uint8_t>;

// A glyph whose 16 rows all hold `row`.
Bytes Glyph(uint8_t row, uint32_t rows = 16) { return Bytes(rows, row); }

// Builds small console fonts in memory, in both PSF formats and with or without gzip, passes them
// through ParsePsf and then BuildReaderFont, and compares the glyphs that land on chosen Kamenický
// bytes. Psf1 and Psf2 write the same kMappings, so one set of expectations serves four files.
// Both steps report through a fault string that the caller owns, and a font that parses can still
// be refused by the second step. The last test runs the same two steps on the console font
// installed on the machine and is skipped where there is none.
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

// The layout is a 4-byte header, 256 glyphs of `height` bytes, then the Unicode table if the third
// byte is 0x02. With the defaults the table starts at 4 + 256 * 16 = 4100.
Bytes Psf1(uint32_t height = 16, bool table = true) {
  Bytes file = {0x36, 0x04, static_cast<uint8_t>(table ? 0x02 : 0x00), static_cast<uint8_t>(height)};
  for (uint32_t g = 0; g < 256; ++g) {
    const Bytes glyph = Glyph(static_cast<uint8_t>(g), height);
    file.insert(file.end(), glyph.begin(), glyph.end());
  }
  if (!table) return file;
  // Table entries are 16 bits, low byte first: U+010D goes out as 0D 01. Characters above U+FFFF
  // would be cut, so kMappings must stay below that.
  const auto put = [&](uint32_t value) {
    file.push_back(static_cast<uint8_t>(value & 0xFF));
    file.push_back(static_cast<uint8_t>(value >> 8));
  };
  for (uint32_t g = 0; g < 256; ++g) {
    for (const Mapping& m : kMappings) {
      if (m.glyph != g) continue;
      // Glyph 0x22 writes U+010D twice, as both of its literals are the same character, so a
      // duplicate within one entry is covered too.
      for (const char32_t c : m.characters) put(c);
      if (!m.sequence.empty()) {
        // 0xFFFE opens a sequence: the values after it form one character together, here c and a
        // combining caron. Read one by one, they would put glyph 0x22 at 'c', which the first test
        // expects to be blank.
        put(0xFFFE);
        for (const char32_t c : m.sequence) put(c);
      }
    }
    // The table holds no glyph numbers; a reader finds its place by counting these end marks. So
    // unmapped glyphs need theirs as well, 256 in all.
    put(0xFFFF);
  }
  return file;
}

// Carries the same glyphs and mappings as Psf1, but under a 32-byte header of 32-bit fields and
// with the table in UTF-8. The size is fixed at 8 by 16.
Bytes Psf2() {
  Bytes file = {0x72, 0xB5, 0x4A, 0x86};
  const auto put32 = [&](uint32_t v) {
    // Low byte first: 256 becomes 00 01 00 00.
    for (int k = 0; k < 4; ++k) file.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  put32(0);    // version
  put32(32);   // header size
  put32(1);    // has a Unicode table
  put32(256);  // glyphs
  put32(16);   // bytes a glyph
  put32(16);   // height
  put32(8);    // width
  for (uint32_t g = 0; g < 256; ++g) {
    const Bytes glyph = Glyph(static_cast<uint8_t>(g));
    file.insert(file.end(), glyph.begin(), glyph.end());
  }
  for (uint32_t g = 0; g < 256; ++g) {
    for (const Mapping& m : kMappings) {
      if (m.glyph != g) continue;
      for (const char32_t c : m.characters) {
        // U+0000 is written as a single zero byte by hand, so the file does not depend on what
        // EncodeUtf8 gives for it.
        const std::string utf8 = c == 0 ? std::string(1, '\0') : EncodeUtf8(c);
        file.insert(file.end(), utf8.begin(), utf8.end());
      }
      if (!m.sequence.empty()) {
        // 0xFE and 0xFF never occur in UTF-8, so they can stand between characters as the sequence
        // mark here and the end mark below.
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
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
  // own.
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives the worst-case size, so the one Z_FINISH call below has room to reach
  // Z_STREAM_END and needs no loop.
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

// The reader's glyph of byte b: every row equal to `row`.
void ExpectGlyph(const ReaderFont& font, uint8_t byte, uint8_t row) {
  // The font is 256 glyphs of 16 rows in byte order: 'A' is 65, so its rows are 1040 to 1055. The
  // cast to int prints the byte as a number, not as a character.
  for (int r = 0; r < 16; ++r) EXPECT_EQ(font[byte * 16 + r], row) << "byte " << int(byte) << " row " << r;
}

// Positions that the font gives no glyph must come out blank, not filled with a substitute, so
// these are checked along with the mapped letters.
TEST(PsfFontTest, BuildsTheReaderFontInKamenickyOrder) {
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
    const std::optional<ReaderFont> font = BuildReaderFont(*psf, fault);
    ASSERT_TRUE(font) << fault;
    ExpectGlyph(*font, 'A', 0x11);
    ExpectGlyph(*font, 0x87, 0x22);  // č
    ExpectGlyph(*font, 0xA9, 0x55);  // ř
    ExpectGlyph(*font, 0x9E, 0x55);  // Ř, the same glyph
    ExpectGlyph(*font, 0xB2, 0x66);  // ▓, as in code page 437
    ExpectGlyph(*font, 0, 0);        // glyph 0 stays empty
    ExpectGlyph(*font, '\t', 0);
    ExpectGlyph(*font, 'c', 0);      // not named by the sequence
    ExpectGlyph(*font, 'B', 0);      // missing from the font
    ExpectGlyph(*font, 0x80, 0);     // Č, missing too
  }
}

TEST(PsfFontTest, RefusesDamagedOrUnsuitableFonts) {
  Bytes cut = Psf1();
  // Keeps the header and 100 of the 256 glyphs, 1604 bytes, so the header promises more than the
  // file holds.
  cut.resize(4 + 100 * 16);
  Bytes badTable = Psf1();
  badTable.resize(badTable.size() - 2);  // the last glyph's end mark is gone
  Bytes badGzip = Gzip(Psf1());
  // The leading gzip bytes survive the halving, so the data is still taken for gzip but stops
  // before its stream ends.
  badGzip.resize(badGzip.size() / 2);
  Bytes badHeader = Psf2();
  // Offset 20 is the low byte of the fifth field after the 4-byte magic: 4 + 4 * 4. Glyphs of 8 by
  // 16 take 16 bytes, so 15 contradicts the height and width.
  badHeader[20] = 15;  // bytes a glyph disagree with the size
  struct Case {
    const char* name;
    Bytes file;
    const char* parseFault;  // empty: parses, but is no reader font
    const char* buildFault;
  };
  const Case cases[] = {
      {"not a font", Bytes{'h', 'e', 'l', 'l', 'o'}, "not a PSF font", ""},
      {"cut short", cut, "ends inside its glyphs", ""},
      {"damaged table", badTable, "Unicode table is damaged", ""},
      {"damaged gzip", badGzip, "gzip data is damaged", ""},
      {"bad PSF 2 header", badHeader, "inconsistent", ""},
      {"8 by 14", Psf1(14), "", "not 8 by 16"},
      {"no table", Psf1(16, false), "", "no Unicode table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fault;
    const std::optional<PsfFont> psf = ParsePsf(c.file, fault);
    // A non-empty parseFault means that ParsePsf must refuse the file. There is then no font to
    // build from, so the case ends here.
    if (*c.parseFault) {
      EXPECT_FALSE(psf);
      EXPECT_NE(fault.find(c.parseFault), std::string::npos) << fault;
      continue;
    }
    ASSERT_TRUE(psf) << fault;
    EXPECT_FALSE(BuildReaderFont(*psf, fault));
    EXPECT_NE(fault.find(c.buildFault), std::string::npos) << fault;
  }
}

bool HasInk(const ReaderFont& font, uint8_t byte) {
  for (int r = 0; r < 16; ++r) {
    if (font[byte * 16 + r] != 0) return true;
  }
  return false;
}

// The shapes in an installed font are not known here, so the test asks only whether a glyph has
// any set pixel, and at the end whether two glyphs differ.
TEST(PsfFontTest, TheConsoleFontGivesInkToLettersAndCzechLetters) {
  const std::filesystem::path path(kDefaultFontPath);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is missing (scripts/setup.sh installs it)";
  std::string fault;
  const std::optional<PsfFont> psf = ParsePsf(test::ReadFile(path), fault);
  ASSERT_TRUE(psf) << fault;
  const std::optional<ReaderFont> font = BuildReaderFont(*psf, fault);
  ASSERT_TRUE(font) << fault;
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_TRUE(HasInk(*font, c)) << c;
  for (char c = 'a'; c <= 'z'; ++c) EXPECT_TRUE(HasInk(*font, c)) << c;
  for (char c = '0'; c <= '9'; ++c) EXPECT_TRUE(HasInk(*font, c)) << c;
  for (const char* letter : {"č", "ě", "ř", "š", "ž", "Č", "Ř", "Ž", "ů", "á"}) {
    const std::optional<std::vector<uint8_t>> byte = EncodeKamenicky(letter);
    // A letter must encode to exactly one byte, or the glyph looked up below would belong to only
    // a part of it.
    ASSERT_TRUE(byte && byte->size() == 1);
    EXPECT_TRUE(HasInk(*font, (*byte)[0])) << letter;
  }
  // The caron makes č another glyph than c.
  EXPECT_NE(std::vector<uint8_t>(font->begin() + 0x87 * 16, font->begin() + 0x88 * 16),
            std::vector<uint8_t>(font->begin() + 'c' * 16, font->begin() + 'd' * 16));
  EXPECT_FALSE(HasInk(*font, 0));
  EXPECT_FALSE(HasInk(*font, ' '));
}

}  // namespace
}  // namespace folio::tools
