// The window's settings file, as ParseSettings reads it. Every value taken
// is in its range; what FormatSettings writes of it is read back as the
// same settings (a remembered setting comes back as it was); and the file
// is read line by line: the settings of the whole text are those of its
// lines one at a time, each line's values over the ones before.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/window/comfort.h"
#include "frontend/window/window.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace folio;
using frontend::window::Settings;

void CheckRanges(const Settings& settings) {
  if (settings.scale) fuzz::Check(*settings.scale >= 1 && *settings.scale <= 64, "a scale out of its range");
  if (settings.delayScale) {
    fuzz::Check(std::isfinite(*settings.delayScale) && *settings.delayScale >= 0 &&
                    *settings.delayScale <= frontend::window::kMaxDelayScale,
                "a delay scale out of its range");
  }
}

Settings LineByLine(std::string_view text) {
  Settings settings;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const Settings line = frontend::window::ParseSettings(text.substr(0, end));
    if (line.scale) settings.scale = line.scale;
    if (line.fullscreen) settings.fullscreen = line.fullscreen;
    if (line.delayScale) settings.delayScale = line.delayScale;
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Settings settings = frontend::window::ParseSettings(text);
  CheckRanges(settings);
  const std::string written = frontend::window::FormatSettings(settings);
  fuzz::Check(frontend::window::ParseSettings(written) == settings, "the settings written are read back otherwise");
  fuzz::Check(LineByLine(text) == settings, "the settings of the file differ from those of its lines");
  return 0;
}
