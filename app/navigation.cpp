#include <algorithm>
#include <charconv>

#include "app/app.h"

namespace folio::app {

namespace {

// Steps of two rows that a page request takes at most: 26 of the 27 rows,
// so that one row stays in view and the rows reached are the controls' own.
constexpr int16_t kPageSteps = 13;

}  // namespace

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

void Reader::ShowHistoryEntry(article::ArticleId id) {
  if (id == 0) {
    ShowArticle("uvodnik.txt");
    return;
  }
  // "clanek." and at most three digits: built in place, no heap.
  char name[16] = "clanek.";
  constexpr size_t kPrefix = 7;
  const std::to_chars_result end = std::to_chars(name + kPrefix, name + sizeof name, unsigned(id));
  ShowArticle(std::string_view(name, size_t(end.ptr - name)));
}

void Reader::ShowArticle(std::string_view fileName) {
  store_.LoadArticle(fileName);
  topLine_ = 0;
  page_.ShowPage(topLine_);
  pageDirty_ = true;
  page_.DrawPage();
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
        row = static_cast<int16_t>(row - 2);
      break;
    case Request::kStepDown:
    case Request::kPageDown:
      for (int16_t step = 0; step < (request == Request::kPageDown ? kPageSteps : 1) && row < last; ++step)
        row = static_cast<int16_t>(row + 2);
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
}

}  // namespace folio::app
