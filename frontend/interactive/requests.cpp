/*
 * Keeps requests in a fixed ring, oldest first, and maps keys and wheel turns to them, with an
 * empty optional for input that maps to nothing.
 */
#include "frontend/interactive/requests.h"

namespace folio::frontend {

namespace usage = platform::scan::usage;

Request RequestQueue::NextRequest() {
  if (count_ == 0) return Request::kNone;
  const Request next = queue_[first_];
  first_ = (first_ + 1) % kCapacity;
  --count_;
  return next;
}

void RequestQueue::Push(Request request) {
  if (count_ == kCapacity) return;
  // With first_ at 14 and count_ at 3, the slot is 17 % 16 = 1, past the wrap.
  queue_[(first_ + count_) % kCapacity] = request;
  ++count_;
}

std::optional<Request> RequestForKey(uint32_t hidUsage, const platform::scan::Modifiers& modifiers) {
  if (modifiers.ctrl || modifiers.shift || modifiers.meta) return std::nullopt;
  switch (hidUsage) {
    case usage::kLeft: return modifiers.alt ? std::optional(Request::kBack) : std::nullopt;
    case usage::kRight: return modifiers.alt ? std::optional(Request::kForward) : std::nullopt;
    default: break;
  }
  // Alt is refused only here, since the left and right arrows above need it; Alt+Up gives nothing.
  if (modifiers.alt) return std::nullopt;
  switch (hidUsage) {
    case usage::kPageUp: return Request::kPageUp;
    case usage::kPageDown: return Request::kPageDown;
    case usage::kUp: return Request::kStepUp;
    case usage::kDown: return Request::kStepDown;
    case usage::kHome: return Request::kTop;
    case usage::kEnd: return Request::kEnd;
    case usage::kBackspace: return Request::kBack;
    default: return std::nullopt;
  }
}

std::optional<Request> RequestForWheel(int32_t y) {
  // Only the sign counts: a turn of 3 gives one step, as a turn of 1 does.
  if (y > 0) return Request::kStepUp;
  if (y < 0) return Request::kStepDown;
  return std::nullopt;
}

}  // namespace folio::frontend
