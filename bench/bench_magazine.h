// The magazine the benchmarks run on: every resource file of the reader,
// with sprites that have transparent pixels as drawn ones do, and articles
// of 200 rows with links.
#pragma once

#include <filesystem>

namespace folio::bench {

// Rows of every article written, and the id of the one the benchmarks open.
inline constexpr int kArticleRows = 200;
inline constexpr int kBenchArticle = 180;

// Writes the magazine into dir (which must exist): both pictures, the five
// pointer images, both sprite sets, the font, "uvodnik.txt" and
// "clanek.176" to "clanek.226".
void WriteBenchMagazine(const std::filesystem::path& dir);

}  // namespace folio::bench
