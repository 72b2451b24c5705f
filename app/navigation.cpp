#include <charconv>

#include "app/app.h"

namespace folio::app {

void Reader::OpenArticle(article::ArticleId id) {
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

void Reader::ScrollTo(int16_t row) {
  topLine_ = row;
  page_.ShowPage(topLine_);
  pageDirty_ = true;
  page_.DrawPage();
}

}  // namespace folio::app
