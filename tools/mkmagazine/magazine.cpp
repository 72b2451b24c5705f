/*
 * Turns a source folder and a console font into the complete set of magazine files. RunMkMagazine
 * reads the arguments, then calls BuildMagazine, WriteMagazine and, if asked, WritePreviews in
 * that order; each leaves one sentence in a shared fault string on failure, and the first failure
 * ends the run. BuildMagazine checks the sources and collects the finished files in a map from
 * name to bytes, so a bad source stops the run before anything reaches the disk. The Magazine also
 * carries the canvases, palette, font and encoded articles, from which WritePreviews draws its
 * views without reading the output folder.
 */
#include "tools/mkmagazine/magazine.h"

#include <algorithm>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>

#include "frontend/common/png.h"
#include "tools/mkmagazine/magazine_art.h"

// The default source folder, relative to the repository's root: no path of
// the source or build tree is built into a program.
#define FOLIO_MAGAZINE_SOURCE "tools/magazine"

namespace folio::tools {

namespace fs = std::filesystem;

namespace {

constexpr int kIconCount = article::InterfaceSprites::IconCount;
constexpr int kIconWidth = article::InterfaceSprites::IconWidth, kIconHeight = article::InterfaceSprites::IconHeight;

struct PointerFile {
  std::string_view name;
  int width, height;
};
// BuildMagazine demands these exact sizes of the art in pointers.txt, and WritePreviews uses them
// again to find the rows in the finished files. The preview sheet there has room for five
// pointers, so a sixth needs a wider canvas.
constexpr PointerFile kPointerFiles[] = {
    {"c_kur.tga", 20, 20}, {"k1.tga", 20, 20}, {"k4.tga", 20, 20}, {"kup.tga", 25, 17}, {"kdn.tga", 25, 17}};

// Binary mode keeps the bytes as they are, which the font needs because it may be gzip data. An
// empty file gives an empty string; nullopt means that the file could not be opened.
std::optional<std::string> ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// Low byte first, as TGA stores its numbers: 640 (0x0280) becomes 0x80, 0x02. Bits above the
// sixteenth are dropped by the cast.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// The article file name for a source name, or "" when it names none.
std::string ArticleFileFor(const std::string& source, uint8_t& id) {
  id = 0;
  if (source == "uvodnik.txt") return "uvodnik.txt";
  // Seven characters ending in ".txt" leave exactly three for the number: "200.txt" gives id 200
  // and "clanek.200", while "227.txt" is out of range and falls through to the empty name. The
  // digit check comes before std::stoi, which would throw on a name such as "abc.txt".
  if (source.size() == 7 && source.ends_with(".txt")) {
    const std::string digits = source.substr(0, 3);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      const int value = std::stoi(digits);
      if (value >= 176 && value <= 226) {
        id = static_cast<uint8_t>(value);
        return "clanek." + digits;
      }
    }
  }
  return {};
}

// Loads and encodes every regular file of the folder, then checks the set as a whole: the
// editorial is there, each icon has its article, and each link agrees with the articles present.
// The link check has to wait until all the articles are known, since a link may lead to a later
// one.
bool ReadArticles(const fs::path& texts, std::vector<Article>& articles, std::string& fault) {
  std::error_code error;
  std::vector<fs::path> sources;
  for (const fs::directory_entry& entry : fs::directory_iterator(texts, error)) {
    if (entry.is_regular_file()) sources.push_back(entry.path());
  }
  if (error) {
    fault = "mkmagazine: the texts directory " + Quoted(texts) + " cannot be read.";
    return false;
  }
  // Directory order is unspecified; sorting makes the same faulty folder report the same file
  // first on every run.
  std::sort(sources.begin(), sources.end());
  for (const fs::path& source : sources) {
    Article article;
    article.file = ArticleFileFor(source.filename().string(), article.id);
    if (article.file.empty()) {
      fault = "mkmagazine: " + Quoted(source) + " is neither uvodnik.txt nor <article id>.txt (176 to 226).";
      return false;
    }
    const std::optional<std::string> text = ReadText(source);
    if (!text) {
      fault = "mkmagazine: " + Quoted(source) + " cannot be read.";
      return false;
    }
    article.encoded = EncodeArticle(*text);
    // A line of 0 means that the fault belongs to no particular line, so the message then leaves
    // the number out.
    if (const std::optional<TextFault>& f = article.encoded.fault) {
      fault = "mkmagazine: " + source.string() + (f->line ? ":" + std::to_string(f->line) : "") + ": " + f->what + ".";
      return false;
    }
    articles.push_back(std::move(article));
  }
  // The editorial first, then by id.
  std::stable_sort(articles.begin(), articles.end(), [](const Article& a, const Article& b) { return a.id < b.id; });
  // Every other article has an id of at least 176, so after the sort a first id of 0 can only be
  // the editorial. The empty check must come first, because front() needs an element.
  if (articles.empty() || articles.front().id != 0) {
    fault = "mkmagazine: the texts directory " + Quoted(texts) + " has no uvodnik.txt.";
    return false;
  }
  std::set<uint8_t> present;
  for (const Article& article : articles) present.insert(article.id);
  for (int i = 0; i < kIconCount; ++i) {
    // Icons are numbered from 1, hence i + 1 here and in the message.
    if (!present.contains(article::IconArticle(uint16_t(i + 1)))) {
      fault = "mkmagazine: the article of icon " + std::to_string(i + 1) + ", " +
              std::to_string(article::IconArticle(uint16_t(i + 1))) + ".txt, is missing.";
      return false;
    }
  }
  for (const Article& article : articles) {
    for (const ArticleLink& link : article.encoded.links) {
      const bool exists = present.contains(link.target);
      // Equality catches both kinds of contradiction: an ordinary link whose target is missing
      // (false, false), and a link marked absent whose target is there after all (true, true).
      if (exists == link.knownAbsent) {
        fault = "mkmagazine: " + (texts / (article.id ? std::to_string(article.id) + ".txt" : "uvodnik.txt")).string() +
                ":" + std::to_string(link.line) + ": the link to " + std::to_string(link.target) +
                (exists ? " is marked absent, but that article exists." : " leads to no article.");
        return false;
      }
    }
  }
  return true;
}

// Joins the parts with no lengths or separators between them, so a part can be found again only
// from the sizes and order of those before it.
std::vector<uint8_t> Concatenate(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The reader's cells for an article, as its loader lays them out: 61 cells
// a row, (link id, character).
std::vector<std::vector<std::pair<uint8_t, uint8_t>>> LayOut(const std::vector<uint8_t>& bytes) {
  // There is a row from the start, so rows.back() is valid before the first line end. The bytes
  // 'a', 200, 'b', 0, '\r', '\n', 'c' give the rows (0,a) (200,b) and (0,c): link codes take up no
  // cell, and a link left open carries on into the next row.
  std::vector<std::vector<std::pair<uint8_t, uint8_t>>> rows(1);
  uint8_t link = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = bytes[i];
    if (b == '#') break;
    if (b == 0) {
      link = 0;
    } else if (b >= 176 && b <= 226) {
      link = b;
    } else if (b == '\r') {
      // Steps over the byte after '\r', the '\n' of the line end, which would otherwise become a
      // cell.
      ++i;
      rows.emplace_back();
    } else {
      rows.back().push_back({link, b});
    }
  }
  return rows;
}

// Enlarges by repeating pixels: at scale 2 the output pixel (5, 3) comes from the canvas pixel (2,
// 1). The scale has to be at least 1, as it is a divisor.
std::vector<uint8_t> RgbPixels(const Palette& palette, const Canvas& canvas, int scale = 1) {
  std::vector<uint8_t> rgb;
  rgb.reserve(size_t(canvas.width()) * canvas.height() * 3 * scale * scale);
  for (int y = 0; y < canvas.height() * scale; ++y) {
    for (int x = 0; x < canvas.width() * scale; ++x) {
      const Rgb& c = palette[canvas.Get(x / scale, y / scale)];
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  }
  return rgb;
}

bool Png(const fs::path& path, const Palette& palette, const Canvas& canvas, std::string& fault, int scale = 1) {
  if (frontend::WritePng(path, RgbPixels(palette, canvas, scale), canvas.width() * scale, canvas.height() * scale)) {
    return true;
  }
  fault = "mkmagazine: " + Quoted(path) + " cannot be written.";
  return false;
}

}  // namespace

// The fields up to the colour map add up to the 18 bytes of kPictureHeaderBytes, and the map adds
// 768, so the pixels start at kPicturePixelsAt. WritePreviews reads pointer pixels back from that
// offset, so a field added here must be counted there too. A 640 by 480 picture comes to 786 +
// 307200 = 307986 bytes.
std::vector<uint8_t> PictureFile(const Palette& palette, const Canvas& canvas) {
  std::vector<uint8_t> out;
  out.reserve(kPicturePixelsAt + canvas.pixels().size());
  out.push_back(0);  // no identification field
  out.push_back(1);  // a colour map follows
  out.push_back(1);  // uncompressed, colour-mapped
  Put16(out, 0);     // first colour-map entry
  Put16(out, 256);   // colour-map entries
  out.push_back(24); // bits per entry
  Put16(out, 0);     // x origin
  Put16(out, 0);     // y origin
  Put16(out, static_cast<uint32_t>(canvas.width()));
  Put16(out, static_cast<uint32_t>(canvas.height()));
  out.push_back(8);     // bits per pixel
  out.push_back(0x20);  // origin at the top left
  for (const Rgb& entry : palette) out.insert(out.end(), {entry.b, entry.g, entry.r});
  out.insert(out.end(), canvas.pixels().begin(), canvas.pixels().end());
  return out;
}

// Goes from the cheap checks to the drawing: font, pointers and icons are parsed first, then the
// articles are read, and only then are pictures made. The font comes before all artwork because
// logo, menu and icons are lettered with it.
std::optional<Magazine> BuildMagazine(const fs::path& sourceDir, const fs::path& fontFile, std::string& fault) {
  Magazine magazine;
  const std::optional<std::string> fontData = ReadText(fontFile);
  if (!fontData) {
    fault = "mkmagazine: the font " + Quoted(fontFile) + " cannot be read (Debian's console-setup-linux has it).";
    return std::nullopt;
  }
  std::string why;
  const std::optional<PsfFont> psf =
      ParsePsf(std::span(reinterpret_cast<const uint8_t*>(fontData->data()), fontData->size()), why);
  // Both steps write their reason to the same string, so a single check of font reports whichever
  // of them failed.
  std::optional<ReaderFont> font = psf ? BuildReaderFont(*psf, why) : std::nullopt;
  if (!font) {
    fault = "mkmagazine: " + Quoted(fontFile) + ": " + why + ".";
    return std::nullopt;
  }
  magazine.font = *font;

  const fs::path pointersPath = sourceDir / "pointers.txt", iconsPath = sourceDir / "icons.txt";
  const std::optional<std::string> pointersText = ReadText(pointersPath), iconsText = ReadText(iconsPath);
  if (!pointersText || !iconsText) {
    fault = "mkmagazine: " + Quoted(pointersText ? iconsPath : pointersPath) + " cannot be read.";
    return std::nullopt;
  }
  const std::optional<std::vector<PointerArt>> pointers = ParsePointers(*pointersText, why);
  if (!pointers) {
    fault = "mkmagazine: " + pointersPath.string() + ": " + why + ".";
    return std::nullopt;
  }
  const std::optional<std::vector<IconEntry>> icons = ParseIcons(*iconsText, why);
  if (!icons) {
    fault = "mkmagazine: " + iconsPath.string() + ": " + why + ".";
    return std::nullopt;
  }
  if (icons->size() != kIconCount) {
    fault = "mkmagazine: " + iconsPath.string() + " describes " + std::to_string(icons->size()) + " icons, not 22.";
    return std::nullopt;
  }
  for (int i = 0; i < kIconCount; ++i) {
    // Position decides which icon is which, because ico.sec holds bare pixels without ids. The
    // lines of icons.txt must therefore follow the order that IconArticle gives.
    if ((*icons)[i].article != article::IconArticle(uint16_t(i + 1))) {
      fault = "mkmagazine: " + iconsPath.string() + ":" + std::to_string((*icons)[i].line) + ": icon " +
              std::to_string(i + 1) + " is the icon of article " + std::to_string(article::IconArticle(uint16_t(i + 1))) + ".";
      return std::nullopt;
    }
  }
  if (!ReadArticles(sourceDir / "texts", magazine.articles, fault)) return std::nullopt;

  magazine.palette = MagazinePalette();
  magazine.logo = DrawLogo(magazine.font);
  magazine.menu = DrawMenu(magazine.font, false);
  magazine.menuLit = DrawMenu(magazine.font, true);
  auto& files = magazine.files;
  files["vornlogo.sec"] = PictureFile(magazine.palette, magazine.logo);
  files["menu.tga"] = PictureFile(magazine.palette, magazine.menu);

  for (const PointerFile& wanted : kPointerFiles) {
    const auto art = std::find_if(pointers->begin(), pointers->end(),
                                  [&](const PointerArt& p) { return p.file == wanted.name; });
    // With two pointers of the same name the first one counts, and pointers that are not in
    // kPointerFiles are ignored. The end() test guards the two size tests after it.
    if (art == pointers->end() || art->width != wanted.width || art->height != wanted.height) {
      fault = "mkmagazine: " + pointersPath.string() + " needs the pointer " + std::string(wanted.name) + ", " +
              std::to_string(wanted.width) + " by " + std::to_string(wanted.height) + " pixels.";
      return std::nullopt;
    }
    Canvas sprite(art->width, art->height);
    for (int y = 0; y < art->height; ++y) {
      for (int x = 0; x < art->width; ++x) sprite.Set(x, y, art->pixels[size_t(y) * art->width + x]);
    }
    files[std::string(wanted.name)] = PictureFile(magazine.palette, sprite);
  }

  const Canvas& lit = magazine.menuLit;
  // The lit buttons are cut out of the lit menu, so each sprite lines up with the same rectangle
  // of the unlit one. The result is raw palette indices with no header: left, right, up, down.
  files["sip.sec"] = Concatenate({lit.Crop(kLeftArrow.x, kLeftArrow.y, kLeftArrow.w, kLeftArrow.h),
                                  lit.Crop(kRightArrow.x, kRightArrow.y, kRightArrow.w, kRightArrow.h),
                                  lit.Crop(kScrollUp.x, kScrollUp.y, kScrollUp.w, kScrollUp.h),
                                  lit.Crop(kScrollDown.x, kScrollDown.y, kScrollDown.w, kScrollDown.h)});
  std::vector<uint8_t>& ico = files["ico.sec"];
  // Icon after icon, each as bare rows of pixels; DrawIcon makes 76 by 71 pixels, so each takes up
  // 5396 bytes.
  for (int i = 0; i < kIconCount; ++i) {
    magazine.icons.push_back(DrawIcon(magazine.font, (*icons)[i], i + 1));
    const std::span<const uint8_t> pixels = magazine.icons.back().pixels();
    ico.insert(ico.end(), pixels.begin(), pixels.end());
  }
  files["vorn.fnt"] = std::vector<uint8_t>(magazine.font.begin(), magazine.font.end());
  for (const Article& article : magazine.articles) files[article.file] = article.encoded.bytes;
  return magazine;
}

// Replaces files one at a time, so a failure halfway leaves the earlier ones already written. Only
// stale names starting with "clanek." are deleted; other foreign files in the folder stay.
bool WriteMagazine(const Magazine& magazine, const fs::path& dir, std::string& fault) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error || !fs::is_directory(dir)) {
    fault = "mkmagazine: the directory " + Quoted(dir) + " cannot be made.";
    return false;
  }
  // Article files whose sources are gone.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("clanek.") && !magazine.files.contains(name)) fs::remove(entry.path(), error);
  }
  for (const auto& [name, bytes] : magazine.files) {
    const fs::path path = dir / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after close(), because buffered bytes may reach the disk only then. The same test
    // also covers a file that could not be opened.
    if (!out) {
      fault = "mkmagazine: " + Quoted(path) + " cannot be written.";
      return false;
    }
  }
  return true;
}

bool WritePreviews(const Magazine& magazine, const fs::path& dir, std::string& fault) {
  std::error_code error;
  fs::create_directories(dir, error);
  const Palette& palette = magazine.palette;
  if (!Png(dir / "vornlogo.png", palette, magazine.logo, fault) ||
      !Png(dir / "menu.png", palette, magazine.menu, fault) ||
      !Png(dir / "menu-lit.png", palette, magazine.menuLit, fault)) {
    return false;
  }
  // The icons in a grid of 6 by 4.
  Canvas icons(6 * (kIconWidth + 4) + 4, 4 * (kIconHeight + 4) + 4, ramps::kSteel.At(0.2));
  // Six to a row with 4 pixels between them: i = 7 lands in column 1 of row 1. The sheet holds 24
  // icons.
  for (size_t i = 0; i < magazine.icons.size(); ++i) {
    icons.Blit(magazine.icons[i], 4 + int(i % 6) * (kIconWidth + 4), 4 + int(i / 6) * (kIconHeight + 4));
  }
  if (!Png(dir / "icons.png", palette, icons, fault, 2)) return false;
  // The pointers side by side on the text panel's colour.
  Canvas pointers(5 * 30 + 5, 30, kPanelColour);
  int x = 5;
  for (const PointerFile& p : kPointerFiles) {
    // Takes the pixels from the finished file instead of the source art, so the view shows what
    // was really packed. at() relies on BuildMagazine having stored every pointer.
    const std::vector<uint8_t>& file = magazine.files.at(std::string(p.name));
    Canvas sprite(p.width, p.height);
    for (int y = 0; y < p.height; ++y) {
      for (int col = 0; col < p.width; ++col) sprite.Set(col, y, file[kPicturePixelsAt + size_t(y) * p.width + col]);
    }
    pointers.Blit(sprite, x, 5, true);
    x += 30;
  }
  if (!Png(dir / "pointers.png", palette, pointers, fault, 4)) return false;
  // The font as a 16 × 16 table.
  Canvas table(16 * 10, 16 * 18, kPanelColour);
  for (int c = 0; c < 256; ++c) {
    // Text takes a span, so the code needs a byte with an address. Each 8 by 16 glyph sits in a 10
    // by 18 cell with a one-pixel margin: code 176 is drawn at (1, 199).
    const uint8_t byte = static_cast<uint8_t>(c);
    table.Text(magazine.font, (c % 16) * 10 + 1, (c / 16) * 18 + 1, std::span(&byte, 1), kTextColour);
  }
  if (!Png(dir / "font.png", palette, table, fault, 2)) return false;
  // A mock of the reading screen: the editorial, icon 1 and every lit control.
  Canvas screen = magazine.menu;
  screen.Blit(magazine.icons.front(), kIcon.x, kIcon.y, true);
  const auto rows = LayOut(magazine.articles.front().encoded.bytes);
  for (int row = 0; row < 27; ++row) {
    for (int col = 0; col < 61; ++col) {
      // Cells beyond the end of a row or of the article keep link 0 and character 0, so all 27 by
      // 61 cells are painted.
      std::pair<uint8_t, uint8_t> cell{0, 0};
      if (size_t(row) < rows.size() && size_t(col) < rows[row].size()) cell = rows[row][col];
      const int cx = kTextPanel.x + 8 * col, cy = kTextPanel.y + 16 * row;
      screen.FillRect(cx, cy, 8, 16, kPanelColour);
      const uint8_t ink = cell.first ? kLinkColour : kTextColour;
      screen.Text(magazine.font, cx, cy, std::span(&cell.second, 1), ink);
      if (cell.first) screen.FillRect(cx, cy + 14, 8, 1, ink);
    }
  }
  if (!Png(dir / "reading.png", palette, screen, fault)) return false;
  // Copied over the finished reading screen, so the text stays and only the four button rectangles
  // change.
  for (const Rect& r : {kLeftArrow, kRightArrow, kScrollUp, kScrollDown}) {
    for (int y = 0; y < r.h; ++y) {
      for (int col = 0; col < r.w; ++col) screen.Set(r.x + col, r.y + y, magazine.menuLit.Get(r.x + col, r.y + y));
    }
  }
  if (!Png(dir / "reading-lit.png", palette, screen, fault)) return false;
  // The controls close up: the top and bottom of the left column, unlit and lit.
  Canvas controls(2 * 130 + 4, 150 + 4 + 50, kPanelFrame);
  for (const bool lit : {false, true}) {
    const Canvas& from = lit ? magazine.menuLit : magazine.menu;
    // The lit half starts after the 130 columns of the unlit one and a gap of 4. In the same way
    // the bottom 50 screen rows, 430 to 479, go to row 154, below the 150 top rows and a gap.
    const int left = lit ? 134 : 0;
    for (int y = 0; y < 150; ++y) {
      for (int col = 0; col < 130; ++col) controls.Set(left + col, y, from.Get(col, y));
    }
    for (int y = 0; y < 50; ++y) {
      for (int col = 0; col < 130; ++col) controls.Set(left + col, 154 + y, from.Get(col, 430 + y));
    }
  }
  return Png(dir / "controls.png", palette, controls, fault, 3);
}

int RunMkMagazine(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  fs::path source = FOLIO_MAGAZINE_SOURCE, font = std::string(kDefaultFontPath);
  std::optional<fs::path> output, previews;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Acts as soon as it is reached, so the output directory may be missing, but a fault in an
    // earlier argument is reported first.
    if (arg == "--help") {
      out << "Usage: mkmagazine [--source DIR] [--font FILE] [--previews DIR] OUTPUT_DIR\n"
             "Writes the sample magazine into OUTPUT_DIR: its pictures, pointers, sprite sets,\n"
             "font and articles.\n\n"
             "  --source DIR    the article texts, icons.txt and pointers.txt (default:\n"
             "                  " FOLIO_MAGAZINE_SOURCE ")\n"
             "  --font FILE     an 8 x 16 PSF console font with a Unicode table, gzip or not\n"
             "                  (default: " << kDefaultFontPath << ")\n"
             "  --previews DIR  also write PNG views of the artwork there\n";
      return 0;
    }
    if (arg == "--source" || arg == "--font" || arg == "--previews") {
      if (i + 1 == args.size()) {
        err << "mkmagazine: " << arg << " needs a value.\n";
        return 2;
      }
      // The next argument is taken as the value whatever it looks like, even if it starts with
      // "--". When an option is repeated, the last value counts.
      const fs::path value = args[++i];
      if (arg == "--source") {
        source = value;
      } else if (arg == "--font") {
        font = value;
      } else {
        previews = value;
      }
      continue;
    }
    if (arg.starts_with("--")) {
      err << "mkmagazine: there is no option " << arg << " (see --help).\n";
      return 2;
    }
    if (output) {
      err << "mkmagazine: only one output directory may be given.\n";
      return 2;
    }
    output = arg;
  }
  if (!output) {
    err << "mkmagazine: the output directory is missing (see --help).\n";
    return 2;
  }
  std::string fault;
  const std::optional<Magazine> magazine = BuildMagazine(source, font, fault);
  // The order of the tests is the order of the work, and each runs only if the one before it
  // succeeded. If the previews fail, the magazine itself has already been written.
  if (!magazine || !WriteMagazine(*magazine, *output, fault) ||
      (previews && !WritePreviews(*magazine, *previews, fault))) {
    err << fault << '\n';
    return 2;
  }
  return 0;
}

}  // namespace folio::tools
