// The text panel as the reader last told it (platform::PanelText): the page
// shown and the open article, their character bytes row by row and where
// each link stands, kept for the front ends that offer them as text.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace folio::emu {

// A run of cells on one row that opens an article: its row, its first and
// last column (from 0), and the link byte, the article's id.
struct TextLink {
  uint16_t row;
  uint8_t firstColumn;
  uint8_t lastColumn;
  uint8_t article;

  bool operator==(const TextLink&) const = default;
};

class KeptText final : public platform::PanelText {
 public:
  static constexpr uint16_t kColumns = platform::PanelText::kColumns;

  void ArticleLoaded(uint8_t article, std::span<const uint8_t> cells) override;
  void PageShown(int16_t topLine, std::span<const uint8_t, 2 * kPageCells> cells) override;

  // Whether a page has been shown yet.
  bool Shown() const { return shown_; }
  int16_t TopLine() const { return topLine_; }
  // Row r (0 to 26) of the page: its 61 character bytes.
  std::span<const uint8_t, kColumns> PageRow(uint16_t row) const {
    return std::span<const uint8_t, kColumns>(page_.data() + size_t{kColumns} * row, kColumns);
  }
  // The page's links, row by row, left to right; rows are the page's.
  const std::vector<TextLink>& PageLinks() const { return pageLinks_; }
  // Rises whenever the page's bytes or links change, and only then.
  uint32_t PageVersion() const { return pageVersion_; }

  // The number of the article the reader opened last (0: the editorial).
  uint8_t Article() const { return articleNumber_; }
  // The open article's rows, as many as it fills (up to the store's end).
  uint16_t ArticleRowCount() const { return uint16_t(article_.size() / kColumns); }
  std::span<const uint8_t, kColumns> ArticleRow(uint16_t row) const {
    return std::span<const uint8_t, kColumns>(article_.data() + size_t{kColumns} * row, kColumns);
  }
  // Its links; rows are the article's.
  const std::vector<TextLink>& ArticleLinks() const { return articleLinks_; }
  uint32_t ArticleVersion() const { return articleVersion_; }

 private:
  bool shown_ = false;
  int16_t topLine_ = 0;
  std::vector<uint8_t> pageCells_;  // as told: link byte, character byte
  std::vector<uint8_t> page_ = std::vector<uint8_t>(kPageCells);
  std::vector<TextLink> pageLinks_;
  uint32_t pageVersion_ = 0;
  uint8_t articleNumber_ = 0;
  std::vector<uint8_t> articleCells_;
  std::vector<uint8_t> article_;
  std::vector<TextLink> articleLinks_;
  uint32_t articleVersion_ = 0;
};

}  // namespace folio::emu
