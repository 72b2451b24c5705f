#include "frontend/window/host.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "frontend/window/x_errors.h"

namespace folio::frontend::window {

namespace {

constexpr uint16_t kGraphicsMode = platform::DisplayAdapter::kGraphicsMode;
constexpr uint32_t kScreenBytes = kPictureWidth * kPictureHeight;
// The longest wait for SDL's events: a stop signal does not end one.
constexpr uint64_t kLongestEventWaitMs = 50;
// Console text kept for the message box.
constexpr size_t kConsoleTextLimit = 16384;
// How long the title still says that a read waits for the file system,
// after the last moment it did.
constexpr uint64_t kWaitNoticeMicros = 500000;

}  // namespace

WindowHost::WindowHost(const WindowOptions& options)
    : options_(options),
      comfort_(!options.strict),
      input_(comfort_),
      opener_([](const std::string& path) { return emu::OpenMagazine(path); }),
      pacer_(*this, options.fps),
      fullscreen_(options.fullscreen),
      shown_(kScreenBytes) {
  waiter_.emplace(*this);
}

void WindowHost::Attach(emu::EmulatedPc& pc, const std::string& magazineTitle,
                        std::optional<platform::Place> resumedAt) {
  pc_ = &pc;
  input_.Attach(pc);
  magazineTitle_ = magazineTitle;
  headings_ = ArticleHeadings(options_.codePage);
  articleTitle_.clear();
  noticeUntil_ = 0;
  resumedAt_ = resumedAt;
  UpdateTitle();
}

void WindowHost::Detach() {
  pc_ = nullptr;
  input_.Detach();
}

// Before a run on a dropped magazine: the window stays, the run's state goes.
void WindowHost::PrepareRestart() {
  input_.Restart();
  end_.Restart();
  startOver_ = false;
  pacer_.Restart();
}

// Once the program waits on its own, each poll sleeps up to kIdleWaitMs,
// unless an event comes first.
void WindowHost::OnPoll(emu::EmulatedPc&) {
  input_.OnPoll();
  CheckForEnd();
  if (end_.Begun()) {
    end_.OnPoll(*pc_);
    return;
  }
  if (!input_.Idle()) return;
  if (!Shown()) {
    terminal_.Poll(*pc_);
    SleepUntilUnlessStopped(MonotonicMicros() + 1000);
    return;
  }
  PumpEvents();
  Present(false);
  UpdateTitle();
  if (end_.Begun() || !Shown()) return;
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, int(kIdleWaitMs))) {
    HandleEvent(event);
    PumpEvents();
  }
}

// An article loaded: the title names it by its heading, where it has one.
void WindowHost::TakeArticle() {
  if (std::optional<std::string> heading = headings_.Next(pc_->Text()); heading && !heading->empty())
    articleTitle_ = std::move(*heading);
}

void WindowHost::OnPort60Read(emu::EmulatedPc&) {
  input_.OnPort60Read();
  TakeArticle();
  UpdateTitle();
  CheckForEnd();
  end_.OnPort60Read(*pc_);
  if (end_.Begun()) return;
  if (!Shown()) terminal_.Poll(*pc_);
  PumpEvents();
  Present(pacer_.Paced());
  pacer_.FrameEnd();
}

void WindowHost::OnDelay(emu::EmulatedPc&, uint32_t milliseconds) {
  CheckForEnd();
  if (end_.Begun()) return;
  if (!Shown()) {
    if (options_.delayScale > 0) SleepUntilUnlessStopped(MonotonicMicros() + ScaledMicros(milliseconds));
    return;
  }
  // Only a fade that takes time is one that a click can finish.
  input_.BeginDelay(options_.delayScale > 0);
  PumpEvents();
  Present(false);
  // A click or a key during a fade has finished it: its steps still run,
  // so the screen and the colours end as the whole fade leaves them.
  if (options_.delayScale > 0 && !input_.FadeFinished()) WaitUntil(MonotonicMicros() + ScaledMicros(milliseconds));
  input_.EndDelay();
}

void WindowHost::OnFileOpen(emu::EmulatedPc&, std::string_view name, bool opened) {
  input_.OnFileOpen();
  if (!comfort_) return;
  const std::string article = ArticleOfFileName(name);
  if (article.empty()) return;
  if (opened) {
    articleTitle_ = article;
    noticeUntil_ = 0;
  } else {
    notice_ = article + " is missing";
    noticeUntil_ = MonotonicMicros() + kNoticeMicros;
  }
  UpdateTitle();
}

void WindowHost::OnVideoMode(emu::EmulatedPc&, uint16_t mode) {
  end_.OnVideoMode(mode);
  if (mode == kGraphicsMode) {
    graphicsSeen_ = true;
    terminal_.Release();
    OpenWindow();
    Present(true);
  } else {
    CloseWindow();
  }
}

void WindowHost::WriteConsole(std::string_view text) {
  emu::StdioHost::WriteConsole(text);
  if (consoleText_.size() < kConsoleTextLimit)
    consoleText_.append(text.substr(0, kConsoleTextLimit - consoleText_.size()));
}

// A read of the magazine's files that the file system has not answered
// yet: the window stays live, and closing it (or a stop signal) gives
// the read up, so that the program goes on to its end at once; the
// shutdown's write of the result file is waited for.
bool WindowHost::KeepWaiting() {
  // Between runs (the magazine's key is read before its PC is made) only a
  // stop signal gives the read up.
  if (pc_ == nullptr) {
    SleepUntilUnlessStopped(MonotonicMicros() + 1000);
    return StopSignals::Received() == 0;
  }
  waitingForFile_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{waitingForFile_};
  return KeepWaitingForFile();
}

// After the program has ended: the window goes, if the reader's end left it.
void WindowHost::Finish() {
  CloseWindow();
  if (!options_.settingsFile.empty()) settingsToKeep_ = CurrentSettings();
  terminal_.Release();
}

// Last of all: a start-up that stopped with a message while no terminal
// shows it gets a message box (not when the run was told to stop), then
// SDL ends. Neither once the display is gone.
void WindowHost::ShowStartUpMessageAndQuit() {
  if (displayLost_) return;
  if (!graphicsSeen_ && !consoleText_.empty() && !isatty(STDOUT_FILENO) && StopSignals::Received() == 0)
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Folio", consoleText_.c_str(), nullptr);
  SDL_Quit();
}

bool WindowHost::KeepWaitingForFile() {
  CheckForEnd();
  if (end_.GivesUpWaits()) return false;
  if (!Shown()) {
    SleepUntilUnlessStopped(MonotonicMicros() + 1000);
    CheckForEnd();
    return !end_.GivesUpWaits();
  }
  if (comfort_) {
    notice_ = "waiting for the file system";
    noticeUntil_ = MonotonicMicros() + kWaitNoticeMicros;
  }
  PumpEvents();
  Present(false);
  UpdateTitle();
  CheckForEnd();
  return !end_.GivesUpWaits();
}

// Sleeps until the time, handling events as they come; returns early when
// the window is closed or the run is to end.
void WindowHost::WaitUntil(uint64_t deadline) {
  for (;;) {
    CheckForEnd();
    if (end_.Begun() || !Shown() || input_.FadeFinished()) break;
    const uint64_t now = MonotonicMicros();
    if (now >= deadline) return;
    const uint64_t left = deadline - now;
    if (left < 2000) break;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, int(std::min(left / 1000 - 1, kLongestEventWaitMs)))) {
      HandleEvent(event);
      PumpEvents();
    }
    Present(false);
  }
  if (!end_.Begun() && !input_.FadeFinished()) SleepUntilUnlessStopped(deadline);
}

// A stop signal, or the display lost, ends the run as closing the window
// does; a dropped magazine whose open has ended is taken.
void WindowHost::CheckForEnd() {
  Shown();
  if (!end_.Begun() && StopSignals::Received() != 0) BeginClose();
  TakeDropped();
}

// Whether the window is there, once a lost display has been looked for.
bool WindowHost::Shown() {
  if (window_ && DisplayLost()) LoseDisplay();
  return window_ != nullptr;
}

// The connection is gone: SDL's objects on it are let go without a call,
// and none follows.
void WindowHost::LoseDisplay() {
  displayLost_ = true;
  surface_.Close();
  enlarged_.Abandon();
  texture_.Abandon();
  renderer_.Abandon();
  window_.Abandon();
  videoStarted_ = false;
  BeginClose();
}

// Closing the window ends the program as releasing Esc does; the delays
// and the pacing that remain are skipped.
void WindowHost::BeginClose() {
  if (end_.Begun()) return;
  pacer_.Stop();
  input_.Stop();
  placeLeft_ = pc_->PlaceShown();  // the end drives the reader on, past the logo
  end_.Begin(*pc_);
  if (Shown()) SDL_HideWindow(window_);
}

}  // namespace folio::frontend::window
