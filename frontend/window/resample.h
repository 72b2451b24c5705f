// The picture at a size that is no whole multiple of it: each target pixel
// a weighted mix of the picture's pixels, one axis after the other, the
// weights worked out once for the size. Sharp where it is enlarged (as if
// first enlarged by a whole number with nearest neighbour, then reduced
// linearly), an area average where it is reduced, so that every row and
// column of the picture counts in the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontend/window/input_map.h"
#include "frontend/window/picture.h"

namespace folio::frontend::window {

// The weights of one target pixel sum to this.
inline constexpr uint32_t kTapOne = 1u << 14;

// For each target pixel along one axis: the source pixels it mixes (from
// first[t], weights[offset[t]] to weights[offset[t + 1] - 1], one a pixel).
struct AxisTaps {
  std::vector<uint32_t> first;
  std::vector<uint32_t> offset;  // one more entry than target pixels
  std::vector<uint16_t> weights;
  uint32_t Size() const { return uint32_t(first.size()); }
  uint32_t Count(uint32_t t) const { return offset[t + 1] - offset[t]; }
};

// `source` pixels enlarged `upscale` times by repeating each, then reduced
// linearly to `target` (target < source * upscale): at most two source
// pixels a target pixel, neighbours, and one wherever the target pixel's
// sample falls inside one enlarged pixel.
AxisTaps SharpTaps(uint32_t source, uint32_t target, uint32_t upscale);

// Each of `target` pixels (at most `source`) the mean of the source it
// covers, the pixels at its ends by the share of them it covers.
AxisTaps AreaTaps(uint32_t source, uint32_t target);

// Draws the picture at a fit's size when it is not a whole scale. The
// rows already mixed across are kept, so that a change is redrawn only
// where it reaches.
class Resampler {
 public:
  // For a fit of kSharp or kSmooth; nothing changes when it is the one set.
  void Configure(const PictureFit& fit);

  // Draws what the picture's `span` reaches into the target, whose (0, 0)
  // is the fit's top left, rows `pitchPixels` apart, from `picture`
  // (kPictureWidth x kPictureHeight 32-bit pixels). Every row of the
  // picture must have been drawn once (a first call with the whole of it)
  // before a smaller span is. Returns the target rectangle drawn, in the
  // target's pixels from the fit's top left.
  PictureRect Draw(const uint32_t* picture, const PictureSpan& span, uint32_t* target, size_t pitchPixels);

 private:
  PictureFit fit_{{0, 0, 0, 0}, Scaling::kWhole, 0};
  AxisTaps columns_, rows_;
  std::vector<uint32_t> across_;  // every picture row, mixed across to the target's width
};

}  // namespace folio::frontend::window
