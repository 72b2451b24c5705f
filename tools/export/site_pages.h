// What every page of a magazine's site shares: its title, each article's
// heading and language, the links to articles (or the marks that they are
// absent), the page head and an article's text; and the writers of the
// article pages and of the index, the reading screen.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "article/article.h"
#include "tools/common/archive_magazine.h"
#include "frontend/common/codepage.h"
#include "frontend/common/codepage_guess.h"
#include "tools/export/export_output.h"
#include "tools/export/export_render.h"
#include "tools/export/export_site.h"

namespace folio::archive {

class SitePages {
 public:
  SitePages(const Survey& survey, CodePage page, std::optional<CollectionPlace> collection = std::nullopt);

  const Survey& survey() const { return survey_; }
  CodePage codePage() const { return page_; }
  // The magazine's name: its folder's, made readable.
  const std::string& title() const { return title_; }

  // The language tag of an article's text; the magazine's when its own text
  // does not tell, "und" (undetermined) when neither does.
  std::string LanguageOf(article::ArticleId id) const;
  // The same as an attribute: ` lang="cs"`.
  std::string LangAttribute(article::ArticleId id) const;
  // The article's heading, or its file name when the magazine lacks it.
  std::string HeadingOf(article::ArticleId id) const;

  // An opening tag of a link to the article, or of a mark that it is
  // absent, and the tag that closes it.
  std::string LinkOpen(article::ArticleId target) const;
  std::string LinkClose(article::ArticleId target) const;

  // The document's start, up to and with <body>.
  std::string Head(const std::string& heading, const std::string& lang) const;
  // The links at the top of a page: the library's and its search box in a
  // collection, and the reading screen's on an article's page.
  std::string Navigation(bool toIndex) const;
  // The document's end, the search script's in a collection.
  std::string Foot() const;
  const std::optional<CollectionPlace>& collection() const { return collection_; }
  // Magazine bytes as page text.
  std::string Text(const std::vector<uint8_t>& bytes) const;
  // An article's text as it reads, with its links.
  std::string ArticleText(const SurveyedArticle& a) const;

 private:
  const Survey& survey_;
  const CodePage page_;
  const std::optional<CollectionPlace> collection_;
  std::string title_;
  std::map<article::ArticleId, Language> languages_;
  std::map<article::ArticleId, std::string> headings_;
  Language language_ = Language::kUnknown;
};

// Writes the article's page and its page images (counted in `images`),
// with `readerLink` a link into the browser reader at the article; false
// when one cannot be written (out.Error() says why).
bool WriteArticlePage(const SitePages& site, ReaderRenderer& renderer, OutputDirectory& out,
                      const SurveyedArticle& a, uint32_t& images, const std::optional<std::string>& readerLink);

// Writes the index: the reading screen with its icon and links, the icons,
// the editorial, every article and the pictures; with `readerLink`, a link
// into the browser reader there.
bool WriteIndexPage(const SitePages& site, ReaderRenderer& renderer, OutputDirectory& out,
                    const std::optional<std::string>& readerLink);

}  // namespace folio::archive
