#include "frontend/common/page_text.h"
#include "frontend/window/host.h"

namespace folio::frontend::window {

void WindowHost::CopyText(bool article) {
  if (pc_ == nullptr || !pc_->Text().Shown() || !Shown()) return;
  TakeArticle();  // an article loaded since the frame began counts in the guess
  const emu::KeptText& kept = pc_->Text();
  const std::string text = article ? ArticleText(kept, headings_.Page()) : PageText(kept, headings_.Page());
  // A clipboard that refuses the text leaves it as it was: nothing else depends on it.
  SDL_SetClipboardText(text.c_str());
}

}  // namespace folio::frontend::window
