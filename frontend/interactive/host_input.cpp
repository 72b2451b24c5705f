#include "frontend/interactive/host_input.h"

namespace folio::frontend {

std::optional<platform::scan::PcKey> PcKeyOf(const HostKey& key) {
  return platform::scan::KeyOfUsage(key.usage, key.modifiers);
}

void HostInput::OnPoll() {
  skipFade_ = false;  // a fade never polls: it is over
  ++polls_;
  atFrameEnd_ = false;
  if (pollsSinceFrame_ < kIdlePolls) ++pollsSinceFrame_;
}

void HostInput::OnPort60Read() {
  skipFade_ = false;
  ++frames_;
  pollsSinceFrame_ = 0;
  atFrameEnd_ = true;
}

void HostInput::OnFileOpen() {
  skipFade_ = false;  // between two fades, the next picture is read
}

void HostInput::BeginDelay(bool takesTime) {
  inDelay_ = conveniences_ && takesTime;
  atFrameEnd_ = false;
}

void HostInput::Move(int32_t column, int32_t row) {
  if (stopped_) return;
  if (!waiting_.empty())
    Hold({Waiting::Kind::kMove, column, row});
  else
    MoveNow(column, row);
}

void HostInput::Button(emu::MouseButton which, bool down) {
  if (stopped_) return;
  if (!waiting_.empty() || (down && PressMustWait()))
    Hold({Waiting::Kind::kButton, int32_t(which), down ? 1 : 0});
  else
    ButtonNow(which, down);
}

void HostInput::Key(const HostKey& key, bool down, bool repeat) {
  if (stopped_) return;
  if (!waiting_.empty())
    Hold({Waiting::Kind::kKey, 0, 0, key, down, repeat});
  else
    KeyNow(key, down, repeat);
}

void HostInput::Wheel(int32_t y) {
  if (stopped_ || !conveniences_) return;
  if (!waiting_.empty())
    Hold({Waiting::Kind::kWheel, y});
  else
    WheelNow(y);
}

void HostInput::MoveNow(int32_t column, int32_t row) {
  if (!moved_ || column != column_ || row != row_) {
    moved_ = true;
    column_ = column;
    row_ = row;
    moveFrames_ = frames_;
    movePolls_ = polls_;
    moveAtFrameEnd_ = atFrameEnd_;
  }
  pc_->MoveMouse(column, row);
}

void HostInput::ButtonNow(emu::MouseButton which, bool down) {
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

void HostInput::KeyNow(const HostKey& key, bool down, bool repeat) {
  if (down && !repeat && inDelay_) skipFade_ = true;
  if (conveniences_ && down)
    if (const std::optional<Request> request = RequestForKey(key.usage, key.modifiers)) requests_.Push(*request);
  // A held key repeats its make code, as a keyboard's typematic repeat does.
  if (const std::optional<platform::scan::PcKey> pcKey = PcKeyOf(key))
    pc_->KeyEvent(pcKey->scanCode, down, down ? pcKey->character : 0);
}

void HostInput::WheelNow(int32_t y) {
  if (const std::optional<Request> request = RequestForWheel(y)) requests_.Push(*request);
}

// A move at a frame's end is read by the next frame; one within a frame
// may come after the frame has read the pointer, and is seen by the frame
// after. In a wait of the program's own, two polls see it.
bool HostInput::PressMustWait() const {
  if (!conveniences_ || !moved_ || inDelay_) return false;
  if (frames_ >= moveFrames_ + (moveAtFrameEnd_ ? 1 : 2)) return false;
  return !(Idle() && polls_ >= movePolls_ + 2);
}

void HostInput::Hold(const Waiting& input) {
  waiting_.push_back(input);
  if (waiting_.size() < kMaxWaiting) return;
  while (!waiting_.empty()) {
    Apply(waiting_.front());
    waiting_.pop_front();
  }
}

void HostInput::Apply(const Waiting& input) {
  switch (input.kind) {
    case Waiting::Kind::kMove: MoveNow(input.a, input.b); break;
    case Waiting::Kind::kButton: ButtonNow(emu::MouseButton(input.a), input.b != 0); break;
    case Waiting::Kind::kKey: KeyNow(input.key, input.down, input.repeat); break;
    case Waiting::Kind::kWheel: WheelNow(input.a); break;
  }
}

void HostInput::ApplyDueInput() {
  if (stopped_) return;
  while (!waiting_.empty()) {
    const Waiting& next = waiting_.front();
    if (next.kind == Waiting::Kind::kButton && next.b != 0 && PressMustWait()) break;
    Apply(next);
    waiting_.pop_front();
  }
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
  for (; !waiting_.empty(); waiting_.pop_front()) Apply(waiting_.front());
  stopped_ = true;
  buttons_ = {};
  swallowedButtons_ = {};
}

void HostInput::Restart() {
  requests_.Clear();
  polls_ = frames_ = 0;
  pollsSinceFrame_ = 0;
  stopped_ = false;
  inDelay_ = skipFade_ = atFrameEnd_ = false;
  moved_ = false;
  waiting_.clear();
  buttons_ = {};
  swallowedButtons_ = {};
}

}  // namespace folio::frontend
