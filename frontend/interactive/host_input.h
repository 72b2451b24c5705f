// What the interactive front ends (the window, the browser) do alike with
// their host's input and the program's polls, once each has turned its own
// events into these calls: the polls and frames that tell the program's
// own waits from its frames; a mouse button's press, seen by the PC at
// once, and its release, held until the press has been seen; a click or a
// key during a fade, which finishes it; a press that follows a move of the
// pointer, held until the program has ended a frame at the new place; the
// conveniences' keys and wheel, as the reader's requests; a key, as the PC
// keyboard's make or break code.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "frontend/interactive/requests.h"
#include "platform/emu/machine.h"
#include "platform/scan_codes.h"

namespace folio::frontend {

// Mouse and key-buffer polls in a row without a frame: the program is in a
// wait of its own (the logo's click wait).
inline constexpr uint32_t kIdlePolls = 50;
// How long one poll of such a wait gives the host, unless an event comes first.
inline constexpr uint32_t kIdleWaitMs = 5;

// A key of the host's as the PC keyboard's table knows keys: its USB usage,
// and the modifiers and locks in effect.
struct HostKey {
  uint32_t usage = 0;
  platform::scan::Modifiers modifiers{};
};

// The PC key a host key stands for, with the character a US layout gives
// under its modifiers; nothing for keys the PC does not see.
std::optional<platform::scan::PcKey> PcKeyOf(const HostKey& key);

class HostInput {
 public:
  // conveniences: inputs beyond the reader's own (off when strict): a
  // click or a key that finishes a fade, the paging keys, Back and Forward,
  // the wheel, and a press held back behind the move before it.
  explicit HostInput(bool conveniences) : conveniences_(conveniences) {}

  void Attach(emu::EmulatedPc& pc) { pc_ = &pc; }
  void Detach() { pc_ = nullptr; }
  // The conveniences' requests, for the machine's configuration; null without them.
  platform::HostRequests* Requests() { return conveniences_ ? &requests_ : nullptr; }

  // From the host's hooks of the same names.
  void OnPoll();
  void OnPort60Read();
  void OnFileOpen();
  // The program polls with no frame between: it waits on its own.
  bool Idle() const { return pollsSinceFrame_ >= kIdlePolls; }
  uint64_t Frames() const { return frames_; }

  // A delay of the program's, from its start to its end: a fade's step. One
  // that takes time can be finished by a click or a key.
  void BeginDelay(bool takesTime);
  void EndDelay() { inDelay_ = false; }
  // A click or a key has finished the fade: its steps that remain take no
  // time. Until the program polls, reads the keyboard or opens a file.
  bool FadeFinished() const { return skipFade_; }

  // The host's input, in the platform's terms: the pointer in mouse-driver
  // units, a button, a key (repeat: a held key's repeat, where the host
  // tells one), a wheel turn up (positive) or down. The program acts on a
  // press where the pointer was when it drew its last frame: so a press
  // that comes right after a move (a tap, a click after a jump, both in one
  // host event) waits, and the input after it waits behind it, until the
  // program has ended a frame with the pointer at its new place; a press
  // that finishes a fade does not wait.
  void Move(int32_t column, int32_t row);
  void Button(emu::MouseButton which, bool down);
  void Key(const HostKey& key, bool down, bool repeat);
  void Wheel(int32_t y);
  // The input held back behind a move, once the move has been seen; and a
  // release, once its press has been seen: by one whole frame, or by two
  // polls of a wait outside the frames. So a quick click is never lost
  // between two polls. The host calls this after each batch of input.
  void ApplyDueInput();

  // The run is ending: the input held back reaches the PC, then no more
  // does, and the buttons held are forgotten.
  void Stop();
  void ClearRequests() { requests_.Clear(); }
  // For a new run on the same host.
  void Restart();

 private:
  struct Held {
    bool down = false;            // as the driver sees it
    bool releasePending = false;  // released on the host, not yet on the PC
    uint64_t pressPolls = 0, pressFrames = 0;
  };
  // Input held back behind a move, in the order it came.
  struct Waiting {
    enum class Kind : uint8_t { kMove, kButton, kKey, kWheel } kind;
    int32_t a = 0, b = 0;  // move: column, row; button: which, down; wheel: y
    HostKey key{};
    bool down = false, repeat = false;
  };
  // Past this many held back, the input is let through as it comes.
  static constexpr size_t kMaxWaiting = 256;

  void MoveNow(int32_t column, int32_t row);
  void ButtonNow(emu::MouseButton which, bool down);
  void KeyNow(const HostKey& key, bool down, bool repeat);
  void WheelNow(int32_t y);
  // Whether a press now would come before the program has seen the last move.
  bool PressMustWait() const;
  void Hold(const Waiting& input);
  void Apply(const Waiting& input);

  bool conveniences_;
  emu::EmulatedPc* pc_ = nullptr;
  RequestQueue requests_;
  uint64_t polls_ = 0;
  uint64_t frames_ = 0;  // port-60h reads
  uint32_t pollsSinceFrame_ = 0;
  bool atFrameEnd_ = false;  // from a port-60h read to the next poll or delay
  bool stopped_ = false;
  // The pointer's last place, and when it came there.
  bool moved_ = false;
  int32_t column_ = 0, row_ = 0;
  uint64_t moveFrames_ = 0, movePolls_ = 0;
  bool moveAtFrameEnd_ = false;
  std::deque<Waiting> waiting_;
  bool inDelay_ = false;   // in a delay that a click or a key finishes
  bool skipFade_ = false;  // one has: the fade's remaining delays take no time
  std::array<Held, 2> buttons_{};
  std::array<bool, 2> swallowedButtons_{};  // pressed to finish a fade: their releases stay here
};

}  // namespace folio::frontend
