// SDL's window, renderer and texture as owned objects: each is destroyed
// with its own SDL call when its owner lets it go, whatever way a run ends.
#pragma once

#include <SDL.h>

namespace folio::frontend::window {

template <typename T, void (*Destroy)(T*)>
class SdlHandle {
 public:
  SdlHandle() = default;
  SdlHandle(const SdlHandle&) = delete;
  SdlHandle& operator=(const SdlHandle&) = delete;
  ~SdlHandle() { reset(); }

  // Takes ownership of what an SDL_Create call returned (null included).
  SdlHandle& operator=(T* created) {
    reset();
    object_ = created;
    return *this;
  }
  void reset() {
    if (object_) Destroy(object_);
    object_ = nullptr;
  }
  // Lets the object go without SDL's call: the display it lived on is gone.
  void Abandon() { object_ = nullptr; }
  // SDL's calls take the bare pointer; the handle keeps the ownership.
  operator T*() const { return object_; }

 private:
  T* object_ = nullptr;
};

using SdlWindow = SdlHandle<SDL_Window, SDL_DestroyWindow>;
using SdlRenderer = SdlHandle<SDL_Renderer, SDL_DestroyRenderer>;
using SdlTexture = SdlHandle<SDL_Texture, SDL_DestroyTexture>;

}  // namespace folio::frontend::window
