/*
 * Turns the link cells of a text page into areas that can be clicked on a picture. Neighbouring
 * cells of one link are gathered into runs, each run becomes a rectangle in pixels labelled with
 * its decoded text, and the rectangles are written as elements over the image. The last step takes
 * any list of spots, so a caller may add its own to those found in the cells.
 */
#include "tools/export/linked_picture.h"

#include <cstdio>

#include "tools/export/export_site.h"
#include "tools/export/page_text.h"

namespace folio::archive {

namespace {

using article::Cell;
constexpr uint32_t kColumns = article::PageColumns;
// The size of a character cell in pixels; it has to match the rendered picture, or the areas slide
// off their words.
constexpr uint32_t kCellWidth = 8, kCellHeight = 16;

// A share of a length as a CSS percentage.
std::string Percent(uint32_t part, uint32_t whole) {
  char text[24];
  // The 100.0 makes this a floating-point division: 8 of 640 gives "1.2500%". `whole` must not be
  // zero.
  std::snprintf(text, sizeof text, "%.4f%%", 100.0 * part / whole);
  return text;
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
      // A cell joins the last run only with the same target, in the same row and directly beside
      // it. Link 7 in columns 10 to 14 and again in 16 gives two runs, of lengths 5 and 1. Without
      // the row test, a run ending in column 4 could go on in column 5 of a later row.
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

}  // namespace

std::vector<HotSpot> PageSpots(CodePage page, const std::array<Cell, article::PageRows * article::PageColumns>& cells,
                               uint32_t dx, uint32_t dy) {
  std::vector<HotSpot> spots;
  for (const CellRun& run : LinkRuns(cells)) {
    const uint32_t x0 = dx + kCellWidth * run.column, y0 = dy + kCellHeight * run.row;
    // The far edges are exclusive: with no offset, columns 10 to 14 of row 3 cover x 80 to 120 and
    // y 48 to 64.
    spots.push_back({x0, y0, x0 + kCellWidth * run.length, y0 + kCellHeight, run.target,
                     Trimmed(Decode(page, run.characters))});
  }
  return spots;
}

std::string LinkedPicture(const SitePages& site, const char* kind, const std::string& image, uint32_t width,
                          uint32_t height, const std::string& alt, const std::vector<HotSpot>& spots) {
  std::string html = "<div class=\"picture " + std::string(kind) + "\">\n<img src=\"" + image + "\" width=\"" +
                     std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" alt=\"" +
                     HtmlEscaped(alt) + "\">\n";
  for (const HotSpot& spot : spots) {
    const bool opens = site.survey().Opens(spot.target);
    // A run of blanks has an empty label after trimming; the target's heading then gives the area
    // a name.
    std::string label = spot.label.empty() ? "link to " + site.HeadingOf(spot.target) : spot.label;
    std::string title = opens ? site.HeadingOf(spot.target) : ArticleFileName(spot.target) + " is absent";
    const std::string place = "left:" + Percent(spot.x0, width) + ";top:" + Percent(spot.y0, height) +
                              ";width:" + Percent(spot.x1 - spot.x0, width) +
                              ";height:" + Percent(spot.y1 - spot.y0, height);
    // Label and title are escaped here, so spots must carry plain text.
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

}  // namespace folio::archive
