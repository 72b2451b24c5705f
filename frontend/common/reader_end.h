// An end of the run that the host asks for (the window closed, a stop
// signal, the display lost): the reader is driven to its own end, as the
// release of Esc ends it, so that its shutdown writes the result file with
// what the reader holds. The host skips the delays that remain.
#pragma once

#include <cstdint>

#include "platform/emu/machine.h"

namespace folio::frontend {

class ReaderEnd {
 public:
  // From the host's hooks of the same names, whether or not the end has begun.
  void OnVideoMode(uint16_t mode);
  // Once begun, every read of the keyboard port finds the release of Esc,
  // so the interaction loop ends at its next frame end.
  void OnPort60Read(emu::EmulatedPc& pc);
  // Once begun, the logo's wait, which only a click ends, finds the left
  // button down.
  void OnPoll(emu::EmulatedPc& pc);

  // Releases both buttons (but the left one while the logo waits) and Esc.
  void Begin(emu::EmulatedPc& pc);
  bool Begun() const { return begun_; }
  // From the end's beginning until the reader's shutdown returns the display
  // to text mode: a read pending meanwhile is given up, so that a file
  // system that does not answer cannot hold the end. The shutdown's own
  // write of the result file then waits as any call does.
  bool GivesUpWaits() const { return begun_ && !shutDown_; }
  // The shutdown has returned the display to text mode since the end began.
  bool ShutDown() const { return shutDown_; }
  // For a new run on the same host.
  void Restart() { *this = ReaderEnd(); }

 private:
  // No frame since the graphics mode was set: the logo waits for its click.
  bool AtLogo(const emu::EmulatedPc& pc) const;

  bool begun_ = false;
  bool shutDown_ = false;
  bool frameSinceGraphics_ = false;
};

}  // namespace folio::frontend
