// The in-process benchmarks. Each figure runs on an emulated PC over the
// benchmark magazine, beside the memcpy that bounds it from below:
//   Baseline/Copy307200   the least RestoreComposition must move
//   Baseline/Copy307200/ThreeBuffers   the same, from the cache state of a frame's copies
//   Baseline/Copy1228800  the least presenting 640 x 480 as 32-bit pixels must write
// The refusal of archives of zeros is set against the same archive of 256 MB.
// scripts/bench.sh turns the JSON of a run into the table of ratios.
//
// `folio_bench --write-magazine DIR` writes the benchmark magazine and exits.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "article/article.h"
#include "bench/bench_magazine.h"
#include "platform/emu/machine.h"
#include "platform/emu/magazine_source.h"
#include "tests/support/archive_writer.h"
#include "video/video.h"
#if FOLIO_HAS_WINDOW
#include "frontend/window/picture.h"
#endif

namespace folio::bench {

namespace {

namespace fs = std::filesystem;

constexpr size_t kVisibleBytes = 640 * 480;
constexpr size_t kPixelBytes = kVisibleBytes * 4;

// A fresh directory of the benchmarks' own, removed with all it holds.
class PrivateDir {
 public:
  explicit PrivateDir(const char* what) {
    std::string pattern = (fs::temp_directory_path() / "folio-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error(std::string("cannot create a directory for ") + what);
    path_ = pattern;
  }
  ~PrivateDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The magazine every benchmark reads, written once into a private directory.
class Magazine {
 public:
  static const fs::path& Dir() {
    static Magazine magazine;
    return magazine.dir_.path();
  }

 private:
  Magazine() : dir_("the magazine") { WriteBenchMagazine(dir_.path()); }
  PrivateDir dir_;
};

emu::MachineConfig Machine(std::vector<std::string> words = {}) {
  emu::MachineConfig config;
  config.directory = Magazine::Dir();
  config.commandLine = std::move(words);
  return config;
}

// Every benchmark reports, besides the mean and the median of its
// repetitions, the fastest one: on a shared machine the least time is the
// steadiest estimate of what the code itself costs.
double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

#define FOLIO_BENCHMARK(function, name) \
  BENCHMARK(function)->Name(name)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest)

// --- Baselines ---

// Source and target start on page boundaries of one block, as the frame
// buffers' pages and display memory do. (A target 16 bytes past a page
// offset of the source makes this processor's string copy ten times slower;
// the baseline is the copy at its best, not at that accident.)
void CopyBaseline(benchmark::State& state, size_t bytes) {
  constexpr size_t kPage = 4096;
  const size_t span = (bytes + kPage - 1) / kPage * kPage + kPage;
  std::unique_ptr<uint8_t, decltype(&std::free)> block(
      static_cast<uint8_t*>(std::aligned_alloc(kPage, 2 * span)), &std::free);
  uint8_t* source = block.get();
  uint8_t* target = block.get() + span;
  std::memset(source, 0x5A, bytes);
  std::memset(target, 0, bytes);
  for (auto _ : state) {
    std::memcpy(target, source, bytes);
    benchmark::DoNotOptimize(target);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_Copy307200(benchmark::State& state) { CopyBaseline(state, kVisibleBytes); }
void BM_Copy1228800(benchmark::State& state) { CopyBaseline(state, kPixelBytes); }
FOLIO_BENCHMARK(BM_Copy307200, "Baseline/Copy307200");
FOLIO_BENCHMARK(BM_Copy1228800, "Baseline/Copy1228800");

// The screen's bytes copied as a frame's copies find them: three buffers of
// 307200 bytes (the background, the composition, the screen), each copy's
// source the target of the copy before, so that the copies range over
// 900 KB as a frame's do. Two buffers of 300 KB stay in a second-level
// cache of 1 MB but not in one of 512 KB, which made the copy above three
// times faster on one processor than on another of the same kind.
void BM_Copy307200ThreeBuffers(benchmark::State& state) {
  constexpr size_t kPage = 4096;
  constexpr size_t span = (kVisibleBytes + kPage - 1) / kPage * kPage + kPage;
  std::unique_ptr<uint8_t, decltype(&std::free)> block(static_cast<uint8_t*>(std::aligned_alloc(kPage, 3 * span)),
                                                       &std::free);
  std::memset(block.get(), 0x5A, 3 * span);
  size_t from = 0;
  for (auto _ : state) {
    const size_t to = from == 2 ? 0 : from + 1;
    std::memcpy(block.get() + to * span, block.get() + from * span, kVisibleBytes);
    benchmark::DoNotOptimize(block.get());
    benchmark::ClobberMemory();
    from = to;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVisibleBytes));
}
FOLIO_BENCHMARK(BM_Copy307200ThreeBuffers, "Baseline/Copy307200/ThreeBuffers");

// Writing 1228800 bytes without reading any: the least presenting must do.
void BM_Fill1228800(benchmark::State& state) {
  constexpr size_t kPage = 4096;
  std::unique_ptr<uint8_t, decltype(&std::free)> block(static_cast<uint8_t*>(std::aligned_alloc(kPage, kPixelBytes)),
                                                       &std::free);
  uint8_t value = 0;
  for (auto _ : state) {
    std::memset(block.get(), ++value, kPixelBytes);
    benchmark::DoNotOptimize(block.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixelBytes));
}
FOLIO_BENCHMARK(BM_Fill1228800, "Baseline/Fill1228800");

// --- Figure 1: one frame of the interaction loop, through app::Reader ---

// Clicks past the logo: the left button is pressed at the polls between the
// logo's fade-in (64 delays) and the fade-out, and released at any delay.
class ClickPastLogo final : public emu::Host {
 public:
  void OnPoll(emu::EmulatedPc& pc) override {
    if (delays_ == kFadeSteps && !pressed_) {
      pc.SetMouseButton(emu::MouseButton::kLeft, true);
      pressed_ = true;
    }
    if (++polls_ > kPollLimit) throw std::runtime_error("the start-up did not reach the reading screen");
  }
  void OnDelay(emu::EmulatedPc& pc, uint32_t) override {
    ++delays_;
    if (pressed_) pc.SetMouseButton(emu::MouseButton::kLeft, false);
  }
  void WriteConsole(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stderr); }
  void StopCounting() { polls_ = 0; }

 private:
  static constexpr uint32_t kFadeSteps = 64;
  static constexpr uint64_t kPollLimit = 10'000'000;
  uint32_t delays_ = 0;
  uint64_t polls_ = 0;
  bool pressed_ = false;
};

emu::MachineConfig KeepingText(emu::MachineConfig config, bool keep) {
  config.keepText = keep;
  return config;
}

// A reader that has started up and shows the editorial on the reading screen.
struct ReaderRig {
  // With `keepText`, the emulated PC keeps the text panel, which the
  // reader then tells at every page it draws and article it loads.
  explicit ReaderRig(std::vector<std::string> words = {}, bool keepText = false)
      : pc(KeepingText(Machine(std::move(words)), keepText), host), services(pc.Services()), reader(services) {
    reader.StartUp();
    reader.Frame();  // the first frame copies the whole page to the screen
  }
  // Puts the pointer at a screen position (driver units are doubled).
  void Point(int32_t x, int32_t y) {
    pc.MoveMouse(2 * x, 2 * y);
    host.StopCounting();
  }

  ClickPastLogo host;
  emu::EmulatedPc pc;
  platform::Platform services;
  app::Reader reader;
};

// Frames with the pointer moving between two positions, so that the frame
// copies the pointer's rectangle at a new and an old place as it does when
// the mouse moves.
void RunFrames(benchmark::State& state, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               std::vector<std::string> words = {}) {
  ReaderRig rig(std::move(words));
  bool other = false;
  for (auto _ : state) {
    rig.Point(other ? x1 : x0, other ? y1 : y0);
    other = !other;
    benchmark::DoNotOptimize(rig.reader.Frame());
  }
  if (rig.reader.PageDirty()) state.SkipWithError("a frame redrew the page");
}

// The pointer over the text panel, on and off a link.
void BM_FrameTextPanel(benchmark::State& state) { RunFrames(state, 300, 200, 420, 330); }
// The pointer on the scroll-up button, which lights it.
void BM_FrameLitControl(benchmark::State& state) { RunFrames(state, 40, 120, 60, 130); }
// The same frame without the composition rebuild ("noerase"): what the
// frame costs beyond RestoreComposition.
void BM_FrameWithoutRestore(benchmark::State& state) { RunFrames(state, 300, 200, 420, 330, {"noerase"}); }
// Whole frames of a held scroll control: the left button held on the
// bottom strip, then on the top strip, so that every frame moves the view
// two rows, draws the page and copies the whole composition to the screen.
void FrameScroll(benchmark::State& state, bool keepText) {
  ReaderRig rig({}, keepText);
  rig.pc.SetMouseButton(emu::MouseButton::kLeft, true);
  bool down = true;
  int16_t expected = 0;
  for (auto _ : state) {
    rig.Point(300, down ? 470 : 5);
    expected = int16_t(expected + (down ? 2 : -2));
    down = !down;
    benchmark::DoNotOptimize(rig.reader.Frame());
  }
  if (rig.reader.TopLine() != expected) state.SkipWithError("a frame did not scroll");
  if (keepText && rig.pc.Text().TopLine() != expected) state.SkipWithError("the kept page is not the one shown");
}
void BM_FrameScroll(benchmark::State& state) { FrameScroll(state, false); }
// The same with the text panel kept: its rows and links taken at every page.
void BM_FrameScrollTextKept(benchmark::State& state) { FrameScroll(state, true); }
// Whole frames that open an article: the left button held on the icon, so
// that every frame loads its article (200 rows), draws the first page and
// copies the whole composition to the screen.
void FrameOpenArticle(benchmark::State& state, bool keepText) {
  ReaderRig rig({}, keepText);
  rig.Point(50, 50);
  rig.reader.Frame();  // the icon is under the pointer from here on
  rig.pc.SetMouseButton(emu::MouseButton::kLeft, true);
  bool other = false;
  for (auto _ : state) {
    rig.Point(other ? 60 : 50, 50);
    other = !other;
    benchmark::DoNotOptimize(rig.reader.Frame());
  }
  if (rig.reader.HoverId() != 176 || rig.reader.Store().LastTopLine() != kArticleRows - 27)
    state.SkipWithError("the frames did not open the icon's article");
  if (keepText && rig.pc.Text().ArticleRowCount() != kArticleRows)
    state.SkipWithError("the kept article is not the one shown");
}
void BM_FrameOpenArticle(benchmark::State& state) { FrameOpenArticle(state, false); }
// The same with the text panel kept: the article's rows told at every load.
void BM_FrameOpenArticleTextKept(benchmark::State& state) { FrameOpenArticle(state, true); }
// Whole frames that open another article than the frame before: the left
// button held while the pointer goes in turn from the icon (its article)
// to a link on that article's first page (another article), so that every
// frame loads an article the last load did not read, lays out a page of
// rows not drawn before and restores the whole composition.
void BM_FrameOpenAnotherArticle(benchmark::State& state) {
  ReaderRig rig;
  constexpr article::ArticleId kIconArticle = 176;
  rig.reader.ShowArticle("clanek." + std::to_string(kIconArticle));
  int32_t linkX = -1, linkY = -1;
  article::ArticleId other = 0;
  for (uint16_t row = 2; row < article::PageRows - 2 && other == 0; ++row)
    for (uint16_t col = 0; col < article::PageColumns && other == 0; ++col) {
      const article::Cell cell = rig.reader.Page().PageMap()[size_t(article::PageColumns) * row + col];
      if (cell.linkId != 0 && cell.linkId != kIconArticle) {
        other = cell.linkId;
        linkX = article::PanelX + 8 * col + 4;
        linkY = article::PanelY + 16 * row + 8;
      }
    }
  if (other == 0) {
    state.SkipWithError("the icon's article has no link to another one");
    return;
  }
  rig.Point(50, 50);
  rig.reader.Frame();  // the icon is under the pointer
  rig.pc.SetMouseButton(emu::MouseButton::kLeft, true);
  bool onLink = true;
  for (auto _ : state) {
    // This frame opens what lay under the pointer in the frame before.
    if (onLink) rig.Point(linkX, linkY);
    else rig.Point(50, 50);
    onLink = !onLink;
    benchmark::DoNotOptimize(rig.reader.Frame());
  }
  const article::ArticleId expected = onLink ? kIconArticle : other;
  if (rig.reader.HoverId() != expected || rig.reader.Store().LastTopLine() != kArticleRows - 27)
    state.SkipWithError("the frames did not open the two articles in turn");
}
FOLIO_BENCHMARK(BM_FrameTextPanel, "Frame/TextPanel");
FOLIO_BENCHMARK(BM_FrameScroll, "Frame/Scroll");
FOLIO_BENCHMARK(BM_FrameOpenArticle, "Frame/OpenArticle");
FOLIO_BENCHMARK(BM_FrameScrollTextKept, "Frame/Scroll/TextKept");
FOLIO_BENCHMARK(BM_FrameOpenArticleTextKept, "Frame/OpenArticle/TextKept");
FOLIO_BENCHMARK(BM_FrameOpenAnotherArticle, "Frame/OpenAnotherArticle");
FOLIO_BENCHMARK(BM_FrameWithoutRestore, "Frame/WithoutRestore");
FOLIO_BENCHMARK(BM_FrameLitControl, "Frame/LitControl");

// --- Figures 2 and 3: the transfers and the article paths, on the modules ---

// The engine, the text store and the page view, set up as the start-up
// leaves them, with the benchmark article loaded.
struct ModuleRig {
  ModuleRig()
      : pc(Machine(), host), services(pc.Services()), engine(services), store(services), page(services, store, engine) {
    store.OpenTextStore();
    engine.LocatePageFrame();
    engine.AllocateFrameBuffers();
    engine.SetGraphicsMode();
    engine.ShowPicture("menu.tga");
    engine.CaptureScreen();
    page.LoadFont();
    store.LoadArticle(ArticleName());
    page.ShowPage(0);
    page.DrawPage();
  }
  static const std::string& ArticleName() {
    static const std::string name = "clanek." + std::to_string(kBenchArticle);
    return name;
  }
  // Another article of the same shape, so that a load in turn with the first
  // reads other bytes than the load before.
  static const std::string& OtherArticleName() {
    static const std::string name = "clanek." + std::to_string(kBenchArticle + 1);
    return name;
  }

  emu::Host host;  // quiet
  emu::EmulatedPc pc;
  platform::Platform services;
  video::Engine engine;
  article::TextStore store;
  article::PageView page;
};

void BM_ShowComposition(benchmark::State& state) {
  ModuleRig rig;
  for (auto _ : state) rig.engine.ShowComposition();
}
void BM_CaptureScreen(benchmark::State& state) {
  ModuleRig rig;
  for (auto _ : state) rig.engine.CaptureScreen();
}
void BM_RestoreComposition(benchmark::State& state) {
  ModuleRig rig;
  for (auto _ : state) rig.engine.RestoreComposition();
}
FOLIO_BENCHMARK(BM_ShowComposition, "Transfer/ShowComposition");
FOLIO_BENCHMARK(BM_CaptureScreen, "Transfer/CaptureScreen");
FOLIO_BENCHMARK(BM_RestoreComposition, "Transfer/RestoreComposition");

// Opening an article as a link does: load, the first page, its drawing.
// Two articles in turn, so that neither the load nor the page before can be
// kept.
void BM_OpenArticle(benchmark::State& state) {
  ModuleRig rig;
  bool other = false;
  for (auto _ : state) {
    rig.store.LoadArticle(other ? ModuleRig::OtherArticleName() : ModuleRig::ArticleName());
    other = !other;
    rig.page.ShowPage(0);
    rig.page.DrawPage();
  }
  if (rig.store.LastTopLine() != kArticleRows - 27) state.SkipWithError("the article did not load whole");
}

// One step of a held scroll control: two rows on, the page drawn anew.
void BM_ScrollStep(benchmark::State& state) {
  ModuleRig rig;
  const int16_t last = rig.store.LastTopLine();
  int16_t top = 0;
  for (auto _ : state) {
    top = int16_t(top + 2 > last ? 0 : top + 2);
    rig.page.ShowPage(top);
    rig.page.DrawPage();
  }
}
FOLIO_BENCHMARK(BM_OpenArticle, "Article/Open");
FOLIO_BENCHMARK(BM_ScrollStep, "Article/ScrollStep");

// The parts of those paths, to show where their time goes.
// Two articles in turn: every load parses.
void BM_LoadArticle(benchmark::State& state) {
  ModuleRig rig;
  bool other = false;
  for (auto _ : state) {
    rig.store.LoadArticle(other ? ModuleRig::OtherArticleName() : ModuleRig::ArticleName());
    other = !other;
  }
}
// The same article again, as a held icon or link loads it in every frame.
void BM_LoadArticleAgain(benchmark::State& state) {
  ModuleRig rig;
  for (auto _ : state) rig.store.LoadArticle(ModuleRig::ArticleName());
}
// The run-time's open, read and close of an article file, as a load makes
// them: the host's calls alone. By the exact name, and by a name in other
// letter case (a magazine copied from a DOS disk in capitals), which the
// folder's index finds.
void FileOpenReadClose(benchmark::State& state, const std::string& name, const std::string& otherName) {
  ModuleRig rig;
  platform::Runtime& runtime = rig.services.runtime;
  std::vector<uint8_t> block(65535);
  bool other = false;
  uint32_t moved = 0;
  for (auto _ : state) {
    const platform::Runtime::File file = runtime.Open(other ? otherName : name);
    other = !other;
    moved = runtime.Read(file, block.data(), uint32_t(block.size()));
    runtime.Close(file);
  }
  if (moved == 0) state.SkipWithError("the article file did not read");
}
void BM_FileOpenReadClose(benchmark::State& state) {
  FileOpenReadClose(state, ModuleRig::ArticleName(), ModuleRig::OtherArticleName());
}
void BM_FileOpenReadCloseOtherCase(benchmark::State& state) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> asked;
    for (const std::string& name : {ModuleRig::ArticleName(), ModuleRig::OtherArticleName()}) {
      std::string upper = name;
      for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
      fs::copy_file(Magazine::Dir() / name, Magazine::Dir() / ("SHAPE." + upper), fs::copy_options::overwrite_existing);
      asked.push_back("shape." + name);
    }
    // The index of a folder is trusted once its last change is 2 s old.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    return asked;
  }();
  FileOpenReadClose(state, names[0], names[1]);
}
void BM_DrawPage(benchmark::State& state) {
  ModuleRig rig;
  for (auto _ : state) rig.page.DrawPage();
}
// Pages seven rows apart in turn, so that no row of the page drawn is one
// drawn last: every row is laid out glyph by glyph.
void BM_DrawNewPage(benchmark::State& state) {
  ModuleRig rig;
  int16_t top = 0;
  for (auto _ : state) {
    top = int16_t(top == 0 ? 7 : 0);
    rig.page.ShowPage(top);
    rig.page.DrawPage();
  }
}
FOLIO_BENCHMARK(BM_LoadArticle, "Article/LoadArticle");
FOLIO_BENCHMARK(BM_LoadArticleAgain, "Article/LoadArticleAgain");
FOLIO_BENCHMARK(BM_FileOpenReadClose, "Article/FileOpenReadClose");
FOLIO_BENCHMARK(BM_FileOpenReadCloseOtherCase, "Article/FileOpenReadClose/OtherCase");
FOLIO_BENCHMARK(BM_DrawPage, "Article/DrawPage");
FOLIO_BENCHMARK(BM_DrawNewPage, "Article/DrawNewPage");

// Opening articles of every size and shape (load, first page, drawing), to
// set against an article of 64 KB of ordinary lines. Each file is written
// into the magazine once, by its name.
const std::string& ShapeFile(const char* name, uint64_t holeTo, std::string (*bytes)()) {
  static std::vector<std::unique_ptr<std::string>> names;
  names.push_back(std::make_unique<std::string>(std::string("shape.") + name));
  const fs::path path = Magazine::Dir() / *names.back();
  if (!fs::exists(path)) {
    const std::string content = bytes();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(content.data(), 1, content.size(), file) != content.size() || std::fclose(file) != 0)
      throw std::runtime_error("cannot write " + path.string());
    if (holeTo) fs::resize_file(path, holeTo);
  }
  return *names.back();
}

std::string Lines(size_t bytes, size_t lineLength) {
  std::string text;
  for (uint32_t i = 0; text.size() < bytes; ++i) {
    text += char('a' + i % 26);
    if (i % lineLength == lineLength - 1) text += "\r\n";
  }
  return text + "#";
}

// Before each open another article is loaded and a page of it drawn, as
// when a link leads elsewhere: the load reads other bytes than the load
// before, and the drawing of the opened page does not find its rows drawn.
void OpenShape(benchmark::State& state, const std::string& name) {
  ModuleRig rig;
  for (auto _ : state) {
    state.PauseTiming();
    rig.store.LoadArticle(ModuleRig::ArticleName());
    rig.page.ShowPage(5);
    rig.page.DrawPage();
    state.ResumeTiming();
    rig.store.LoadArticle(name);
    rig.page.ShowPage(0);
    rig.page.DrawPage();
  }
}

void BM_OpenOrdinary64K(benchmark::State& state) {
  OpenShape(state, ShapeFile("ordinary64k", 0, [] { return Lines(65536, 60); }));
}
void BM_OpenOneLine1M(benchmark::State& state) {
  OpenShape(state, ShapeFile("oneline1m", 0, [] { return Lines(1 << 20, size_t(1) << 30); }));
}
void BM_OpenSparse10G(benchmark::State& state) {
  OpenShape(state, ShapeFile("sparse10g", uint64_t(10) << 30, [] { return std::string("start\r\n"); }));
}
void BM_OpenLinkEveryCharacter(benchmark::State& state) {
  OpenShape(state, ShapeFile("links1m", 0, [] {
    std::string text;
    while (text.size() < (1u << 20)) text += "\xB5x";
    return text;
  }));
}
// Every word a link, as on a page of contents: a link byte every few bytes.
void BM_OpenEveryWordALink(benchmark::State& state) {
  OpenShape(state, ShapeFile("wordlinks", 0, [] {
    std::string text;
    for (uint32_t row = 0; row < 1000; ++row) {
      for (uint32_t word = 0; word < 6; ++word) {
        text += char(176 + (row + word) % 51);
        text += std::string(3 + (row * 7 + word * 5) % 6, char('a' + word));
        text += '\0';
        text += ' ';
      }
      text += "\r\n";
    }
    return text + "#";
  }));
}
void BM_OpenLineBreaksOnly(benchmark::State& state) {
  OpenShape(state, ShapeFile("breaks1m", 0, [] { return std::string(1 << 20, '\r'); }));
}
void BM_OpenLongLines(benchmark::State& state) {
  OpenShape(state, ShapeFile("longlines1m", 0, [] { return Lines(1 << 20, 255); }));
}
FOLIO_BENCHMARK(BM_OpenOrdinary64K, "Article/Open/Ordinary64K");
FOLIO_BENCHMARK(BM_OpenOneLine1M, "Article/Open/OneLine1M");
FOLIO_BENCHMARK(BM_OpenSparse10G, "Article/Open/Sparse10G");
FOLIO_BENCHMARK(BM_OpenLinkEveryCharacter, "Article/Open/LinkEveryCharacter1M");
FOLIO_BENCHMARK(BM_OpenEveryWordALink, "Article/Open/EveryWordALink");
FOLIO_BENCHMARK(BM_OpenLineBreaksOnly, "Article/Open/LineBreaksOnly1M");
FOLIO_BENCHMARK(BM_OpenLongLines, "Article/Open/LongLines1M");

// --- Figure 5: presenting the screen to 32-bit pixels ---

#if FOLIO_HAS_WINDOW
// The window converts through a table of index pairs, built when the
// colours change; these measure the conversion with the table built, on the
// reading screen (the editorial, the pointer over the text), and the cost
// of a rebuild.
struct PresentRig {
  PresentRig() {
    reader.Point(300, 200);
    reader.reader.Frame();
    screen.assign(reader.pc.DisplayMemory().begin(), reader.pc.DisplayMemory().begin() + kVisibleBytes);
    frontend::window::BuildColourTable(reader.pc.ColourRegisters(), colours);
    pairs.Build(colours);
  }
  ReaderRig reader;
  std::vector<uint8_t> screen;
  frontend::window::ColourTable colours;
  frontend::window::PairTable pairs;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kVisibleBytes);
};

void Convert(benchmark::State& state, const std::vector<uint8_t>& screen, const frontend::window::PairTable& pairs,
             std::vector<uint32_t>& pixels) {
  for (auto _ : state) {
    frontend::window::ConvertPicture(screen.data(), 640, 480, pairs, pixels.data(), 640);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixelBytes));
}

void BM_Present(benchmark::State& state) {
  PresentRig rig;
  Convert(state, rig.screen, rig.pairs, rig.pixels);
}
// The worst case for the table: every pair of neighbours a different entry,
// so that the look-ups range over all 512 KB of it. (The reading screen
// uses about 500 pairs, the sample magazine's screens under 600.)
void BM_PresentRandomPicture(benchmark::State& state) {
  PresentRig rig;
  uint32_t seed = 1;
  for (uint8_t& index : rig.screen) {
    seed = seed * 1664525u + 1013904223u;
    index = uint8_t(seed >> 24);
  }
  Convert(state, rig.screen, rig.pairs, rig.pixels);
}
// What new colour registers cost (each step of a fade): the colours and the
// pair table built anew.
void BM_PresentNewColours(benchmark::State& state) {
  PresentRig rig;
  for (auto _ : state) {
    frontend::window::BuildColourTable(rig.reader.pc.ColourRegisters(), rig.colours);
    rig.pairs.Build(rig.colours);
    benchmark::DoNotOptimize(rig.pairs.data());
    benchmark::ClobberMemory();
  }
}
FOLIO_BENCHMARK(BM_Present, "Present/ConvertPicture");
FOLIO_BENCHMARK(BM_PresentRandomPicture, "Present/RandomPicture");
FOLIO_BENCHMARK(BM_PresentNewColours, "Present/NewColours");
#endif

// --- Archives ---

// Refusing an archive of zeros that holds no magazine, against its size:
// past the limit on the archive's files together, the time stops growing.
// One entry of zeros, or entries of 4 MB each (every one within a
// magazine's file, so only the archive's limit stops them), in a .tar.gz
// written once per size into a private directory.
class ZeroArchives {
 public:
  static const fs::path& Get(uint64_t megabytes, uint64_t entryMegabytes) {
    static ZeroArchives archives;
    const fs::path path = archives.dir_.path() / ("zeros-" + std::to_string(megabytes) + "-" +
                                                  std::to_string(entryMegabytes) + ".tar.gz");
    auto [found, fresh] = archives.written_.try_emplace(path.string(), path);
    if (fresh) {
      const uint64_t entryBytes = (entryMegabytes == 0 ? megabytes : entryMegabytes) << 20;
      const uint32_t entries = uint32_t((megabytes << 20) / entryBytes);
      if (!test::WriteZeroArchive(path, test::ArchiveFormat::kTarGzip, entryBytes, entries))
        throw std::runtime_error("cannot write " + path.string());
    }
    return found->second;
  }

 private:
  ZeroArchives() : dir_("the archives") {}
  PrivateDir dir_;
  std::map<std::string, fs::path> written_;
};

// Args: the archive's size in MB, the size of each entry in MB (0: one entry).
void BM_RefuseZeros(benchmark::State& state) {
  const fs::path& archive = ZeroArchives::Get(uint64_t(state.range(0)), uint64_t(state.range(1)));
  for (auto _ : state) {
    const emu::OpenedMagazine opened = emu::OpenMagazine(archive);
    if (opened.source) {
      state.SkipWithError("the archive of zeros opened");
      break;
    }
    benchmark::DoNotOptimize(opened.fault.data());
  }
}
BENCHMARK(BM_RefuseZeros)
    ->Name("Archive/RefuseZeros")
    ->ArgNames({"MB", "entryMB"})
    ->Args({256, 0})
    ->Args({2048, 0})
    ->Args({256, 4})
    ->Args({2048, 4})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

}  // namespace

}  // namespace folio::bench

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-magazine") == 0) {
    try {
      folio::bench::WriteBenchMagazine(argv[2]);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "folio_bench: %s.\n", error.what());
      return 2;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
