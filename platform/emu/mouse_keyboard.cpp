// The mouse driver and the keyboard: port 60h and the BIOS key buffer.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/emu/machine_internal.h"

namespace folio::emu::detail {

namespace {

// ResetState copies these in whole, so a reset also undoes ranges the program set earlier.
constexpr EmulatedPc::MouseRanges kResetRanges{0, 639, 0, 199};
constexpr uint16_t kResetColumn = 320;
constexpr uint16_t kResetRow = 100;

// The 64-bit argument holds both int32_t and uint16_t callers without loss, so a negative position
// is clamped before it is narrowed. min must not exceed max, as std::clamp requires.
uint16_t ClampTo(int64_t value, uint16_t min, uint16_t max) {
  return static_cast<uint16_t>(std::clamp<int64_t>(value, min, max));
}

}  // namespace

MouseImpl::MouseImpl(Core& core) : core_(core) { ResetState(); }

// The held buttons are left alone, since a driver reset does not release them.
void MouseImpl::ResetState() {
  ranges_ = kResetRanges;
  column_ = kResetColumn;
  row_ = kResetRow;
}

void MouseImpl::Clamp() {
  column_ = ClampTo(column_, ranges_.columnMin, ranges_.columnMax);
  row_ = ClampTo(row_, ranges_.rowMin, ranges_.rowMax);
}

platform::MouseDriver::ResetResult MouseImpl::Reset() {
  core_.Poll();
  core_.Record("mouse.reset");
  if (!core_.config.mouse) return {0, 0};
  ResetState();
  return {kPresent, core_.config.mouseButtons};
}

platform::MouseDriver::State MouseImpl::GetPositionAndButtons() {
  core_.Poll();
  if (!core_.config.mouse) return {0, 0, 0};
  return {buttons_, column_, row_};
}

void MouseImpl::SetHorizontalRange(uint16_t min, uint16_t max) {
  core_.Poll();
  core_.Record("mouse.columns " + std::to_string(min) + " " + std::to_string(max));
  if (!core_.config.mouse) return;
  // Bounds given in reverse are put in order, which keeps min <= max for every later ClampTo.
  if (min > max) std::swap(min, max);
  ranges_.columnMin = min;
  ranges_.columnMax = max;
  // A narrower range moves the pointer at once: column 320 under a new range of 0 to 200 becomes
  // 200.
  Clamp();
}

void MouseImpl::SetVerticalRange(uint16_t min, uint16_t max) {
  core_.Poll();
  core_.Record("mouse.rows " + std::to_string(min) + " " + std::to_string(max));
  if (!core_.config.mouse) return;
  if (min > max) std::swap(min, max);
  ranges_.rowMin = min;
  ranges_.rowMax = max;
  Clamp();
}

void MouseImpl::Move(int32_t column, int32_t row) {
  column_ = ClampTo(column, ranges_.columnMin, ranges_.columnMax);
  row_ = ClampTo(row, ranges_.rowMin, ranges_.rowMax);
}

void MouseImpl::SetButton(MouseButton button, bool down) {
  // The button's number is its bit: button 1 gives mask 2.
  const uint16_t bit = static_cast<uint16_t>(1u << static_cast<uint8_t>(button));
  buttons_ = static_cast<uint16_t>(down ? (buttons_ | bit) : (buttons_ & ~bit));
}

bool KeyboardImpl::KeyWaiting() {
  core_.Poll();
  return !buffer_.empty();
}

// Polls again for as long as the buffer is empty, so the wait ends when a KeyEvent has queued a
// press.
uint16_t KeyboardImpl::ReadKey() {
  for (;;) {
    core_.Poll();
    if (!buffer_.empty()) {
      const uint16_t key = buffer_.front();
      buffer_.pop_front();
      return key;
    }
  }
}

// Pressing code 1Eh with character 61h sets the port to 1Eh and queues 1E61h; releasing it sets
// the port to 9Eh and queues nothing. With the buffer full the press still shows at the port, but
// the queue drops it.
void KeyboardImpl::KeyEvent(uint8_t scanCode, bool pressed, uint8_t character) {
  const uint8_t code = scanCode & static_cast<uint8_t>(~scan::kReleaseBit);
  port60_ = pressed ? code : static_cast<uint8_t>(code | scan::kReleaseBit);
  if (pressed && buffer_.size() < kBufferEntries) {
    buffer_.push_back(static_cast<uint16_t>((code << 8) | character));
  }
}

}  // namespace folio::emu::detail
