/*
 * Picks the window's caption from the host's state and passes it to SDL only when the text differs
 * from the one last set. A running notice outranks the other captions unless comfort_ is off.
 */
#include "frontend/window/host.h"

#include <string>

namespace folio::frontend::window {

std::string WindowHost::Title() const {
  if (!comfort_) return "Folio";
  if (noticeUntil_ == 0 && !waiter_) return WindowTitle(magazineTitle_, "opening \"" + openingPath_ + "\"", false);
  if (noticeUntil_ == 0 && resumedAt_ && pc_->PlaceShown() == resumedAt_)
    return WindowTitle(magazineTitle_, ResumedTitle(articleTitle_, resumedAt_->row), false);
  return WindowTitle(magazineTitle_, noticeUntil_ != 0 ? notice_ : articleTitle_, false);
}

void WindowHost::UpdateTitle() {
  // Zero stands for no notice, so an expired one must be cleared before Title() reads it below.
  if (noticeUntil_ != 0 && MonotonicMicros() >= noticeUntil_) noticeUntil_ = 0;
  // Once the reader has left the place it resumed at, the title no longer says it.
  if (resumedAt_ && pc_ != nullptr && pc_->PlaceShown() && pc_->PlaceShown() != resumedAt_) resumedAt_.reset();
  if (!Shown()) return;
  std::string title = Title();
  if (title == shownTitle_) return;
  shownTitle_ = std::move(title);
  SDL_SetWindowTitle(window_, shownTitle_.c_str());
}

}  // namespace folio::frontend::window
