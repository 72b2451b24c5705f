/*
 * Builds the front page as one string, from the head to the foot, and hands it to the output in a
 * single write whose result is returned. The survey decides how a target appears: one that opens
 * becomes a link to its page, an icon or listed article that does not becomes a span with its id
 * in data-target. The links over the screen picture come from two places, the fixed rectangle of
 * icon 1 and the link cells of the editorial, and are merged into one list before the picture is
 * made.
 */
#include "app/layout.h"
#include "tools/export/export_site.h"
#include "tools/export/linked_picture.h"
#include "tools/export/page_text.h"
#include "tools/export/site_pages.h"

namespace folio::archive {

bool WriteIndexPage(const SitePages& site, ReaderRenderer& renderer, OutputDirectory& out,
                    const std::optional<std::string>& readerLink) {
  const Survey& survey = site.survey();
  std::string html = site.Head("Reading screen", site.LanguageOf(0));
  html += site.Navigation(false) + "<h1>" + HtmlEscaped(site.title()) + "</h1>\n";
  html += "<p class=\"note\" lang=\"en\">The reading screen as the reader shows it after start-up. Click the icon "
          "or a link in the text.</p>\n";
  if (readerLink)
    html += "<p class=\"reader\" lang=\"en\"><a href=\"" + HtmlEscaped(*readerLink) +
            "\">Read it as it ran</a>: the magazine in its own reader, in the browser.</p>\n";
  const article::ArticleId first = IconArticle(1);
  using app::layout::kIcon;
  // The right and bottom edges lie just outside the icon (x + w, y + h), as in the spots from
  // PageSpots. The label stays plain text, because LinkedPicture escapes it.
  std::vector<HotSpot> spots = {{uint32_t(kIcon.x), uint32_t(kIcon.y), uint32_t(kIcon.x + kIcon.w),
                                 uint32_t(kIcon.y + kIcon.h), first, "Icon 1: " + site.HeadingOf(first)}};
  // The cells count from the panel's corner, so its position on the screen is added: a link in
  // column 3 starts 24 pixels right of PanelX.
  for (HotSpot& spot : PageSpots(site.codePage(), renderer.EditorialCells(), uint32_t(article::PanelX),
                                 uint32_t(article::PanelY)))
    spots.push_back(std::move(spot));
  html += LinkedPicture(site, "screen", ScreenImageName, video::ScreenWidth, video::ScreenHeight,
                        "The reading screen", spots);

  html += "<h2 lang=\"en\">Icons</h2>\n<ol class=\"icons\">\n";
  // Icons are numbered from 1, so IconCount itself is included.
  for (uint16_t i = 1; i <= IconCount; ++i) {
    const article::ArticleId id = IconArticle(i);
    const bool opens = survey.Opens(id);
    // Escaped once here for both uses below, the alt text and the visible heading. A second pass
    // would turn &amp; into &amp;amp;.
    const std::string heading = HtmlEscaped(site.HeadingOf(id));
    const std::string alt = "Icon " + std::to_string(i) + ": " + (opens ? heading : heading + ", absent");
    const std::string image = "<img src=\"" + IconImageName(i) + "\" width=\"76\" height=\"71\" alt=\"" + alt +
                              "\">";
    html += "<li id=\"icon-" + std::to_string(i) + "\"" + site.LangAttribute(id) + ">";
    if (opens)
      html += "<a class=\"icon\" href=\"" + ArticlePageName(id) + "\">" + image + heading + "</a>";
    else
      html += image + "<span class=\"absent\" data-target=\"" + std::to_string(id) + "\">" + heading + "</span>";
    html += "</li>\n";
  }
  html += "</ol>\n";

  const SurveyedArticle& editorial = survey.Editorial();
  html += "<h2 lang=\"en\">Editorial</h2>\n";
  if (editorial.loaded) {
    html += "<p lang=\"en\"><a href=\"" + ArticlePageName(0) + "\">The editorial page by page</a></p>\n";
    // ArticleText is put in as it is, since escaping it here would show its tags as text.
    html += "<div class=\"editorial\">\n" + site.ArticleText(editorial) + "</div>\n";
  } else {
    html += "<p class=\"absent\">" + std::string(EditorialName) + "</p>\n";
  }

  html += "<h2 lang=\"en\">Articles</h2>\n<ul class=\"articles\">\n";
  for (const SurveyedArticle& a : survey.articles) {
    // Id 0 is the editorial, which has its own section above.
    if (a.id == 0) continue;
    if (a.loaded)
      html += "<li><a href=\"" + ArticlePageName(a.id) + "\"" + site.LangAttribute(a.id) + ">" +
              HtmlEscaped(site.HeadingOf(a.id)) + "</a> <span class=\"file\">" + a.name + "</span></li>\n";
    else
      html += "<li><span class=\"absent\" data-target=\"" + std::to_string(a.id) + "\">" + a.name +
              "</span></li>\n";
  }
  html += "</ul>\n";

  html += "<h2 lang=\"en\">Pictures</h2>\n<p lang=\"en\"><a href=\"" + std::string(LogoImageName) +
          "\">The logo screen</a> · <a href=\"" + std::string(MenuImageName) + "\">The menu picture</a></p>\n";
  html += site.Foot();
  return out.WriteText(IndexPageName, html);
}

}  // namespace folio::archive
