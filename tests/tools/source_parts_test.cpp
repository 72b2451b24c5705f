// The parts of a source folder: the PSF font written for font editors, and
// sprites and the menu replaced in true colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "frontend/common/png.h"
#include "tests/support/support.h"
#include "tests/tools/check_fixture.h"
#include "tools/check/check_report.h"
#include "tools/make/make.h"
#include "tools/source/layout.h"
#include "tools/source/psf_font.h"
#include "tools/source/psf_writer.h"
#include "tools/unpack/unpack.h"

namespace folio::source {
namespace {

namespace fs = std::filesystem;
using folio::test::Bytes;
using folio::test::TempDir;

// Takes single parts of a source folder through the tools and back: a reader font to PSF and again
// to 4096 bytes, then sprites and the menu from true-colour PNGs to palette indices. Colour looks
// an index up in the menu's palette, so pictures are compared by the colour shown rather than by
// index. The last test writes a whole source folder without unpacking one first, builds it and
// runs the checker on the result. Unpacking or writing the source must come before the build,
// which reads it from disk.
TEST(SourcePartsTest, TheFontIsAPsfWithTheCodePagesCharacters) {
  std::array<uint8_t, 4096> font{};
  // Row r of glyph g holds 113 * g + 7 * r, cut to 8 bits. As 113 is odd, no two glyphs start with
  // the same row, so swapped glyphs or rows show up in the comparison.
  for (size_t i = 0; i < font.size(); ++i) font[i] = uint8_t(i * 7 + i / 16);
  // Č is byte 0x80 in one page and 0xAC in another, so a table written for the wrong page is
  // caught.
  for (const auto& [page, letter, byte] : {std::tuple{archive::CodePage::kKamenicky, U'Č', 0x80},
                                           std::tuple{archive::CodePage::kCp852, U'Č', 0xAC},
                                           std::tuple{archive::CodePage::kCp437, U'é', 0x82}}) {
    const std::vector<uint8_t> psf = PsfOfFont(font, page);
    std::string fault;
    const std::optional<tools::PsfFont> parsed = tools::ParsePsf(psf, fault);
    ASSERT_TRUE(parsed) << fault;
    EXPECT_EQ(parsed->width, 8u);
    EXPECT_EQ(parsed->height, 16u);
    // at() throws for a character that the table does not name, which fails the test as well.
    EXPECT_EQ(parsed->glyphOf.at(letter), uint32_t(byte));
    EXPECT_EQ(parsed->glyphOf.at(U'A'), uint32_t('A'));
    const std::optional<std::vector<uint8_t>> back = FontOfPsf(psf, fault);
    ASSERT_TRUE(back) << fault;
    EXPECT_TRUE(std::equal(back->begin(), back->end(), font.begin()));
  }
}

// The screen palette's colour of an index, as RGB.
std::array<uint8_t, 3> Colour(const Bytes& menu, uint8_t index) {
  // Palette entries are 3 bytes, stored blue, green, red, and the return below turns them round.
  // Entry 5 starts 15 bytes after the header.
  const size_t at = kHeaderBytes + 3 * size_t(index);
  return {menu[at + 2], menu[at + 1], menu[at]};
}

TEST(SourcePartsTest, TrueColourSpritesAndMenuTakeTheScreenPalette) {
  TempDir work;
  const fs::path magazine = work / "magazine", source = work / "source";
  fs::create_directory(magazine);
  archive::test::WriteCleanMagazine(magazine);
  std::ostringstream out, err;
  ASSERT_EQ(unpack::RunUnpack({magazine.string(), source.string()}, out, err), 0) << err.str();
  // Read from the magazine that was unpacked, so its palette is the one both to draw with and to
  // compare against.
  const Bytes menu = folio::test::ReadFile(magazine / "menu.tga");

  // Icon 5 in true colour: stripes of entries 40 and 90, a clear corner.
  Bytes icon(76 * 71 * 3);
  for (size_t p = 0; p < 76 * 71; ++p) {
    // Even rows take entry 90 and odd rows entry 40. Both colours are in the palette, so an exact
    // match exists for every pixel.
    const auto c = Colour(menu, (p / 76) % 2 ? 40 : 90);
    std::copy(c.begin(), c.end(), icon.begin() + long(3 * p));
  }
  ASSERT_TRUE(frontend::WritePng(source / "icons" / "05.png", icon, 76, 71));
  // The menu in true colour, of the entries 100 to 131 row by row.
  Bytes picture(640 * 480 * 3);
  for (size_t p = 0; p < 640 * 480; ++p) {
    // The entries run from 100 to 131 and start again every 32 rows.
    const auto c = Colour(menu, uint8_t(100 + (p / 640) % 32));
    std::copy(c.begin(), c.end(), picture.begin() + long(3 * p));
  }
  ASSERT_TRUE(frontend::WritePng(source / "pictures" / "menu.png", picture, 640, 480));

  const make::Built built = make::BuildMagazine(source, false);
  ASSERT_TRUE(built.errors.empty()) << built.errors.front();
  // Looks a built file up by name. A missing one gives empty bytes, so the size checks below fail
  // instead of the end iterator being read.
  auto file = [&](const std::string& name) {
    const auto found = std::find_if(built.files.begin(), built.files.end(), [&](const auto& f) { return f.first == name; });
    return found == built.files.end() ? Bytes{} : found->second;
  };
  const Bytes icons = file("ico.sec"), builtMenu = file("menu.tga");
  // 22 icons of 76 * 71 = 5396 one-byte pixels, one after the other.
  ASSERT_EQ(icons.size(), 22u * 5396);
  for (size_t p = 0; p < 76 * 71; ++p) {
    // Icon files are numbered from 1, so 05.png is the fifth and starts at 4 * 5396 = 21584.
    const uint8_t index = icons[4 * 5396 + p];
    // Two palette entries may hold the same colour, so another index is accepted if it shows the
    // same one.
    ASSERT_EQ(Colour(menu, index), Colour(menu, (p / 76) % 2 ? 40 : 90)) << p;
    ASSERT_NE(index, 0) << "an opaque pixel never takes the transparent index";
  }
  // The menu keeps the icons' palette (the old menu's), so the sprites keep their colours.
  ASSERT_EQ(builtMenu.size(), menu.size());
  // Everything before the pixels, header and palette, has to be byte for byte the old menu's.
  EXPECT_TRUE(std::equal(builtMenu.begin(), builtMenu.begin() + kPixelsAt, menu.begin()));
  // A sample is enough here. 97 shares no factor with 640, so the sampled columns shift from row
  // to row.
  for (size_t p = 0; p < 640 * 480; p += 97)
    ASSERT_EQ(Colour(builtMenu, builtMenu[kPixelsAt + p]), Colour(menu, uint8_t(100 + (p / 640) % 32))) << p;
}

// A source written by hand: true-colour PNGs everywhere, a font, texts with
// LF line ends and a link to an absent article, no manifest.
TEST(SourcePartsTest, AHandWrittenSourceBuildsAMagazineThatPassesTheCheck) {
  TempDir work;
  const fs::path source = work / "source";
  for (const Part& part : Parts()) {
    for (const ImageSlot& slot : part.images) {
      Bytes rgb(size_t(slot.width) * slot.height * 3);
      // The value rises by 37 a row and by 80 from one channel to the next, cut to 8 bits, so the
      // pictures have many colours and come with no palette of their own.
      for (size_t p = 0; p < rgb.size(); ++p) rgb[p] = uint8_t((p * 37) / (slot.width * 3) + p % 3 * 80);
      // Slots may lie in subfolders, which do not exist yet in this empty source.
      fs::create_directories((source / slot.png).parent_path());
      ASSERT_TRUE(frontend::WritePng(source / slot.png, rgb, slot.width, slot.height));
    }
  }
  std::array<uint8_t, 4096> font{};
  // One row of 'A', at 65 * 16 + 3 = 1043, is the only ink in the font.
  font['A' * 16 + 3] = 0x18;
  const std::vector<uint8_t> psf = PsfOfFont(font, archive::CodePage::kKamenicky);
  folio::test::WriteFile(source / "font.psf", Bytes(psf.begin(), psf.end()));
  fs::create_directory(source / "texts");
  folio::test::WriteFile(source / "texts" / "uvodnik.txt", "Vítejte!\nSee {176|the first} and {220?|the lost}.\n");
  // Articles 176 to 197 are 22 files, as many as there are icons. The editorial's link to 176
  // therefore leads somewhere, while 220 is absent, as its question mark says.
  for (int id = 176; id <= 197; ++id)
    folio::test::WriteFile(source / "texts" / (std::to_string(id) + ".txt"), "Článek " + std::to_string(id) + "\n");

  std::ostringstream out, err;
  ASSERT_EQ(make::RunMake({source.string(), (work / "magazine").string()}, out, err), 0) << err.str();
  // Exit code 0 alone would not show this, so the error stream is checked as well.
  EXPECT_EQ(err.str(), "") << "a link marked absent and a clean source give no warning";
  for (const Part& part : Parts()) EXPECT_EQ(fs::file_size(work / "magazine" / part.file), part.Size()) << part.file;
  // The source's LF has become CR LF, and the '#' that ends an article has been added. Č and á are
  // single bytes, 0x80 and 0xA0.
  EXPECT_EQ(folio::test::ReadFile(work / "magazine" / "clanek.181"),
            (Bytes{0x80, 'l', 0xA0, 'n', 'e', 'k', ' ', '1', '8', '1', 13, 10, '#'}));
  archive::CheckOptions options;
  // The question mark lives in the source text and not in the link's bytes, so the checker has to
  // be told about 220 separately.
  options.knownAbsent = {220};
  const archive::CheckReport report = archive::CheckMagazine(work / "magazine", options);
  EXPECT_FALSE(report.Fails(false)) << archive::FormatText(report);
}

}  // namespace
}  // namespace folio::source
