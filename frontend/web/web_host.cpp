#include "frontend/web/web_host.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "frontend/common/page_text.h"
#include "frontend/web/key_codes.h"

namespace folio::frontend::web {

namespace {

using platform::DisplayAdapter;
constexpr uint16_t kGraphicsMode = DisplayAdapter::kGraphicsMode;
// However busy the program, the browser gets a turn at least this often.
constexpr double kMaxBusyMs = 20.0;
constexpr uint32_t kStepsPerClockLook = 16;
// A delay sleeps in slices of at most this, taking the page's input
// between them: a click or a key can end a fade that is under way.
constexpr uint64_t kDelaySliceMs = 15;

void AppendLinks(std::vector<int32_t>& out, const std::vector<emu::TextLink>& links) {
  for (const emu::TextLink& link : links)
    out.insert(out.end(), {int32_t(link.row), int32_t(link.firstColumn), int32_t(link.lastColumn), int32_t(link.article)});
}

uint32_t Component(uint8_t sixBit) { return DisplayAdapter::Intensity(sixBit); }

// The first and one past the last byte where two rows differ; first == end
// when they are the same. (The module's memcmp goes byte by byte: this runs
// over the whole screen at every frame end.)
struct Span {
  uint32_t first, end;
};
Span RowDifference(const uint8_t* a, const uint8_t* b, uint32_t width) {
  uint32_t first = 0, end = width;
  // Eight bytes at a time, then to the byte.
  while (first + 8 <= width) {
    uint64_t x, y;
    std::memcpy(&x, a + first, 8);
    std::memcpy(&y, b + first, 8);
    if (x != y) break;
    first += 8;
  }
  while (first < width && a[first] == b[first]) ++first;
  if (first == width) return {width, width};
  while (end - first >= 8) {
    uint64_t x, y;
    std::memcpy(&x, a + end - 8, 8);
    std::memcpy(&y, b + end - 8, 8);
    if (x != y) break;
    end -= 8;
  }
  while (a[end - 1] == b[end - 1]) --end;
  return {first, end};
}

}  // namespace

WebHost::WebHost(Page& page, const WebOptions& options)
    : page_(page), input_(!options.strict), headings_(options.codePage), pacer_(*this, options.fps), shown_(kWidth * kHeight),
      rgba_(size_t(kWidth) * kHeight * 4), codePage_(options.codePage),
      textLayer_(options.textLayer), strict_(options.strict) {}

uint64_t WebHost::NowMicros() { return uint64_t(page_.NowMs() * 1000.0); }

// The browser shows the canvas only in its own turns: the screen is drawn
// into it just before each, not at every frame end.
void WebHost::SleepUntil(uint64_t micros) {
  Present();  // before the time is read: the drawing is part of the wait
  const uint64_t now = NowMicros();
  Turn(micros > now ? uint32_t((micros - now + 999) / 1000) : 0);
}

void WebHost::Sleep(uint32_t milliseconds) {
  Present();
  Turn(milliseconds);
}

void WebHost::Turn(uint32_t milliseconds) {
  const double before = page_.NowMs();
  page_.Sleep(milliseconds);
  lastYieldMs_ = page_.NowMs();
  sleptMs_ += lastYieldMs_ - before;
}

// Once the program waits on its own, each poll gives the browser kIdleWaitMs.
void WebHost::OnPoll(emu::EmulatedPc&) {
  input_.OnPoll();
  if (end_.Begun()) {
    end_.OnPoll(*pc_);
    return;
  }
  if (!input_.Idle()) {
    BusyStep();
    return;
  }
  TakeInput();
  Sleep(kIdleWaitMs);
  TakeInput();
}

void WebHost::OnPort60Read(emu::EmulatedPc&) {
  input_.OnPort60Read();
  end_.OnPort60Read(*pc_);
  if (end_.Begun()) return;
  TakeInput();
  TakeArticle();
  page_.FrameEnded(input_.Frames(), sleptMs_, presentMs_);
  if (pacer_.Paced())
    pacer_.FrameEnd();
  else
    BusyStep();
}

void WebHost::OnDelay(emu::EmulatedPc&, uint32_t milliseconds) {
  if (end_.Begun()) return;
  const double scale = page_.DelayScale();
  const double scaled = scale > 0 ? double(milliseconds) * scale : 0.0;
  if (scaled < 1.0) {
    YieldIfDue();
    return;
  }
  // A click or a key during a fade finishes it: its steps still run, so
  // the screen and the colours end as the whole fade leaves them.
  input_.BeginDelay(true);
  const uint64_t deadline = NowMicros() + uint64_t(scaled * 1000.0 + 0.5);
  while (!input_.FadeFinished() && !end_.Begun()) {
    const uint64_t now = NowMicros();
    if (now >= deadline) break;
    Sleep(uint32_t(std::min((deadline - now + 999) / 1000, kDelaySliceMs)));
    TakeInput();
  }
  input_.EndDelay();
}

void WebHost::OnFileOpen(emu::EmulatedPc&, std::string_view, bool) { input_.OnFileOpen(); }

bool WebHost::AwaitFile() {
  if (end_.Begun()) return false;
  Sleep(kIdleWaitMs);
  TakeInput();
  return !end_.Begun();
}

void WebHost::OnVideoMode(emu::EmulatedPc&, uint16_t mode) {
  end_.OnVideoMode(mode);
  page_.VideoMode(mode);
  pictureValid_ = false;
  if (mode == kGraphicsMode) Present();
}

void WebHost::WriteConsole(std::string_view text) { page_.Console(std::string(text)); }

// Polls and unpaced frame ends: the clock is read every few of them only,
// as they are cheap and a look at the browser's clock is not.
void WebHost::BusyStep() {
  if (++busySteps_ % kStepsPerClockLook == 0) YieldIfDue();
}

void WebHost::YieldIfDue() {
  const double now = page_.NowMs();
  if (now - lastYieldMs_ < kMaxBusyMs) return;
  Sleep(0);
}

// The page's events, in the order they happened, until the run is to end.
void WebHost::TakeInput() {
  PageEvent event;
  while (!end_.Begun() && page_.TakeEvent(event)) {
    switch (event.kind) {
      case PageEvent::Kind::kMove:
        input_.Move(event.a, event.b);
        break;
      case PageEvent::Kind::kButton:
        if (event.a == 0 || event.a == 1) input_.Button(emu::MouseButton(event.a), event.b != 0);
        break;
      case PageEvent::Kind::kKey:
        // The page tells no repeats: a held key's repeats come as presses.
        input_.Key({uint32_t(event.a), ModifiersOfBits(event.c)}, event.b != 0, false);
        break;
      case PageEvent::Kind::kWheel:
        input_.Wheel(event.a);
        break;
      case PageEvent::Kind::kStop:
        Stop();
        break;
      case PageEvent::Kind::kNone:
        break;
    }
  }
  input_.ApplyDueInput();
}

// Ends the program as releasing Esc does; the delays and the pacing that
// remain are skipped.
void WebHost::Stop() {
  input_.Stop();
  input_.ClearRequests();
  pacer_.Stop();
  end_.Begin(*pc_);
}

void WebHost::Present() {
  if (pc_->VideoMode() != kGraphicsMode) return;
  const double before = page_.NowMs();
  Draw();
  presentMs_ += page_.NowMs() - before;
  TellText();  // part of the frame's own cost, not of the drawing
}

void WebHost::TakeArticle() {
  std::optional<std::string> heading = headings_.Next(pc_->Text());
  if (!heading) return;
  heading_ = std::move(*heading);
  if (!strict_) page_.ArticleShown(heading_);
}

void WebHost::TellText() {
  const emu::KeptText& text = pc_->Text();
  if (!textLayer_ || !text.Shown() || (text.PageVersion() == toldPage_ && text.ArticleVersion() == toldArticle_)) return;
  TakeArticle();  // the code page may have been guessed anew
  toldPage_ = text.PageVersion();
  const archive::CodePage codePage = headings_.Page();
  const std::string page = PageText(text, codePage);
  std::vector<int32_t> pageLinks, articleLinks;
  AppendLinks(pageLinks, text.PageLinks());
  std::string article;
  const bool articleChanged = text.ArticleVersion() != toldArticle_;
  if (articleChanged) {
    toldArticle_ = text.ArticleVersion();
    article = ArticleText(text, codePage);
    AppendLinks(articleLinks, text.ArticleLinks());
  }
  page_.PanelText({archive::LanguageTag(headings_.Language()), &page, pageLinks, text.TopLine(),
                   articleChanged ? &article : nullptr, articleLinks, &heading_, text.Article()});
}

void WebHost::Draw() {
  const uint8_t* screen = pc_->DisplayMemory().data();
  const std::array<uint8_t, 768>& registers = pc_->ColourRegisters();
  uint32_t left = 0, right = kWidth, top = 0, bottom = kHeight;
  if (!pictureValid_ || registers != shownRegisters_) {
    shownRegisters_ = registers;
    for (uint32_t i = 0; i < 256; ++i) {
      colours_[i] = Component(registers[i * 3]) | Component(registers[i * 3 + 1]) << 8 |
                    Component(registers[i * 3 + 2]) << 16 | 0xFF000000u;
    }
  } else {
    left = kWidth;
    right = 0;
    top = kHeight;
    bottom = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
      const size_t row = size_t(y) * kWidth;
      const Span span = RowDifference(screen + row, shown_.data() + row, kWidth);
      if (span.first == span.end) continue;
      if (top == kHeight) top = y;
      bottom = y + 1;
      left = std::min(left, span.first);
      right = std::max(right, span.end);
    }
    if (top == kHeight) return;
  }
  uint32_t* out = reinterpret_cast<uint32_t*>(rgba_.data());
  for (uint32_t y = top; y < bottom; ++y) {
    const size_t row = size_t(y) * kWidth;
    std::memcpy(shown_.data() + row + left, screen + row + left, right - left);
    const uint8_t* in = shown_.data() + row;
    for (uint32_t x = left; x < right; ++x) out[row + x] = colours_[in[x]];
  }
  pictureValid_ = true;
  page_.Present(rgba_.data(), left, top, right - left, bottom - top);
}

}  // namespace folio::frontend::web
