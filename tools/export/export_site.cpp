#include "tools/export/export_site.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "tools/common/archive_files.h"
#include "tools/common/archive_magazine.h"

namespace folio::archive {

namespace {

using article::Cell;
constexpr uint32_t kColumns = article::PageColumns;
constexpr uint32_t kCellWidth = 8, kCellHeight = 16;

// Pictures are shown at a whole multiple of their size, crisp, or on a
// narrow screen scaled down to fit; the article's text goes beside its pages
// once both fit. The links over a picture are placed in percentages of it,
// so they stay on their words at every scale.
//
// A breakpoint is the picture's width at that scale plus 41 pixels (the
// body's margins, the border, a scroll bar); beside the text, 603 more (its
// 61 columns, its padding, the gap). Scaled down, pictures are smoothed:
// dropping whole pixels would make the text unreadable.
constexpr char kStyleSheet[] = R"css(:root { --panel-scale: 1; --screen-scale: 1; }
@media (min-width: 1030px) { :root { --panel-scale: 2; } }
@media (min-width: 1330px) { :root { --screen-scale: 2; } }
@media (min-width: 1970px) { :root { --screen-scale: 3; } }
@media (min-width: 2080px) { :root { --panel-scale: 3; } }
@media (min-width: 2570px) { :root { --panel-scale: 4; } }
@media (min-width: 2610px) { :root { --screen-scale: 4; } }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body { background: #101018; color: #d8d8e0; font-family: sans-serif; margin: 12px; overflow-wrap: anywhere; }
a { color: #8cc8ff; }
nav { margin-bottom: 1em; }
h1, h2 { font-weight: normal; }
.picture { position: relative; max-width: 100%; line-height: 0; border: 1px solid #303040; box-sizing: content-box; }
.picture img { display: block; width: 100%; height: auto; image-rendering: pixelated; }
.picture.panel { width: calc(488px * var(--panel-scale)); }
.picture.screen { width: calc(640px * var(--screen-scale)); }
@media (max-width: 529px) { .picture.panel img { image-rendering: auto; } }
@media (max-width: 681px) { .picture.screen img { image-rendering: auto; } }
.picture .area { position: absolute; display: block; }
.picture a.area:hover, .picture a.area:focus { outline: 2px solid #ffd060; outline-offset: 0; }
.article { display: grid; grid-template-columns: minmax(0, 1fr); gap: 24px; align-items: start; }
@media (min-width: 1580px) { .article { grid-template-columns: max-content minmax(0, 1fr); } }
.pages { min-width: 0; }
.page { margin: 0 0 1.5em 0; }
.page figcaption { font-size: 0.85em; color: #9090a0; margin-top: 0.3em; line-height: normal; }
pre.text { font-family: "DejaVu Sans Mono", monospace; font-size: min(14px, calc((100vw - 60px) / 37));
           line-height: 1.35; background: #000; color: #e0e0e0; padding: 12px; margin: 0; white-space: pre;
           overflow-x: auto; max-width: 100%; box-sizing: border-box; overflow-wrap: normal; }
pre.text a { color: #ffd060; }
.absent { color: #c07070; text-decoration: line-through dotted; }
.absent::after { content: " (absent)"; font-size: 0.8em; text-decoration: none; }
.picture .absent::after { content: none; }
ol.icons { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 0.8em; }
ol.icons li { width: 90px; text-align: center; font-size: 0.85em; }
ol.icons img { display: block; margin: 0 auto 0.2em auto; image-rendering: pixelated; }
ul.articles { columns: 16em; }
.file { color: #9090a0; font-size: 0.85em; }
.note { color: #9090a0; font-size: 0.9em; }
)css";

// Headings longer than this are cut, with an ellipsis.
constexpr size_t kHeadingCharacters = 100;

std::string Number2(uint32_t n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", n);
  return text;
}

std::string Decode(CodePage page, const std::vector<uint8_t>& bytes) {
  std::string out;
  for (const uint8_t b : bytes) AppendUtf8(out, DecodeByte(page, b));
  return out;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A share of a length as a CSS percentage.
std::string Percent(uint32_t part, uint32_t whole) {
  char text[24];
  std::snprintf(text, sizeof text, "%.4f%%", 100.0 * part / whole);
  return text;
}

bool IsAlphanumeric(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x391 && c <= 0x3C9);
}

// An article's heading: its first line that holds a letter or a digit (a
// line of rules or blanks is decoration), decoded, blanks collapsed.
std::string Heading(CodePage page, const ArticleScan& scan) {
  for (const std::vector<TextCell>& line : scan.lines) {
    std::u32string characters;
    bool telling = false;
    for (const TextCell& cell : line) {
      const char32_t c = DecodeByte(page, cell.byte);
      const bool blank = c == U' ' || c == 0xA0;
      if (blank && (characters.empty() || characters.back() == U' ')) continue;
      characters.push_back(blank ? U' ' : c);
      telling = telling || IsAlphanumeric(c);
    }
    if (!telling) continue;
    while (!characters.empty() && characters.back() == U' ') characters.pop_back();
    if (characters.size() > kHeadingCharacters) {
      characters.resize(kHeadingCharacters - 1);
      characters.push_back(U'…');
    }
    std::string heading;
    for (const char32_t c : characters) AppendUtf8(heading, c);
    return heading;
  }
  return {};
}

// A run of link cells in one row of a page.
struct CellRun {
  uint8_t target;
  uint32_t row, column, length;
  std::vector<uint8_t> characters;
};

std::vector<CellRun> LinkRuns(const std::array<Cell, article::PageRows * article::PageColumns>& cells) {
  std::vector<CellRun> runs;
  for (uint32_t row = 0; row < article::PageRows; ++row) {
    for (uint32_t col = 0; col < kColumns; ++col) {
      const Cell& cell = cells[row * kColumns + col];
      if (cell.linkId == 0) continue;
      if (!runs.empty() && runs.back().target == cell.linkId && runs.back().row == row &&
          runs.back().column + runs.back().length == col) {
        ++runs.back().length;
      } else {
        runs.push_back({cell.linkId, row, col, 1, {}});
      }
      runs.back().characters.push_back(cell.character);
    }
  }
  return runs;
}

// A link laid over a picture, in the picture's pixels.
struct HotSpot {
  uint32_t x0, y0, x1, y1;
  article::ArticleId target;
  std::string label;  // what the link shows, UTF-8
};

// A folder's name as page text: its valid UTF-8 as it is; a byte that is
// not (a name in an old code page) and every control character become U+FFFD,
// so that the page stays valid UTF-8 and shows no raw escape.
std::string ReadableName(std::string_view name) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    const auto lead = uint8_t(name[i]);
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    for (size_t k = 1; k < length; ++k) {
      if (i + k >= name.size() || (uint8_t(name[i + k]) & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      code = code << 6 | (uint8_t(name[i + k]) & 0x3Fu);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = length != 0 && code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
    if (!valid || control) {
      out += kReplacement;
      i += valid ? length : 1;
    } else {
      out.append(name.substr(i, length));
      i += length;
    }
  }
  return out;
}

class SiteWriter {
 public:
  SiteWriter(const Survey& survey, ReaderRenderer& renderer, OutputDirectory& out, CodePage page)
      : survey_(survey), renderer_(renderer), out_(out), page_(page) {
    const std::string name = survey.directory.filename().string();
    title_ = ReadableName(name.empty() ? survey.directory.string() : name);
    CodePageGuesser all;
    for (const SurveyedArticle& a : survey_.articles) {
      if (!a.loaded) continue;
      all.Merge(a.text);
      languages_[a.id] = a.text.LanguageIn(page_);
      std::string heading = Heading(page_, a.scan);
      headings_[a.id] = heading.empty() ? a.name : heading;
    }
    language_ = all.LanguageIn(page_);
  }

  ExportSummary Run(const std::function<void(uint32_t, uint32_t, std::string_view)>& progress) {
    progress_ = progress;
    ExportSummary summary;
    std::vector<const SurveyedArticle*> present;
    for (const SurveyedArticle& a : survey_.articles) {
      if (a.loaded)
        present.push_back(&a);
      else
        ++summary.absent;
    }
    const uint32_t total = uint32_t(present.size()) + 2;
    uint32_t done = 0;
    Progress(done, total, "pictures and icons");
    if (!Write(StyleSheetName, kStyleSheet) || !WritePictures()) return Failed(summary);
    ++done;
    for (const SurveyedArticle* a : present) {
      Progress(done, total, a->name);
      uint32_t images = 0;
      if (!WriteArticle(*a, images)) return Failed(summary);
      ++summary.articles;
      summary.pageImages += images;
      ++done;
    }
    if (reader_) {
      Progress(done, total, "the browser reader");
      if (!WriteReader()) return Failed(summary);
    }
    Progress(done, total, IndexPageName);
    if (!WriteIndex()) return Failed(summary);
    Progress(total, total, "done");
    summary.ok = true;
    return summary;
  }

  void WithReader(const std::filesystem::path& reader, std::shared_ptr<emu::MagazineSource> magazine,
                  ReaderFiles files) {
    reader_ = reader;
    magazine_ = std::move(magazine);
    readerFiles_ = std::move(files);
  }

 private:
  ExportSummary Failed(ExportSummary& summary) {
    summary.ok = false;
    summary.error = readerError_.empty() ? out_.Error() : readerError_;
    return summary;
  }

  bool ReaderFault(const std::string& sentence) {
    readerError_ = sentence;
    return false;
  }

  // The browser reader's own files (those directly in its folder), then the
  // magazine's files beside it with their manifest and, for pages opened
  // from the file system, the same files as one script.
  bool WriteReader() {
    const std::string shown = "\"" + Printable(reader_->string()) + "\"";
    std::error_code error;
    std::vector<std::filesystem::path> pageFiles;
    for (const auto& entry : std::filesystem::directory_iterator(*reader_, error)) {
      if (entry.is_regular_file(error) && !entry.is_symlink(error)) pageFiles.push_back(entry.path());
    }
    if (error) return ReaderFault("the browser reader " + shown + " cannot be read: " + error.message() + ".");
    if (!std::filesystem::is_regular_file(*reader_ / "index.html") ||
        !std::filesystem::is_regular_file(*reader_ / "folio.js"))
      return ReaderFault(shown + " is no built browser reader: it lacks index.html or folio.js (make web builds one).");
    std::sort(pageFiles.begin(), pageFiles.end());
    if (!out_.MakeFolder(ReaderFolder) || !out_.MakeFolder(ReaderMagazineFolder)) return false;
    for (const std::filesystem::path& file : pageFiles) {
      const std::string name = file.filename().string();
      if (!OutputDirectory::PlainName(name)) continue;
      std::ifstream in(file, std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof())
        return ReaderFault("the browser reader's " + Printable(name) + " cannot be read.");
      if (!out_.WriteBytes(std::string(ReaderFolder) + "/" + name, bytes)) return false;
    }

    const std::optional<std::string> fault = WriteReaderMagazine(*magazine_, readerFiles_, out_, ReaderMagazineFolder);
    if (!fault) return true;
    if (!fault->empty()) ReaderFault(*fault);
    return false;
  }

  void Progress(uint32_t done, uint32_t total, std::string_view what) {
    if (progress_) progress_(done, total, what);
  }

  bool Write(std::string_view name, std::string_view text) { return out_.WriteText(name, text); }

  std::string Text(const std::vector<uint8_t>& bytes) const { return HtmlEscaped(Decode(page_, bytes)); }

  // The language tag of an article's text; the magazine's when its own text
  // does not tell, "und" (undetermined) when neither does.
  std::string LanguageOf(article::ArticleId id) const {
    const auto it = languages_.find(id);
    Language language = it == languages_.end() ? Language::kUnknown : it->second;
    if (language == Language::kUnknown) language = language_;
    return language == Language::kUnknown ? "und" : std::string(LanguageTag(language));
  }
  std::string LangAttribute(article::ArticleId id) const { return " lang=\"" + LanguageOf(id) + "\""; }

  // The article's heading, or its file name when the magazine lacks it.
  std::string HeadingOf(article::ArticleId id) const {
    const auto it = headings_.find(id);
    return it != headings_.end() ? it->second : id == 0 ? std::string(EditorialName) : ArticleFileName(id);
  }

  std::string ArticleLabel(article::ArticleId id) const {
    return id == 0 ? std::string(EditorialName) : ArticleFileName(id);
  }

  // An opening tag of a link to the article, or of a mark that it is absent.
  std::string LinkOpen(article::ArticleId target) const {
    if (survey_.Opens(target))
      return "<a class=\"link\" href=\"" + ArticlePageName(target) + "\" data-target=\"" + std::to_string(target) +
             "\">";
    return "<span class=\"absent\" data-target=\"" + std::to_string(target) + "\" title=\"" +
           ArticleFileName(target) + " is not in this copy of the magazine\">";
  }
  std::string LinkClose(article::ArticleId target) const { return survey_.Opens(target) ? "</a>" : "</span>"; }

  std::string Head(const std::string& heading, const std::string& lang) const {
    return "<!DOCTYPE html>\n<html lang=\"" + lang + "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           HtmlEscaped(heading) + " – " + HtmlEscaped(title_) + "</title>\n<link rel=\"stylesheet\" href=\"" +
           StyleSheetName + "\">\n<link rel=\"icon\" href=\"" + IconImageName(1) + "\">\n</head>\n<body>\n";
  }

  bool WritePictures() {
    if (!out_.WriteImage(ScreenImageName, renderer_.ReadingScreen())) return false;
    for (uint16_t i = 1; i <= IconCount; ++i)
      if (!out_.WriteImage(IconImageName(i), renderer_.Icon(i))) return false;
    if (!out_.WriteImage(LogoImageName, renderer_.Picture("vornlogo.sec"))) return false;
    return out_.WriteImage(MenuImageName, renderer_.Picture("menu.tga"));
  }

  // The link runs of a page as hot spots; (dx, dy) places the panel within
  // the picture.
  std::vector<HotSpot> PageSpots(const std::array<Cell, article::PageRows * article::PageColumns>& cells,
                                 uint32_t dx, uint32_t dy) const {
    std::vector<HotSpot> spots;
    for (const CellRun& run : LinkRuns(cells)) {
      const uint32_t x0 = dx + kCellWidth * run.column, y0 = dy + kCellHeight * run.row;
      spots.push_back({x0, y0, x0 + kCellWidth * run.length, y0 + kCellHeight, run.target,
                       Trimmed(Decode(page_, run.characters))});
    }
    return spots;
  }

  // A picture with its links laid over it: an <a> per hot spot, or a
  // <span> where the article is absent, placed in percentages.
  std::string LinkedPicture(const char* kind, const std::string& image, uint32_t width, uint32_t height,
                            const std::string& alt, const std::vector<HotSpot>& spots) const {
    std::string html = "<div class=\"picture " + std::string(kind) + "\">\n<img src=\"" + image + "\" width=\"" +
                       std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" alt=\"" +
                       HtmlEscaped(alt) + "\">\n";
    for (const HotSpot& spot : spots) {
      const bool opens = survey_.Opens(spot.target);
      std::string label = spot.label.empty() ? "link to " + HeadingOf(spot.target) : spot.label;
      std::string title = opens ? HeadingOf(spot.target) : ArticleFileName(spot.target) + " is absent";
      const std::string place = "left:" + Percent(spot.x0, width) + ";top:" + Percent(spot.y0, height) +
                                ";width:" + Percent(spot.x1 - spot.x0, width) +
                                ";height:" + Percent(spot.y1 - spot.y0, height);
      const std::string attributes = " data-target=\"" + std::to_string(spot.target) + "\" style=\"" + place +
                                     "\" aria-label=\"" + HtmlEscaped(label) + "\" title=\"" + HtmlEscaped(title) +
                                     "\"";
      if (opens)
        html += "<a class=\"area\" href=\"" + ArticlePageName(spot.target) + "\"" + attributes + "></a>\n";
      else
        html += "<span class=\"area absent\"" + attributes + "></span>\n";
    }
    return html + "</div>\n";
  }

  std::string ArticleText(const SurveyedArticle& a) const {
    const std::vector<std::vector<TextCell>>& lines = a.scan.lines;
    size_t count = lines.size();
    // The row that the end mark closes after a final line break is no line.
    if (count > 1 && lines.back().empty()) --count;
    std::string html = "<pre class=\"text\"" + LangAttribute(a.id) + ">";
    for (size_t i = 0; i < count; ++i) {
      const std::vector<TextCell>& line = lines[i];
      size_t k = 0;
      while (k < line.size()) {
        const uint8_t link = line[k].link;
        std::vector<uint8_t> bytes;
        while (k < line.size() && line[k].link == link) bytes.push_back(line[k++].byte);
        if (link == 0)
          html += Text(bytes);
        else
          html += LinkOpen(link) + Text(bytes) + LinkClose(link);
      }
      html += "\n";
    }
    html += "</pre>\n";
    if (a.scan.textCut) html += "<p class=\"note\" lang=\"en\">The text goes on; this copy of it stops here.</p>\n";
    return html;
  }

  std::string Referrers(const SurveyedArticle& a) const {
    std::vector<std::string> items;
    std::set<std::string> seen;
    for (const Referrer& r : a.referrers) {
      std::string item;
      if (r.kind == Referrer::Kind::kIcon)
        item = "<a href=\"" + std::string(IndexPageName) + "#icon-" + std::to_string(r.icon) + "\">icon " +
               std::to_string(r.icon) + "</a>";
      else if (r.kind == Referrer::Kind::kLink)
        item = "<a href=\"" + ArticlePageName(r.from) + "\"" + LangAttribute(r.from) + ">" +
               HtmlEscaped(HeadingOf(r.from)) + "</a>";
      if (!item.empty() && seen.insert(item).second) items.push_back(item);
    }
    std::string html = "<p class=\"note\" lang=\"en\"><span class=\"file\">" + a.name + "</span>";
    if (!items.empty()) {
      html += " · opened by ";
      for (size_t i = 0; i < items.size(); ++i) html += (i ? ", " : "") + items[i];
    }
    return html + "</p>\n";
  }

  bool WriteArticle(const SurveyedArticle& a, uint32_t& images) {
    const std::vector<RenderedPage> pages = renderer_.Pages(a.name, a.scan.Rows());
    const std::string heading = HeadingOf(a.id);
    std::string html = Head(heading, LanguageOf(a.id));
    html += "<nav lang=\"en\"><a href=\"" + std::string(IndexPageName) + "\">Reading screen</a></nav>\n";
    html += "<h1>" + HtmlEscaped(heading) + "</h1>\n" + Referrers(a);
    html += "<main class=\"article\">\n<div class=\"pages\">\n";
    for (size_t p = 0; p < pages.size(); ++p) {
      const uint32_t number = uint32_t(p + 1);
      const std::string image = PageImageName(a.id, number);
      if (!out_.WriteImage(image, pages[p].panel)) return false;
      ++images;
      const int32_t top = pages[p].topLine;
      const std::string of = std::to_string(number) + " of " + std::to_string(pages.size());
      html += "<figure class=\"page\" id=\"page-" + std::to_string(number) + "\">\n" +
              LinkedPicture("panel", image, PanelWidth, PanelHeight, heading + ", page " + of,
                            PageSpots(pages[p].cells, 0, 0)) +
              "<figcaption lang=\"en\">Page " + of + ": rows " + std::to_string(top + 1) + " to " +
              std::to_string(top + article::PageRows) + "</figcaption>\n</figure>\n";
    }
    html += "</div>\n" + ArticleText(a) + "</main>\n</body>\n</html>\n";
    return Write(ArticlePageName(a.id), html);
  }

  bool WriteIndex() {
    std::string html = Head("Reading screen", LanguageOf(0));
    html += "<h1>" + HtmlEscaped(title_) + "</h1>\n";
    html += "<p class=\"note\" lang=\"en\">The reading screen as the reader shows it after start-up. Click the icon "
            "or a link in the text.</p>\n";
    if (reader_)
      html += "<p class=\"reader\" lang=\"en\"><a href=\"" + std::string(ReaderPageName) +
              "\">Read it as it ran</a>: the magazine in its own reader, in the browser.</p>\n";
    const article::ArticleId first = IconArticle(1);
    using app::layout::kIcon;
    std::vector<HotSpot> spots = {{uint32_t(kIcon.x), uint32_t(kIcon.y), uint32_t(kIcon.x + kIcon.w),
                                   uint32_t(kIcon.y + kIcon.h), first, "Icon 1: " + HeadingOf(first)}};
    for (HotSpot& spot : PageSpots(renderer_.EditorialCells(), uint32_t(article::PanelX), uint32_t(article::PanelY)))
      spots.push_back(std::move(spot));
    html += LinkedPicture("screen", ScreenImageName, video::ScreenWidth, video::ScreenHeight, "The reading screen",
                          spots);

    html += "<h2 lang=\"en\">Icons</h2>\n<ol class=\"icons\">\n";
    for (uint16_t i = 1; i <= IconCount; ++i) {
      const article::ArticleId id = IconArticle(i);
      const bool opens = survey_.Opens(id);
      const std::string heading = HtmlEscaped(HeadingOf(id));
      const std::string alt = "Icon " + std::to_string(i) + ": " + (opens ? heading : heading + ", absent");
      const std::string image = "<img src=\"" + IconImageName(i) + "\" width=\"76\" height=\"71\" alt=\"" + alt +
                                "\">";
      html += "<li id=\"icon-" + std::to_string(i) + "\"" + LangAttribute(id) + ">";
      if (opens)
        html += "<a class=\"icon\" href=\"" + ArticlePageName(id) + "\">" + image + heading + "</a>";
      else
        html += image + "<span class=\"absent\" data-target=\"" + std::to_string(id) + "\">" + heading + "</span>";
      html += "</li>\n";
    }
    html += "</ol>\n";

    const SurveyedArticle& editorial = survey_.Editorial();
    html += "<h2 lang=\"en\">Editorial</h2>\n";
    if (editorial.loaded) {
      html += "<p lang=\"en\"><a href=\"" + ArticlePageName(0) + "\">The editorial page by page</a></p>\n";
      html += "<div class=\"editorial\">\n" + ArticleText(editorial) + "</div>\n";
    } else {
      html += "<p class=\"absent\">" + std::string(EditorialName) + "</p>\n";
    }

    html += "<h2 lang=\"en\">Articles</h2>\n<ul class=\"articles\">\n";
    for (const SurveyedArticle& a : survey_.articles) {
      if (a.id == 0) continue;
      if (a.loaded)
        html += "<li><a href=\"" + ArticlePageName(a.id) + "\"" + LangAttribute(a.id) + ">" +
                HtmlEscaped(HeadingOf(a.id)) + "</a> <span class=\"file\">" + a.name + "</span></li>\n";
      else
        html += "<li><span class=\"absent\" data-target=\"" + std::to_string(a.id) + "\">" + a.name +
                "</span></li>\n";
    }
    html += "</ul>\n";

    html += "<h2 lang=\"en\">Pictures</h2>\n<p lang=\"en\"><a href=\"" + std::string(LogoImageName) +
            "\">The logo screen</a> · <a href=\"" + std::string(MenuImageName) + "\">The menu picture</a></p>\n";
    html += "</body>\n</html>\n";
    return Write(IndexPageName, html);
  }

  const Survey& survey_;
  ReaderRenderer& renderer_;
  OutputDirectory& out_;
  const CodePage page_;
  std::function<void(uint32_t, uint32_t, std::string_view)> progress_;
  std::string title_;
  std::map<article::ArticleId, Language> languages_;
  std::map<article::ArticleId, std::string> headings_;
  Language language_ = Language::kUnknown;
  std::optional<std::filesystem::path> reader_;
  std::shared_ptr<emu::MagazineSource> magazine_;
  ReaderFiles readerFiles_;
  std::string readerError_;
};

}  // namespace

std::string ArticlePageName(article::ArticleId id) {
  return id == 0 ? std::string("uvodnik.html") : "clanek-" + std::to_string(id) + ".html";
}

std::string PageImageName(article::ArticleId id, uint32_t page) {
  const std::string stem = id == 0 ? std::string("uvodnik") : "clanek-" + std::to_string(id);
  return std::string(ImagesDirectory) + "/" + stem + "-" + std::to_string(page) + ".png";
}

std::string IconImageName(uint16_t icon) { return std::string(ImagesDirectory) + "/icon-" + Number2(icon) + ".png"; }

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

ExportSummary ExportMagazine(const std::shared_ptr<emu::MagazineSource>& magazine, OutputDirectory& out,
                             const ExportOptions& options) {
  const Survey survey = SurveyMagazine(magazine, true);
  ExportSummary summary;
  summary.guess = GuessMagazineCodePage(survey);
  summary.codePage = options.codePage.value_or(summary.guess.page);
  ReaderRenderer renderer(magazine);
  if (!renderer.Started()) {
    summary.error = "the reader did not start on this magazine.";
    return summary;
  }
  SiteWriter writer(survey, renderer, out, summary.codePage);
  if (options.reader)
    writer.WithReader(*options.reader, magazine,
                      options.readerFiles ? *options.readerFiles : ChooseReaderFiles(*magazine));
  ExportSummary written = writer.Run(options.progress);
  written.guess = summary.guess;
  written.codePage = summary.codePage;
  return written;
}

}  // namespace folio::archive
