#include "frontend/headless/headless.h"

#include <cstddef>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "app/app.h"
#include "frontend/common/page_text.h"
#include "frontend/common/stop_signals.h"
#include "frontend/headless/script.h"

namespace folio::frontend::headless {

namespace {

// A script is read whole before the run; so large a one is no script.
constexpr size_t kMaxScriptBytes = 8u << 20;

enum class ReadResult { kRead, kUnreadable, kTooLarge };

ReadResult ReadScript(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadResult::kUnreadable;
  // Read in pieces: a short script is never given the largest buffer.
  constexpr size_t kPiece = 64u << 10;
  // The "<=" gives a script of exactly 8 MB one more read, which finds its end. A larger one stops
  // the loop at most one piece past the limit.
  while (text.size() <= kMaxScriptBytes) {
    const size_t had = text.size();
    text.resize(had + kPiece);
    in.read(text.data() + had, std::streamsize(kPiece));
    // Cut back to what arrived: a 100-byte script grows to 65536 bytes, then shrinks to 100.
    text.resize(had + size_t(in.gcount()));
    if (in.bad()) return ReadResult::kUnreadable;
    // A short last read sets the end and fail bits but not bad, so this is the ordinary way out.
    if (!in) break;
  }
  return text.size() > kMaxScriptBytes ? ReadResult::kTooLarge : ReadResult::kRead;
}

// A read the file system does not answer is given up once a stop signal
// comes, until the reader's shutdown, whose write of the result is waited for.
class StopWaiter final : public emu::IoWaiter {
 public:
  explicit StopWaiter(const ScriptHost& host) : host_(host) {}
  bool KeepWaiting() override { return StopSignals::Received() == 0 || host_.End().ShutDown(); }

 private:
  const ScriptHost& host_;
};

// The code page of the magazine's texts, from its editorial and articles.
archive::CodePage GuessCodePage(const emu::MachineConfig& machine) {
  const std::shared_ptr<emu::MagazineSource> source =
      machine.source ? machine.source : emu::DirectorySource(machine.directory, machine.io);
  return GuessMagazineCodePage(*source, app::ArticleFileNames()).page;
}

}  // namespace

int Run(const emu::MachineConfig& machine, const HeadlessOptions& options) {
  const StopSignals stopSignals;
  Script script;
  if (options.script) {
    const std::string name = options.script->string();
    std::string text;
    switch (ReadScript(*options.script, text)) {
      case ReadResult::kUnreadable:
        std::cerr << "folio: the script \"" << name << "\" cannot be read.\n";
        return 2;
      case ReadResult::kTooLarge:
        std::cerr << "folio: the script \"" << name << "\" is larger than " << (kMaxScriptBytes >> 20)
                  << " MB.\n";
        return 2;
      case ReadResult::kRead:
        break;
    }
    script = ParseScript(text);
    if (!script.faults.empty()) {
      for (size_t i = 0; i < script.faults.size(); ++i) {
        std::cerr << "folio: line " << script.faults[i].line << " of the script \"" << name
                  << "\": " << script.faults[i].what << ".\n";
      }
      if (script.faultCount > script.faults.size()) {
        std::cerr << "folio: the script \"" << name << "\" has "
                  << script.faultCount - script.faults.size() << " more bad lines.\n";
      }
      return 2;
    }
  }
  emu::MachineConfig config = machine;
  const bool writesText = script.WritesText();
  ScriptHost host(std::move(script), options.captureDir, options.timeLimitSeconds);
  StopWaiter waiter(host);
  const emu::ScopedIoWaiter scopedWaiter(waiter);
  // Guessed with the stop waiter in place: a file system that never answers
  // is given up on a stop signal.
  if (writesText) {
    config.keepText = true;
    host.SetCodePage(options.codePage ? *options.codePage : GuessCodePage(config));
  }
  emu::EmulatedPc pc(config, host);
  const int exitCode =
      RunScripted(pc, [](platform::Platform& services) { app::RunProgram(services); }, std::cerr);
  // A result file lost to a full disk is a failure, not a success.
  for (const std::string& fault : pc.FileFaults()) std::cerr << fault << '\n';
  return pc.FileFaults().empty() || exitCode != 0 ? exitCode : 2;
}

}  // namespace folio::frontend::headless
