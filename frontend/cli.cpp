#include "frontend/cli.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "folio/build_info.h"
#include "frontend/default_magazine.h"
#include "frontend/headless/headless.h"
#include "frontend/options.h"
#ifdef FOLIO_HAS_WINDOW
#include "frontend/window/comfort.h"
#include "frontend/window_module.h"
#endif

namespace folio::frontend {

namespace {

void PrintError(const std::string& sentence) {
  std::fprintf(stderr, "%s\n", sentence.c_str());
}

// An error that ends folio before the reader runs. Started with no terminal
// (from a file manager, say), a run that would have had a window also shows
// it in a message box, where a display answers.
void StartFault(const std::string& sentence, bool headless) {
  PrintError(sentence);
#ifdef FOLIO_HAS_WINDOW
  if (headless || isatty(STDERR_FILENO)) return;
  // No display is named: nothing could show the box, and probing for one
  // would only add the video drivers' own complaints to standard error.
  const auto named = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (!named("DISPLAY") && !named("WAYLAND_DISPLAY")) return;
  const WindowModule module = LoadWindowModule();
  if (module.showMessage && module.displayAvailable()) module.showMessage(sentence.c_str());
#else
  (void)headless;
#endif
}

int RunParsed(CommandOptions options) {
  if (!options.magazineNamed) {
    options.machine.source = InstalledSampleInstead(options.machine.directory, RunningProgram());
  }
  if (!options.machine.source) {
    // Nothing runs, and nothing is written, where no magazine is.
    emu::OpenedMagazine magazine = emu::OpenMagazine(options.machine.directory);
    if (!magazine.source) {
      StartFault("folio: " + magazine.fault, options.headless);
      return 2;
    }
    options.machine.source = std::move(magazine.source);
  }
  if (options.headless) {
    headless::HeadlessOptions headlessOptions = options.headlessOptions;
    headlessOptions.codePage = options.codePage;
    return headless::Run(options.machine, headlessOptions);
  }
#ifdef FOLIO_HAS_WINDOW
  const WindowModule module = LoadWindowModule();
  if (!module.run) {
    PrintError("folio: the window cannot be opened: " + module.fault + "; --headless runs without one.");
    return 2;
  }
  if (module.displayAvailable()) {
    window::WindowOptions& windowOptions = options.windowOptions;
    windowOptions.codePage = options.codePage;
    if (!windowOptions.strict) {
      // Remembered settings, where the command line gives none.
      windowOptions.settingsFile = window::SettingsFile();
      std::vector<window::IgnoredSetting> ignored;
      const window::Settings remembered = window::ReadSettings(windowOptions.settingsFile, &ignored);
      // A bad line is left out and said; the run goes on with the rest.
      if (!ignored.empty()) PrintError("folio: " + window::IgnoredSettingsSentence(windowOptions.settingsFile, ignored));
      if (remembered.scale && !options.given.count("scale")) {
        windowOptions.scale = *remembered.scale;
        windowOptions.scaleChosen = true;
      }
      if (remembered.fullscreen && !options.given.count("fullscreen")) windowOptions.fullscreen = *remembered.fullscreen;
      windowOptions.rememberedWholePixels = remembered.wholePixels;
      if (remembered.wholePixels && *remembered.wholePixels) windowOptions.wholePixels = true;
      if (remembered.delayScale && !options.given.count("delay-scale"))
        windowOptions.delayScale = *remembered.delayScale;
    }
    return module.run(options.machine, windowOptions);
  }
#endif
  PrintError("folio: no display was found; --headless runs without one.");
  return 2;
}

}  // namespace

int RunCommand(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  const ParsedCommand command = ParseCommandLine(args);
  switch (command.action) {
    case ParsedCommand::Action::kHelp:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case ParsedCommand::Action::kVersion:
      std::printf("folio %.*s\n", static_cast<int>(kVersion.size()), kVersion.data());
      return 0;
    case ParsedCommand::Action::kFault:
      StartFault(command.fault, std::find(args.begin(), args.end(), "--headless") != args.end());
      return 2;
    case ParsedCommand::Action::kRun:
      break;
  }
  try {
    return RunParsed(command.options);
  } catch (const std::exception& error) {
    // A failure of the host machine itself (out of memory, a file system
    // fault): reported, never a crash.
    std::string reason = error.what();
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    PrintError("folio: the run failed: " + reason + ".");
    return 2;
  }
}

}  // namespace folio::frontend
