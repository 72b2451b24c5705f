#include "platform/emu/kept_text.h"

#include <algorithm>

namespace folio::emu {

namespace {

// The cells' characters and their links' runs (cells of one row in a row
// with the same link byte other than 0). Cells the same as those kept, as
// a held link gives in every frame, are not taken apart again. True when
// they differ.
bool Take(std::span<const uint8_t> cells, std::vector<uint8_t>& kept, std::vector<uint8_t>& characters,
          std::vector<TextLink>& links) {
  constexpr uint16_t kColumns = KeptText::kColumns;
  const size_t count = cells.size() / 2 - cells.size() / 2 % kColumns;
  cells = cells.first(2 * count);
  if (kept.size() == cells.size() && std::equal(cells.begin(), cells.end(), kept.begin())) return false;
  kept.assign(cells.begin(), cells.end());
  characters.resize(count);
  links.clear();
  for (size_t i = 0; i < count; ++i) {
    characters[i] = cells[2 * i + 1];
    const uint8_t link = cells[2 * i];
    if (link == 0) continue;
    const auto row = uint16_t(i / kColumns);
    const auto column = uint8_t(i % kColumns);
    if (!links.empty() && links.back().row == row && links.back().article == link &&
        links.back().lastColumn + 1 == column) {
      links.back().lastColumn = column;
    } else {
      links.push_back({row, column, column, link});
    }
  }
  return true;
}

}  // namespace

void KeptText::ArticleLoaded(uint8_t article, std::span<const uint8_t> cells) {
  const bool other = article != articleNumber_;
  articleNumber_ = article;
  if (Take(cells, articleCells_, article_, articleLinks_) || other) ++articleVersion_;
}

void KeptText::PageShown(int16_t topLine, std::span<const uint8_t, 2 * kPageCells> cells) {
  shown_ = true;
  topLine_ = topLine;
  if (Take(cells, pageCells_, page_, pageLinks_)) ++pageVersion_;
}

}  // namespace folio::emu
