// The static website of a magazine: the reading screen after start-up with
// the icons and the editorial, one page per reachable article with its text
// panel rendered page by page (image maps over the links) beside its text
// decoded to UTF-8, and the pictures as PNG files. No page needs a script,
// and every reference stays inside the site.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "article/article.h"
#include "platform/emu/magazine_source.h"
#include "frontend/common/codepage.h"
#include "frontend/common/codepage_guess.h"
#include "tools/export/export_output.h"
#include "tools/export/reader_magazine.h"

namespace folio::archive {

// Names inside the site, built from ids alone. The editorial is id 0.
std::string ArticlePageName(article::ArticleId id);               // "clanek-180.html", "uvodnik.html"
std::string PageImageName(article::ArticleId id, uint32_t page);  // "images/clanek-180-1.png"
std::string IconImageName(uint16_t icon);                         // "images/icon-01.png"
inline constexpr char ScreenImageName[] = "images/screen.png";
inline constexpr char LogoImageName[] = "images/logo.png";
inline constexpr char MenuImageName[] = "images/menu.png";
inline constexpr char IndexPageName[] = "index.html";
inline constexpr char StyleSheetName[] = "style.css";
inline constexpr char ReaderFolder[] = "reader";
inline constexpr char ReaderMagazineFolder[] = "reader/magazine";
inline constexpr char ReaderPageName[] = "reader/index.html";
inline constexpr char CoverImageName[] = "images/cover.png";

// A magazine's folder within a collection (folio-export --collection): the
// pages link back to the library (../index.html) and carry its search box,
// the article pages mark what the search index takes, a cover is drawn, and
// with `withReader` the magazine's files for the browser reader go into
// magazine/ and the index links to the collection's one reader,
// ../reader/index.html?magazine=../FOLDER/magazine/.
struct CollectionPlace {
  std::string folder;
  bool withReader = false;
};
inline constexpr char CollectionMagazineFolder[] = "magazine";
// The reader's page opened at an article's row: `readerLink` (the page's
// address), then "#article=180&row=0", the editorial's ID being "uvodnik".
std::string ReaderPlaceLink(const std::string& readerLink, article::ArticleId id, int32_t row);

struct ExportOptions {
  // The texts' code page; when not given, the one they read best in.
  std::optional<CodePage> codePage;
  // A built browser reader (the folder `make web` writes): when given, the
  // site carries it in reader/, with the magazine's own files in
  // reader/magazine/, and the index links to it.
  std::optional<std::filesystem::path> reader;
  // The magazine's files for the reader, when chosen already
  // (ChooseReaderFiles); else they are chosen as the reader is written.
  std::optional<ReaderFiles> readerFiles;
  // Set when the site is a magazine's folder of a collection (then `reader`
  // is not set: the collection carries it).
  std::optional<CollectionPlace> collection;
  // Told what is being done, in a few words, as the work goes on.
  std::function<void(uint32_t done, uint32_t total, std::string_view what)> progress;
};

struct ExportSummary {
  bool ok = false;
  std::string error;  // one sentence when not ok
  uint32_t articles = 0;  // article pages written, the editorial's included
  uint32_t pageImages = 0;
  uint32_t absent = 0;    // reachable articles that the directory lacks
  CodePageGuess guess;    // the code page found from the texts
  CodePage codePage = CodePage::kKamenicky;  // the one the texts were decoded through
};

// Whether the source holds any file of the reader: a resource, the
// editorial or an icon's article. A site of nothing is no site.
bool HoldsAnything(emu::MagazineSource& source);

ExportSummary ExportMagazine(const std::shared_ptr<emu::MagazineSource>& magazine, OutputDirectory& out,
                             const ExportOptions& options);

}  // namespace folio::archive
