/*
 * Takes SDL's queued events and turns them into input for the PC or into actions of the window
 * itself. PumpEvents empties the queue through HandleEvent, which sends pointer positions through
 * MovePointer and keys through HandleKey. The window's own shortcuts are marked in swallowed_ from
 * press to release, so the PC sees neither half.
 */
#include "frontend/window/host.h"

namespace folio::frontend::window {

void WindowHost::PumpEvents() {
  SDL_Event event;
  while (Shown() && SDL_PollEvent(&event)) HandleEvent(event);
  // Runs after the queue is empty, and also when the loop ended because the window went.
  input_.ApplyDueInput();
}

void WindowHost::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      BeginClose();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        BeginClose();
      } else {
        // Other window events than a resize also recompute the rectangles and ask for a redraw.
        if (event.window.event == SDL_WINDOWEVENT_RESIZED) resized_ = true;
        UpdatePictureRects();
        needsRedraw_ = true;
      }
      break;
    case SDL_MOUSEWHEEL:
      // SDL reports flipped scrolling with its sign reversed; negating undoes that, so y = -1
      // becomes 1.
      input_.Wheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
      break;
    case SDL_DROPFILE:
      if (event.drop.file != nullptr) {
        // SDL leaves freeing the name to the receiver, so it is copied first and freed even when
        // the drop is not acted on.
        const std::string path = event.drop.file;
        SDL_free(event.drop.file);
        // Not while a read is pending: its wait cannot be left for a new run.
        if (comfort_ && !end_.Begun() && !waitingForFile_) OpenDropped(path);
      }
      break;
    case SDL_MOUSEMOTION:
      MovePointer(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_RIGHT) break;
      // The pointer moves first, so that the button acts at the event's own position.
      MovePointer(event.button.x, event.button.y);
      input_.Button(event.button.button == SDL_BUTTON_LEFT ? emu::MouseButton::kLeft : emu::MouseButton::kRight,
                    event.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      HandleKey(event.key);
      break;
    default:
      break;
  }
}

void WindowHost::MovePointer(int32_t x, int32_t y) {
  const DriverPosition p = WindowToDriver(x, y, mouseRect_);
  input_.Move(p.column, p.row);
}

void WindowHost::HandleKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  const bool down = key.type == SDL_KEYDOWN;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return;
  // The window's own keys never reach the PC, their releases neither.
  if (swallowed_[size_t(code)]) {
    // The mark is cleared by the release only; repeats of a held shortcut key end here too.
    if (!down) swallowed_[size_t(code)] = false;
    return;
  }
  // Only a fresh press can be a shortcut: a key already held when Ctrl or Alt goes down keeps
  // going to the PC.
  if (down && !key.repeat) {
    if (code == SDL_SCANCODE_F12) {
      swallowed_[size_t(code)] = true;
      Capture();
      return;
    }
    if (comfort_ && code == SDL_SCANCODE_HOME && (key.keysym.mod & KMOD_CTRL)) {
      swallowed_[size_t(code)] = true;
      // Only a request: TakeDropped starts the new run later, when no file wait or drop is under
      // way.
      startOver_ = true;
      return;
    }
    if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (key.keysym.mod & KMOD_ALT)) {
      swallowed_[size_t(code)] = true;
      ToggleFullscreen();
      return;
    }
    const SDL_Keymod mod = SDL_Keymod(key.keysym.mod);
    if (comfort_ && code == SDL_SCANCODE_C && (mod & KMOD_CTRL) && !(mod & (KMOD_ALT | KMOD_GUI))) {
      swallowed_[size_t(code)] = true;
      // Shift selects the article's text instead of the page's.
      CopyText((mod & KMOD_SHIFT) != 0);
      return;
    }
  }
  input_.Key(HostKeyOf(code, key.keysym.mod), down, key.repeat != 0);
}

}  // namespace folio::frontend::window
