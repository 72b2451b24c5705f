// The window's conveniences beyond the reader's own inputs: the title that
// names what is shown, remembered settings and the folder screenshots go
// to. Pure functions and small state, so they can be tested without a
// display.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folio::frontend::window {

// What the window title says: "Folio", the magazine, the article shown
// (its heading, else the editorial or the article's number) or a notice in its place, such as
// that the article a link names is missing.
std::string WindowTitle(std::string_view magazine, std::string_view article, bool missing);
// The title's article when a run has opened at the place it was left at,
// until the reader leaves it: "article 180, resumed at row 12".
std::string ResumedTitle(std::string_view article, int16_t row);
// The article that a file name the reader opens names: "the editorial",
// "article 180"; empty for other files.
std::string ArticleOfFileName(std::string_view name);

// Settings the window remembers between runs.
struct Settings {
  std::optional<uint32_t> scale;
  std::optional<bool> fullscreen;
  std::optional<double> delayScale;
  std::optional<bool> wholePixels;
  bool operator==(const Settings&) const = default;
};

// A line of a settings file that is not taken.
struct IgnoredSetting {
  uint32_t line = 0;   // from 1
  std::string text;    // the line as it reads, trimmed; empty for one that was not read
  std::string reason;  // "the scale is a whole number from 1 to 25"
  bool operator==(const IgnoredSetting&) const = default;
};

// $XDG_CONFIG_HOME/folio/settings (by default ~/.config/folio/settings);
// empty when neither variable gives a home for it.
std::filesystem::path SettingsFile();
// $XDG_STATE_HOME/folio/places (by default ~/.local/state/folio/places),
// where the window keeps each magazine's place (places.h); empty when
// neither variable gives a home for it.
std::filesystem::path PlacesFile();
// "key = value" lines. Unknown keys (a later version's) are skipped; a
// known key with a bad or out-of-range value, and a line that is not
// "key = value", are skipped and added to `ignored`.
Settings ParseSettings(std::string_view text, std::vector<IgnoredSetting>& ignored);
Settings ParseSettings(std::string_view text);
std::string FormatSettings(const Settings& settings);
// The first kSettingsFileBytes of the file; a line they cut is ignored too.
// Nothing when it cannot be read.
Settings ReadSettings(const std::filesystem::path& file, std::vector<IgnoredSetting>* ignored = nullptr);
inline constexpr size_t kSettingsFileBytes = 4096;
// One sentence naming the file, the first ignored line and how many more
// there are; empty when none is.
std::string IgnoredSettingsSentence(const std::filesystem::path& file, const std::vector<IgnoredSetting>& ignored);
// Written as every file is (emu::ReplacementFile); false with one sentence
// in `fault` when it cannot be.
bool WriteSettings(const std::filesystem::path& file, const Settings& settings, std::string& fault);

// The Folio folder in the user's pictures directory: $XDG_PICTURES_DIR, or
// that of user-dirs.dirs in the config directory, or ~/Pictures. Empty when
// there is no home to find it in.
std::filesystem::path PicturesFolder();

}  // namespace folio::frontend::window
