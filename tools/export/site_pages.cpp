/*
 * Turns a surveyed magazine into the HTML pieces its pages are put together from. The constructor
 * works out the title, headings and languages once, and the const methods only look them up. Head,
 * Navigation and Foot frame a page; ArticleText fills it, with links from LinkOpen and LinkClose
 * and characters from Text. Whether the magazine stands in a collection decides the search box,
 * its script and the page's policy.
 */
#include "tools/export/site_pages.h"

#include "tools/export/export_site.h"
#include "tools/export/page_text.h"
#include "tools/export/site_search.h"

namespace folio::archive {

// The survey is held by reference, not copied, so it must outlive this object. Articles that were
// not loaded get no entry in the maps and are left to the fallbacks of LanguageOf and HeadingOf.
SitePages::SitePages(const Survey& survey, CodePage page, std::optional<CollectionPlace> collection)
    : survey_(survey), page_(page), collection_(std::move(collection)) {
  // A path that ends in a slash, such as mags/07/, has an empty file name; the whole path then
  // serves as the name.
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

std::string SitePages::LanguageOf(article::ArticleId id) const {
  const auto it = languages_.find(id);
  Language language = it == languages_.end() ? Language::kUnknown : it->second;
  if (language == Language::kUnknown) language = language_;
  return language == Language::kUnknown ? "und" : std::string(LanguageTag(language));
}

std::string SitePages::LangAttribute(article::ArticleId id) const { return " lang=\"" + LanguageOf(id) + "\""; }

std::string SitePages::HeadingOf(article::ArticleId id) const {
  const auto it = headings_.find(id);
  return it != headings_.end() ? it->second : id == 0 ? std::string(EditorialName) : ArticleFileName(id);
}

std::string SitePages::LinkOpen(article::ArticleId target) const {
  if (survey_.Opens(target))
    return "<a class=\"link\" href=\"" + ArticlePageName(target) + "\" data-target=\"" + std::to_string(target) +
           "\">";
  return "<span class=\"absent\" data-target=\"" + std::to_string(target) + "\" title=\"" +
         ArticleFileName(target) + " is not in this copy of the magazine\">";
}

// Asks the survey the same question as LinkOpen, so both must be given the same target for the
// tags to match.
std::string SitePages::LinkClose(article::ArticleId target) const {
  return survey_.Opens(target) ? "</a>" : "</span>";
}

std::string SitePages::Head(const std::string& heading, const std::string& lang) const {
  return "<!DOCTYPE html>\n<html lang=\"" + lang + "\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         HtmlEscaped(heading) + " – " + HtmlEscaped(title_) + "</title>\n" + PolicyMeta(collection_.has_value()) +
         "<link rel=\"stylesheet\" href=\"" +
         StyleSheetName + "\">\n<link rel=\"icon\" href=\"" + IconImageName(1) + "\">\n</head>\n<body>\n";
}

std::string SitePages::Navigation(bool toIndex) const {
  std::string links;
  if (collection_) links = "<a href=\"../" + std::string(IndexPageName) + "\">Library</a>";
  if (toIndex)
    links += (links.empty() ? "" : " · ") + std::string("<a href=\"") + IndexPageName + "\">Reading screen</a>";
  std::string html = links.empty() ? std::string() : "<nav lang=\"en\">" + links + "</nav>\n";
  if (collection_) html += SearchBox("../", collection_->withReader);
  return html;
}

std::string SitePages::Foot() const {
  // The script looks up the search form as it starts, so a collection page that ends with this
  // also needs Navigation's box.
  return (collection_ ? SearchScriptTag("../") : std::string()) + "</body>\n</html>\n";
}

std::string SitePages::Text(const std::vector<uint8_t>& bytes) const { return HtmlEscaped(Decode(page_, bytes)); }

std::string SitePages::ArticleText(const SurveyedArticle& a) const {
  const std::vector<std::vector<TextCell>>& lines = a.scan.lines;
  size_t count = lines.size();
  // The row that the end mark closes after a final line break is no line.
  if (count > 1 && lines.back().empty()) --count;
  std::string html = "<pre class=\"text\"" + LangAttribute(a.id) + ">";
  for (size_t i = 0; i < count; ++i) {
    const std::vector<TextCell>& line = lines[i];
    size_t k = 0;
    // Neighbouring cells with the same link make one element: links 0, 0, 180, 180, 0 give plain
    // text, one link to 180, plain text. A link that runs over a line break is opened anew on the
    // next line, since each line is grouped by itself.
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

}  // namespace folio::archive
