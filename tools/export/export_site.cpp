/*
 * Renders one magazine and writes its website. ExportMagazine surveys the articles, settles the
 * code page and starts the renderer; WriteSite then sends everything through one OutputDirectory,
 * which has to be opened with its images folder. The link to the browser reader is made up before
 * the article pages, because they are given it too. The first failure ends the work and leaves
 * what was already written in place.
 */
#include "tools/export/export_site.h"

#include <cstdio>

#include "tools/common/archive_magazine.h"
#include "tools/export/reader_magazine.h"
#include "tools/export/site_pages.h"
#include "tools/export/site_reader.h"
#include "tools/export/site_style.h"

namespace folio::archive {

namespace {

// Two digits at least, so icon 1 becomes "icon-01.png" and the files sort by number.
std::string Number2(uint32_t n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", n);
  return text;
}

// The logo screen a quarter of its size each way, each pixel the mean of
// the 4 × 4 it stands for: the cover a library shows.
Image Cover(const Image& logo) {
  constexpr uint32_t kStep = 4;
  Image cover;
  // Whole division drops what is left over at the right and bottom edges: 640 × 480 becomes 160 ×
  // 120, and so would 642 × 480.
  cover.width = logo.width / kStep;
  cover.height = logo.height / kStep;
  cover.rgb.resize(size_t(cover.width) * cover.height * 3);
  for (uint32_t y = 0; y < cover.height; ++y)
    for (uint32_t x = 0; x < cover.width; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        uint32_t sum = 0;
        for (uint32_t dy = 0; dy < kStep; ++dy)
          for (uint32_t dx = 0; dx < kStep; ++dx)
            sum += logo.rgb[((size_t(y) * kStep + dy) * logo.width + x * kStep + dx) * 3 + c];
        // The mean is rounded down: eight samples of 255 and eight of 0 add up to 2040, which
        // gives 127. The greatest sum is 16 × 255 = 4080, so the result fits a byte.
        cover.rgb[(size_t(y) * cover.width + x) * 3 + c] = uint8_t(sum / (kStep * kStep));
      }
  return cover;
}

bool WritePictures(ReaderRenderer& renderer, OutputDirectory& out, bool cover) {
  if (!out.WriteImage(ScreenImageName, renderer.ReadingScreen())) return false;
  for (uint16_t i = 1; i <= IconCount; ++i)
    if (!out.WriteImage(IconImageName(i), renderer.Icon(i))) return false;
  // Rendered once and used twice, for the logo itself and for the cover made from it.
  const Image logo = renderer.Picture("vornlogo.sec");
  if (!out.WriteImage(LogoImageName, logo)) return false;
  if (cover && !out.WriteImage(CoverImageName, Cover(logo))) return false;
  return out.WriteImage(MenuImageName, renderer.Picture("menu.tga"));
}

// The style sheet and the pictures, each article's page, the browser reader
// when asked for, and the index last, told to `progress` as they go.
ExportSummary WriteSite(const std::shared_ptr<emu::MagazineSource>& magazine, const Survey& survey,
                        ReaderRenderer& renderer, OutputDirectory& out, CodePage page, const ExportOptions& options) {
  const SitePages site(survey, page, options.collection);
  ExportSummary summary;
  std::string readerError;
  // An empty readerError means that the output directory failed and has the sentence. The counts
  // gathered so far go back with the error.
  const auto failed = [&] {
    summary.ok = false;
    summary.error = readerError.empty() ? out.Error() : readerError;
    return summary;
  };
  const auto progress = [&](uint32_t done, uint32_t total, std::string_view what) {
    if (options.progress) options.progress(done, total, what);
  };
  std::vector<const SurveyedArticle*> present;
  // The pointers lead into the survey, which has to outlive them. An article that was not loaded
  // gets no page and is only counted.
  for (const SurveyedArticle& a : survey.articles) {
    if (a.loaded)
      present.push_back(&a);
    else
      ++summary.absent;
  }
  // One step for the pictures, one for each article present, and one shared by the browser reader
  // and the index. With 50 articles the total is 52: the pictures show 0/52, the first article
  // 1/52, the index 51/52.
  const uint32_t total = uint32_t(present.size()) + 2;
  uint32_t done = 0;
  progress(done, total, "pictures and icons");
  if (!out.WriteText(StyleSheetName, SiteStyleSheet(options.collection.has_value())) ||
      !WritePictures(renderer, out, options.collection.has_value()))
    return failed();
  ++done;
  const bool sharedReader = options.collection && options.collection->withReader;
  std::optional<std::string> readerLink;
  if (options.reader) readerLink = ReaderPageName;
  // From the magazine's folder the shared reader lies one level up, and the query tells it which
  // magazine to open: for the folder "vol-3" it starts "?magazine=../vol-3/".
  if (sharedReader)
    readerLink = "../" + std::string(ReaderPageName) + "?magazine=../" + options.collection->folder + "/" +
                 CollectionMagazineFolder + "/";
  for (const SurveyedArticle* a : present) {
    progress(done, total, a->name);
    uint32_t images = 0;
    if (!WriteArticlePage(site, renderer, out, *a, images, readerLink)) return failed();
    ++summary.articles;
    summary.pageImages += images;
    ++done;
  }
  if (options.reader || sharedReader) {
    progress(done, total, "the browser reader");
    const ReaderFiles files = options.readerFiles ? *options.readerFiles : ChooseReaderFiles(*magazine);
    // Three states: unset is success, a sentence is the fault itself, and an empty string says
    // that `out` holds the sentence, as after a failed MakeFolder.
    std::optional<std::string> fault;
    if (options.reader)
      fault = WriteBrowserReader(*options.reader, *magazine, files, out);
    else if (!out.MakeFolder(CollectionMagazineFolder))
      fault = std::string();
    else
      fault = WriteReaderMagazine(*magazine, files, out, CollectionMagazineFolder);
    if (fault) {
      readerError = *fault;
      return failed();
    }
  }
  progress(done, total, IndexPageName);
  // Coming last, the index is missing from a new directory when anything before it failed.
  if (!WriteIndexPage(site, renderer, out, readerLink)) return failed();
  progress(total, total, "done");
  summary.ok = true;
  return summary;
}

}  // namespace

// Wider than emu::HoldsMagazine: the editorial alone, or a single article that an icon leads to,
// is enough.
bool HoldsAnything(emu::MagazineSource& source) {
  if (emu::HoldsMagazine(source)) return true;
  const auto present = [&](const std::string& name) {
    const std::optional<emu::SourceEntry> entry = source.Find(name);
    // A folder that happens to have the right name does not count.
    return entry && entry->kind == emu::SourceEntryKind::kRegular;
  };
  if (present(EditorialName)) return true;
  for (uint16_t icon = 1; icon <= IconCount; ++icon)
    if (present(ArticleFileName(IconArticle(icon)))) return true;
  return false;
}

// The place goes after "#", so it can follow a link that already has a query: article 12 at row 40
// adds "#article=12&row=40". Id 0 is written as a word, as in the file names below.
std::string ReaderPlaceLink(const std::string& readerLink, article::ArticleId id, int32_t row) {
  return readerLink + "#article=" + (id == 0 ? std::string("uvodnik") : std::to_string(id)) +
         "&row=" + std::to_string(row);
}

std::string ArticlePageName(article::ArticleId id) {
  return id == 0 ? std::string("uvodnik.html") : "clanek-" + std::to_string(id) + ".html";
}

// Article 7, page 2 gives "clanek-7-2.png" in the images folder. The stem matches the one in
// ArticlePageName, so a page and its pictures can be told to belong together.
std::string PageImageName(article::ArticleId id, uint32_t page) {
  const std::string stem = id == 0 ? std::string("uvodnik") : "clanek-" + std::to_string(id);
  return std::string(ImagesDirectory) + "/" + stem + "-" + std::to_string(page) + ".png";
}

std::string IconImageName(uint16_t icon) { return std::string(ImagesDirectory) + "/icon-" + Number2(icon) + ".png"; }

ExportSummary ExportMagazine(const std::shared_ptr<emu::MagazineSource>& magazine, OutputDirectory& out,
                             const ExportOptions& options) {
  const Survey survey = SurveyMagazine(magazine, true);
  ExportSummary summary;
  // Guessed even when the code page is given, because the caller compares the two to warn of a
  // choice that reads badly.
  summary.guess = GuessMagazineCodePage(survey);
  summary.codePage = options.codePage.value_or(summary.guess.page);
  ReaderRenderer renderer(magazine);
  if (!renderer.Started()) {
    summary.error = "the reader did not start on this magazine.";
    return summary;
  }
  ExportSummary written = WriteSite(magazine, survey, renderer, out, summary.codePage, options);
  // WriteSite fills a summary of its own that knows neither value, so both are put in here, after
  // a failure as well.
  written.guess = summary.guess;
  written.codePage = summary.codePage;
  return written;
}

}  // namespace folio::archive
