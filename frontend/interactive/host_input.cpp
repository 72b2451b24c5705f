#include "frontend/interactive/host_input.h"

namespace folio::frontend {

std::optional<platform::scan::PcKey> PcKeyOf(const HostKey& key) {
  return platform::scan::KeyOfUsage(key.usage, key.modifiers);
}

void HostInput::OnPoll() {
  skipFade_ = false;  // a fade never polls: it is over
  ++polls_;
  if (pollsSinceFrame_ < kIdlePolls) ++pollsSinceFrame_;
}

void HostInput::OnPort60Read() {
  skipFade_ = false;
  ++frames_;
  pollsSinceFrame_ = 0;
}

void HostInput::OnFileOpen() {
  skipFade_ = false;  // between two fades, the next picture is read
}

void HostInput::Move(int32_t column, int32_t row) {
  if (stopped_) return;
  pc_->MoveMouse(column, row);
}

void HostInput::Button(emu::MouseButton which, bool down) {
  if (stopped_) return;
  Held& b = buttons_[size_t(which)];
  bool& swallowed = swallowedButtons_[size_t(which)];
  // A click during a fade finishes the fade and is spent on it, as the
  // reader, busy fading, would never have seen it.
  if (down && inDelay_) {
    skipFade_ = swallowed = true;
  } else if (down) {
    b = {true, false, polls_, frames_};
    pc_->SetMouseButton(which, true);
  } else if (swallowed) {
    swallowed = false;
  } else if (b.down) {
    b.releasePending = true;
  }
}

void HostInput::Key(const HostKey& key, bool down, bool repeat) {
  if (stopped_) return;
  if (down && !repeat && inDelay_) skipFade_ = true;
  if (conveniences_ && down)
    if (const std::optional<Request> request = RequestForKey(key.usage, key.modifiers)) requests_.Push(*request);
  // A held key repeats its make code, as a keyboard's typematic repeat does.
  if (const std::optional<platform::scan::PcKey> pcKey = PcKeyOf(key))
    pc_->KeyEvent(pcKey->scanCode, down, down ? pcKey->character : 0);
}

void HostInput::Wheel(int32_t y) {
  if (stopped_ || !conveniences_) return;
  if (const std::optional<Request> request = RequestForWheel(y)) requests_.Push(*request);
}

void HostInput::ApplyDueReleases() {
  if (stopped_) return;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    Held& b = buttons_[i];
    if (!b.releasePending) continue;
    if (frames_ > b.pressFrames || (Idle() && polls_ >= b.pressPolls + 2)) {
      b = {};
      pc_->SetMouseButton(emu::MouseButton(i), false);
    }
  }
}

void HostInput::Stop() {
  stopped_ = true;
  buttons_ = {};
  swallowedButtons_ = {};
}

void HostInput::Restart() {
  requests_.Clear();
  polls_ = frames_ = 0;
  pollsSinceFrame_ = 0;
  stopped_ = false;
  inDelay_ = skipFade_ = false;
  buttons_ = {};
  swallowedButtons_ = {};
}

}  // namespace folio::frontend
