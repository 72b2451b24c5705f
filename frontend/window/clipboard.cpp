#include <vector>

#include "frontend/common/page_text.h"
#include "frontend/window/host.h"

namespace folio::frontend::window {

void WindowHost::CopyText(bool article) {
  if (pc_ == nullptr || !pc_->Text().Shown() || !Shown()) return;
  const emu::KeptText& kept = pc_->Text();
  archive::CodePage page;
  if (options_.codePage) {
    page = *options_.codePage;
  } else {
    std::vector<uint8_t> characters;
    for (uint16_t row = 0; row < kept.ArticleRowCount(); ++row) {
      const auto cells = kept.ArticleRow(row);
      characters.insert(characters.end(), cells.begin(), cells.end());
      characters.push_back(0);  // a row's end ends its last word
    }
    page = archive::GuessCodePage(characters).page;
  }
  const std::string text = article ? ArticleText(kept, page) : PageText(kept, page);
  // A clipboard that refuses the text leaves it as it was: nothing else depends on it.
  SDL_SetClipboardText(text.c_str());
}

}  // namespace folio::frontend::window
