// A survey of a magazine directory as the reader sees it: its resource
// files, and every article that the editorial, the icons and the links of
// reachable articles lead to, each loaded into the reader's own text store
// on an emulated PC and scanned byte by byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "article/article.h"
#include "tools/common/archive_article.h"
#include "tools/common/archive_files.h"
#include "frontend/common/codepage_guess.h"

namespace folio::archive {

inline constexpr const char* EditorialName = app::EditorialFile;
inline constexpr uint16_t IconCount = article::InterfaceSprites::IconCount;
inline constexpr uint32_t PictureBytes = 18 + 768 + 307200;
inline constexpr uint32_t PictureHeaderBytes = 18 + 768;

// "clanek." and the id in decimal, as the reader names an article.
std::string ArticleFileName(article::ArticleId id);
// The id that a file name of that form names (letter case ignored, no
// leading zeros), if any: 0 otherwise.
article::ArticleId ArticleIdOfName(std::string_view name);
// The article that icon i (1 to 22) opens.
inline article::ArticleId IconArticle(uint16_t icon) { return article::ArticleId(175 + icon); }

// A resource of the reader other than the articles.
struct ResourceFormat {
  const char* name;
  uint32_t size;   // its format's size
  uint16_t width;  // pointer images: the sprite's size, else 0
  uint16_t height;
};
// In the order the reader reads them.
const std::vector<ResourceFormat>& ReaderResources();

// What leads to an article: the editorial is reached by the start-up, an
// article by an icon or by a link of another article.
struct Referrer {
  enum class Kind : uint8_t { kStartUp, kIcon, kLink } kind = Kind::kStartUp;
  uint16_t icon = 0;            // kIcon
  article::ArticleId from = 0;  // kLink: 0 for the editorial
  LinkPlace place;              // kLink
};

struct SurveyedArticle {
  article::ArticleId id = 0;  // 0 for the editorial
  std::string name;
  Entry entry;
  std::vector<Referrer> referrers;
  bool loaded = false;  // the reader opens it

  // When loaded:
  ArticleScan scan;
  int16_t lastTopLine = 0;  // from the text store
  // The links as the store lays them out, with their place in the file.
  std::vector<LinkPlace> links;
  // Its text weighed for its code page and language.
  CodePageGuesser text;
};

struct Survey {
  std::filesystem::path directory;
  std::vector<Entry> resources;  // as ReaderResources()
  // The editorial first, then the articles by id.
  std::vector<SurveyedArticle> articles;
  // Entries named "clanek." and digits that the reader never opens, sorted:
  // nothing reachable links to them, or no id names them.
  std::vector<std::string> orphans;

  const SurveyedArticle* Find(article::ArticleId id) const;
  const SurveyedArticle& Editorial() const { return articles.front(); }
  // True when the article exists and opens.
  bool Opens(article::ArticleId id) const;
};

// keepText keeps each article's text by lines (for the export).
Survey SurveyMagazine(const std::shared_ptr<emu::MagazineSource>& magazine, bool keepText);
// The same for a directory.
Survey SurveyMagazine(const std::filesystem::path& directory, bool keepText);

// The code page of every article that the reader opens, from their texts.
CodePageGuess GuessMagazineCodePage(const Survey& survey);

// The name of a referrer for messages: "icon 3", "uvodnik.txt", "clanek.180".
std::string ReferrerName(const Referrer& referrer);

}  // namespace folio::archive
