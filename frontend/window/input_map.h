// What the window front end translates: where the picture lies in the
// window, window pixels to mouse-driver units, and SDL's keys to the keys
// the interactive front ends' shared input takes.
// Pure functions, so they can be tested without a display.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

#include "frontend/interactive/host_input.h"
#include "platform/platform.h"
#include "platform/scan_codes.h"

namespace folio::frontend::window {

inline constexpr int32_t kPictureWidth = platform::DisplayAdapter::kGraphicsWidth;
inline constexpr int32_t kPictureHeight = platform::DisplayAdapter::kGraphicsHeight;

// The picture's rectangle in an output area, in that area's pixels.
struct PictureRect {
  int32_t x, y, w, h;
  bool operator==(const PictureRect&) const = default;
};

// The largest integer scale at which the picture fits an area; at least 1.
uint32_t LargestScale(int32_t areaWidth, int32_t areaHeight);

// How the picture is drawn at its size.
enum class Scaling : uint8_t {
  kWhole,   // each pixel a square of `upscale` x `upscale`
  kSharp,   // enlarged by `upscale` (nearest neighbour), then reduced smoothly
  kSmooth,  // reduced from the picture itself by area, so that no row is lost
};

struct PictureFit {
  PictureRect rect;
  Scaling scaling;
  uint32_t upscale;  // the whole scale drawn first; 1 for kSmooth
  bool operator==(const PictureFit&) const = default;
};

// A whole scale is used when it fills at least this part of the room the
// largest fit would take (as the browser's page does).
inline constexpr double kWholeFills = 0.9;

// The picture centred in an output area, keeping its aspect: at the largest
// integer scale where that fills most of the area (kWholeFills), otherwise
// as large as fits, sharp; an area smaller than the picture gets it reduced
// smoothly. `wholePixels` keeps the integer scale however little it fills,
// with black borders, down to the picture's own size.
PictureFit FitPicture(int32_t areaWidth, int32_t areaHeight, bool wholePixels);

// Driver units are picture pixels times 2, with the sub-pixel precision the
// scale gives. Points outside the picture give units outside 0..1279 and
// 0..959; the driver clamps them to its ranges.
struct DriverPosition {
  int32_t column, row;
  bool operator==(const DriverPosition&) const = default;
};
DriverPosition WindowToDriver(int32_t x, int32_t y, const PictureRect& picture);

using platform::scan::PcKey;

// Modifier state, as SDL_Keymod bits.
using KeyModifiers = uint16_t;
inline platform::scan::Modifiers ModifiersOf(KeyModifiers modifiers) {
  return {(modifiers & KMOD_SHIFT) != 0, (modifiers & KMOD_CTRL) != 0, (modifiers & KMOD_ALT) != 0,
          (modifiers & KMOD_GUI) != 0,   (modifiers & KMOD_CAPS) != 0, (modifiers & KMOD_NUM) != 0};
}

// An SDL key and the modifiers in
// effect, as the interactive front ends take keys: SDL's scancodes are the
// USB usages the PC keyboard's table names.
HostKey HostKeyOf(SDL_Scancode scancode, KeyModifiers modifiers);

// A byte typed on the terminal to the key that types it: used while the
// display is in text mode and the program waits for keys.
std::optional<PcKey> TerminalByteKey(uint8_t byte);

}  // namespace folio::frontend::window
