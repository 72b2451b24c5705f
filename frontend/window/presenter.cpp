/*
 * Keeps a window's SDL surface equal to an indexed-colour picture by redrawing only what differs
 * from a stored copy. Each call to Show compares the new picture with shown_, converts the changed
 * spans through pairs_, writes them scaled or resampled into the surface, and sends those
 * rectangles to the window. The first Show after Open, a colour change, a new fit or a forced call
 * goes through DrawAll instead, which also fills the buffers that later partial draws build on.
 */
#include "frontend/window/presenter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace folio::frontend::window {

namespace {

constexpr uint32_t kRectLimit = 16;
constexpr uint32_t kGlRenderer = 0x1F01;  // GL_RENDERER

// First and last+1 columns in which two rows differ; {0, 0} when equal.
std::pair<uint32_t, uint32_t> ChangedColumns(const uint8_t* a, const uint8_t* b, uint32_t width) {
  // Both scans step eight bytes while blocks match, then single bytes. With width 20 and
  // differences at columns 10 and 13, first goes 0, 8, 10 and end goes 20 down to 14, giving {10,
  // 14}.
  uint32_t first = 0;
  while (first + 8 <= width && std::memcmp(a + first, b + first, 8) == 0) first += 8;
  while (first < width && a[first] == b[first]) ++first;
  if (first == width) return {0, 0};
  uint32_t end = width;
  while (end >= first + 8 && std::memcmp(a + end - 8, b + end - 8, 8) == 0) end -= 8;
  while (end > first && a[end - 1] == b[end - 1]) --end;
  return {first, end};
}

}  // namespace

std::vector<PictureSpan> ChangedSpans(const uint8_t* picture, const uint8_t* before, uint32_t width, uint32_t height,
                                      size_t limit) {
  std::vector<PictureSpan> spans;
  bool open = false;
  for (uint32_t y = 0; y < height; ++y) {
    const size_t at = size_t(y) * width;
    if (std::memcmp(picture + at, before + at, width) == 0) {
      open = false;
      continue;
    }
    const auto [x0, x1] = ChangedColumns(picture + at, before + at, width);
    // A run past the limit stretches the last span over the unchanged rows between. With limit 2
    // and changed rows 1, 5 and 9, the spans cover rows 1 to 2 and 5 to 10, ends excluded. The
    // limit must be at least 1, because this branch needs a span to extend.
    if (open || spans.size() == limit) {
      PictureSpan& last = spans.back();
      last.x0 = std::min(last.x0, x0);
      last.x1 = std::max(last.x1, x1);
      last.y1 = y + 1;
    } else {
      spans.push_back({x0, x1, y, y + 1});
    }
    open = true;
  }
  return spans;
}

void DrawScaled(const uint8_t* indices, uint32_t width, const PictureSpan& span, const PairTable& pairs, uint32_t scale,
                uint32_t* target, size_t pitchPixels, std::vector<uint32_t>& row) {
  const uint32_t w = span.x1 - span.x0;
  if (w == 0) return;
  row.resize(w);
  for (uint32_t y = span.y0; y < span.y1; ++y) {
    // At scale 3, picture pixel (10, 4) starts at target column 30, row 12.
    uint32_t* line = target + size_t(y) * scale * pitchPixels + size_t(span.x0) * scale;
    if (scale == 1) {
      ConvertPicture(indices + size_t(y) * width + span.x0, w, 1, pairs, line, w);
      continue;
    }
    // The row is converted once, widened into the first target line, and that line is then copied
    // scale - 1 times below itself.
    ConvertPicture(indices + size_t(y) * width + span.x0, w, 1, pairs, row.data(), w);
    for (uint32_t x = 0; x < w; ++x) std::fill_n(line + size_t(x) * scale, scale, row[x]);
    for (uint32_t r = 1; r < scale; ++r)
      std::memcpy(line + r * pitchPixels, line, size_t(w) * scale * sizeof(uint32_t));
  }
}

bool SoftwareRenderer(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  const std::string_view name = info.name ? info.name : "";
  if (name == "software" || !(info.flags & SDL_RENDERER_ACCELERATED)) return true;
  if (name.substr(0, 6) != "opengl") return false;
  // OpenGL's own word for what draws: Mesa's rasterizers on the processor.
  using GetString = const unsigned char* (*)(uint32_t);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  // glGetString answers for the GL context current on this thread, so the renderer's context must
  // be current here. Without an answer the renderer counts as hardware.
  const unsigned char* text = getString ? getString(kGlRenderer) : nullptr;
  if (!text) return false;
  const std::string_view drawer(reinterpret_cast<const char*>(text));
  for (const std::string_view software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (drawer.find(software) != std::string_view::npos) return true;
  return false;
}

bool SurfacePresenter::Open(SDL_Window* window) {
  // The surface of the window system itself (shared memory on X11), not one
  // that SDL would put through a renderer again.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface || surface->format->BytesPerPixel != 4 || surface->format->Rmask != 0x00FF0000u ||
      surface->format->Gmask != 0x0000FF00u || surface->format->Bmask != 0x000000FFu)
    return false;
  window_ = window;
  shown_.assign(size_t(kPictureWidth) * kPictureHeight, 0);
  // The zeroed shown_ matches nothing on the surface yet, so the first Show must draw everything.
  valid_ = false;
  return true;
}

void SurfacePresenter::Close() {
  window_ = nullptr;
  valid_ = false;
}

void SurfacePresenter::DrawAll(SDL_Surface* surface, const PictureFit& fit) {
  // Black first, so that nothing of an earlier fit stays in the borders around the picture.
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  const PictureRect& place = fit.rect;
  // The surface's pitch is in bytes, so the row offset is added before the cast and the column
  // offset after it.
  auto* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                             size_t(place.y) * size_t(surface->pitch)) + place.x;
  const size_t pitch = size_t(surface->pitch) / sizeof(uint32_t);
  const PictureSpan all{0, kPictureWidth, 0, kPictureHeight};
  if (fit.scaling == Scaling::kWhole) {
    DrawScaled(shown_.data(), kPictureWidth, all, pairs_, fit.upscale, origin, pitch, row_);
    return;
  }
  // Converting the whole picture fills whole_, and drawing all of it fills the resampler's kept
  // rows; partial draws later update only parts of both.
  whole_.resize(size_t(kPictureWidth) * kPictureHeight);
  ConvertPicture(shown_.data(), kPictureWidth, kPictureHeight, pairs_, whole_.data(), kPictureWidth);
  resampler_.Configure(fit);
  resampler_.Draw(whole_.data(), all, origin, pitch);
}

void SurfacePresenter::Show(const uint8_t* picture, const std::array<uint8_t, 768>& registers, const PictureFit& fit,
                            bool all) {
  if (!window_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after a resize
  // Leaving here keeps shown_ and registers_ as they were, so the next call still finds the
  // change.
  if (!surface) return;
  const PictureRect& place = fit.rect;
  // A fit that does not lie inside the surface (a resize not yet seen) waits for its own.
  if (place.x < 0 || place.y < 0 || place.x + place.w > surface->w || place.y + place.h > surface->h) return;
  const bool coloursChanged = !valid_ || registers != registers_;
  if (coloursChanged) {
    registers_ = registers;
    ColourTable colours;
    BuildColourTable(registers, colours);
    pairs_.Build(colours);
  }
  const bool whole = fit.scaling == Scaling::kWhole;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (coloursChanged || all || !valid_ || !(fit == drawnFit_)) {
    std::memcpy(shown_.data(), picture, shown_.size());
    DrawAll(surface, fit);
    drawnFit_ = fit;
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    valid_ = true;
    SDL_UpdateWindowSurface(window_);
    return;
  }
  // The comparison must come before the loop below copies the new rows into shown_.
  const std::vector<PictureSpan> spans = ChangedSpans(picture, shown_.data(), kPictureWidth, kPictureHeight, kRectLimit);
  rects_.clear();
  const size_t pitch = size_t(surface->pitch) / sizeof(uint32_t);
  auto* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                             size_t(place.y) * size_t(surface->pitch)) + place.x;
  const uint32_t scale = fit.upscale;
  for (const PictureSpan& span : spans) {
    for (uint32_t y = span.y0; y < span.y1; ++y)
      std::memcpy(shown_.data() + size_t(y) * kPictureWidth, picture + size_t(y) * kPictureWidth, kPictureWidth);
    if (whole) {
      DrawScaled(shown_.data(), kPictureWidth, span, pairs_, scale, origin, pitch, row_);
      // With the picture at (40, 20) and scale 2, a span of columns 10 to 14 and row 5 becomes the
      // rectangle at (60, 30), 8 wide and 2 high.
      rects_.push_back({place.x + int(span.x0 * scale), place.y + int(span.y0 * scale),
                        int((span.x1 - span.x0) * scale), int((span.y1 - span.y0) * scale)});
      continue;
    }
    const uint32_t w = span.x1 - span.x0;
    // The resampler reads whole_, so the span's new pixels must be there before it draws.
    for (uint32_t y = span.y0; y < span.y1; ++y)
      ConvertPicture(shown_.data() + size_t(y) * kPictureWidth + span.x0, w, 1, pairs_,
                     whole_.data() + size_t(y) * kPictureWidth + span.x0, w);
    const PictureRect drawn = resampler_.Draw(whole_.data(), span, origin, pitch);
    // The rectangle comes from the resampler because target pixels that mix in a neighbour of the
    // span change too; it is empty when no target pixel draws on the span.
    if (drawn.w > 0 && drawn.h > 0) rects_.push_back({place.x + drawn.x, place.y + drawn.y, drawn.w, drawn.h});
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size()));
}

}  // namespace folio::frontend::window
