#include <algorithm>
#include <charconv>

#include "app/app.h"

namespace folio::app {

namespace {

// Steps of two rows that a page request takes at most: 26 of the 27 rows,
// so that one row stays in view and the rows reached are the controls' own.
constexpr int16_t kPageSteps = 13;

}  // namespace

std::vector<std::string> ArticleFileNames() {
  std::vector<std::string> names{EditorialFile};
  for (uint16_t id = article::FirstArticleId; id <= article::LastArticleId; ++id)
    names.push_back(ArticleFilePrefix + std::to_string(id));
  return names;
}

void Reader::OpenArticle(article::ArticleId id) {
  if (historyLength_ != 0 && history_[historyAt_] != id) {
    historyLength_ = static_cast<uint16_t>(historyAt_ + 1);
    if (historyLength_ == kHistoryLength) {
      // Full: the oldest entry goes.
      std::copy(history_.begin() + 1, history_.end(), history_.begin());
      --historyLength_;
    }
    history_[historyLength_] = id;
    historyAt_ = historyLength_;
    ++historyLength_;
  }
  ShowHistoryEntry(id);
}

std::string_view Reader::ArticleFileName(article::ArticleId id, std::array<char, 16>& buffer) {
  if (id == 0) return EditorialFile;
  // The prefix and at most three digits: built in place, no heap.
  constexpr std::string_view kPrefix = ArticleFilePrefix;
  std::copy(kPrefix.begin(), kPrefix.end(), buffer.begin());
  const std::to_chars_result end =
      std::to_chars(buffer.data() + kPrefix.size(), buffer.data() + buffer.size(), unsigned(id));
  return std::string_view(buffer.data(), size_t(end.ptr - buffer.data()));
}

void Reader::ShowHistoryEntry(article::ArticleId id) {
  std::array<char, 16> buffer;
  articleShown_ = id;
  ShowArticle(ArticleFileName(id, buffer));
  TellPlace();
}

int16_t NearestReachableRow(int16_t row, int16_t lastTopLine) {
  // Down steps two rows while TopLine < LastTopLine, so an odd LastTopLine
  // lets even rows reach one past it; a right click reaches it, and steps
  // up from there give the odd rows.
  if (row <= 0 || lastTopLine <= 0) return 0;
  const bool odd = lastTopLine % 2 != 0;
  const int16_t deepest = odd ? static_cast<int16_t>(lastTopLine + 1) : lastTopLine;
  if (row >= deepest) return deepest;
  return odd ? row : static_cast<int16_t>(row - row % 2);
}

void Reader::GoToPlace(platform::Place place) {
  if (place.article != 0) {
    std::array<char, 16> buffer;
    platform::Runtime& runtime = platform_.runtime;
    const platform::Runtime::File file = runtime.Open(ArticleFileName(place.article, buffer));
    runtime.Close(file);
    // The row was the absent article's: the editorial is shown from its top.
    if (file == platform::Runtime::kNoFile) return;
    OpenArticle(place.article);
  }
  const int16_t row = NearestReachableRow(place.row, store_.LastTopLine());
  if (row != topLine_) ScrollTo(row);
}

void Reader::TellPlace() {
  if (platform_.places != nullptr) platform_.places->Shown(platform::Place{articleShown_, topLine_});
}

void Reader::ShowArticle(std::string_view fileName) {
  store_.LoadArticle(fileName);
  topLine_ = 0;
  page_.ShowPage(topLine_);
  // While the page's copy leaves the store mapped; the drawing maps the
  // background's pages.
  if (platform_.text != nullptr) TellArticle();
  pageDirty_ = true;
  page_.DrawPage();
  if (platform_.text != nullptr) TellPage();
}

void Reader::TellArticle() {
  if (!articleCells_) articleCells_ = std::make_unique<uint8_t[]>(size_t{article::TextStoreRows} * article::RowBytes);
  const uint32_t bytes = uint32_t{store_.ArticleRows()} * article::RowBytes;
  store_.CopyCells(0, articleCells_.get(), bytes);
  platform_.text->ArticleLoaded(articleShown_, std::span<const uint8_t>(articleCells_.get(), bytes));
}

void Reader::TellPage() {
  const auto* cells = reinterpret_cast<const uint8_t*>(page_.PageMap().data());
  platform_.text->PageShown(topLine_, std::span<const uint8_t, 2 * platform::PanelText::kPageCells>(
                                          cells, 2 * platform::PanelText::kPageCells));
}

void Reader::HandleRequest(platform::HostRequests::Request request) {
  using Request = platform::HostRequests::Request;
  // The controls' limits: up acts while TopLine > 1, down while TopLine < LastTopLine.
  const int16_t last = store_.LastTopLine();
  int16_t row = topLine_;
  switch (request) {
    case Request::kNone:
      return;
    case Request::kStepUp:
    case Request::kPageUp:
      for (int16_t step = 0; step < (request == Request::kPageUp ? kPageSteps : 1) && row > 1; ++step)
        row = static_cast<int16_t>(row - layout::kStepRows);
      break;
    case Request::kStepDown:
    case Request::kPageDown:
      for (int16_t step = 0; step < (request == Request::kPageDown ? kPageSteps : 1) && row < last; ++step)
        row = static_cast<int16_t>(row + layout::kStepRows);
      break;
    case Request::kTop:
      if (row > 1) row = 0;
      break;
    case Request::kEnd:
      if (row < last) row = last;
      break;
    case Request::kBack:
      if (historyAt_ > 0) ShowHistoryEntry(history_[--historyAt_]);
      return;
    case Request::kForward:
      if (historyAt_ + 1 < historyLength_) ShowHistoryEntry(history_[++historyAt_]);
      return;
  }
  if (row != topLine_) ScrollTo(row);
}

void Reader::ScrollTo(int16_t row) {
  topLine_ = row;
  page_.ShowPage(topLine_);
  pageDirty_ = true;
  page_.DrawPage();
  TellPlace();
  if (platform_.text != nullptr) TellPage();
}

}  // namespace folio::app
