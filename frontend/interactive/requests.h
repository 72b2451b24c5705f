// The conveniences the front ends offer beyond the reader's own inputs: the
// keys and the wheel that scroll and go back, as the reader's requests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.h"
#include "platform/scan_codes.h"

namespace folio::frontend {

using Request = platform::HostRequests::Request;

// Requests queued by a front end's events, taken by the reader once a
// frame. A full queue drops new requests: a burst of wheel turns cannot
// pile up.
class RequestQueue final : public platform::HostRequests {
 public:
  static constexpr size_t kCapacity = 16;

  Request NextRequest() override;
  void Push(Request request);
  void Clear() { count_ = 0; }

 private:
  std::array<Request, kCapacity> queue_{};
  size_t first_ = 0, count_ = 0;
};

// The request of a key (its USB usage) pressed with the given modifiers:
// Page Up and Page Down, the arrows up and down, Home and End scroll;
// Backspace and Alt+Left go back, Alt+Right forward. Nothing for other keys.
std::optional<Request> RequestForKey(uint32_t hidUsage, const platform::scan::Modifiers& modifiers);
// The request of a wheel turn: up (positive) scrolls up, down scrolls down.
std::optional<Request> RequestForWheel(int32_t y);

}  // namespace folio::frontend
