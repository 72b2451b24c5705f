#include "frontend/window/resample.h"

#include <algorithm>
#include <utility>

namespace folio::frontend::window {

namespace {

void AddTaps(AxisTaps& taps, uint32_t first, std::initializer_list<uint32_t> weights) {
  taps.first.push_back(first);
  for (uint32_t w : weights) taps.weights.push_back(uint16_t(w));
  taps.offset.push_back(uint32_t(taps.weights.size()));
}

// One pixel of `n` source pixels `stride` apart by their weights; one of
// them as it is.
inline uint32_t Mix(const uint32_t* p, size_t stride, const uint16_t* w, uint32_t n) {
  if (n == 1) return p[0];
  uint32_t r = 0, g = 0, b = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t v = p[i * stride];
    r += (v >> 16 & 0xFF) * w[i];
    g += (v >> 8 & 0xFF) * w[i];
    b += (v & 0xFF) * w[i];
  }
  constexpr uint32_t kHalf = kTapOne / 2;
  return 0xFF000000u | ((r + kHalf) >> 14) << 16 | ((g + kHalf) >> 14) << 8 | ((b + kHalf) >> 14);
}

// The target pixels [lo, hi) whose taps reach source pixels [a, b):
// taps run forward, both their first and their last.
std::pair<uint32_t, uint32_t> Reach(const AxisTaps& taps, uint32_t a, uint32_t b) {
  const uint32_t n = taps.Size();
  uint32_t lo = 0;
  while (lo < n && taps.first[lo] + taps.Count(lo) <= a) ++lo;
  uint32_t hi = lo;
  while (hi < n && taps.first[hi] < b) ++hi;
  return {lo, hi};
}

}  // namespace

AxisTaps SharpTaps(uint32_t source, uint32_t target, uint32_t upscale) {
  AxisTaps taps;
  taps.offset.push_back(0);
  const uint64_t enlarged = uint64_t(source) * upscale;
  const uint64_t d = 2 * uint64_t(target);
  for (uint32_t t = 0; t < target; ++t) {
    // The sample at the target pixel's centre, in enlarged pixels from the
    // first one's centre: i0 + rem / d.
    const uint64_t at = (2 * uint64_t(t) + 1) * enlarged - target;
    const uint64_t i0 = at / d, rem = at % d;
    if (i0 + 1 >= enlarged) {
      AddTaps(taps, source - 1, {kTapOne});
      continue;
    }
    const uint32_t s0 = uint32_t(i0 / upscale), s1 = uint32_t((i0 + 1) / upscale);
    const uint32_t w1 = uint32_t((rem * kTapOne + d / 2) / d);
    if (s0 == s1 || w1 == 0) AddTaps(taps, s0, {kTapOne});
    else if (w1 == kTapOne) AddTaps(taps, s1, {kTapOne});
    else AddTaps(taps, s0, {kTapOne - w1, w1});
  }
  return taps;
}

AxisTaps AreaTaps(uint32_t source, uint32_t target) {
  AxisTaps taps;
  taps.offset.push_back(0);
  // Units of 1 / target source pixels: a source pixel is `target` of them,
  // a target pixel `source`. Weights are differences of rounded running
  // shares, so that they sum to kTapOne exactly.
  const uint64_t s = source, n = target;
  for (uint64_t t = 0; t < n; ++t) {
    const uint64_t begin = t * s, end = begin + s;
    auto share = [&](uint64_t at) { return uint32_t(((at - begin) * kTapOne + s / 2) / s); };
    uint32_t first = uint32_t(begin / n);
    const uint32_t last = uint32_t((end - 1) / n);
    const size_t start = taps.weights.size();
    for (uint32_t k = first; k <= last; ++k) {
      const uint64_t lo = std::max(uint64_t(k) * n, begin), hi = std::min(uint64_t(k + 1) * n, end);
      const uint32_t w = share(hi) - share(lo);
      if (w == 0 && taps.weights.size() == start) {
        ++first;  // a sliver at the start counts for nothing
        continue;
      }
      if (w != 0) taps.weights.push_back(uint16_t(w));
    }
    taps.first.push_back(first);
    taps.offset.push_back(uint32_t(taps.weights.size()));
  }
  return taps;
}

void Resampler::Configure(const PictureFit& fit) {
  if (fit == fit_) return;
  fit_ = fit;
  const uint32_t w = uint32_t(fit.rect.w), h = uint32_t(fit.rect.h);
  if (fit.scaling == Scaling::kSharp) {
    columns_ = SharpTaps(kPictureWidth, w, fit.upscale);
    rows_ = SharpTaps(kPictureHeight, h, fit.upscale);
  } else {
    columns_ = AreaTaps(kPictureWidth, std::min<uint32_t>(w, kPictureWidth));
    rows_ = AreaTaps(kPictureHeight, std::min<uint32_t>(h, kPictureHeight));
  }
  across_.assign(size_t(kPictureHeight) * columns_.Size(), 0);
}

PictureRect Resampler::Draw(const uint32_t* picture, const PictureSpan& span, uint32_t* target, size_t pitchPixels) {
  const uint32_t width = columns_.Size();
  const auto [x0, x1] = Reach(columns_, span.x0, span.x1);
  const auto [y0, y1] = Reach(rows_, span.y0, span.y1);
  if (x0 >= x1 || y0 >= y1) return {0, 0, 0, 0};
  for (uint32_t y = span.y0; y < span.y1; ++y) {
    const uint32_t* from = picture + size_t(y) * kPictureWidth;
    uint32_t* to = across_.data() + size_t(y) * width;
    for (uint32_t x = x0; x < x1; ++x)
      to[x] = Mix(from + columns_.first[x], 1, columns_.weights.data() + columns_.offset[x], columns_.Count(x));
  }
  for (uint32_t y = y0; y < y1; ++y) {
    const uint32_t* from = across_.data() + size_t(rows_.first[y]) * width;
    const uint16_t* weights = rows_.weights.data() + rows_.offset[y];
    const uint32_t count = rows_.Count(y);
    uint32_t* to = target + size_t(y) * pitchPixels;
    if (count == 1) {
      std::copy(from + x0, from + x1, to + x0);
      continue;
    }
    for (uint32_t x = x0; x < x1; ++x) to[x] = Mix(from + x, width, weights, count);
  }
  return {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

}  // namespace folio::frontend::window
