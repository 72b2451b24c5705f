// Presenting with no GPU: when the only renderer is a software one (no
// accelerated renderer, or an OpenGL one that Mesa runs on the processor),
// the window writes the rectangles that changed, scaled (by a whole
// multiple, or resampled), straight into its surface and sends only those:
// the cost follows the changed area, not the window's.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontend/window/input_map.h"
#include "frontend/window/picture.h"
#include "frontend/window/resample.h"

namespace folio::frontend::window {

// The rectangles in which two pictures of width x height indices differ:
// each run of changed rows, as wide as its changes reach. At most `limit`
// rectangles; past it the last one takes in all the rows after it.
std::vector<PictureSpan> ChangedSpans(const uint8_t* picture, const uint8_t* before, uint32_t width, uint32_t height,
                                      size_t limit);

// Draws a span of the picture (rows `width` indices apart) into 32-bit
// pixels, each picture pixel `scale` x `scale` target pixels, at the span's
// own place scaled: target pixel (scale * x, scale * y) for picture (x, y),
// rows `pitchPixels` apart.
void DrawScaled(const uint8_t* indices, uint32_t width, const PictureSpan& span, const PairTable& pairs, uint32_t scale,
                uint32_t* target, size_t pitchPixels, std::vector<uint32_t>& row);

// Whether a renderer runs on the processor: SDL's software renderer, one not
// marked accelerated, or OpenGL through a software rasterizer.
bool SoftwareRenderer(SDL_Renderer* renderer);

class SurfacePresenter {
 public:
  // Takes the window's surface; false when it cannot be had or is not
  // 32-bit XRGB, which the conversion writes.
  bool Open(SDL_Window* window);
  void Close();
  bool Active() const { return window_ != nullptr; }

  // Shows the picture through the colour registers as `fit` places and
  // scales it in the window: what changed since the last call, or
  // everything when `all` or when the colours changed.
  void Show(const uint8_t* picture, const std::array<uint8_t, 768>& registers, const PictureFit& fit, bool all);

 private:
  void DrawAll(SDL_Surface* surface, const PictureFit& fit);

  SDL_Window* window_ = nullptr;
  std::vector<uint8_t> shown_;
  std::array<uint8_t, 768> registers_{};
  bool valid_ = false;
  PairTable pairs_;
  std::vector<uint32_t> row_;
  std::vector<uint32_t> whole_;  // the picture's pixels, for a fit that is no whole scale
  Resampler resampler_;
  PictureFit drawnFit_{{0, 0, 0, 0}, Scaling::kWhole, 0};  // what the surface shows
  std::vector<SDL_Rect> rects_;
};

}  // namespace folio::frontend::window
