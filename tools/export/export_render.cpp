/*
 * Runs the reader on an emulated PC and copies out what it draws as RGB images. The constructor
 * drives the start-up and keeps the first screen, its page map and the palette; later calls work
 * the same running reader, so each changes the state the next one finds. Full pictures are taken
 * from the visible screen, while icons and article panels are read as palette indices from frame
 * buffers and coloured with the palette saved at start-up. If the start-up ended the program, the
 * drawing methods give empty results.
 */
#include "tools/export/export_render.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "app/app.h"
#include "platform/emu/machine.h"

namespace folio::archive {

namespace {

constexpr uint32_t kPageBytes = platform::ExpandedMemory::kPageBytes;
constexpr int16_t kIconX = app::layout::kIcon.x, kIconY = app::layout::kIcon.y;

// The 6-bit colour registers as 8-bit RGB, as the screen shows them.
std::array<uint8_t, 768> ScreenColours(const std::array<uint8_t, 768>& registers) {
  std::array<uint8_t, 768> rgb{};
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = platform::DisplayAdapter::Intensity(registers[i]);
  return rgb;
}

}  // namespace

// Members are constructed in the order of their declarations, and each takes the one before it:
// the PC the host, the services the PC, the reader the services. Moving a declaration would hand
// over an object that does not exist yet.
struct ReaderRenderer::State {
  explicit State(const std::shared_ptr<emu::MagazineSource>& magazine)
      : pc(Config(magazine), host), services(pc.Services()), reader(services) {}

  static emu::MachineConfig Config(const std::shared_ptr<emu::MagazineSource>& magazine) {
    emu::MachineConfig config;
    config.source = magazine;
    return config;
  }

  // A rectangle of a frame buffer, palette indices row by row.
  std::vector<uint8_t> BufferPixels(uint16_t handle, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    std::vector<uint8_t> pixels(size_t(w) * h);
    for (uint32_t row = 0; row < h; ++row) {
      // The buffer is addressed as one run of bytes, ScreenWidth to a row, divided into pages of
      // kPageBytes. A row may therefore straddle two pages.
      uint32_t offset = (y + row) * video::ScreenWidth + x;
      uint8_t* out = pixels.data() + size_t(row) * w;
      uint32_t left = w;
      while (left > 0) {
        const uint32_t within = offset % kPageBytes;
        // With 100 bytes left in the page and 488 wanted, the first piece is 100 and the next
        // starts at byte 0 of the following page.
        const uint32_t piece = std::min(left, kPageBytes - within);
        const std::span<uint8_t> page = pc.LogicalPage(handle, uint16_t(offset / kPageBytes));
        // A page too short for the piece, an empty one included, gives zeros, so the result keeps
        // its full size.
        if (page.size() >= within + piece)
          std::memcpy(out, page.data() + within, piece);
        else
          std::memset(out, 0, piece);
        out += piece;
        offset += piece;
        left -= piece;
      }
    }
    return pixels;
  }

  // The pixel bytes are sized from the indices and the dimensions are taken as given, so w times h
  // must equal the number of indices. Index 5 copies the three bytes from position 15.
  Image Colour(const std::vector<uint8_t>& indices, uint32_t w, uint32_t h) const {
    Image image{w, h, std::vector<uint8_t>(indices.size() * 3)};
    uint8_t* out = image.rgb.data();
    for (const uint8_t index : indices) {
      std::memcpy(out, &readingColours[size_t(index) * 3], 3);
      out += 3;
    }
    return image;
  }

  emu::Host host;  // quiet
  emu::EmulatedPc pc;
  platform::Platform services;
  app::Reader reader;
  bool started = false;
  Image screen;
  std::array<article::Cell, article::PageRows * article::PageColumns> editorial{};
  std::array<uint8_t, 768> readingColours{};  // the reading screen's, 8-bit RGB
};

ReaderRenderer::ReaderRenderer(const std::shared_ptr<emu::MagazineSource>& magazine)
    : state_(std::make_unique<State>(magazine)) {
  State& s = *state_;
  try {
    // The left button held through the start-up passes the logo screen.
    s.pc.SetMouseButton(emu::MouseButton::kLeft, true);
    s.reader.StartUp();
    s.pc.SetMouseButton(emu::MouseButton::kLeft, false);
    // The pointer is moved before the one frame runs, so the screen taken afterwards has it at its
    // resting place.
    s.pc.MoveMouse(2 * RestingPointerX, 2 * RestingPointerY);
    s.reader.Frame();
    s.started = true;
  } catch (const platform::ProgramEnd&) {
    // This leaves started false and the saved screen empty; the object can still be asked whether
    // it started.
    return;
  }
  // These are copies, because later calls draw with the same machine and ShowPicture brings
  // colours of its own.
  s.screen = Image{video::ScreenWidth, video::ScreenHeight, s.pc.VisibleScreenRgb()};
  s.editorial = s.reader.Page().PageMap();
  s.readingColours = ScreenColours(s.pc.ColourRegisters());
}

ReaderRenderer::~ReaderRenderer() = default;

bool ReaderRenderer::Started() const { return state_->started; }

const Image& ReaderRenderer::ReadingScreen() const { return state_->screen; }

const std::array<article::Cell, article::PageRows * article::PageColumns>& ReaderRenderer::EditorialCells() const {
  return state_->editorial;
}

Image ReaderRenderer::Picture(std::string_view fileName) {
  State& s = *state_;
  if (!s.started) return {};
  s.reader.Video().ShowPicture(fileName);
  return Image{video::ScreenWidth, video::ScreenHeight, s.pc.VisibleScreenRgb()};
}

Image ReaderRenderer::Icon(uint16_t i) {
  State& s = *state_;
  if (!s.started || i < 1 || i > article::InterfaceSprites::IconCount) return {};
  using article::InterfaceSprites;
  video::Engine& engine = s.reader.Video();
  // All icons are drawn at the same place, so the composition is restored before each.
  engine.RestoreComposition();
  engine.DrawSprite(s.reader.Sprites().Icon(i), kIconX, kIconY, InterfaceSprites::IconWidth,
                    InterfaceSprites::IconHeight);
  const std::vector<uint8_t> pixels =
      s.BufferPixels(engine.CompositionHandle(), kIconX, kIconY, InterfaceSprites::IconWidth, InterfaceSprites::IconHeight);
  return s.Colour(pixels, InterfaceSprites::IconWidth, InterfaceSprites::IconHeight);
}

std::vector<RenderedPage> ReaderRenderer::Pages(std::string_view fileName, uint64_t rows) {
  State& s = *state_;
  std::vector<RenderedPage> pages;
  if (!s.started) return pages;
  s.reader.ShowArticle(fileName);
  // An article of no rows still gives one page, and rows beyond the text store are not counted.
  const uint64_t shown = std::max<uint64_t>(1, std::min<uint64_t>(rows, article::TextStoreRows));
  for (uint64_t top = 0; top < shown; top += article::PageRows) {
    // For 60 rows at 27 a page the tops are 0, 27 and 54. A top past LastPageTop is pulled back to
    // it, so that page may repeat rows of the one before.
    const auto topLine = int16_t(std::min<uint64_t>(top, uint64_t(LastPageTop)));
    // The first page is taken as ShowArticle leaves it.
    if (topLine != 0) s.reader.ScrollTo(topLine);
    RenderedPage page;
    page.topLine = topLine;
    page.cells = s.reader.Page().PageMap();
    const std::vector<uint8_t> pixels = s.BufferPixels(s.reader.Video().BackgroundHandle(), article::PanelX,
                                                       article::PanelY, PanelWidth, PanelHeight);
    page.panel = s.Colour(pixels, PanelWidth, PanelHeight);
    pages.push_back(std::move(page));
    // Further tops would be pulled back to this same row and repeat the page.
    if (topLine == LastPageTop) break;
  }
  return pages;
}

}  // namespace folio::archive
