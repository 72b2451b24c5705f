// A magazine dropped onto the window, opened on a worker thread: an archive
// may take seconds to unpack, and the window keeps drawing and taking
// events meanwhile. Only the open runs there; what it gives is taken on the
// caller's thread, which runs everything else.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/emu/magazine_source.h"

namespace folio::frontend::window {

class DropOpener {
 public:
  using Open = std::function<emu::OpenedMagazine(const std::string& path)>;
  struct Opened {
    std::string path;
    emu::OpenedMagazine magazine;
  };

  explicit DropOpener(Open open);
  // An open still running is left to end on its own; what it gives is dropped.
  ~DropOpener();
  DropOpener(const DropOpener&) = delete;
  DropOpener& operator=(const DropOpener&) = delete;

  // Opens `path` on the worker. Asked while an open runs, it waits for that
  // one, whose result is then dropped, and replaces any path that waited
  // before: the last one asked for wins.
  void Start(std::string path);
  // True from Start until the worker has ended: only then does it no longer
  // touch the host's files.
  bool Busy() const;
  // What the open of the last path gave, once the worker has ended; once.
  std::optional<Opened> Take();

 private:
  struct State;
  static void Work(const std::shared_ptr<State>& state, std::string path);
  std::shared_ptr<State> state_;
};

}  // namespace folio::frontend::window
