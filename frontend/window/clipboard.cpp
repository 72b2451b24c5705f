#include "frontend/common/page_text.h"
#include "frontend/window/host.h"

namespace folio::frontend::window {

void WindowHost::CopyText(bool article) {
  if (pc_ == nullptr || !pc_->Text().Shown() || !Shown()) return;
  const std::string text = article ? ArticleText(pc_->Text(), codePage_) : PageText(pc_->Text(), codePage_);
  // A clipboard that refuses the text leaves it as it was: nothing else depends on it.
  SDL_SetClipboardText(text.c_str());
}

}  // namespace folio::frontend::window
