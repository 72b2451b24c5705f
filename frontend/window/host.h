// The window's host of the emulated PC, for one window over the runs of
// one `folio` (a dropped magazine starts a run again in the same window).
// Its parts are defined by what they do: host.cpp, the PC's hooks, the
// waits and the run's end; screen.cpp, the window and the picture in it;
// events.cpp, SDL's events; title.cpp, the title; dropped.cpp, dropped
// magazines; clipboard.cpp, the page's text copied.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/page_text.h"
#include "frontend/common/reader_end.h"
#include "frontend/common/stop_signals.h"
#include "frontend/interactive/host_input.h"
#include "frontend/interactive/pacer.h"
#include "frontend/window/comfort.h"
#include "frontend/window/drop_open.h"
#include "frontend/window/input_map.h"
#include "frontend/window/picture.h"
#include "frontend/window/presenter.h"
#include "frontend/window/sdl_handle.h"
#include "frontend/window/terminal_keys.h"
#include "frontend/window/window.h"
#include "platform/emu/host_io.h"
#include "platform/emu/machine.h"

namespace folio::frontend::window {

// How long the title says that a linked article is missing, or that a
// dropped path holds no magazine.
inline constexpr uint64_t kNoticeMicros = 2500000;

// Thrown from an event handler to end the run and start one on a dropped
// magazine, or (null) on the same one from its start.
struct RestartOn {
  std::shared_ptr<emu::MagazineSource> magazine;
};

// SDL's video, with no signal handlers of SDL's: the run's own
// (StopSignals) stay.
int StartVideo();

class WindowHost final : public emu::StdioHost, private Clock, public emu::IoWaiter {
 public:
  explicit WindowHost(const WindowOptions& options);
  ~WindowHost() override { CloseWindow(); }

  // `resumedAt`: the place the run opens at, said in the title until the
  // reader leaves it.
  void Attach(emu::EmulatedPc& pc, const std::string& magazineTitle,
              std::optional<platform::Place> resumedAt = std::nullopt);
  // Where the reader was left: as the close or the signal found it, or
  // where the reader's own end found it.
  std::optional<platform::Place> PlaceLeft() const { return end_.Begun() ? placeLeft_ : pc_->PlaceShown(); }
  // The reader's requests, when the conveniences are on.
  platform::HostRequests* Requests() { return input_.Requests(); }
  void PrepareRestart();
  // The run's PC is gone: reads between runs wait with no reader to end.
  void Detach();

  // --- Host hooks ---
  // The console is the terminal's, and kept for a message box.
  void WriteConsole(std::string_view text) override;
  std::optional<std::string> ReadConsoleLine() override { return console_.ReadLine(); }
  // The graphics mode opens the window; text mode closes it.
  void OnVideoMode(emu::EmulatedPc&, uint16_t mode) override;
  // The title names the article opened, or says that it is missing.
  void OnFileOpen(emu::EmulatedPc&, std::string_view name, bool opened) override;
  // Events are taken and the picture shown in the reader's own waits, at
  // each frame's end (then paced), during its delays and while a file
  // call waits.
  void OnPoll(emu::EmulatedPc&) override;
  void OnPort60Read(emu::EmulatedPc&) override;
  void OnDelay(emu::EmulatedPc&, uint32_t milliseconds) override;
  bool KeepWaiting() override;

  void Finish();
  // What Finish found worth remembering.
  const std::optional<Settings>& KeptSettings() const { return settingsToKeep_; }
  void ShowStartUpMessageAndQuit();
  bool LostDisplay() const { return displayLost_; }

 private:
  // --- Clock, for the pacer ---
  uint64_t NowMicros() override { return MonotonicMicros(); }
  void SleepUntil(uint64_t micros) override { WaitUntil(micros); }

  // --- The waits and the run's end (host.cpp) ---
  bool KeepWaitingForFile();
  uint64_t ScaledMicros(uint32_t milliseconds) const { return ScaledDelayMicros(milliseconds, options_.delayScale); }
  void WaitUntil(uint64_t deadline);
  void CheckForEnd();
  bool Shown();
  void LoseDisplay();
  void BeginClose();

  // --- The window and its picture (screen.cpp) ---
  void OpenWindow();
  void CloseWindow();
  void UpdatePictureRects();
  void Present(bool force);
  void DrawScaledTexture();
  // What SDL has the window be: a switch that fails leaves it as it was.
  bool WindowIsFullscreen() { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }
  void ToggleFullscreen();
  void Capture();
  void TakeWindowScale();
  Settings CurrentSettings() const;

  // --- SDL's events (events.cpp) ---
  void PumpEvents();
  void HandleEvent(const SDL_Event& event);
  void MovePointer(int32_t x, int32_t y);
  void HandleKey(const SDL_KeyboardEvent& key);

  // --- The title (title.cpp) and dropped magazines (dropped.cpp) ---
  std::string Title() const;
  void UpdateTitle();
  void TakeArticle();
  void OpenDropped(const std::string& path);
  void TakeDropped();

  // --- The clipboard (clipboard.cpp) ---
  // Ctrl+C: the page's rows; with Shift, the whole open article. Decoded
  // as the title's heading is (headings_): through --codepage, else through
  // the code page the articles read so far read best in (a guess from the
  // magazine's files could wait on a file system that never answers).
  void CopyText(bool article);


  WindowOptions options_;
  bool comfort_;
  emu::EmulatedPc* pc_ = nullptr;
  HostInput input_;
  bool resized_ = false;
  uint32_t windowScale_ = 0;  // the window's size as a scale, when last a window; 0 before
  std::string magazineTitle_, articleTitle_, notice_, shownTitle_;
  std::optional<platform::Place> resumedAt_;
  std::optional<platform::Place> placeLeft_;  // when the end was begun
  bool startOver_ = false;  // Ctrl+Home, taken where a dropped magazine is
  ArticleHeadings headings_;  // the code page of the text, and the open article's heading for the title
  uint64_t noticeUntil_ = 0;  // the notice replaces the article in the title until then
  std::optional<Settings> settingsToKeep_;
  DropOpener opener_;
  std::string openingPath_;  // the last dropped path, for the title while it opens
  // The program's waiter for its file calls; none while the opener's worker runs.
  std::optional<emu::ScopedIoWaiter> waiter_;
  FramePacer pacer_;
  TerminalKeyboard terminal_;
  ConsoleInput console_;
  ReaderEnd end_;
  bool displayLost_ = false;  // no call to SDL or X may follow

  // Destroyed in the reverse order: the texture, the renderer, the window.
  SdlWindow window_;
  SdlRenderer renderer_;
  SurfacePresenter surface_;  // in place of the renderer when it runs on the processor
  SdlTexture texture_;
  bool videoStarted_ = false;
  bool fullscreen_ = false;
  PictureRect mouseRect_{0, 0, kPictureWidth, kPictureHeight};  // in the window's coordinates
  PictureFit drawFit_{{0, 0, kPictureWidth, kPictureHeight}, Scaling::kWhole, 1};  // in the output's pixels
  // The picture enlarged by drawFit_'s whole number, which the renderer
  // reduces smoothly to a sharp fractional scale.
  SdlTexture enlarged_;
  uint32_t enlargedBy_ = 0;

  // What the window shows: the indices and colours it was made from.
  std::vector<uint8_t> shown_;
  std::array<uint8_t, 768> shownRegisters_{};
  PairTable pairs_;
  bool pictureValid_ = false;
  bool needsRedraw_ = false;
  uint64_t lastPresent_ = 0;
  uint64_t refreshMicros_ = 16667;

  bool graphicsSeen_ = false;
  bool waitingForFile_ = false;  // in KeepWaiting
  std::array<bool, SDL_NUM_SCANCODES> swallowed_{};
  std::string consoleText_;
};

}  // namespace folio::frontend::window
