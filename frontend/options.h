// The `folio` command's options: what they set in the machine and in the
// front ends, and the one-sentence faults of a bad command line.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "frontend/common/codepage.h"
#include "frontend/headless/headless.h"
#include "frontend/window/window.h"
#include "platform/emu/machine.h"

namespace folio::frontend {

struct CommandOptions {
  // The magazine is machine.directory: a folder given as PATH or with --dir,
  // or an archive given as PATH; RunCommand opens it.
  emu::MachineConfig machine;
  bool magazineNamed = false;  // as PATH or with --dir
  bool headless = false;
  // The code page of the magazine's texts (--codepage); guessed from them
  // where the page is needed as text and none is given.
  std::optional<archive::CodePage> codePage;
  headless::HeadlessOptions headlessOptions;
  window::WindowOptions windowOptions;
  // The window settings given on the command line: "scale", "fullscreen",
  // "delay-scale"; remembered settings fill the others.
  std::set<std::string> given;
};

struct ParsedCommand {
  enum class Action { kRun, kHelp, kVersion, kFault };
  Action action = Action::kRun;
  CommandOptions options;
  std::string fault;  // one sentence, for kFault
};

// Parses the arguments after the program name. Options may stand anywhere
// before "--". Before "--", an argument that names an existing file or
// folder, holds a "/" or ends as an archive's name does is the magazine's
// PATH, unless it is one of the reader's own words (G1 to G8, granularity,
// noerase); every other argument is one of the reader's words.
// --help and --version act as soon as they are met. Directories and the
// script are checked to exist once the whole line has been read.
ParsedCommand ParseCommandLine(std::span<const std::string> args);

// What `folio --help` prints.
std::string HelpText();

}  // namespace folio::frontend
