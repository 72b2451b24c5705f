#include "frontend/headless/headless.h"

#include <cstddef>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "app/app.h"
#include "frontend/headless/script.h"

namespace folio::frontend::headless {

namespace {

// More bad lines than this are counted, not listed.
constexpr size_t kFaultsListed = 20;

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

int Run(const emu::MachineConfig& machine, const HeadlessOptions& options) {
  Script script;
  if (options.script) {
    const std::string name = options.script->string();
    const std::optional<std::string> text = ReadWholeFile(*options.script);
    if (!text) {
      std::cerr << "folio: the script \"" << name << "\" cannot be read.\n";
      return 2;
    }
    script = ParseScript(*text);
    if (!script.faults.empty()) {
      for (size_t i = 0; i < script.faults.size() && i < kFaultsListed; ++i) {
        std::cerr << "folio: line " << script.faults[i].line << " of the script \"" << name
                  << "\": " << script.faults[i].what << ".\n";
      }
      if (script.faults.size() > kFaultsListed) {
        std::cerr << "folio: the script \"" << name << "\" has "
                  << script.faults.size() - kFaultsListed << " more bad lines.\n";
      }
      return 2;
    }
  }
  ScriptHost host(std::move(script.commands), options.captureDir);
  emu::EmulatedPc pc(machine, host);
  return RunScripted(pc, [](platform::Platform& services) { app::RunProgram(services); }, std::cerr);
}

}  // namespace folio::frontend::headless
