/*
 * Makes the front page of a collection: the magazines, taken by value so that they can be sorted
 * here, become one list item each, followed by their count. The order comes from Compare, which
 * walks two names side by side and takes a run of digits as one number. NaturalLess calls it up to
 * twice and then falls back on the bytes, so that only identical names count as equal.
 */
#include "tools/export/library_page.h"

#include <algorithm>

#include "tools/export/export_site.h"
#include "tools/export/page_text.h"
#include "tools/export/site_search.h"

namespace folio::archive {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }
// Only A to Z change, so the bytes of UTF-8 letters pass through untouched and the locale plays no
// part.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// <0, 0 or >0 as a sorts before, with or after b; `ignoreCase` first.
int Compare(std::string_view a, std::string_view b, bool ignoreCase) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (Digit(a[i]) && Digit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && Digit(a[ei])) ++ei;
      while (ej < b.size() && Digit(b[ej])) ++ej;
      // Leading zeros do not count; then the longer run is the larger number.
      std::string_view x = a.substr(i, ei - i), y = b.substr(j, ej - j);
      while (x.size() > 1 && x[0] == '0') x.remove_prefix(1);
      while (y.size() > 1 && y[0] == '0') y.remove_prefix(1);
      // The runs are compared as text and not converted, so a number of any length cannot
      // overflow. In "issue 2" and "issue 10" the runs are "2" and "10": one digit against two, so
      // issue 2 comes first.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
      // Equal numbers may differ in length, as "007" and "7" do, hence an index for each name.
      i = ei;
      j = ej;
      continue;
    }
    const char x = ignoreCase ? Lower(a[i]) : a[i], y = ignoreCase ? Lower(b[j]) : b[j];
    // Compared as unsigned, because a signed char would put bytes from 0x80 up before the ASCII
    // letters.
    if (x != y) return (unsigned char)x < (unsigned char)y ? -1 : 1;
    ++i;
    ++j;
  }
  // One name has run out: the one with something left sorts after.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  const int folded = Compare(a, b, true);
  if (folded != 0) return folded < 0;
  const int exact = Compare(a, b, false);
  // "Issue 7" and "issue 7" are settled by the exact pass, 'I' being the smaller byte. "issue 07"
  // and "issue 7" are equal in both passes, so the plain bytes put "issue 07" first.
  return exact != 0 ? exact < 0 : a < b;
}

std::string LibraryPage(std::vector<ShelvedMagazine> magazines, std::string_view title, bool withReader) {
  std::sort(magazines.begin(), magazines.end(),
            [](const ShelvedMagazine& x, const ShelvedMagazine& y) { return NaturalLess(x.folder, y.folder); });
  const std::string name = HtmlEscaped(title);
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
                     name + "</title>\n" + PolicyMeta(true) + "<link rel=\"stylesheet\" href=\"" + StyleSheetName +
                     "\">\n</head>\n<body>\n";
  html += "<h1>" + name + "</h1>\n" + SearchBox("", withReader);
  html += "<ul class=\"library\">\n";
  for (const ShelvedMagazine& m : magazines) {
    const std::string folder = m.folder + "/";
    html += "<li><a href=\"" + folder + IndexPageName + "\"><img src=\"" + folder + CoverImageName +
            "\" width=\"160\" height=\"120\" alt=\"\"><span class=\"name\">" + HtmlEscaped(m.title) +
            "</span></a><br><span class=\"count\">" + std::to_string(m.articles) +
            (m.articles == 1 ? " article" : " articles") + "</span></li>\n";
  }
  html += "</ul>\n";
  html += "<p class=\"note\">" + std::to_string(magazines.size()) +
          (magazines.size() == 1 ? " magazine" : " magazines") + ".</p>\n";
  return html + SearchScriptTag("") + "</body>\n</html>\n";
}

}  // namespace folio::archive
