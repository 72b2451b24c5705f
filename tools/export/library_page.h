// The library of a collection: its page, each magazine's cover, name and
// number of articles with a link to its folder, in natural order (issue 2
// before issue 10), with the search box over them all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace folio::archive {

struct ShelvedMagazine {
  std::string folder;  // its folder in the collection, a plain name
  std::string title;   // its name, as page text
  uint32_t articles = 0;
};

// Whether a comes before b: runs of digits by their numbers, the rest by
// its bytes, letter case ignored first.
bool NaturalLess(std::string_view a, std::string_view b);

// The library page of the magazines (sorted here) under `title`.
std::string LibraryPage(std::vector<ShelvedMagazine> magazines, std::string_view title, bool withReader);

}  // namespace folio::archive
