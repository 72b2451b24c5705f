// The browser reader's module: the reader and the emulated PC, run by the
// page (folio.js) through folio_run, with the page's side of WebHost in
// JavaScript.
#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/layout.h"
#include "frontend/common/page_text.h"
#include "frontend/web/arriving_source.h"
#include "frontend/web/key_codes.h"
#include "frontend/web/web_host.h"
#include "platform/emu/magazine_source.h"

namespace {

// clang-format off
EM_JS(double, js_now_ms, (), { return performance.now(); });
EM_JS(double, js_delay_scale, (), { return Module.folioDelayScale ? Module.folioDelayScale() : 1; });
EM_JS(void, js_present, (const uint8_t* rgba, uint32_t x, uint32_t y, uint32_t w, uint32_t h), {
  if (Module.folioPresent) Module.folioPresent(HEAPU8, rgba, x, y, w, h);
});
EM_JS(void, js_console, (const char* text, uint32_t length), {
  if (Module.folioConsole) Module.folioConsole(UTF8ToString(text, length));
});
EM_JS(void, js_panel_text, (const char* language, uint32_t languageLength, const char* page, uint32_t pageLength, const int32_t* pageLinks, uint32_t pageLinkCount,
                            int32_t topLine, const char* article, uint32_t articleLength,
                            const int32_t* articleLinks, uint32_t articleLinkCount, const char* heading,
                            uint32_t headingLength, int32_t articleNumber), {
  if (!Module.folioPanelText) return;
  const links = (at, count) => Array.from(HEAP32.subarray(at >> 2, (at >> 2) + count));
  Module.folioPanelText({
    language: UTF8ToString(language, languageLength),
    page: UTF8ToString(page, pageLength),
    pageLinks: links(pageLinks, pageLinkCount),
    topLine,
    article: article ? UTF8ToString(article, articleLength) : null,
    articleLinks: article ? links(articleLinks, articleLinkCount) : null,
    heading: UTF8ToString(heading, headingLength),
    articleNumber,
  });
});
EM_JS(void, js_video_mode, (uint32_t mode), {
  if (Module.folioVideoMode) Module.folioVideoMode(mode);
});
EM_JS(void, js_article_shown, (const char* text, uint32_t length), {
  if (Module.folioArticleShown) Module.folioArticleShown(UTF8ToString(text, length));
});
EM_JS(void, js_frame_ended, (double frames), {
  if (Module.folioFrameEnded) Module.folioFrameEnded(frames);
});
EM_JS(void, js_place_shown, (uint32_t article, int32_t row), {
  if (Module.folioPlaceShown) Module.folioPlaceShown(article, row);
});
// The page's files still to come into the folder `dir`: the size of the
// one a lookup of `name` finds, or -1; and the reader's wait for one.
EM_JS(double, js_file_coming, (const char* dir, const char* name), {
  return Module.folioFileComing ? Module.folioFileComing(UTF8ToString(dir), UTF8ToString(name)) : -1;
});
EM_JS(void, js_file_wanted, (const char* dir, const char* name), {
  if (Module.folioFileWanted) Module.folioFileWanted(UTF8ToString(dir), UTF8ToString(name));
});
// clang-format on

// What the page and the module share in the module's memory, written and
// read without a call into JavaScript: the page's input, a ring of events
// that the page writes and the host takes at its frame ends and waits, with
// a stop asked beside it (so that it is never dropped, and taken first);
// and the frame report, which the page reads when it looks. The host calls
// the page at a frame end only while it listens for every frame. The page
// (reader.js, input.js) finds it at folio_page_shared, laid out as below.
struct PageShared {
  static constexpr uint32_t kEvents = 4096;  // a power of two: the counts wrap with it
  double frames;       // the frame report: frames so far,
  double sleptMs;      // the time handed to the browser so far,
  double presentMs;    // and the time spent drawing the screen
  uint32_t written;    // events the page has written (wraps)
  uint32_t taken;      // events the host has taken (wraps)
  uint32_t stopAsked;  // 1: the run is to end
  uint32_t listening;  // 1: the page listens for every frame end
  int32_t events[kEvents][4];  // kind, a, b, c (PageEvent)
};
static_assert(offsetof(PageShared, written) == 24 && offsetof(PageShared, listening) == 36 &&
              offsetof(PageShared, events) == 40);
PageShared shared{};

class BrowserPage final : public folio::frontend::web::Page {
 public:
  double NowMs() override { return js_now_ms(); }
  double DelayScale() override { return js_delay_scale(); }
  void Sleep(uint32_t milliseconds) override { emscripten_sleep(milliseconds); }
  bool TakeEvent(folio::frontend::web::PageEvent& event) override {
    using Kind = folio::frontend::web::PageEvent::Kind;
    if (shared.stopAsked != 0) {
      shared.stopAsked = 0;
      event = {Kind::kStop};
      return true;
    }
    if (shared.taken == shared.written) return false;
    const int32_t* raw = shared.events[shared.taken % PageShared::kEvents];
    event.kind = Kind(raw[0]);
    event.a = raw[1];
    event.b = raw[2];
    event.c = raw[3];
    ++shared.taken;
    return true;
  }
  void Present(const uint8_t* rgba, uint32_t x, uint32_t y, uint32_t w, uint32_t h) override {
    js_present(rgba, x, y, w, h);
  }
  void Console(const std::string& text) override { js_console(text.data(), uint32_t(text.size())); }
  void PanelText(const folio::frontend::web::PanelTextUpdate& update) override {
    js_panel_text(update.language.data(), uint32_t(update.language.size()), update.page->data(), uint32_t(update.page->size()), update.pageLinks.data(),
                  uint32_t(update.pageLinks.size()), update.topLine, update.article ? update.article->data() : nullptr,
                  update.article ? uint32_t(update.article->size()) : 0u, update.articleLinks.data(),
                  uint32_t(update.articleLinks.size()), update.heading->data(), uint32_t(update.heading->size()),
                  update.articleNumber);
  }
  void VideoMode(uint16_t mode) override { js_video_mode(mode); }
  void FrameEnded(uint64_t frames, double sleptMs, double presentMs) override {
    shared.frames = double(frames);
    shared.sleptMs = sleptMs;
    shared.presentMs = presentMs;
    if (shared.listening != 0) js_frame_ended(double(frames));
    // The place the reader shows, told to the page when it has changed.
    const std::optional<folio::platform::Place> place = pc ? pc->PlaceShown() : std::nullopt;
    if (place && place != told_) {
      told_ = place;
      js_place_shown(place->article, place->row);
    }
  }
  void ArticleShown(const std::string& heading) override { js_article_shown(heading.data(), uint32_t(heading.size())); }

  const folio::emu::EmulatedPc* pc = nullptr;

 private:
  std::optional<folio::platform::Place> told_;
};

// The page's files still to come into `directory`; waited for through
// `host`, or never without one.
class PageArrivals final : public folio::frontend::web::Arrivals {
 public:
  PageArrivals(std::string directory, folio::frontend::web::WebHost* host)
      : directory_(std::move(directory)), host_(host) {}
  std::optional<uint64_t> Coming(std::string_view name) override {
    const double size = js_file_coming(directory_.c_str(), std::string(name).c_str());
    if (size < 0) return std::nullopt;
    return uint64_t(size);
  }
  bool Await(std::string_view name) override {
    if (host_ == nullptr) return false;
    js_file_wanted(directory_.c_str(), std::string(name).c_str());
    return host_->AwaitFile();
  }

 private:
  std::string directory_;
  folio::frontend::web::WebHost* host_;
};

}  // namespace

// Runs the reader on the magazine in `directory` (in the module's file
// system) until it ends, with the conveniences unless `strict`, the mouse driver reporting `mouseButtons`
// buttons, `words` as its command line and its texts read in `codePage`
// (guessed from them when empty or unknown), told to the page's text layer
// unless `textLayer` is 0; returns its exit code (2 when the run failed,
// with the reason on the console). Unless strict, it opens at the place
// `article` (0 to 255), `row` when the article is not -1, and tells the
// page each place it shows (Module.folioPlaceShown).
extern "C" EMSCRIPTEN_KEEPALIVE int folio_run(const char* directory, int fps, int strict, int mouseButtons,
                                              const char* words, int article, int row, const char* codePage,
                                              int textLayer) {
  using namespace folio;
  try {
    BrowserPage page;
    frontend::web::WebOptions options;
    options.fps = fps < 0 ? 0 : uint32_t(fps);
    options.strict = strict != 0;
    options.textLayer = textLayer != 0;
    // The magazine's files are in the module's memory: guessing from them,
    // as the tools and the headless runs do, waits on nothing. While a
    // published magazine's articles still come, the code page is the one
    // the articles read so far read best in, as in the window.
    // A run that keeps no text (strict, without the layer) decodes none.
    const bool keepsText = textLayer != 0 || !options.strict;
    const std::optional<archive::CodePage> named = archive::CodePageNamed(codePage);
    if (named) {
      options.codePage = *named;
    } else if (keepsText) {
      PageArrivals coming(directory, nullptr);
      const std::vector<std::string> articles = app::ArticleFileNames();
      const bool arriving = std::any_of(articles.begin(), articles.end(),
                                        [&](const std::string& name) { return coming.Coming(name).has_value(); });
      if (!arriving) options.codePage = frontend::GuessMagazineCodePage(*emu::DirectorySource(directory), articles).page;
    }
    frontend::web::WebHost host(page, options);
    PageArrivals arrivals(directory, &host);
    emu::MachineConfig machine;
    machine.directory = directory;
    machine.source = std::make_shared<frontend::web::ArrivingSource>(emu::DirectorySource(directory), arrivals);
    machine.requests = host.Requests();
    machine.keepText = keepsText;  // for the text layer and the title's heading
    machine.mouseButtons = uint16_t(std::clamp(mouseButtons, 0, 0xFFFF));
    if (words[0] != '\0') machine.commandLine = {words};
    machine.keepsPlace = !options.strict;
    if (machine.keepsPlace && article >= 0 && article <= 255)
      machine.startPlace = platform::Place{uint8_t(article), int16_t(std::clamp(row, 0, 32767))};
    emu::EmulatedPc pc(machine, host);
    host.Attach(pc);
    page.pc = &pc;
    platform::Platform services = pc.Services();
    try {
      app::RunProgram(services);
    } catch (const platform::ProgramEnd& end) {
      host.Present();  // what the frames drew since the last turn
      return end.exitCode;
    }
    return 0;
  } catch (const std::exception& error) {
    const std::string text = std::string("folio: the run failed: ") + error.what() + ".\n";
    js_console(text.data(), uint32_t(text.size()));
    return 2;
  }
}

// Where the page finds what it shares with the module (PageShared).
extern "C" EMSCRIPTEN_KEEPALIVE void* folio_page_shared() { return &shared; }

// A buffer of at least `bytes` + 1 bytes, for the page to write the text
// argument of the two calls below into: the page makes them while a run
// waits, where its own way of passing strings would wait for the run's end.
// It lives until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE char* folio_text_buffer(int bytes) {
  static std::vector<char> buffer;
  buffer.assign(size_t(std::max(bytes, 0)) + 1, '\0');
  return buffer.data();
}

// Whether the folder (in the module's file system) holds a magazine. The
// page asks it of the folders that hold a file of one of the names
// folio_magazine_files gives, in the order it looks for the magazine.
extern "C" EMSCRIPTEN_KEEPALIVE int folio_holds_magazine(const char* folder) {
  PageArrivals arrivals(folder, nullptr);
  folio::frontend::web::ArrivingSource source(folio::emu::DirectorySource(folder), arrivals);
  return folio::emu::HoldsMagazine(source) ? 1 : 0;
}

// The names of the reader's own files, of which a magazine's folder holds
// at least one (a JSON list of plain names, in small letters).
extern "C" EMSCRIPTEN_KEEPALIVE const char* folio_magazine_files() {
  static const std::string names = [] {
    std::string list = "[";
    for (const std::string_view name : folio::emu::MagazineMarkerFiles())
      list += (list.size() > 1 ? ",\"" : "\"") + std::string(name) + "\"";
    return list + "]";
  }();
  return names.c_str();
}

// The browser's key names the reader's keyboard has, with their usages
// (a JSON object), for the page's key events.
extern "C" EMSCRIPTEN_KEEPALIVE const char* folio_key_codes() {
  static const std::string codes = folio::frontend::web::KeyCodesJson();
  return codes.c_str();
}

// The height of a step of the text's scrolling, in screen pixels: a swipe
// scrolls a step for each such height the finger travels.
extern "C" EMSCRIPTEN_KEEPALIVE int folio_scroll_step_pixels() {
  return folio::app::layout::kStepRows * folio::app::layout::kRowHeight;
}

// Where the text panel stands on the screen and its cells, for the page's
// text layer: [x, y, columns, rows, cell width, cell height] (JSON).
extern "C" EMSCRIPTEN_KEEPALIVE const char* folio_text_panel() {
  using namespace folio::app::layout;
  constexpr int columns = folio::article::PageColumns, rows = folio::article::PageRows;
  static const std::string panel = "[" + std::to_string(kTextPanel.x) + "," + std::to_string(kTextPanel.y) + "," +
                                   std::to_string(columns) + "," + std::to_string(rows) + "," +
                                   std::to_string(kTextPanel.w / columns) + "," + std::to_string(kRowHeight) + "]";
  return panel.c_str();
}

// The sentence for something opened that holds no magazine.
extern "C" EMSCRIPTEN_KEEPALIVE const char* folio_no_magazine_sentence(const char* name) {
  static std::string sentence;
  sentence = folio::emu::NoMagazineSentence(name);
  return sentence.c_str();
}

int main() { return 0; }
