#include "tools/export/export_site.h"

#include <cstdio>

#include "tools/common/archive_magazine.h"
#include "tools/export/site_pages.h"
#include "tools/export/site_reader.h"
#include "tools/export/site_style.h"

namespace folio::archive {

namespace {

std::string Number2(uint32_t n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", n);
  return text;
}

bool WritePictures(ReaderRenderer& renderer, OutputDirectory& out) {
  if (!out.WriteImage(ScreenImageName, renderer.ReadingScreen())) return false;
  for (uint16_t i = 1; i <= IconCount; ++i)
    if (!out.WriteImage(IconImageName(i), renderer.Icon(i))) return false;
  if (!out.WriteImage(LogoImageName, renderer.Picture("vornlogo.sec"))) return false;
  return out.WriteImage(MenuImageName, renderer.Picture("menu.tga"));
}

// The style sheet and the pictures, each article's page, the browser reader
// when asked for, and the index last, told to `progress` as they go.
ExportSummary WriteSite(const std::shared_ptr<emu::MagazineSource>& magazine, const Survey& survey,
                        ReaderRenderer& renderer, OutputDirectory& out, CodePage page, const ExportOptions& options) {
  const SitePages site(survey, page);
  ExportSummary summary;
  std::string readerError;
  const auto failed = [&] {
    summary.ok = false;
    summary.error = readerError.empty() ? out.Error() : readerError;
    return summary;
  };
  const auto progress = [&](uint32_t done, uint32_t total, std::string_view what) {
    if (options.progress) options.progress(done, total, what);
  };
  std::vector<const SurveyedArticle*> present;
  for (const SurveyedArticle& a : survey.articles) {
    if (a.loaded)
      present.push_back(&a);
    else
      ++summary.absent;
  }
  const uint32_t total = uint32_t(present.size()) + 2;
  uint32_t done = 0;
  progress(done, total, "pictures and icons");
  if (!out.WriteText(StyleSheetName, SiteStyleSheet()) || !WritePictures(renderer, out)) return failed();
  ++done;
  for (const SurveyedArticle* a : present) {
    progress(done, total, a->name);
    uint32_t images = 0;
    if (!WriteArticlePage(site, renderer, out, *a, images)) return failed();
    ++summary.articles;
    summary.pageImages += images;
    ++done;
  }
  if (options.reader) {
    progress(done, total, "the browser reader");
    const std::optional<std::string> fault = WriteBrowserReader(
        *options.reader, *magazine, options.readerFiles ? *options.readerFiles : ChooseReaderFiles(*magazine), out);
    if (fault) {
      readerError = *fault;
      return failed();
    }
  }
  progress(done, total, IndexPageName);
  if (!WriteIndexPage(site, renderer, out, options.reader.has_value())) return failed();
  progress(total, total, "done");
  summary.ok = true;
  return summary;
}

}  // namespace

std::string ArticlePageName(article::ArticleId id) {
  return id == 0 ? std::string("uvodnik.html") : "clanek-" + std::to_string(id) + ".html";
}

std::string PageImageName(article::ArticleId id, uint32_t page) {
  const std::string stem = id == 0 ? std::string("uvodnik") : "clanek-" + std::to_string(id);
  return std::string(ImagesDirectory) + "/" + stem + "-" + std::to_string(page) + ".png";
}

std::string IconImageName(uint16_t icon) { return std::string(ImagesDirectory) + "/icon-" + Number2(icon) + ".png"; }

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
  ExportSummary written = WriteSite(magazine, survey, renderer, out, summary.codePage, options);
  written.guess = summary.guess;
  written.codePage = summary.codePage;
  return written;
}

}  // namespace folio::archive
