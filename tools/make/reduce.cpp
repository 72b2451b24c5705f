/*
 * Turns RGBA pictures into one byte per pixel that indexes a palette of up to 256 colours. Both
 * public functions make the pixels opaque and pass them to one quantizer run, which yields indices
 * and the palette those indices refer to. One function keeps that palette; the other pins the
 * caller's colours and afterwards translates the quantizer's numbering back into the caller's. A
 * failed run leaves a sentence in `fault` and becomes an empty optional.
 */
#include "tools/make/reduce.h"

#include <libimagequant.h>

#include <memory>

namespace folio::make {

namespace {

struct AttrFree {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageFree {
  void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultFree {
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};

// Works on a copy, because ReduceOntoPalette still needs the original alpha after the run.
std::vector<uint8_t> Opaque(const source::PngImage& image) {
  std::vector<uint8_t> rgba = image.rgba;
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return rgba;
}

// Runs the quantizer on opaque RGBA pixels with `fixed` colours pinned.
bool Quantize(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
              const std::vector<source::Rgb>& fixed, int colours, bool dither, std::vector<uint8_t>& indices,
              std::vector<source::Rgb>& palette, std::string& fault) {
  std::unique_ptr<liq_attr, AttrFree> attr(liq_attr_create());
  if (!attr || liq_set_max_colors(attr.get(), colours) != LIQ_OK) {
    fault = "the colour reduction cannot start.";
    return false;
  }
  liq_set_speed(attr.get(), 4);
  // The image refers to these pixels without owning them, so `rgba` must outlive it.
  std::unique_ptr<liq_image, ImageFree> image(
      liq_image_create_rgba(attr.get(), rgba.data(), int(width), int(height), 0));
  if (!image) {
    fault = "the colour reduction cannot take the picture.";
    return false;
  }
  for (const source::Rgb& c : fixed) liq_image_add_fixed_color(image.get(), liq_color{c.r, c.g, c.b, 255});
  liq_result* raw = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw) {
    fault = "the colour reduction failed.";
    return false;
  }
  std::unique_ptr<liq_result, ResultFree> result(raw);
  liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
  indices.assign(size_t(width) * height, 0);
  if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) != LIQ_OK) {
    fault = "the colour reduction failed.";
    return false;
  }
  // Read after the remap, which may still adjust the palette. The table belongs to `result`, so
  // its colours are copied out before that is destroyed.
  const liq_palette* colourTable = liq_get_palette(result.get());
  palette.clear();
  for (unsigned i = 0; i < colourTable->count; ++i)
    palette.push_back({colourTable->entries[i].r, colourTable->entries[i].g, colourTable->entries[i].b});
  return true;
}

// Squared distance is enough for ranking and needs no root; its maximum, 3 * 255 * 255 = 195075,
// fits easily.
uint32_t Distance(const source::Rgb& a, const source::Rgb& b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return uint32_t(dr * dr + dg * dg + db * db);
}

}  // namespace

std::optional<Reduced> ReduceToOwnPalette(const source::PngImage& image, std::string& fault) {
  Reduced reduced;
  std::vector<source::Rgb> palette;
  if (!Quantize(Opaque(image), image.width, image.height, {}, 256, true, reduced.indices, palette, fault))
    return std::nullopt;
  // A picture with few colours yields a shorter palette; the remaining entries keep their initial
  // value.
  for (size_t i = 0; i < palette.size() && i < 256; ++i) reduced.palette[i] = palette[i];
  return reduced;
}

std::optional<std::vector<uint8_t>> ReduceOntoPalette(const source::PngImage& image, const source::Palette& palette,
                                                      bool transparentZero, bool dither, std::string& fault) {
  // The entries a pixel may take; index 0 stays for the transparent ones.
  const size_t first = transparentZero ? 1 : 0;
  // With transparentZero this pins entries 1 to 255 and the colour limit is 255 too, so the pinned
  // colours can fill the whole budget.
  std::vector<source::Rgb> fixed(palette.begin() + long(first), palette.end());
  std::vector<uint8_t> indices;
  std::vector<source::Rgb> produced;
  if (!Quantize(Opaque(image), image.width, image.height, fixed, int(fixed.size()), dither, indices, produced, fault))
    return std::nullopt;
  // The quantizer orders its palette as it likes: each of its entries is
  // taken back to the nearest entry of ours (the same colour, as it is pinned).
  std::vector<uint8_t> ours(produced.size());
  for (size_t i = 0; i < produced.size(); ++i) {
    // Starting at `first` keeps a reserved index 0 out of the search. The strict comparison lets
    // the lowest index win: if entries 5 and 9 hold the same colour, 5 is used.
    size_t best = first;
    for (size_t j = first; j < 256; ++j)
      if (Distance(produced[i], palette[j]) < Distance(produced[i], palette[best])) best = j;
    ours[i] = uint8_t(best);
  }
  for (size_t p = 0; p < indices.size(); ++p) {
    // Alpha 127 gives index 0, alpha 128 keeps its colour.
    const bool clear = transparentZero && image.rgba[4 * p + 3] < 128;
    indices[p] = clear ? 0 : ours[indices[p]];
  }
  return indices;
}

}  // namespace folio::make
