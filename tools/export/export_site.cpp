#include "tools/export/export_site.h"

#include <cstdio>
#include <set>
#include <vector>

#include "tools/common/archive_files.h"
#include "tools/common/archive_magazine.h"

namespace folio::archive {

namespace {

using article::Cell;
constexpr uint32_t kColumns = article::PageColumns;
constexpr uint32_t kCellWidth = 8, kCellHeight = 16;

constexpr char kStyleSheet[] = R"css(body { background: #101018; color: #d8d8e0; font-family: sans-serif; margin: 1.5em; }
a { color: #8cc8ff; }
nav { margin-bottom: 1em; }
h1, h2 { font-weight: normal; }
.screen img, .page img { display: block; image-rendering: pixelated; border: 1px solid #303040; }
.article { display: flex; flex-wrap: wrap; gap: 2em; align-items: flex-start; }
.page { margin: 0 0 1.5em 0; }
.page figcaption { font-size: 0.85em; color: #9090a0; margin-top: 0.3em; }
pre.text { font-family: "DejaVu Sans Mono", monospace; font-size: 15px; line-height: 1.35;
           background: #000; color: #e0e0e0; padding: 1em; margin: 0; white-space: pre; overflow-x: auto; }
pre.text a { color: #ffd060; }
.absent { color: #c07070; text-decoration: line-through dotted; }
.absent::after { content: " (absent)"; font-size: 0.8em; text-decoration: none; }
ol.icons { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 0.8em; }
ol.icons li { width: 90px; text-align: center; font-size: 0.85em; }
ol.icons img { display: block; margin: 0 auto 0.2em auto; }
ul.articles { columns: 14em; }
.note { color: #9090a0; font-size: 0.9em; }
)css";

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

class SiteWriter {
 public:
  SiteWriter(const Survey& survey, ReaderRenderer& renderer, OutputDirectory& out, const ExportOptions& options)
      : survey_(survey), renderer_(renderer), out_(out), options_(options) {
    const std::string name = survey.directory.filename().string();
    title_ = name.empty() ? survey.directory.string() : name;
  }

  ExportSummary Run() {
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
    Progress(done, total, IndexPageName);
    if (!WriteIndex()) return Failed(summary);
    Progress(total, total, "done");
    summary.ok = true;
    return summary;
  }

 private:
  ExportSummary Failed(ExportSummary& summary) {
    summary.ok = false;
    summary.error = out_.Error();
    return summary;
  }

  void Progress(uint32_t done, uint32_t total, std::string_view what) {
    if (options_.progress) options_.progress(done, total, what);
  }

  bool Write(std::string_view name, std::string_view text) { return out_.WriteText(name, text); }

  std::string Text(const std::vector<uint8_t>& bytes) const { return HtmlEscaped(Decode(options_.codePage, bytes)); }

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

  std::string Head(const std::string& heading) const {
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlEscaped(heading) + " – " +
           HtmlEscaped(title_) + "</title>\n<link rel=\"stylesheet\" href=\"" + StyleSheetName +
           "\">\n<link rel=\"icon\" href=\"" + IconImageName(1) + "\">\n</head>\n<body>\n";
  }

  bool WritePictures() {
    if (!out_.WriteImage(ScreenImageName, renderer_.ReadingScreen())) return false;
    for (uint16_t i = 1; i <= IconCount; ++i)
      if (!out_.WriteImage(IconImageName(i), renderer_.Icon(i))) return false;
    if (!out_.WriteImage(LogoImageName, renderer_.Picture("vornlogo.sec"))) return false;
    return out_.WriteImage(MenuImageName, renderer_.Picture("menu.tga"));
  }

  // Image-map areas over the link cells of a page; (dx, dy) places the
  // panel within the image.
  std::string MapAreas(const std::array<Cell, article::PageRows * article::PageColumns>& cells, uint32_t dx,
                       uint32_t dy) const {
    std::string html;
    for (const CellRun& run : LinkRuns(cells)) {
      const uint32_t x0 = dx + kCellWidth * run.column, y0 = dy + kCellHeight * run.row;
      const uint32_t x1 = x0 + kCellWidth * run.length, y1 = y0 + kCellHeight;
      std::string alt = Trimmed(Decode(options_.codePage, run.characters));
      if (alt.empty()) alt = "link to " + ArticleFileName(run.target);
      const bool opens = survey_.Opens(run.target);
      if (!opens) alt += " (" + ArticleFileName(run.target) + " is absent)";
      html += "<area shape=\"rect\" coords=\"" + std::to_string(x0) + "," + std::to_string(y0) + "," +
              std::to_string(x1) + "," + std::to_string(y1) + "\"";
      if (opens) html += " href=\"" + ArticlePageName(run.target) + "\"";
      html += " data-target=\"" + std::to_string(run.target) + "\" alt=\"" + HtmlEscaped(alt) + "\" title=\"" +
              HtmlEscaped(alt) + "\">\n";
    }
    return html;
  }

  std::string ArticleText(const SurveyedArticle& a) const {
    const std::vector<std::vector<TextCell>>& lines = a.scan.lines;
    size_t count = lines.size();
    // The row that the end mark closes after a final line break is no line.
    if (count > 1 && lines.back().empty()) --count;
    std::string html = "<pre class=\"text\">";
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
    if (a.scan.textCut) html += "<p class=\"note\">The text goes on; this copy of it stops here.</p>\n";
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
        item = "<a href=\"" + ArticlePageName(r.from) + "\">" + ArticleLabel(r.from) + "</a>";
      if (!item.empty() && seen.insert(item).second) items.push_back(item);
    }
    if (items.empty()) return {};
    std::string html = "<p class=\"note\">Opened by ";
    for (size_t i = 0; i < items.size(); ++i) html += (i ? ", " : "") + items[i];
    return html + ".</p>\n";
  }

  bool WriteArticle(const SurveyedArticle& a, uint32_t& images) {
    const std::vector<RenderedPage> pages = renderer_.Pages(a.name, a.scan.Rows());
    std::string html = Head(a.name);
    html += "<nav><a href=\"" + std::string(IndexPageName) + "\">Reading screen</a></nav>\n";
    html += "<h1>" + a.name + "</h1>\n" + Referrers(a);
    html += "<div class=\"article\">\n<div class=\"pages\">\n";
    for (size_t p = 0; p < pages.size(); ++p) {
      const uint32_t number = uint32_t(p + 1);
      const std::string image = PageImageName(a.id, number);
      if (!out_.WriteImage(image, pages[p].panel)) return false;
      ++images;
      const std::string map = "page-" + std::to_string(number) + "-links";
      const int32_t top = pages[p].topLine;
      html += "<figure class=\"page\" id=\"page-" + std::to_string(number) + "\">\n<img src=\"" + image +
              "\" width=\"" + std::to_string(PanelWidth) + "\" height=\"" + std::to_string(PanelHeight) +
              "\" usemap=\"#" + map + "\" alt=\"" + a.name + ", page " + std::to_string(number) + " of " +
              std::to_string(pages.size()) + "\">\n<map name=\"" + map + "\">\n" + MapAreas(pages[p].cells, 0, 0) +
              "</map>\n<figcaption>Page " + std::to_string(number) + " of " + std::to_string(pages.size()) +
              ": rows " + std::to_string(top + 1) + " to " + std::to_string(top + article::PageRows) +
              "</figcaption>\n</figure>\n";
    }
    html += "</div>\n" + ArticleText(a) + "</div>\n</body>\n</html>\n";
    return Write(ArticlePageName(a.id), html);
  }

  bool WriteIndex() {
    std::string html = Head("Reading screen");
    html += "<h1>" + HtmlEscaped(title_) + "</h1>\n";
    html += "<p class=\"note\">The reading screen as the reader shows it after start-up. Click the icon or a link "
            "in the text.</p>\n";
    const article::ArticleId first = IconArticle(1);
    html += "<div class=\"screen\">\n<img src=\"" + std::string(ScreenImageName) + "\" width=\"" +
            std::to_string(video::ScreenWidth) + "\" height=\"" + std::to_string(video::ScreenHeight) +
            "\" usemap=\"#screen-links\" alt=\"The reading screen\">\n<map name=\"screen-links\">\n";
    html += "<area shape=\"rect\" coords=\"20,17,96,88\"" +
            (survey_.Opens(first) ? " href=\"" + ArticlePageName(first) + "\"" : std::string()) +
            " data-target=\"" + std::to_string(first) + "\" alt=\"Icon 1: " + ArticleFileName(first) +
            "\" title=\"Icon 1: " + ArticleFileName(first) + "\">\n";
    html += MapAreas(renderer_.EditorialCells(), uint32_t(article::PanelX), uint32_t(article::PanelY));
    html += "</map>\n</div>\n";

    html += "<h2>Icons</h2>\n<ol class=\"icons\">\n";
    for (uint16_t i = 1; i <= IconCount; ++i) {
      const article::ArticleId id = IconArticle(i);
      const std::string image = "<img src=\"" + IconImageName(i) + "\" width=\"76\" height=\"71\" alt=\"Icon " +
                                std::to_string(i) + "\">";
      html += "<li id=\"icon-" + std::to_string(i) + "\">";
      if (survey_.Opens(id))
        html += "<a class=\"icon\" href=\"" + ArticlePageName(id) + "\">" + image + ArticleFileName(id) + "</a>";
      else
        html += image + "<span class=\"absent\" data-target=\"" + std::to_string(id) + "\">" + ArticleFileName(id) +
                "</span>";
      html += "</li>\n";
    }
    html += "</ol>\n";

    const SurveyedArticle& editorial = survey_.Editorial();
    html += "<h2>Editorial</h2>\n";
    if (editorial.loaded) {
      html += "<p><a href=\"" + ArticlePageName(0) + "\">The editorial page by page</a></p>\n";
      html += "<div class=\"editorial\">\n" + ArticleText(editorial) + "</div>\n";
    } else {
      html += "<p class=\"absent\">" + std::string(EditorialName) + "</p>\n";
    }

    html += "<h2>Articles</h2>\n<ul class=\"articles\">\n";
    for (const SurveyedArticle& a : survey_.articles) {
      if (a.id == 0) continue;
      if (a.loaded)
        html += "<li><a href=\"" + ArticlePageName(a.id) + "\">" + a.name + "</a></li>\n";
      else
        html += "<li><span class=\"absent\" data-target=\"" + std::to_string(a.id) + "\">" + a.name +
                "</span></li>\n";
    }
    html += "</ul>\n";

    html += "<h2>Pictures</h2>\n<p><a href=\"" + std::string(LogoImageName) + "\">The logo screen</a> · <a href=\"" +
            std::string(MenuImageName) + "\">The menu picture</a></p>\n";
    html += "</body>\n</html>\n";
    return Write(IndexPageName, html);
  }

  const Survey& survey_;
  ReaderRenderer& renderer_;
  OutputDirectory& out_;
  const ExportOptions& options_;
  std::string title_;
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
  ReaderRenderer renderer(magazine);
  if (!renderer.Started()) {
    ExportSummary summary;
    summary.error = "the reader did not start on this magazine.";
    return summary;
  }
  return SiteWriter(survey, renderer, out, options).Run();
}

}  // namespace folio::archive
