#include "frontend/window/window.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/app.h"
#include "frontend/common/stop_signals.h"
#include "frontend/window/host.h"
#include "frontend/window/places.h"
#include "frontend/window/x_errors.h"
#include "platform/emu/quoted.h"

namespace folio::frontend::window {

uint64_t ScaledDelayMicros(uint32_t milliseconds, double scale) {
  constexpr double kLimit = 1e15;
  const double micros = double(milliseconds) * scale * 1000.0 + 0.5;
  return micros < kLimit ? uint64_t(micros) : uint64_t(kLimit);
}

bool DisplayAvailable() {
  if (StartVideo() != 0) return false;
  // Also loads the X library for good, so that the window's error handlers
  // are in place before its video starts (x_errors.h).
  HandleSdlXErrors();
  bool available = SDL_GetNumVideoDisplays() > 0;
  // With no display SDL falls back to drivers that show nothing; they count
  // only when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(asked && SDL_strcasecmp(asked, driver) == 0))
    available = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return available;
}

int Run(const emu::MachineConfig& machine, const WindowOptions& options) {
  const StopSignals stopSignals;
  // A write to a connection that is gone fails, rather than end the process.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    WindowHost host(options);
    emu::MachineConfig config = machine;
    config.requests = host.Requests();
    // Each magazine's place is kept between runs, except in strict ones.
    const std::filesystem::path placesFile = options.strict ? std::filesystem::path() : PlacesFile();
    config.keepsPlace = !options.strict;
    bool fromStart = options.fromStart;
    config.keepText = !options.strict;  // for the title's heading and the copy
    int exitCode = 0;
    std::vector<std::string> fileFaults;
    for (;;) {
      const std::string key = config.source && config.keepsPlace ? MagazineKey(*config.source) : std::string();
      config.startPlace = key.empty() || fromStart ? std::nullopt : ReadPlace(placesFile, key);
      emu::EmulatedPc pc(config, host);
      host.Attach(pc, config.source ? config.source->Title() : std::string(), config.startPlace);
      // Destroyed before the PC: the host never holds a PC that is gone.
      const struct Detach {
        WindowHost& host;
        ~Detach() { host.Detach(); }
      } detach{host};
      platform::Platform services = pc.Services();
      // The place the reader was left at, once it has shown one.
      auto keepPlace = [&] {
        std::string fault;
        const std::optional<platform::Place> left = host.PlaceLeft();
        if (!key.empty() && !placesFile.empty() && left && !WritePlace(placesFile, key, *left, fault))
          std::fprintf(stderr, "folio: %s\n", fault.c_str());
      };
      try {
        app::RunProgram(services);
      } catch (const platform::ProgramEnd& end) {
        exitCode = end.exitCode;
        fileFaults = pc.FileFaults();
        keepPlace();
        break;
      } catch (RestartOn& restart) {
        keepPlace();
        // The dropped magazine replaces the one shown, at its own place; the
        // window stays. Ctrl+Home starts the one shown again from its logo.
        fromStart = !restart.magazine;
        if (restart.magazine) {
          config.source = std::move(restart.magazine);
          config.directory = config.source->Path();
        }
        host.PrepareRestart();
      }
    }
    host.Finish();
    // Settings not kept are said, and change neither the result nor the exit code.
    if (std::string fault; host.KeptSettings() && !WriteSettings(options.settingsFile, *host.KeptSettings(), fault))
      std::fprintf(stderr, "folio: %s\n", fault.c_str());
    // A result file lost to a full disk is a failure, not a success.
    for (const std::string& fault : fileFaults) std::fprintf(stderr, "%s\n", fault.c_str());
    if (host.LostDisplay()) {
      std::fprintf(stderr, "folio: the display %s was lost; the reader was ended as the release of Esc ends it.\n",
                   emu::Quoted(WatchedDisplayName()).c_str());
      return kDisplayLostExitCode;
    }
    const int code = fileFaults.empty() || exitCode != 0 ? exitCode : 2;
    // All is written: a signal during the message box, whose wait nothing
    // else ends, ends the process with the run's code.
    stopSignals.EndProcessOnSignal(code);
    host.ShowStartUpMessageAndQuit();
    return code;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "folio: %s.\n", error.what());
    return 2;
  }
}

}  // namespace folio::frontend::window
