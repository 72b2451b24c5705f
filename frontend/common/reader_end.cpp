/*
 * Steers the emulated PC's input once Begin is called and notes the return to text mode as the
 * shutdown. Throughout, it tracks whether port 60 has been read since graphics mode was last set.
 */
#include "frontend/common/reader_end.h"

namespace folio::frontend {

namespace {

constexpr uint16_t kGraphicsMode = platform::DisplayAdapter::kGraphicsMode;

}  // namespace

void ReaderEnd::OnVideoMode(uint16_t mode) {
  if (mode == kGraphicsMode) frameSinceGraphics_ = false;
  if (begun_ && mode == platform::DisplayAdapter::kTextMode) shutDown_ = true;
}

void ReaderEnd::OnPort60Read(emu::EmulatedPc& pc) {
  if (pc.VideoMode() == kGraphicsMode) frameSinceGraphics_ = true;
  if (!begun_) return;
  pc.SetMouseButton(emu::MouseButton::kLeft, false);
  pc.KeyEvent(emu::scan::kEsc, false);
}

void ReaderEnd::OnPoll(emu::EmulatedPc& pc) {
  // Port 60 reads release the button, so a later logo needs it pressed again.
  if (begun_ && AtLogo(pc)) pc.SetMouseButton(emu::MouseButton::kLeft, true);
}

void ReaderEnd::Begin(emu::EmulatedPc& pc) {
  begun_ = true;
  pc.SetMouseButton(emu::MouseButton::kRight, false);
  pc.SetMouseButton(emu::MouseButton::kLeft, !frameSinceGraphics_);
  pc.KeyEvent(emu::scan::kEsc, false);
}

bool ReaderEnd::AtLogo(const emu::EmulatedPc& pc) const {
  // Setting graphics mode again clears the flag, so this can become true more than once.
  return pc.VideoMode() == kGraphicsMode && !frameSinceGraphics_;
}

}  // namespace folio::frontend
