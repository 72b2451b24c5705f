// The window's settings file, as ParseSettings reads it. Every value taken
// is in its range; what FormatSettings writes of it is read back as the
// same settings (a remembered setting comes back as it was); the file is
// read line by line: its settings and the lines it ignores are those of its
// lines one at a time, each line's values over the ones before; and the
// sentence that says what was ignored is one line of text, whatever a line
// held.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/window/comfort.h"
#include "frontend/window/window.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace folio;
using frontend::window::IgnoredSetting;
using frontend::window::Settings;

void CheckRanges(const Settings& settings) {
  if (settings.scale)
    fuzz::Check(*settings.scale >= 1 && *settings.scale <= frontend::window::kMaxScale, "a scale out of its range");
  if (settings.delayScale) {
    fuzz::Check(std::isfinite(*settings.delayScale) && *settings.delayScale >= 0 &&
                    *settings.delayScale <= frontend::window::kMaxDelayScale,
                "a delay scale out of its range");
  }
}

// The settings of the lines one at a time; the lines they ignore, numbered
// as in the whole text.
Settings LineByLine(std::string_view text, std::vector<IgnoredSetting>& ignored) {
  Settings settings;
  for (uint32_t number = 1; !text.empty(); ++number) {
    const size_t end = text.find('\n');
    std::vector<IgnoredSetting> own;
    const Settings line = frontend::window::ParseSettings(text.substr(0, end), own);
    for (IgnoredSetting& one : own) {
      one.line = number;
      ignored.push_back(std::move(one));
    }
    if (line.scale) settings.scale = line.scale;
    if (line.fullscreen) settings.fullscreen = line.fullscreen;
    if (line.delayScale) settings.delayScale = line.delayScale;
    if (line.wholePixels) settings.wholePixels = line.wholePixels;
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<IgnoredSetting> ignored;
  const Settings settings = frontend::window::ParseSettings(text, ignored);
  CheckRanges(settings);
  const std::string written = frontend::window::FormatSettings(settings);
  std::vector<IgnoredSetting> again;
  fuzz::Check(frontend::window::ParseSettings(written, again) == settings && again.empty(),
              "the settings written are read back otherwise");
  std::vector<IgnoredSetting> byLine;
  fuzz::Check(LineByLine(text, byLine) == settings, "the settings of the file differ from those of its lines");
  fuzz::Check(byLine == ignored, "the lines ignored differ from those its lines ignore one at a time");
  for (const IgnoredSetting& one : ignored) fuzz::Check(!one.reason.empty(), "a line is ignored for no reason");
  const std::string sentence = frontend::window::IgnoredSettingsSentence("settings", ignored);
  fuzz::Check(sentence.empty() == ignored.empty(), "lines are ignored without a word, or a word said of none");
  fuzz::Check(!fuzz::HasControlByte(sentence), "the sentence of the ignored lines carries a control byte");
  return 0;
}
