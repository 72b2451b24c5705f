// Pictures with the magazine's links laid over them: each run of link cells
// of a page as a hot spot, and the HTML of a picture with an <a> over each
// hot spot (a <span> where the article is absent), placed in percentages of
// the picture so that it stays on its words at every scale.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "article/article.h"
#include "tools/export/site_pages.h"

namespace folio::archive {

// A link laid over a picture, in the picture's pixels.
struct HotSpot {
  uint32_t x0, y0, x1, y1;
  article::ArticleId target;
  std::string label;  // what the link shows, UTF-8
};

// The link runs of a page as hot spots; (dx, dy) places the panel within
// the picture.
std::vector<HotSpot> PageSpots(CodePage page,
                               const std::array<article::Cell, article::PageRows * article::PageColumns>& cells,
                               uint32_t dx, uint32_t dy);

// `kind` is the picture's class ("panel", "screen").
std::string LinkedPicture(const SitePages& site, const char* kind, const std::string& image, uint32_t width,
                          uint32_t height, const std::string& alt, const std::vector<HotSpot>& spots);

}  // namespace folio::archive
