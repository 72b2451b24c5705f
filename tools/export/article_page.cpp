/*
 * Writes an article's HTML page together with a picture of each of its screen pages.
 * WriteArticlePage renders the rows, then builds the HTML as one string from top to bottom: head,
 * navigation, heading, referrers, figures, text and foot. Each picture is written as its figure is
 * added and the HTML goes out last, so a failed picture ends the work with no page written.
 */
#include <set>

#include "tools/export/export_site.h"
#include "tools/export/linked_picture.h"
#include "tools/export/page_text.h"
#include "tools/export/site_pages.h"

namespace folio::archive {

namespace {

// Where the article is opened from: the icons and the articles whose links
// lead to it, each named once.
std::string Referrers(const SitePages& site, const SurveyedArticle& a) {
  std::vector<std::string> items;
  // The set finds repeats while the vector keeps the order of a.referrers. Two links from the same
  // article give the same HTML string and so one entry; a start-up referrer leaves the string
  // empty and is passed over.
  std::set<std::string> seen;
  for (const Referrer& r : a.referrers) {
    std::string item;
    if (r.kind == Referrer::Kind::kIcon)
      item = "<a href=\"" + std::string(IndexPageName) + "#icon-" + std::to_string(r.icon) + "\">icon " +
             std::to_string(r.icon) + "</a>";
    else if (r.kind == Referrer::Kind::kLink)
      item = "<a href=\"" + ArticlePageName(r.from) + "\"" + site.LangAttribute(r.from) + ">" +
             HtmlEscaped(site.HeadingOf(r.from)) + "</a>";
    if (!item.empty() && seen.insert(item).second) items.push_back(item);
  }
  std::string html = "<p class=\"note\" lang=\"en\"><span class=\"file\">" + a.name + "</span>";
  if (!items.empty()) {
    html += " · opened by ";
    for (size_t i = 0; i < items.size(); ++i) html += (i ? ", " : "") + items[i];
  }
  return html + "</p>\n";
}

}  // namespace

bool WriteArticlePage(const SitePages& site, ReaderRenderer& renderer, OutputDirectory& out,
                      const SurveyedArticle& a, uint32_t& images,
                      const std::optional<std::string>& readerLink) {
  const std::vector<RenderedPage> pages = renderer.Pages(a.name, a.scan.Rows());
  const std::string heading = site.HeadingOf(a.id);
  std::string html = site.Head(heading, site.LanguageOf(a.id));
  html += site.Navigation(true);
  if (readerLink)
    html += "<p class=\"reader\" lang=\"en\"><a href=\"" + HtmlEscaped(ReaderPlaceLink(*readerLink, a.id, 0)) +
            "\">Read it as it ran</a>: this article in the magazine's own reader.</p>\n";
  // In a collection the search index takes the heading and the article, not
  // the navigation and its search box.
  const bool indexed = site.collection().has_value();
  // The article's ID goes with each search result, for its link into the reader.
  if (indexed)
    html += "<div class=\"indexed\" data-pagefind-body data-pagefind-meta=\"article:" +
            (a.id == 0 ? std::string("uvodnik") : std::to_string(a.id)) + "\">\n";
  html += "<h1>" + HtmlEscaped(heading) + "</h1>\n" + Referrers(site, a);
  html += "<main class=\"article\">\n<div class=\"pages\">\n";
  for (size_t p = 0; p < pages.size(); ++p) {
    const uint32_t number = uint32_t(p + 1);
    const std::string image = PageImageName(a.id, number);
    // `images` goes up after a picture is written, and the caller's total runs on across calls
    // since it is not reset here.
    if (!out.WriteImage(image, pages[p].panel)) return false;
    ++images;
    // topLine counts from 0 and the caption from 1: a top line of 40 is captioned from row 41 on.
    const int32_t top = pages[p].topLine;
    const std::string of = std::to_string(number) + " of " + std::to_string(pages.size());
    html += "<figure class=\"page\" id=\"page-" + std::to_string(number) + "\">\n" +
            LinkedPicture(site, "panel", image, PanelWidth, PanelHeight, heading + ", page " + of,
                          PageSpots(site.codePage(), pages[p].cells, 0, 0)) +
            "<figcaption lang=\"en\">Page " + of + ": rows " + std::to_string(top + 1) + " to " +
            std::to_string(top + article::PageRows) + "</figcaption>\n</figure>\n";
  }
  // The closing div pairs with the one opened under the same `indexed` test above.
  html += "</div>\n" + site.ArticleText(a) + "</main>\n" + (indexed ? "</div>\n" : "") + site.Foot();
  return out.WriteText(ArticlePageName(a.id), html);
}

}  // namespace folio::archive
