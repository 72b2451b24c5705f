// The sample magazine as the build makes it from tools/magazine/source/:
// every file the reader loads, with its exact size and format, the artwork's
// placement, the font, and the articles' lines and links.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/layout.h"
#include "article/article.h"
#include "frontend/headless/script.h"
#include "tests/support/support.h"
#include "tools/common/kamenicky.h"

namespace folio::tools {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using app::layout::Rect;

const fs::path kMagazine = FOLIO_SAMPLE_MAGAZINE;
const fs::path kTour = fs::path(FOLIO_SOURCE_DIR) / "tools" / "magazine" / "tour.script";

// The sample's palette layout (docs/sample-magazine.md): the outline and
// white beside the reader's own three colours.
constexpr uint8_t kOutline = 1, kWhite = 255;
// 18 bytes of header and 256 colour map entries of 3 bytes: 18 + 768 = 786.
constexpr uint32_t kPixelsAt = 786;  // a picture's header and colour map

// The channels are int, not uint8_t, to make room for the signed differences and weighted sums
// taken below.
struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The magazine's files, read once: every regular file of the built folder.
class SampleMagazineTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new std::map<std::string, Bytes>;
    // With an error code, a missing folder gives an empty map instead of an exception, and SetUp
    // then reports it by path.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(kMagazine, error))
      if (entry.is_regular_file()) (*files_)[entry.path().filename().string()] = test::ReadFile(entry.path());
  }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  // A fatal failure here keeps the test body from running, so the bodies may take the map as
  // filled.
  void SetUp() override { ASSERT_FALSE(files_->empty()) << kMagazine << " holds no files (the build writes it)"; }

  static bool Has(const std::string& name) { return files_->contains(name); }
  // The reference stays valid until the suite is torn down. A missing name throws from at(), which
  // ends that test as failed.
  static const Bytes& File(const std::string& name) { return files_->at(name); }
  // The editorial and the articles, by file name.
  static std::vector<std::string> Articles() {
    // The names come out in the map's order, sorted as text.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : *files_)
      if (name == "uvodnik.txt" || name.starts_with("clanek.")) names.push_back(name);
    return names;
  }
  // Entry i of the menu's colour map.
  static Rgb PaletteEntry(int i) {
    const Bytes& menu = File("menu.tga");
    // The file stores an entry as blue, green, red from byte 18 on. Entry 1 lies at bytes 21 to
    // 23, so its red is menu[23]. The index must be 0 to 255.
    return {menu[20 + 3 * i], menu[19 + 3 * i], menu[18 + 3 * i]};
  }
  // A pixel of the menu picture; 0 outside it.
  static uint8_t Menu(int x, int y) {
    // The bounds check lets callers probe around a control without reading past the picture.
    // Inside, rows run from the top without padding: pixel (1, 1) is byte 786 + 640 + 1 = 1427.
    if (x < 0 || y < 0 || x >= 640 || y >= 480) return 0;
    return File("menu.tga")[kPixelsAt + size_t(y) * 640 + x];
  }

  // Static, since gtest builds a new fixture object for each test; the tests share this one map
  // and only read it.
  static std::map<std::string, Bytes>* files_;
};
std::map<std::string, Bytes>* SampleMagazineTest::files_ = nullptr;

// Low byte first: 0x80, 0x02 gives 128 + 512 = 640. Both bytes must exist.
uint32_t Le16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

std::string ArticleName(uint32_t id) { return "clanek." + std::to_string(id); }

TEST_F(SampleMagazineTest, HoldsEveryResourceFileWithItsExactSize) {
  // A picture is 786 bytes plus one byte a pixel: 786 + 640 * 480 = 307986. The icons are 22 *
  // 5396 = 118712 bytes, and the font is 256 glyphs of 16 bytes.
  const std::map<std::string, size_t> sizes = {
      {"vornlogo.sec", 307986}, {"menu.tga", 307986}, {"c_kur.tga", 786 + 400}, {"k1.tga", 786 + 400},
      {"k4.tga", 786 + 400},    {"kup.tga", 786 + 425}, {"kdn.tga", 786 + 425},  {"sip.sec", 9918},
      {"ico.sec", 118712},      {"vorn.fnt", 4096},
  };
  for (const auto& [name, size] : sizes) {
    ASSERT_TRUE(Has(name)) << name;
    EXPECT_EQ(File(name).size(), size) << name;
  }
  // What is left after the fixed files must be the editorial, articles or aa.aa; a stray file in
  // the built folder fails the test.
  std::set<std::string> others;
  for (const auto& [name, bytes] : *files_) {
    if (!sizes.contains(name)) others.insert(name);
  }
  EXPECT_TRUE(others.contains("uvodnik.txt"));
  for (uint32_t id = 176; id <= 197; ++id) EXPECT_TRUE(others.contains(ArticleName(id))) << id;
  for (const std::string& name : others) {
    EXPECT_TRUE(name == "uvodnik.txt" || name.starts_with("clanek.") || name == "aa.aa") << name;
  }
  // The editorial and ids 176 to 197 already make 23, so a greater count needs at least one
  // further article.
  EXPECT_GT(Articles().size(), 23u) << "articles reached only by links";
}

TEST_F(SampleMagazineTest, PicturesAndPointersAreColourMappedTgaFiles) {
  struct Case {
    const char* name;
    uint32_t width, height;
  };
  const Case cases[] = {{"vornlogo.sec", 640, 480}, {"menu.tga", 640, 480}, {"c_kur.tga", 20, 20}, {"k1.tga", 20, 20},
                        {"k4.tga", 20, 20},         {"kup.tga", 25, 17},    {"kdn.tga", 25, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& file = File(c.name);
    // Fatal, because the header and colour map are indexed without further checks below.
    ASSERT_GE(file.size(), 786u);
    EXPECT_EQ(file[0], 0);          // no identification field
    EXPECT_EQ(file[1], 1);          // colour map present
    EXPECT_EQ(file[2], 1);          // uncompressed, colour-mapped
    EXPECT_EQ(Le16(file, 3), 0u);   // first entry
    EXPECT_EQ(Le16(file, 5), 256u); // entries
    EXPECT_EQ(file[7], 24);         // bits an entry
    EXPECT_EQ(Le16(file, 8), 0u);
    EXPECT_EQ(Le16(file, 10), 0u);
    EXPECT_EQ(Le16(file, 12), c.width);
    EXPECT_EQ(Le16(file, 14), c.height);
    EXPECT_EQ(file[16], 8);               // bits a pixel
    EXPECT_EQ(file[17] & 0x20, 0x20);     // top row first
    EXPECT_EQ(file.size(), 786u + c.width * c.height);
    // Every colour map is the menu's palette.
    const Bytes& menu = File("menu.tga");
    // Compares bytes 18 to 785, the 768 bytes of the map alone; the headers differ in width and
    // height.
    EXPECT_TRUE(std::equal(file.begin() + 18, file.begin() + kPixelsAt, menu.begin() + 18));
  }
}

// Weighted brightness from 0 to 255, in which green counts most and blue least.
double Luma(const Rgb& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }
// The sum of the three channel differences, from 0 for equal colours to 765 between black and
// white.
double Distance(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST_F(SampleMagazineTest, PaletteSuitsTheTextPanel) {
  const Rgb panel = PaletteEntry(article::CellBackground), text = PaletteEntry(article::PlainInk),
            link = PaletteEntry(article::LinkInk);
  EXPECT_LT(Luma(panel), 40) << "the panel is dark";
  EXPECT_GT(Luma(text), 200) << "plain text is light";
  EXPECT_GT(Distance(link, panel), 200) << "links stand out from the panel";
  EXPECT_GT(Distance(link, text), 150) << "links stand out from plain text";
}

TEST_F(SampleMagazineTest, MenuLeavesTheTextPanelToTheReader) {
  // The panel is 488 by 432 pixels: 61 columns of 8 and 27 lines of 16. The assertion is fatal so
  // that one wrong fill does not report every pixel.
  for (int y = 24; y <= 455; ++y) {
    for (int x = 125; x <= 612; ++x) ASSERT_EQ(Menu(x, y), 0) << x << "," << y;
  }
  // The panel's frame is not the panel colour, so the panel's edge shows.
  for (int x = 121; x <= 616; ++x) {
    // Rows 23 and 456 are the ones directly above and below the panel.
    EXPECT_NE(Menu(x, 23), 0) << x;
    EXPECT_NE(Menu(x, 456), 0) << x;
  }
}

struct Control {
  const char* name;
  Rect rect;
  // The sprites are raw pixels, one after another with no header; width and height come from the
  // rectangle.
  size_t offset;  // in sip.sec
};
const Control kControls[] = {{"left arrow", app::layout::kLeftArrow, 0},
                             {"right arrow", app::layout::kRightArrow, 1660},
                             {"scroll up", app::layout::kScrollUp, 3280},
                             {"scroll down", app::layout::kScrollDown, 6628}};

TEST_F(SampleMagazineTest, LitControlsCoverTheControlsOfTheMenu) {
  const Bytes& sip = File("sip.sec");
  for (const Control& c : kControls) {
    SCOPED_TRACE(c.name);
    const Rect& r = c.rect;
    // Offset plus width times height must stay within sip.sec, so a change to a rectangle in the
    // layout needs a matching sprite and offsets.
    const Bytes lit(sip.begin() + c.offset, sip.begin() + c.offset + size_t(r.w) * r.h);
    EXPECT_EQ(std::count(lit.begin(), lit.end(), 0), 0) << "a lit control is opaque";
    Bytes unlit;
    // Collected row by row, the order of the lit sprite, so that equal indexes mean the same
    // pixel.
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) unlit.push_back(Menu(x, y));
    size_t changed = 0;
    for (size_t i = 0; i < lit.size(); ++i) changed += lit[i] != unlit[i];
    EXPECT_GT(changed, lit.size() / 2) << "lighting changes most of the control";
    // The control's edge is its outline in both, so the lit sprite fits the menu.
    for (int x = 0; x < r.w; ++x) {
      EXPECT_EQ(lit[x], kOutline);
      EXPECT_EQ(unlit[x], kOutline);
      // The first pixel of the last row is at (h - 1) * w; with the two checks above this covers
      // the top and bottom rows.
      EXPECT_EQ(lit[size_t(r.h - 1) * r.w + x], kOutline);
    }
    // Just outside the control the menu is not the control's outline all round.
    int outsideOutline = 0;
    // Row r.y + r.h is the first one below the control. If all r.w pixels there were outline, the
    // control's lower edge would not stand out.
    for (int x = r.x; x < r.x + r.w; ++x) outsideOutline += Menu(x, r.y + r.h) == kOutline;
    EXPECT_LT(outsideOutline, r.w);
  }
}

TEST_F(SampleMagazineTest, IconsAreOpaqueAndDistinct) {
  const Bytes& ico = File("ico.sec");
  std::set<Bytes> seen;
  for (int i = 0; i < 22; ++i) {
    // Icons follow each other without a header: the third, i = 2, is bytes 10792 to 16187.
    const Bytes icon(ico.begin() + 5396 * i, ico.begin() + 5396 * (i + 1));
    EXPECT_EQ(std::count(icon.begin(), icon.end(), 0), 0) << "icon " << i + 1;
    EXPECT_TRUE(seen.insert(icon).second) << "icon " << i + 1 << " repeats another";
    // Icons differ by more than their numbers.
    for (int j = 0; j < i; ++j) {
      // Each icon is compared with all earlier ones, which covers every pair once, 231 in all.
      const Bytes other(ico.begin() + 5396 * j, ico.begin() + 5396 * (j + 1));
      size_t differing = 0;
      for (size_t k = 0; k < icon.size(); ++k) differing += icon[k] != other[k];
      EXPECT_GT(differing, 300u) << "icons " << j + 1 << " and " << i + 1;
    }
  }
}

TEST_F(SampleMagazineTest, PointersHaveATransparentSurround) {
  struct Case {
    const char* name;
    uint32_t width, height;
  };
  for (const Case& c : {Case{"c_kur.tga", 20, 20}, Case{"k1.tga", 20, 20}, Case{"k4.tga", 20, 20},
                        Case{"kup.tga", 25, 17}, Case{"kdn.tga", 25, 17}}) {
    SCOPED_TRACE(c.name);
    const Bytes& file = File(c.name);
    // Index 0 counts as transparent, so the pixels are split off first: zeros in the header must
    // not be counted.
    const Bytes pixels(file.begin() + 786, file.end());
    const auto transparent = std::count(pixels.begin(), pixels.end(), 0);
    EXPECT_GT(transparent, 0);
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), kWhite), 10);
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), kOutline), 10);
  }
  // The arrow's tip is its top left pixel, where the reader puts the pointer.
  EXPECT_NE(File("k1.tga")[786], 0);
  // Byte 786 is the first pixel, and the rows start at the top, so this is the top left corner.
  EXPECT_NE(File("c_kur.tga")[786], 0);
  EXPECT_NE(File("k1.tga"), File("c_kur.tga"));
  EXPECT_NE(File("kup.tga"), File("kdn.tga"));
}

bool HasInk(const Bytes& font, uint8_t byte) {
  // A glyph is 16 bytes, one a row, at 16 times its code: 'A', 65, is bytes 1040 to 1055. The code
  // is widened to int before the addition, so byte 255 ends at 4096 and does not wrap.
  return std::any_of(font.begin() + byte * 16, font.begin() + (byte + 1) * 16, [](uint8_t row) { return row != 0; });
}

TEST_F(SampleMagazineTest, FontGivesInkToLettersAndCzechLetters) {
  const Bytes& font = File("vorn.fnt");
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_TRUE(HasInk(font, c)) << c;
  for (char c = 'a'; c <= 'z'; ++c) EXPECT_TRUE(HasInk(font, c)) << c;
  for (char c = '0'; c <= '9'; ++c) EXPECT_TRUE(HasInk(font, c)) << c;
  for (const char* letter : {"č", "ě", "ř", "š", "ž", "Č", "Ř", "Ž", "ů", "á"}) {
    const std::optional<std::vector<uint8_t>> byte = EncodeKamenicky(letter);
    // Each letter must encode to exactly one byte, since that byte picks the glyph.
    ASSERT_TRUE(byte && byte->size() == 1);
    EXPECT_TRUE(HasInk(font, (*byte)[0])) << letter;
  }
  // The caron makes č another glyph than c.
  EXPECT_NE(Bytes(font.begin() + 0x87 * 16, font.begin() + 0x88 * 16), Bytes(font.begin() + 'c' * 16, font.begin() + 'd' * 16));
  EXPECT_FALSE(HasInk(font, 0)) << "glyph 0 fills the blank cells";
  EXPECT_FALSE(HasInk(font, ' '));
}

// The cells of an article as the reader lays them out, one vector a line,
// with a fault when the bytes break the conventions of this magazine.
struct ParsedArticle {
  // A link id of 0 marks plain text; otherwise it is the marker byte that opened the link, which
  // is also the target article's number.
  std::vector<std::vector<std::pair<uint8_t, uint8_t>>> lines;  // (link id, character)
  // In reading order, with repeats when several links lead to one article.
  std::vector<uint8_t> targets;
  // Empty when the bytes are well formed. Parsing goes on after most faults, and a later one
  // replaces an earlier one.
  std::string fault;
};

// One pass that carries the open link from byte to byte. For 'a', 200, 'b', 0, 13, 10, '#' it
// gives one line with the cells (0, 'a') and (200, 'b'), and the target 200.
ParsedArticle Parse(const Bytes& bytes) {
  ParsedArticle out;
  out.lines.emplace_back();
  uint8_t link = 0;
  bool linkHasText = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = bytes[i];
    if (b == '#') {
      if (i + 1 != bytes.size()) out.fault = "bytes after the end mark";
      if (!out.lines.back().empty()) out.fault = "the last line has no CR LF";
      // The last CR LF opened a line that holds nothing; it is dropped so that lines.size() counts
      // real lines.
      out.lines.pop_back();
      return out;
    }
    if (b == 13) {
      if (i + 1 >= bytes.size() || bytes[i + 1] != 10) out.fault = "CR without LF";
      if (link) out.fault = "a link runs over a line end";
      // Steps over the LF, which would otherwise be reported as a control byte on the next turn.
      ++i;
      out.lines.emplace_back();
    } else if (b == 0) {
      // A 0 is valid only after a marker and at least one character, so that each link has
      // something to click.
      if (!link || !linkHasText) out.fault = "a 0 that ends no link, or an empty link";
      link = 0;
    } else if (b >= 176 && b <= 226) {
      if (link) out.fault = "a marker inside a link";
      // Bytes 176 to 226 are taken as markers here and never as characters, so an article cannot
      // show the code page's characters in that range.
      link = b;
      linkHasText = false;
      out.targets.push_back(b);
    } else if (b < 32 || b == 127) {
      out.fault = "a control byte " + std::to_string(b);
    } else {
      out.lines.back().push_back({link, b});
      linkHasText = link != 0;
    }
  }
  // Reached when the bytes run out before a '#', which includes an empty file.
  out.fault = "no end mark";
  return out;
}

TEST_F(SampleMagazineTest, ArticlesAreWellFormed) {
  bool hasCzech = false;
  size_t longest = 0;
  const std::vector<uint8_t> czechLetters = EncodeKamenicky("čěřšžůČŘŠŽ").value();
  for (const std::string& name : Articles()) {
    SCOPED_TRACE(name);
    const Bytes& bytes = File(name);
    const ParsedArticle parsed = Parse(bytes);
    EXPECT_EQ(parsed.fault, "");
    for (size_t n = 0; n < parsed.lines.size(); ++n) {
      // 61 characters of 8 pixels fill the panel's 488 pixels.
      EXPECT_LE(parsed.lines[n].size(), 61u) << "line " << n + 1;
    }
    longest = std::max(longest, parsed.lines.size());
    for (const uint8_t letter : czechLetters) {
      // Searching the raw bytes is enough: these letters are encoded below 176, so a link marker
      // cannot be mistaken for one.
      hasCzech = hasCzech || std::find(bytes.begin(), bytes.end(), letter) != bytes.end();
    }
  }
  EXPECT_TRUE(hasCzech);
  // The panel shows 27 lines, so 100 lines take almost four pages.
  EXPECT_GE(longest, 100u) << "one article scrolls through several pages";
}

TEST_F(SampleMagazineTest, EveryLinkLeadsToAnArticleButTheLostOne) {
  std::set<uint8_t> linked;
  int toAbsent = 0;
  for (const std::string& name : Articles()) {
    SCOPED_TRACE(name);
    for (const uint8_t target : Parse(File(name)).targets) {
      linked.insert(target);
      if (Has(ArticleName(target))) continue;
      // Number 226 may be absent; any other missing target fails. The count below makes sure that
      // the dead link is really there.
      EXPECT_EQ(target, 226) << "only the deliberate link to 226 leads nowhere";
      ++toAbsent;
    }
  }
  EXPECT_GE(toAbsent, 1);
  // Every article beyond the icons' is reached by some link.
  for (uint32_t id = 198; id <= 226; ++id) {
    // These articles are optional, but one that exists must be the target of a link in some
    // article.
    if (Has(ArticleName(id))) {
      EXPECT_TRUE(linked.contains(uint8_t(id))) << ArticleName(id);
    }
  }
}

// The layout of the editorial, as the tour's clicks must find it.
TEST_F(SampleMagazineTest, TheTourClicksALinkOfTheEditorial) {
  // No value when the script cannot be opened, so that a missing file is not taken for an empty
  // script.
  const std::optional<std::string> text = [] {
    std::ifstream in(kTour);
    std::ostringstream s;
    s << in.rdbuf();
    return in ? std::optional(s.str()) : std::nullopt;
  }();
  ASSERT_TRUE(text);
  const frontend::headless::Script script = frontend::headless::ParseScript(*text);
  // The message is built only on failure, when there is a first fault to print.
  ASSERT_TRUE(script.faults.empty()) << "line " << script.faults[0].line << ": " << script.faults[0].what;
  // The second left press is the first one on the reading screen.
  using Kind = frontend::headless::Command::Kind;
  int presses = 0;
  // The last move gives the place of a press, so it is carried along; -1 lies outside the panel
  // and fails the check below if no move came first.
  int32_t x = -1, y = -1;
  for (const auto& command : script.commands) {
    if (command.kind == Kind::kMove) {
      x = command.x;
      y = command.y;
    }
    // The count goes up only for left presses, and the break keeps x and y as they were at the
    // second one.
    if (command.kind == Kind::kDown && command.button == emu::MouseButton::kLeft && ++presses == 2) break;
  }
  ASSERT_EQ(presses, 2);
  ASSERT_TRUE(x > 125 && x < 613 && y > 24 && y < 456) << "the click is on the text panel";
  const ParsedArticle editorial = Parse(File("uvodnik.txt"));
  // Cells are 8 by 16 pixels from (125, 24): a click at (205, 60) is row 36 / 16 = 2 and column 80
  // / 8 = 10, counted from 0. The check above keeps both differences positive. Rows count from the
  // top of the editorial, so the text must not be scrolled at the click.
  const size_t row = size_t(y - 24) / 16, col = size_t(x - 125) / 8;
  ASSERT_LT(row, editorial.lines.size());
  ASSERT_LT(col, editorial.lines[row].size());
  EXPECT_NE(editorial.lines[row][col].first, 0) << "row " << row << ", column " << col << " is no link";
}

}  // namespace
}  // namespace folio::tools
