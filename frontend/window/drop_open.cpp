#include "frontend/window/drop_open.h"

#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/emu/quoted.h"

namespace folio::frontend::window {

struct DropOpener::State {
  mutable std::mutex mutex;
  Open open;
  bool running = false;                // the worker has not ended
  std::optional<std::string> waiting;  // asked for while an open ran
  std::optional<Opened> result;
};

DropOpener::DropOpener(Open open) : state_(std::make_shared<State>()) { state_->open = std::move(open); }

DropOpener::~DropOpener() = default;

void DropOpener::Start(std::string path) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->result.reset();
  if (state_->running) {
    state_->waiting = std::move(path);
    return;
  }
  state_->running = true;
  try {
    // Detached: an open that waits for a hung mount must not hold up the
    // program's end. The worker owns what it touches.
    std::thread([state = state_, path]() mutable { Work(state, std::move(path)); }).detach();
  } catch (const std::exception& error) {
    state_->running = false;
    state_->result = Opened{path, {nullptr, emu::Quoted(path) + " cannot be opened: " + error.what() + "."}};
  }
}

void DropOpener::Work(const std::shared_ptr<State>& state, std::string path) {
  for (;;) {
    emu::OpenedMagazine opened;
    try {
      opened = state->open(path);
    } catch (const std::exception& error) {
      // Out of memory, say: the drop fails, the program goes on.
      opened = {nullptr, emu::Quoted(path) + " cannot be opened: " + error.what() + "."};
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    if (state->waiting) {
      path = std::move(*state->waiting);
      state->waiting.reset();
      lock.unlock();
      continue;  // what was opened goes here, outside the lock
    }
    state->result = Opened{std::move(path), std::move(opened)};
    state->running = false;
    return;
  }
}

bool DropOpener::Busy() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->running;
}

std::optional<DropOpener::Opened> DropOpener::Take() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->running) return std::nullopt;
  return std::exchange(state_->result, std::nullopt);
}

}  // namespace folio::frontend::window
