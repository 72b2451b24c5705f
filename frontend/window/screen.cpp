#include "frontend/window/host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "frontend/window/x_errors.h"

namespace folio::frontend::window {

int StartVideo() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

void WindowHost::OpenWindow() {
  // Not for a run that is ending: the reader's end needs none.
  if (window_ || displayLost_ || end_.Begun()) return;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The click that gives the window the focus counts (the logo waits for one).
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Before SDL's video starts and after (x_errors.h): SDL then ends with ours.
  HandleXErrors();
  if (StartVideo() != 0) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  videoStarted_ = true;
  HandleSdlXErrors();
  // Only a window that takes dropped magazines says it does.
  SDL_EventState(SDL_DROPFILE, comfort_ ? SDL_ENABLE : SDL_DISABLE);
  uint32_t scale = options_.scale;
  if (scale == 0) {
    SDL_Rect usable;
    scale = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? LargestScale(usable.w, usable.h) : 1;
  }
  // Hidden until the renderer exists: creating an OpenGL renderer may
  // replace the window with a new one, and only that one is shown.
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  shownTitle_ = Title();
  window_ = SDL_CreateWindow(shownTitle_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             int(kPictureWidth * scale), int(kPictureHeight * scale), flags);
  WatchDisplayOf(window_);
  // The renderer and its streaming texture, or the window closed again and why.
  const auto openRenderer = [this] {
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_)
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   kPictureWidth, kPictureHeight);
    if (!texture_) {
      std::string reason = SDL_GetError();
      CloseWindow();
      throw std::runtime_error("cannot open a window: " + reason);
    }
  };
  openRenderer();
  // With no GPU the window's own surface takes only what changed.
  if (SoftwareRenderer(renderer_)) {
    enlarged_.reset();
    texture_.reset();
    renderer_.reset();
    if (!surface_.Open(window_)) openRenderer();
  }
  // Half the picture at least: below it no reduction keeps the glyphs readable.
  SDL_SetWindowMinimumSize(window_, kPictureWidth / 2, kPictureHeight / 2);
  SDL_ShowWindow(window_);
  fullscreen_ = WindowIsFullscreen();
  SDL_ShowCursor(SDL_DISABLE);
  SDL_DisplayMode mode;
  int rate = SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0;
  refreshMicros_ = 1000000u / uint64_t(rate > 0 ? rate : 60);
  pictureValid_ = false;
  needsRedraw_ = true;
  UpdatePictureRects();
}

void WindowHost::CloseWindow() {
  if (window_) TakeWindowScale();  // no call to the display: SDL keeps the size
  surface_.Close();
  enlarged_.reset();
  enlargedBy_ = 0;
  texture_.reset();
  renderer_.reset();
  window_.reset();
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoStarted_ = false;
}

void WindowHost::UpdatePictureRects() {
  if (!Shown()) return;
  TakeWindowScale();
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  int outW = w, outH = h;
  if (!surface_.Active() && SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0) {
    outW = w;
    outH = h;
  }
  drawFit_ = FitPicture(outW, outH, options_.wholePixels);
  // The pointer maps through the picture as drawn, in the window's own
  // coordinates (fewer than the output's on a high-density display).
  const auto toWindow = [](int32_t v, int32_t window, int32_t output) {
    return output > 0 ? int32_t(int64_t(v) * window / output) : v;
  };
  const PictureRect& d = drawFit_.rect;
  mouseRect_ = {toWindow(d.x, w, outW), toWindow(d.y, h, outH), std::max(toWindow(d.w, w, outW), 1),
                std::max(toWindow(d.h, h, outH), 1)};
}

// Shows display memory through the colour registers. Unless forced, at
// most once per refresh interval. Only the band of rows that changed since
// the last picture is converted and sent (a moved pointer touches a few
// dozen); new colours change every row.
void WindowHost::Present(bool force) {
  if (!Shown()) return;
  const uint64_t now = MonotonicMicros();
  if (!force && now - lastPresent_ < refreshMicros_) return;
  lastPresent_ = now;
  if (surface_.Active()) {
    surface_.Show(pc_->DisplayMemory().data(), pc_->ColourRegisters(), drawFit_, needsRedraw_);
    needsRedraw_ = false;
    return;
  }
  const uint8_t* screen = pc_->DisplayMemory().data();
  const std::array<uint8_t, 768>& registers = pc_->ColourRegisters();
  const bool coloursChanged = !pictureValid_ || registers != shownRegisters_;
  const RowSpan rows = coloursChanged ? RowSpan{0, kPictureHeight}
                                      : ChangedRows(screen, shown_.data(), kPictureWidth, kPictureHeight);
  if (rows.count > 0) {
    if (coloursChanged) {
      shownRegisters_ = registers;
      ColourTable colours;
      BuildColourTable(registers, colours);
      pairs_.Build(colours);
    }
    const size_t offset = size_t(rows.first) * kPictureWidth;
    std::memcpy(shown_.data() + offset, screen + offset, size_t(rows.count) * kPictureWidth);
    // What a locked texture holds is undefined: every row locked is written.
    const SDL_Rect band{0, int(rows.first), int(kPictureWidth), int(rows.count)};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &band, &pixels, &pitch) != 0) {
      pictureValid_ = false;
      return;
    }
    ConvertPicture(shown_.data() + offset, kPictureWidth, rows.count, pairs_, static_cast<uint32_t*>(pixels),
                   size_t(pitch) / sizeof(uint32_t));
    SDL_UnlockTexture(texture_);
    pictureValid_ = true;
    needsRedraw_ = true;
  }
  if (!needsRedraw_) return;
  needsRedraw_ = false;
  DrawScaledTexture();
  SDL_RenderPresent(renderer_);
}

// The picture's texture into the window as drawFit_ has it: a whole scale
// with nearest neighbour; a sharp one enlarged into a texture of its own by
// the next whole number with nearest neighbour, then reduced linearly; a
// reduction linearly from the picture (the window is no smaller than half
// of it, where linear filtering still weighs every row).
void WindowHost::DrawScaledTexture() {
  const SDL_Rect dst{drawFit_.rect.x, drawFit_.rect.y, drawFit_.rect.w, drawFit_.rect.h};
  SDL_Texture* shown = texture_;
  SDL_SetTextureScaleMode(texture_, drawFit_.scaling == Scaling::kWhole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  if (drawFit_.scaling == Scaling::kSharp && SDL_RenderTargetSupported(renderer_)) {
    if (!enlarged_ || enlargedBy_ != drawFit_.upscale) {
      enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    int(kPictureWidth * drawFit_.upscale), int(kPictureHeight * drawFit_.upscale));
      enlargedBy_ = enlarged_ ? drawFit_.upscale : 0;
      if (enlarged_) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    }
    // Drawn anew each time (a target's content may be lost with the
    // device), before the window's own drawing begins.
    if (enlarged_ && SDL_SetRenderTarget(renderer_, enlarged_) == 0) {
      SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      shown = enlarged_;
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shown, nullptr, &dst);
}

void WindowHost::ToggleFullscreen() {
  if (!Shown()) return;
  const bool wanted = !fullscreen_;
  if (SDL_SetWindowFullscreen(window_, wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    std::fprintf(stderr, "folio: the window cannot switch to %s: %s.\n", wanted ? "full screen" : "a window",
                 SDL_GetError());
  fullscreen_ = WindowIsFullscreen();
  UpdatePictureRects();
  needsRedraw_ = true;
}

void WindowHost::Capture() {
  std::string error;
  std::vector<uint8_t> rgb = pc_->VisibleScreenRgb();
  std::filesystem::path dir = options_.captureDir;
  if (!options_.captureDirGiven) {
    dir = PicturesFolder();
    std::error_code made;
    if (dir.empty() || (!std::filesystem::create_directories(dir, made) && made)) dir = ".";
  }
  if (auto path = SaveCapture(dir, rgb, error))
    std::fprintf(stderr, "folio: screen saved as %s\n", path->c_str());
  else
    std::fprintf(stderr, "folio: cannot save the screen: %s.\n", error.c_str());
}

// The window's size as a scale, while it is a window (full screen has
// the screen's size): taken at every change and as it closes, since the
// reader's end closes it before the settings are taken.
void WindowHost::TakeWindowScale() {
  if (fullscreen_) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  windowScale_ = std::min(LargestScale(w, h), kMaxScale);
}

// The settings to remember: the scale when it was chosen or the window
// was resized, full screen, the delay scale.
Settings WindowHost::CurrentSettings() const {
  Settings settings;
  settings.fullscreen = fullscreen_;
  settings.delayScale = options_.delayScale;
  settings.wholePixels = options_.rememberedWholePixels;
  if (windowScale_ != 0 && (resized_ || options_.scaleChosen)) settings.scale = windowScale_;
  else if (options_.scaleChosen && options_.scale != 0) settings.scale = options_.scale;
  return settings;
}

}  // namespace folio::frontend::window
