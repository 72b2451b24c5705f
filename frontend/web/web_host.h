// The browser front end's host: it hands control back to the page at each
// frame end, each delay and, at a bounded rate, in the program's busy waits
// (through Asyncify), paces the frames, takes the page's input into the
// emulated PC and draws display memory into the page's canvas.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/page_text.h"
#include "frontend/common/reader_end.h"
#include "frontend/interactive/host_input.h"
#include "frontend/interactive/pacer.h"
#include "platform/emu/machine.h"

namespace folio::frontend::web {

struct WebOptions {
  uint32_t fps = 70;    // 0: frames unpaced
  bool strict = false;  // the reader's own inputs only: no wheel, paging keys, Back or Forward
  // The code page of the page's text; none: the one the articles read so far read best in.
  std::optional<archive::CodePage> codePage{};
  bool textLayer = true;   // the page's text is told to the page (PanelText)
};

// The text panel as text, for the page's text layer: the page's 27 rows
// (PageText), its links as (row, first column, last column, article)
// quadruples, and the open article (ArticleText) with its links, whose
// rows are the article's; the article only when it has changed since the
// page was last told, null otherwise; its number (KeptText::Article).
struct PanelTextUpdate {
  std::string_view language;  // of the articles read so far, a BCP 47 tag; empty: unknown
  const std::string* page;
  std::span<const int32_t> pageLinks;
  int16_t topLine;
  const std::string* article;
  std::span<const int32_t> articleLinks;
  const std::string* heading;  // the article's (ArticleHeadings), with it
  uint8_t articleNumber;
};

// What the page sends, one event at a time, in the order it happened.
struct PageEvent {
  enum class Kind : int32_t { kNone = 0, kMove = 1, kButton = 2, kKey = 3, kStop = 4, kWheel = 5 };
  Kind kind = Kind::kNone;
  // move: column, row; button: which, down; key: its USB usage, down, the
  // modifier bits (key_codes.h); wheel: up (positive) or down.
  int32_t a = 0, b = 0, c = 0;
};

// The page's side, as the host sees it; the module's glue implements it in
// the page, tests could give it another.
class Page {
 public:
  virtual ~Page() = default;
  virtual double NowMs() = 0;
  // The factor of the reader's delays (0 skips them), asked at each delay:
  // the page's control changes it while the reader runs.
  virtual double DelayScale() = 0;
  // Hands control to the browser for about this long (0: one turn of its
  // event loop).
  virtual void Sleep(uint32_t milliseconds) = 0;
  virtual bool TakeEvent(PageEvent& event) = 0;
  // The rectangle (x, y, w, h) of the 640 x 480 RGBA picture (rows of
  // 640 pixels, 4 bytes each) has changed.
  virtual void Present(const uint8_t* rgba, uint32_t x, uint32_t y, uint32_t w, uint32_t h) = 0;
  virtual void Console(const std::string& text) = 0;
  // The text panel shows other rows or links than when last told.
  virtual void PanelText(const PanelTextUpdate& update) = 0;
  virtual void VideoMode(uint16_t mode) = 0;
  // A frame has ended: frames so far, the time the host has handed to the
  // browser so far (sleeps and turns) and the time it has spent drawing
  // the screen, for measuring the frames alone.
  virtual void FrameEnded(uint64_t frames, double sleptMs, double presentMs) = 0;
  // An article has opened: its heading (empty for none), for the title.
  virtual void ArticleShown(const std::string& heading) = 0;
};

class WebHost final : public emu::Host, private Clock {
 public:
  static constexpr uint32_t kWidth = platform::DisplayAdapter::kGraphicsWidth;
  static constexpr uint32_t kHeight = platform::DisplayAdapter::kGraphicsHeight;

  WebHost(Page& page, const WebOptions& options);

  // The conveniences' requests, for the machine's configuration; null when strict.
  platform::HostRequests* Requests() { return input_.Requests(); }

  void Attach(emu::EmulatedPc& pc) {
    pc_ = &pc;
    input_.Attach(pc);
    headings_ = ArticleHeadings(codePage_);
    heading_.clear();
    lastYieldMs_ = page_.NowMs();  // the run starts in a turn of its own
  }

  void OnPoll(emu::EmulatedPc&) override;
  void OnPort60Read(emu::EmulatedPc&) override;
  void OnDelay(emu::EmulatedPc&, uint32_t milliseconds) override;
  void OnFileOpen(emu::EmulatedPc&, std::string_view name, bool opened) override;
  void OnVideoMode(emu::EmulatedPc&, uint16_t mode) override;
  void WriteConsole(std::string_view text) override;

  // The reader waits for a file that has not come yet: the browser's turn,
  // then the page's input. False when the run is to end.
  bool AwaitFile();

  // Draws the screen if display memory or the colour registers changed
  // since the last picture: the rectangle around what changed, or all of
  // it for new colours. The host does so before each turn it gives the
  // browser and at a mode set; the run's end calls it for the last picture.
  void Present();

 private:
  uint64_t NowMicros() override;
  void SleepUntil(uint64_t micros) override;

  void TakeInput();
  void YieldIfDue();
  void BusyStep();
  void Stop();
  // Draws the screen, then gives the browser its turn.
  void Sleep(uint32_t milliseconds);
  void Turn(uint32_t milliseconds);
  void Draw();
  // Reads the article that has loaded since the last call, if one has: its
  // heading for the title (unless strict) and the live region.
  void TakeArticle();
  // Tells the page the panel's text if it changed since it was last told.
  void TellText();

  Page& page_;
  HostInput input_;
  ArticleHeadings headings_;  // the code page and headings of a machine that keeps its text
  ReaderEnd end_;
  emu::EmulatedPc* pc_ = nullptr;
  FramePacer pacer_;

  std::vector<uint8_t> shown_;  // the indices the picture was made from
  std::array<uint8_t, 768> shownRegisters_{};
  std::array<uint32_t, 256> colours_{};
  std::vector<uint8_t> rgba_;
  std::optional<archive::CodePage> codePage_;  // WebOptions::codePage
  std::string heading_;  // the open article's
  bool textLayer_;
  bool strict_;
  uint32_t toldPage_ = 0, toldArticle_ = 0;  // the versions the page was last told
  bool pictureValid_ = false;

  uint32_t busySteps_ = 0;
  double lastYieldMs_ = 0;
  double sleptMs_ = 0;
  double presentMs_ = 0;
};

}  // namespace folio::frontend::web
