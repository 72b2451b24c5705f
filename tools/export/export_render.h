// The magazine as the reader draws it, rendered by the reader's own code on
// an emulated PC: the reading screen after start-up, the full-screen
// pictures, the icons, and an article page by page as the text panel shows
// it, each as RGB pixels in the colours the screen shows them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "app/layout.h"
#include "platform/emu/magazine_source.h"
#include "article/article.h"

namespace folio::archive {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top first
};

inline constexpr uint32_t PanelWidth = app::layout::kTextPanel.w;
inline constexpr uint32_t PanelHeight = app::layout::kTextPanel.h;
// The reader draws no page whose first row lies past this: the scroll
// controls stop there, and so does the text store.
inline constexpr int16_t LastPageTop = article::MaxLastTopLine + 1;

// Where the pointer rests on the rendered reading screen: over no hot area,
// in the screen's bottom right corner.
inline constexpr uint16_t RestingPointerX = 632, RestingPointerY = 472;

struct RenderedPage {
  int16_t topLine = 0;
  Image panel;  // the text panel, PanelWidth x PanelHeight
  std::array<article::Cell, article::PageRows * article::PageColumns> cells{};  // the page map
};

class ReaderRenderer {
 public:
  // Starts the reader over the magazine directory: the start-up with a click
  // on the logo screen, then one frame of the interaction loop.
  explicit ReaderRenderer(const std::shared_ptr<emu::MagazineSource>& magazine);
  ~ReaderRenderer();
  ReaderRenderer(const ReaderRenderer&) = delete;
  ReaderRenderer& operator=(const ReaderRenderer&) = delete;

  // False when the reader's start-up stopped (it never does on the
  // emulated PC this renderer sets up; kept for safety).
  bool Started() const;

  // The screen after start-up and the first frame, and the editorial's page
  // map then.
  const Image& ReadingScreen() const;
  const std::array<article::Cell, article::PageRows * article::PageColumns>& EditorialCells() const;

  // A full-screen picture as the reader shows it, in its own colours.
  Image Picture(std::string_view fileName);
  // Icon i (1 to 22) as the icon browser draws it over the menu picture.
  Image Icon(uint16_t i);
  // The article's pages of 27 rows, from row 0, until `rows` rows are shown
  // (the last page starting at LastPageTop at the latest), drawn as the
  // reader draws them, in the reading screen's colours.
  std::vector<RenderedPage> Pages(std::string_view fileName, uint64_t rows);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace folio::archive
