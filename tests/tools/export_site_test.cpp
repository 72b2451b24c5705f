// folio-export on fixture magazines: the pictures are the reader's own
// rendering, the image maps lie over the link cells, the text is decoded,
// and nothing is written outside the output directory.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "tests/tools/check_fixture.h"
#include "tools/export/export_command.h"
#include "tools/common/archive_magazine.h"
#include "tools/common/kamenicky.h"
#include "tools/export/export_site.h"

namespace folio::archive {
namespace {

namespace fs = std::filesystem;
using folio::test::FixtureGlyphRow;
using folio::test::FixtureLogoPixel;
using folio::test::FixtureMenuPixel;
using folio::test::ReadText;
using folio::test::TempDir;
using folio::test::WriteFile;
using test::ArticleText;
using test::WriteCleanMagazine;
using test::WriteDamagedMagazine;

// The two streams are kept apart because some tests compare standard error as a whole.
struct ExportRun {
  int exitCode;
  std::string out, err;
};

// Runs the command inside the test process. The terminal flag tells RunExport to draw its progress
// line; no installed reader is passed, so a plain export ends with the note about it.
ExportRun Export(const std::vector<std::string>& args, bool terminal = false) {
  std::ostringstream out, err;
  const int code = RunExport(args, out, err, terminal);
  return {code, out.str(), err.str()};
}

// Moves the decoded pixels into the exporter's own Image type: three bytes a pixel, row after row
// from the top.
Image ReadPng(const fs::path& path) {
  folio::test::RgbImage read = folio::test::ReadPngRgb(path);
  return Image{read.width, read.height, std::move(read.rgb)};
}

// The fixture's colour map gives entry i blue, green and red i; the screen
// shows its 6-bit value.
std::array<uint8_t, 3> FixtureColour(uint8_t index) {
  // Drops the low two bits and scales 0 to 63 up to 0 to 255, adding 31 to round. Index 151 gives
  // 37, and (37 * 255 + 31) / 63 = 150. Four neighbouring indexes share a colour, so a test can
  // tell two entries apart only if they differ after the shift.
  const auto v = uint8_t((uint32_t(index >> 2) * 255 + 31) / 63);
  return {v, v, v};
}

// The caller must keep x and y inside the image, as nothing is checked here. The row is widened to
// size_t before the multiplication so that the offset is not computed in 32 bits.
std::array<uint8_t, 3> Pixel(const Image& image, uint32_t x, uint32_t y) {
  const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// Whether the 8 x 16 cell at (x, y) of the image shows character c as the
// reader draws it, in the plain or the link style.
::testing::AssertionResult ShowsCell(const Image& image, uint32_t x, uint32_t y, uint8_t c, bool link) {
  for (uint32_t r = 0; r < 16; ++r) {
    // Row 14 of a link is the underline, which fills all eight pixels whatever the glyph has
    // there.
    const uint8_t bits = (link && r == 14) ? 0xFF : FixtureGlyphRow(c, r);
    for (uint32_t dx = 0; dx < 8; ++dx) {
      // The highest bit is the leftmost pixel. A pixel that is not set must show entry 0, so the
      // cell's background is checked along with its ink.
      const uint8_t index = (bits & (0x80 >> dx)) ? (link ? article::LinkInk : article::PlainInk) : 0;
      if (Pixel(image, x + dx, y + r) != FixtureColour(index))
        return ::testing::AssertionFailure() << "pixel (" << x + dx << ", " << y + r << ") of character " << int(c);
    }
  }
  return ::testing::AssertionSuccess();
}

struct Area {
  // Pixels of the picture; x1 and y1 lie one past the last column and row.
  uint32_t x0, y0, x1, y1;
  std::string href;  // empty for an absent article
  // The article's number, which the page gives for absent articles too.
  int target;
};

// The links laid over a picture of the given size, back in its pixels.
std::vector<Area> Areas(const std::string& html, uint32_t width, uint32_t height) {
  std::vector<Area> areas;
  // The groups are the href, the target, then left, top, width and height in percent. The href is
  // optional because an absent article is a span without one; its group then reads as an empty
  // string.
  const std::regex tag(
      R"re(<(?:a|span) class="area(?: absent)?"(?: href="([^"]*)")? data-target="(\d+)" style="left:([\d.]+)%;top:([\d.]+)%;width:([\d.]+)%;height:([\d.]+)%")re");
  // Rounds to the nearest pixel, since the page may print a shortened percentage: 125 of 640 is
  // 19.53125 %, and even 19.53 % gives 124.99, which becomes 125 again.
  const auto pixels = [](const std::string& percent, uint32_t whole) {
    return uint32_t(std::lround(std::stod(percent) * whole / 100));
  };
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const uint32_t left = pixels(m[3], width), top = pixels(m[4], height);
    areas.push_back({left, top, left + pixels(m[5], width), top + pixels(m[6], height), m[1], std::stoi(m[2])});
  }
  return areas;
}

// A picture of a folder tree to compare before and after a run. It holds names and sizes, not
// contents, so a change that keeps a file's length does not show.
std::map<std::string, uintmax_t> Listing(const fs::path& dir) {
  std::map<std::string, uintmax_t> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    // A link counts as 0 like a folder. Without the test for links, is_regular_file would follow
    // one and the size of its target would be listed.
    files[name] = entry.is_regular_file() && !entry.is_symlink() ? entry.file_size() : 0;
  }
  return files;
}

// A clean magazine whose editorial is in Kamenický and links to the absent
// article 220, and whose clanek.200 fills three pages.
void WriteExportMagazine(const fs::path& dir) {
  WriteCleanMagazine(dir);
  // A link is a byte whose value is the article's number, then its words, then a zero byte: C8 is
  // 200 and DC is 220. The zero is added as a character because a literal would be cut there.
  // "absent" is a literal of its own, or its first letters would be read as more hex digits of the
  // escape.
  WriteFile(dir / "uvodnik.txt",
            ArticleText({"Editorial \x87\x88\xA9\xA8\x91", std::string("see \xC8the story") + '\0' + " and \xDC" "absent" +
                                                           '\0' + " one"}));
  // At 27 rows a page, 60 lines fill two pages and put 6 rows on a third.
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) lines.push_back("row " + std::to_string(i));
  lines[30] = std::string("go \xB0home") + '\0';
  WriteFile(dir / "clanek.200", ArticleText(lines));
}

// Each test gets a fresh export of the same magazine. The code page is given, so these tests do
// not depend on how it is found from the texts. If the export fails in SetUp, the test's body is
// not run.
class ExportSite : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteExportMagazine(dir.path());
    out = work.path() / "site";
    const ExportRun run = Export({"--codepage", "kamenicky", dir.path().string(), out.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  TempDir dir, work;
  fs::path out;
};

TEST_F(ExportSite, WritesEveryPageAndPicture) {
  for (const char* name : {"index.html", "style.css", "uvodnik.html", "clanek-176.html", "clanek-197.html",
                           "clanek-200.html", "images/screen.png", "images/logo.png", "images/menu.png",
                           "images/icon-01.png", "images/icon-22.png", "images/uvodnik-1.png",
                           "images/clanek-200-1.png", "images/clanek-200-3.png"})
    EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
  // The editorial links to this article, so the exporter meets its number and must still write no
  // page for it.
  EXPECT_FALSE(fs::exists(out / "clanek-220.html"));  // absent from the magazine
  EXPECT_FALSE(fs::exists(out / "images/clanek-200-4.png"));
  // No page needs a script, and every reference stays inside the site.
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() != ".html") continue;
    const std::string html = ReadText(entry.path());
    EXPECT_EQ(html.find("<script"), std::string::npos);
    const std::regex reference(R"re((?:href|src)="([^"]*)")re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), reference); it != std::sregex_iterator(); ++it) {
      const std::string reference = (*it)[1];
      // The part after '#' names a place in a page, so only what stands before it is looked up as
      // a file. A link made of a fragment alone would leave this empty and fail the last check, as
      // the site's folder is not a regular file.
      const std::string target = reference.substr(0, reference.find('#'));
      EXPECT_EQ(target.find(':'), std::string::npos) << target;
      // With a start of 0, rfind looks at the first character only, so this refuses a path from
      // the root.
      EXPECT_NE(target.rfind('/', 0), 0u) << target;
      EXPECT_EQ(target.find(".."), std::string::npos) << target;
      EXPECT_TRUE(fs::is_regular_file(out / target)) << entry.path().filename() << " refers to " << target;
    }
  }
}

TEST_F(ExportSite, ReadingScreenIsTheReadersOwn) {
  const Image screen = ReadPng(out / "images/screen.png");
  ASSERT_EQ(screen.width, 640u);
  ASSERT_EQ(screen.height, 480u);
  // The editorial's first row, plain; "the story" in row 1 from column 4 is a link.
  EXPECT_TRUE(ShowsCell(screen, 125, 24, 'E', false));
  // "Editorial " is ten characters long, so the first accented letter is in column 10. The picture
  // shows the glyph of the raw byte; no decoding is involved.
  EXPECT_TRUE(ShowsCell(screen, 125 + 8 * 10, 24, 0x87, false));
  // The link byte before "the story" takes no column: "see " fills columns 0 to 3 and the 't'
  // stands in column 4.
  EXPECT_TRUE(ShowsCell(screen, 125 + 8 * 4, 24 + 16, 't', true));
  // The last cell of the panel, column 60 of row 26. The text does not reach it, so it must be
  // drawn as character 0.
  EXPECT_TRUE(ShowsCell(screen, 125 + 8 * 60, 24 + 16 * 26, 0, false));
  // Icon 1 in the icon browser, the menu picture around it, the arrow pointer at rest.
  EXPECT_EQ(Pixel(screen, 50, 50), FixtureColour(151));
  EXPECT_EQ(Pixel(screen, 5, 200), FixtureColour(FixtureMenuPixel(200)));
  // Two pixels in from the pointer's corner, where its own picture covers the background.
  EXPECT_EQ(Pixel(screen, RestingPointerX + 2, RestingPointerY + 2), FixtureColour(202));

  const Image icon = ReadPng(out / "images/icon-07.png");
  ASSERT_EQ(icon.width, 76u);
  ASSERT_EQ(icon.height, 71u);
  // Icon 1 shows entry 151 on the screen and icon 7 entry 157 here. They become the 6-bit values
  // 37 and 39, so a mix-up of the two would be seen.
  EXPECT_EQ(Pixel(icon, 0, 0), FixtureColour(157));
  const Image logo = ReadPng(out / "images/logo.png");
  ASSERT_EQ(logo.width, 640u);
  EXPECT_EQ(Pixel(logo, 3, 2), FixtureColour(FixtureLogoPixel(3, 2)));
  const Image menu = ReadPng(out / "images/menu.png");
  EXPECT_EQ(Pixel(menu, 300, 200), FixtureColour(FixtureMenuPixel(200)));
}

// Checks each cell of all three pages against the text the fixture wrote, so a wrong row, a lost
// link style or leftovers in an empty row would be found.
TEST_F(ExportSite, ArticlePagesAreTheTextPanelPageByPage) {
  const std::string html = ReadText(out / "clanek-200.html");
  for (uint32_t page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const Image panel = ReadPng(out / ("images/clanek-200-" + std::to_string(page) + ".png"));
    ASSERT_EQ(panel.width, PanelWidth);
    ASSERT_EQ(panel.height, PanelHeight);
    for (uint32_t row = 0; row < 27; ++row) {
      const uint32_t line = (page - 1) * 27 + row;
      // Lines from 60 on do not exist, so the last 21 rows of page 3 must be blank.
      std::string text = line < 60 ? "row " + std::to_string(line) : "";
      bool link = false;
      if (line == 30) {
        text = "go home";
        link = true;
      }
      for (uint32_t col = 0; col < 61; ++col) {
        const uint8_t c = col < text.size() ? uint8_t(text[col]) : 0;
        // An ASSERT, so that a shifted picture stops at its first wrong cell and does not report
        // thousands of them.
        ASSERT_TRUE(ShowsCell(panel, 8 * col, 16 * row, c, link && col >= 3 && col < 7)) << "row " << line;
      }
    }
  }
  // The caption counts rows from 1 and covers the whole page, not just the rows with text: 2 * 27
  // + 1 = 55 to 3 * 27 = 81.
  EXPECT_NE(html.find("Page 3 of 3: rows 55 to 81"), std::string::npos);
}

// Takes the areas from the page and looks for the underline in the picture below them, so the page
// and the picture are checked against each other and not against fixed numbers alone.
TEST_F(ExportSite, ImageMapAreasLieOverTheLinkCells) {
  struct PageCase {
    const char* html;
    const char* image;
    uint32_t dx, dy;  // where the text panel lies in the image
  };
  const PageCase pages[] = {
      {"index.html", "images/screen.png", 125, 24},
      {"uvodnik.html", "images/uvodnik-1.png", 0, 0},
      {"clanek-200.html", "images/clanek-200-2.png", 0, 0},
  };
  for (const PageCase& p : pages) {
    SCOPED_TRACE(p.html);
    const std::string html = ReadText(out / p.html);
    const Image image = ReadPng(out / p.image);
    std::vector<Area> areas = Areas(html, image.width, image.height);
    // The icon's area comes first on the index and does not lie on the grid of text cells, so it
    // is checked here and taken out before the loop.
    if (std::string(p.html) == "index.html") {
      ASSERT_FALSE(areas.empty());
      EXPECT_EQ(areas[0].x0, 20u);  // the icon
      EXPECT_EQ(areas[0].href, "clanek-176.html");
      areas.erase(areas.begin());
    }
    // The page has a figure for each of its pictures, with percentages that refer to that picture.
    // Areas of other pages would be compared with the wrong image, so the search is limited to the
    // figure of page 2.
    if (std::string(p.html) == "clanek-200.html") {
      // Only page 2's links.
      const size_t second = html.find("<figure class=\"page\" id=\"page-2\">");
      areas = Areas(html.substr(second, html.find("</figure>", second) - second), image.width, image.height);
    }
    ASSERT_FALSE(areas.empty());
    for (const Area& a : areas) {
      // Taking off the panel's place in the image leaves a multiple of the cell size, 8 by 16.
      EXPECT_EQ((a.x0 - p.dx) % 8, 0u);
      EXPECT_EQ((a.y0 - p.dy) % 16, 0u);
      EXPECT_EQ(a.y1 - a.y0, 16u);
      // The underline runs under every cell of the area, and only there.
      for (uint32_t x = a.x0; x < a.x1; ++x) EXPECT_EQ(Pixel(image, x, a.y0 + 14), FixtureColour(article::LinkInk));
      // Looks one pixel to the left and one to the right of the area. A fixture link must
      // therefore not touch the first or last column of the panel, or these reads would leave the
      // row.
      EXPECT_NE(Pixel(image, a.x0 - 1, a.y0 + 14), FixtureColour(article::LinkInk));
      EXPECT_NE(Pixel(image, a.x1, a.y0 + 14), FixtureColour(article::LinkInk));
      // Article 220 is absent, so its area is kept on the page but leads nowhere.
      if (a.target == 220)
        EXPECT_EQ(a.href, "");
      else
        EXPECT_EQ(a.href, ArticlePageName(article::ArticleId(a.target)));
    }
  }
  const std::vector<Area> editorial = Areas(ReadText(out / "uvodnik.html"), PanelWidth, PanelHeight);
  ASSERT_EQ(editorial.size(), 2u);
  EXPECT_EQ(editorial[0].x0, 8u * 4);
  // "the story" has nine characters, so it ends before column 4 + 9 = 13.
  EXPECT_EQ(editorial[0].x1, 8u * 13);  // "the story"
  EXPECT_EQ(editorial[1].target, 220);
}

TEST_F(ExportSite, TextIsDecodedWithRealLinks) {
  const std::string index = ReadText(out / "index.html");
  EXPECT_NE(index.find("Editorial \xC4\x8D\xC4\x9B\xC5\x99\xC5\xA1\xC5\xBE"), std::string::npos);  // čěřšž
  // The link byte and the closing zero are gone from the text and have become the tags around the
  // words; an absent article gets a span in place of a link.
  EXPECT_NE(index.find("see <a class=\"link\" href=\"clanek-200.html\" data-target=\"200\">the story</a> and "
                       "<span class=\"absent\" data-target=\"220\""),
            std::string::npos);
  EXPECT_NE(index.find("<a class=\"icon\" href=\"clanek-176.html\"><img src=\"images/icon-01.png\""),
            std::string::npos);
  const std::string article = ReadText(out / "clanek-200.html");
  // Shows that the lines before and after the link keep their order and their line breaks.
  EXPECT_NE(article.find("row 29\ngo <a class=\"link\" href=\"clanek-176.html\" data-target=\"176\">home</a>\nrow 31"),
            std::string::npos);
}

// The same five bytes are read under each code page, so the letters on the page show which one was
// used. An option that disagrees with the texts is still obeyed, and standard error says so.
TEST(Export, CodePageIsFoundFromTheTextsUnlessGiven) {
  struct Case {
    std::vector<std::string> options;
    std::u32string expected;
    // A part of what the command must say in this case.
    const char* said;  // on standard error
  };
  const Case cases[] = {
      {{}, U"čěřšž", "folio-export: code page kamenicky, "},
      {{"--codepage", "cp852"}, U"çłęĘĹ",
       "characters beyond ASCII; mostly English; decoding them as cp852, as told.\n"},
      {{"--codepage", "cp437"}, U"çê⌐¿æ", "folio-export: warning: the texts read as kamenicky, "},
      {{"--codepage=kamenicky"}, U"čěřšž", "folio-export: wrote"},
  };
  for (const Case& c : cases) {
    TempDir dir, work;
    WriteExportMagazine(dir.path());
    std::vector<std::string> args = c.options;
    args.push_back(dir.path().string());
    args.push_back((work / "site").string());
    const ExportRun run = Export(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string utf8;
    // The expected letters are kept as code points, readable in the table, and turned into the
    // bytes that the page holds.
    for (const char32_t ch : c.expected) AppendUtf8(utf8, ch);
    EXPECT_NE(ReadText(work / "site" / "uvodnik.html").find("Editorial " + utf8), std::string::npos) << utf8;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    // This is the case with --codepage=kamenicky written as one argument. The choice agrees with
    // what the texts show, so there is nothing to report about it.
    if (c.options.size() == 1) {
      EXPECT_EQ(run.err.find("code page"), std::string::npos) << run.err;
    }
  }
}

TEST(Export, WarnsWhenTwoCodePagesReadTheTextsAlike) {
  TempDir dir, work;
  WriteCleanMagazine(dir.path());
  // "d" 150 "m" is "dům" in Kamenický and "dľm" in code page 852.
  WriteFile(dir / "clanek.200", ArticleText({"d\x96m"}));
  // One accented letter is too little to separate the two code pages clearly. The export goes on
  // with its first choice and names the other, and the page read below confirms which one was
  // used.
  const ExportRun run = Export({dir.path().string(), (work / "site").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("\nfolio-export: warning: cp852 reads the texts almost as well as kamenicky ("),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("; give --codepage to choose.\n"), std::string::npos) << run.err;
  EXPECT_NE(ReadText(work / "site/clanek-200.html").find("d\xC5\xAFm"), std::string::npos);  // dům
}

// Pages are titled by their headings, the index names the articles by
// them, and every page says its language.
TEST(Export, PagesAreTitledByTheirHeadingsInTheirLanguage) {
  TempDir dir, work;
  WriteCleanMagazine(dir.path());
  // Longer than a heading may be: the expected one keeps 99 letters and ends in an ellipsis, 100
  // characters in all.
  const std::string cut(120, 'w');
  struct Case {
    const char* file;
    std::vector<std::string> lines;  // UTF-8, written in Kamenický
    std::string heading;
    const char* lang;
  };
  // The cases in order: empty and blank lines are passed over and runs of spaces become one; a
  // line of signs alone is no heading; one word is enough; markup characters are escaped but not
  // dropped; a text without a heading goes by its file name; a long heading is cut. Czech, Slovak
  // and English are told by the words of the text, and the texts without real words come out as
  // English.
  const Case cases[] = {
      {"clanek.176", {"", "   ", "  ČTENÍ   PRO   VÁS  ", "Toto je článek, který se čte a je pro vás."},
       "ČTENÍ PRO VÁS", "cs"},
      {"clanek.177", {"=======", "A story", "It is the one that you read in the end."}, "A story",
       "en"},
      {"clanek.178", {"Pre", "Je to článok, ktorý sa číta, a je pre vás."}, "Pre", "sk"},
      {"clanek.179", {"--- <b> & \"q\" ---"}, "--- &lt;b&gt; &amp; &quot;q&quot; ---", "en"},
      {"clanek.180", {"", "=="}, "clanek.180", "en"},
      {"clanek.181", {cut}, std::string(99, 'w') + "\xE2\x80\xA6", "en"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    for (const std::string& line : c.lines) {
      // Turns the readable line into the bytes a magazine would hold. The ASSERT stops the test if
      // a line in the table has no such form.
      const std::optional<std::vector<uint8_t>> bytes = tools::EncodeKamenicky(line);
      ASSERT_TRUE(bytes) << line;
      lines.emplace_back(bytes->begin(), bytes->end());
    }
    WriteFile(dir / c.file, ArticleText(lines));
  }
  const ExportRun run = Export({dir.path().string(), (work / "site").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string index = ReadText(work / "site/index.html");
  EXPECT_NE(index.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(index.find("<meta charset=\"utf-8\">"), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const article::ArticleId id = ArticleIdOfName(c.file);
    const std::string page = ReadText(work / "site" / ArticlePageName(id));
    // With a start of 0, rfind matches only at the beginning, so the page must open with exactly
    // these lines. The charset stands before the title, whose letters depend on it.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"" + std::string(c.lang) + "\">\n<head>\n<meta charset=\"utf-8\">\n"
                         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
                             c.heading + " – ",
                         0),
              0u)
        << page.substr(0, 300);
    EXPECT_NE(page.find("<h1>" + c.heading + "</h1>"), std::string::npos);
    EXPECT_NE(page.find("<pre class=\"text\" lang=\"" + std::string(c.lang) + "\">"), std::string::npos);
    EXPECT_NE(index.find("<li><a href=\"" + ArticlePageName(id) + "\" lang=\"" + c.lang + "\">" + c.heading +
                         "</a> <span class=\"file\">" + c.file + "</span></li>"),
              std::string::npos);
    // Icons count from 1 and the first belongs to article 176, so clanek.181 is icon 181 - 175 =
    // 6.
    const uint16_t icon = uint16_t(id - 175);
    EXPECT_NE(index.find("alt=\"Icon " + std::to_string(icon) + ": " + c.heading + "\">"), std::string::npos);
  }
}

// Of the 600 lines only 537 are shown, which makes 20 pages. The last page does not start at row
// 19 * 27 + 1 = 514 but is moved back to end at the limit, as a full page: 537 - 27 + 1 = 511.
TEST(Export, LongArticleEndsWhereTheReaderStops) {
  TempDir dir, work;
  WriteCleanMagazine(dir.path());
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) lines.push_back("line " + std::to_string(i));
  WriteFile(dir / "clanek.200", ArticleText(lines));
  ASSERT_EQ(Export({dir.path().string(), (work / "site").string()}).exitCode, 0);
  EXPECT_TRUE(fs::exists(work / "site/images/clanek-200-20.png"));
  EXPECT_FALSE(fs::exists(work / "site/images/clanek-200-21.png"));
  const std::string html = ReadText(work / "site/clanek-200.html");
  EXPECT_NE(html.find("Page 20 of 20: rows 511 to 537"), std::string::npos);
  const Image last = ReadPng(work / "site/images/clanek-200-20.png");
  // Row 536 of the store, the last one the reader shows, is line 536.
  EXPECT_TRUE(ShowsCell(last, 0, 16 * 26, 'l', false));
  // Columns 5 and 7 hold the first and last digit of 536, so a picture that is off by one row
  // would fail here.
  EXPECT_TRUE(ShowsCell(last, 8 * 5, 16 * 26, '5', false));
  EXPECT_TRUE(ShowsCell(last, 8 * 7, 16 * 26, '6', false));
}

TEST(Export, AFolderWithNoneOfTheReadersFilesIsNoMagazine) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    int exitCode;
  };
  // clanek.200 does not make a folder a magazine, since no icon leads to it, while clanek.190 is
  // the article of icon 190 - 175 = 15. The editorial's name in capitals shows that letter case
  // does not matter.
  const Case cases[] = {
      {"an empty folder", {}, 2},
      {"only other files", {"readme.txt", "clanek.txt", "clanek.200"}, 2},
      {"only the editorial", {"UVODNIK.TXT"}, 0},
      {"only an icon's article", {"clanek.190"}, 0},
      {"only the font", {"vorn.fnt"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, work;
    // All files get the same few bytes, even the font, so the outcome rests on the names and not
    // on the contents.
    for (const std::string& name : c.files) WriteFile(dir / name, "text#");
    const ExportRun run = Export({dir.path().string(), (work / "site").string()});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode == 2) {
      // The whole message is compared, which also rules out any progress or report before it.
      EXPECT_EQ(run.err, "folio-export: \"" + dir.path().string() +
                             "\" holds no magazine: none of the reader's files (vornlogo.sec, menu.tga, c_kur.tga, "
                             "k1.tga, k4.tga, kup.tga, kdn.tga, sip.sec, ico.sec or vorn.fnt, in any letter case) is "
                             "in it.\n");
      // The refusal comes before the output folder is made.
      EXPECT_FALSE(fs::exists(work / "site"));
    }
  }
}

TEST(Export, MissingResourcesStillGiveASite) {
  TempDir dir, work;
  WriteFile(dir / "uvodnik.txt", "only the editorial#");
  const ExportRun run = Export({dir.path().string(), (work / "site").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // These are the articles of the 22 icons, 176 to 197; the editorial here links to no others.
  EXPECT_NE(run.err.find("22 reachable articles are absent"), std::string::npos) << run.err;
  const std::string index = ReadText(work / "site/index.html");
  // An absent article is still listed, under its file name because there is no text to take a
  // heading from.
  EXPECT_NE(index.find("<span class=\"absent\" data-target=\"176\">clanek.176</span>"), std::string::npos);
  EXPECT_EQ(index.find("href=\"clanek-176.html\""), std::string::npos);
  EXPECT_TRUE(fs::exists(work / "site/images/screen.png"));
}

// True when the text is valid UTF-8 with no control character but tab and
// line feed.
bool CleanUtf8(std::string_view text) {
  // Each round takes one whole character, and i moves on by its length.
  for (size_t i = 0; i < text.size();) {
    const auto lead = uint8_t(text[i]);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\n' && lead != '\t') || lead == 0x7F) return false;
      ++i;
      continue;
    }
    // The high bits of the first byte give the length: C4 begins two bytes, ED three and F0 four.
    // A continuation byte in this place, or F8 and above, gives 0 and is refused.
    const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    // A character cut off by the end of the text is refused here, before the loop below reads its
    // other bytes.
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return false;
    // C2 followed by 80 to 9F encodes U+0080 to U+009F, control characters that some terminals act
    // on.
    if (lead == 0xC2 && uint8_t(text[i + 1]) < 0xA0) return false;  // a C1 control
    i += length;
  }
  return true;
}

// The magazine folder's own name goes into every page's title: bytes of an
// old code page and control characters in it leave the pages valid UTF-8.
TEST(Export, AFolderNameOfAnyBytesGivesValidPages) {
  TempDir work;
  // The names hold a byte that cannot occur in UTF-8 with an escape character, a control character
  // from the C1 range, an encoded surrogate, and last a valid name beyond ASCII. The check after
  // the loop reads the site of the last round, so the valid name must stay last. Some letters are
  // split off or written in hex because they would otherwise be taken as further digits of the
  // escape before them.
  for (const std::string& name : {std::string("Mag\xFF\x1B[31m"), std::string("\xC2\x9B" "1m"), std::string("\xED\xA0\x80x"),
                                 std::string("\xF0\x9F\x93\x96 \xC4\x8C\x61sopis")}) {
    SCOPED_TRACE(::testing::PrintToString(name));
    const fs::path magazine = work / name;
    fs::create_directory(magazine);
    WriteCleanMagazine(magazine);
    const fs::path site = work / "site";
    // The site of the round before must go, because the export is run without --force.
    fs::remove_all(site);
    const ExportRun run = Export({"--codepage", "cp852", magazine.string(), site.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto& entry : fs::directory_iterator(site)) {
      if (entry.path().extension() != ".html") continue;
      EXPECT_TRUE(CleanUtf8(ReadText(entry.path()))) << entry.path();
    }
  }
  // A name that is valid UTF-8 is kept as it is.
  EXPECT_NE(ReadText(work / "site" / "index.html").find("\xF0\x9F\x93\x96 \xC4\x8C\x61sopis"), std::string::npos);
}

TEST(Export, DamagedMagazineStillExports) {
  TempDir dir, work;
  WriteDamagedMagazine(dir.path());
  const ExportRun run = Export({dir.path().string(), (work / "site").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("2 reachable articles are absent"), std::string::npos) << run.err;
  // An overlong article, which ends at page 20 as in the test of the long article above.
  EXPECT_TRUE(fs::exists(work / "site/images/clanek-179-20.png"));
  EXPECT_TRUE(fs::exists(work / "site/clanek-176.html"));  // no end mark: shown up to the end of the file
  EXPECT_FALSE(fs::exists(work / "site/clanek-185.html"));
  EXPECT_FALSE(fs::exists(work / "site/clanek-215.html"));  // nothing links to it
  const std::string index = ReadText(work / "site/index.html");
  // The missing article of an icon keeps its entry in the index, as text without a link.
  EXPECT_NE(index.find("<span class=\"absent\" data-target=\"185\">clanek.185</span>"), std::string::npos);
}

TEST(ExportOutput, RefusesWhatItMustNotWriteInto) {
  TempDir dir, work;
  WriteCleanMagazine(dir.path());
  // Taken before any run, to show at the end that the magazine was not touched.
  const std::map<std::string, uintmax_t> magazine = Listing(dir.path());

  fs::create_directory(work / "existing");
  WriteFile(work / "existing" / "keep.txt", "mine");
  fs::create_directory(work / "elsewhere");
  // The link leads to a real, empty folder, so following it would succeed and leave files in
  // elsewhere, where the final listing would show them.
  fs::create_directory_symlink(work / "elsewhere", work / "link");
  WriteFile(work / "file", "x");
  const std::map<std::string, uintmax_t> before = Listing(work.path());

  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  // The trailing slashes matter because a path that ends in one is resolved through the link, so a
  // check of that path would see a folder and not a link. The folder with the missing parent shows
  // that the command does not create the parents.
  const Case cases[] = {
      {"an existing directory without --force", {dir.path().string(), (work / "existing").string()}},
      {"a symbolic link, even with --force", {"--force", dir.path().string(), (work / "link").string()}},
      {"a symbolic link with a trailing slash", {"--force", dir.path().string(), (work / "link").string() + "/"}},
      {"a symbolic link with trailing slashes", {"--force", dir.path().string(), (work / "link").string() + "///"}},
      {"a file", {"--force", dir.path().string(), (work / "file").string()}},
      {"a directory whose parent is missing", {dir.path().string(), (work / "no" / "site").string()}},
      {"the magazine itself", {"--force", dir.path().string(), dir.path().string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExportRun run = Export(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("folio-export: ", 0), 0u) << run.err;
    // One sentence and no usage text, unlike the errors in the command line itself.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_EQ(Listing(work.path()), before);
  EXPECT_EQ(Listing(dir.path()), magazine);
}

TEST(ExportOutput, ForceWritesIntoADirectoryAndNothingOutsideIt) {
  TempDir dir, work;
  WriteCleanMagazine(dir.path());
  const std::map<std::string, uintmax_t> magazine = Listing(dir.path());
  const fs::path site = work / "site";
  fs::create_directory(site);
  // One file the export writes itself and one it knows nothing about: the first must be replaced
  // and the second left alone.
  WriteFile(site / "index.html", "old");
  WriteFile(site / "keep.txt", "mine");
  WriteFile(work / "outside.png", "outside");

  const ExportRun run = Export({"--force", dir.path().string(), site.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(ReadText(site / "index.html"), "old");
  EXPECT_EQ(ReadText(site / "keep.txt"), "mine");
  EXPECT_EQ(Listing(dir.path()), magazine);
  // Only the site was added beside it.
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(work.path())) beside.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"outside.png", "site"}));

  // A link planted in the site is not written through.
  fs::remove(site / "images" / "logo.png");
  fs::create_symlink(work / "outside.png", site / "images" / "logo.png");
  const ExportRun again = Export({"--force", dir.path().string(), site.string()});
  // The link is met while the files are being written, so this is a failed export and not a usage
  // error.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("exists and is not a regular file"), std::string::npos) << again.err;
  EXPECT_EQ(ReadText(work / "outside.png"), "outside");

  fs::remove_all(site / "images");
  // Now the whole folder for the pictures is a link to work. This is refused with exit code 2, and
  // a screen.png in work would show that it had been followed.
  fs::create_directory_symlink(work.path(), site / "images");
  const ExportRun linked = Export({"--force", dir.path().string(), site.string()});
  EXPECT_EQ(linked.exitCode, 2);
  EXPECT_FALSE(fs::exists(work / "screen.png"));
}

// Links planted in the site's folders while the exporter writes into them,
// as fast as a loop can: whatever the loop wins, nothing outside changes.
TEST(ExportOutput, LinksPlantedDuringAnExportAreNotFollowed) {
  TempDir dir, work;
  WriteCleanMagazine(dir.path());
  const fs::path site = work / "site";
  ASSERT_EQ(Export({dir.path().string(), site.string()}).exitCode, 0);
  std::vector<fs::path> names;
  for (const auto& entry : fs::recursive_directory_iterator(site))
    if (entry.is_regular_file()) names.push_back(entry.path());
  ASSERT_FALSE(names.empty());
  WriteFile(work / "precious", "outside");

  for (int round = 0; round < 3; ++round) {
    std::atomic<bool> done = false;
    std::thread planter([&] {
      while (!done) {
        // A link appears the moment a name is free.
        for (const fs::path& name : names) {
          if (::symlink((work / "precious").c_str(), name.c_str()) != 0) continue;  // the name is taken
        }
      }
    });
    const ExportRun run = Export({"--force", dir.path().string(), site.string()});
    done = true;
    planter.join();
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.err;
    EXPECT_TRUE(ReadText(work / "precious") == "outside") << "the file outside was written through a link";
    // The next round starts from whole files again.
    for (const fs::path& name : names) fs::remove(name);
    ASSERT_EQ(Export({"--force", dir.path().string(), site.string()}).exitCode, 0);
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(work.path())) beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"precious", "site"}));
  }
}

// A full disk while the pages are written: the export fails with a
// sentence, and every file left under its name is whole (the same as in an
// export to a disk with room). Needs a small tmpfs; skipped where none can
// be mounted.
TEST(ExportOutput, AFullDiskLeavesNoHalfFile) {
  TempDir dir, work;
  WriteCleanMagazine(dir.path());
  // The export to compare with. Both runs give the same code page, so a whole file must have the
  // same bytes in both.
  ASSERT_EQ(Export({"--codepage", "cp852", dir.path().string(), (work / "reference").string()}).exitCode, 0);
  const fs::path disk = work / "disk";
  fs::create_directory(disk);
  // Mounting needs rights that many machines do not give a test, hence the skip.
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
  // Takes the mount away however the test ends. It is declared after work, so it is destroyed
  // first and the disk is unmounted before the temporary folder is cleaned up. MNT_DETACH does
  // this even while something still has the disk open.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const std::string block(4096, 'f');
  for (const uintmax_t room : {0, 1, 2, 3, 5, 8, 13}) {
    SCOPED_TRACE("blocks free: " + std::to_string(room));
    // Each round starts from an empty disk, without the site and the filler of the round before.
    for (const auto& entry : fs::directory_iterator(disk)) fs::remove_all(entry.path());
    {
      std::ofstream filler(disk / "filler", std::ios::binary);
      // Writes until the disk is full. The flush is needed because the stream would otherwise hold
      // the data back and report success for a block that has no room. The braces around it close
      // the file before it is shortened.
      while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
      }
    }
    // Gives back room blocks: 3 frees 3 * 4096 = 12288 bytes. The min keeps the unsigned
    // subtraction from wrapping if the filler is smaller than that.
    fs::resize_file(disk / "filler", fs::file_size(disk / "filler") - std::min(fs::file_size(disk / "filler"), room * 4096));
    const fs::path site = disk / "site";
    const ExportRun run = Export({"--codepage", "cp852", dir.path().string(), site.string()});
    if (run.exitCode == 0) continue;  // the room was enough
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    for (const auto& entry : fs::recursive_directory_iterator(site)) {
      // Folders may be left behind; the promise is about files.
      if (!entry.is_regular_file()) continue;
      const fs::path relative = entry.path().lexically_relative(site);
      // A name that the reference does not have would be an unfinished file left under a temporary
      // name.
      EXPECT_TRUE(fs::exists(work / "reference" / relative)) << "a file of no export: " << relative;
      if (fs::exists(work / "reference" / relative)) {
        EXPECT_EQ(ReadText(entry.path()), ReadText(work / "reference" / relative)) << relative;
      }
    }
  }
}

// For each wrong command line the message comes first and the usage after it, with exit code 2,
// and the output folder is not made.
TEST(ExportCommand, UsageErrors) {
  TempDir dir;
  const std::string magazine = dir.path().string(), out = (dir / "out").string();
  const struct {
    std::vector<std::string> args;
    // The case --readerx checks that an option is not taken for --reader because it begins the
    // same way.
    std::string said;  // the sentence, before the usage
  } cases[] = {
      {{}, "give the magazine and the output directory."},
      {{magazine}, "give the magazine and the output directory."},
      {{"--codepage", "cp1250", magazine, out}, "the code page \"cp1250\" is unknown"},
      {{"--codepage=cp1250", magazine, out}, "the code page \"cp1250\" is unknown"},
      {{magazine, out, "--codepage"}, "--codepage needs a code page"},
      {{magazine, out, "--reader"}, "--reader needs the built browser reader's folder."},
      {{"--reader=" + (dir / "absent").string(), magazine, out}, "is not a folder (make web builds one)."},
      {{"--readerx", magazine, out}, "unknown option \"--readerx\"."},
      {{"--frce", magazine, out}, "unknown option \"--frce\"."},
      {{(dir / "absent").string(), out}, "does not exist."},
  };
  for (const auto& c : cases) {
    const ExportRun run = Export(c.args);
    EXPECT_EQ(run.exitCode, 2);
    const size_t said = run.err.find(c.said), usage = run.err.find("usage: folio-export");
    // All four conditions stand in one check so that a failure prints the whole output once.
    EXPECT_TRUE(run.err.rfind("folio-export: ", 0) == 0 && said != std::string::npos && usage != std::string::npos &&
                said < usage)
        << run.err;
  }
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(ExportCommand, ProgressLineOnATerminal) {
  TempDir dir, work;
  WriteCleanMagazine(dir.path());
  const ExportRun quiet = Export({dir.path().string(), (work / "a").string()}, false);
  // Away from a terminal the output holds only the closing lines, compared whole, so a stray
  // progress line would fail the test. The texts are plain ASCII and fit any code page, and the
  // message says so.
  EXPECT_EQ(quiet.err,
            "folio-export: code page kamenicky: the texts hold no character beyond ASCII, so every code page reads "
            "them alike; mostly English.\nfolio-export: wrote 24 article pages and 24 page images to \"" +
                (work / "a").string() +
                "\".\nfolio-export: note: no browser reader is installed with folio-export, so the site has no "
                "\"Read it as it ran\"; --reader DIR puts one in (make web builds it).\n");
  const ExportRun shown = Export({dir.path().string(), (work / "b").string()}, true);
  // The carriage return takes the cursor back to the start of the line, so each state is drawn
  // over the one before. The count runs from 0 to 26, two more than the 24 article pages.
  EXPECT_NE(shown.err.find("\rfolio-export: 0/26 pictures and icons"), std::string::npos);
  EXPECT_NE(shown.err.find("\rfolio-export: 2/26 clanek.176"), std::string::npos);
  EXPECT_NE(shown.err.find("\rfolio-export: 26/26 done"), std::string::npos);
  // The line is ended before the closing report.
  EXPECT_NE(shown.err.find(" \nfolio-export: code page"), std::string::npos) << shown.err;
}

}  // namespace
}  // namespace folio::archive
