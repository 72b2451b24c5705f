/*
 * Builds the window's title texts, finds the per-user paths, and reads and writes the remembered
 * settings. The paths are worked out from the environment on each call, and an empty path means
 * that no home was found, which both ReadSettings and WriteSettings check for first. ReadSettings
 * passes a bounded piece of the file to ParseSettings, whose list of refused lines
 * IgnoredSettingsSentence turns into one message. WriteSettings saves the text of FormatSettings,
 * which ParseSettings reads back.
 */
#include "frontend/window/comfort.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "frontend/window/window.h"
#include "platform/emu/quoted.h"
#include "platform/emu/replace_file.h"

namespace folio::frontend::window {

namespace fs = std::filesystem;

// The bytes E2 80 94 are a dash in UTF-8. It goes before the first part present and a comma before
// the second: magazine "M" with "article 180" gives "Folio — M, article 180", and without a
// magazine "Folio — article 180".
std::string WindowTitle(std::string_view magazine, std::string_view article, bool missing) {
  std::string title = "Folio";
  if (!magazine.empty()) title += " \xE2\x80\x94 " + std::string(magazine);
  if (!article.empty()) title += (magazine.empty() ? " \xE2\x80\x94 " : ", ") + std::string(article);
  if (missing) title += " is missing";
  return title;
}

std::string ResumedTitle(std::string_view article, int16_t row) {
  return std::string(article) + ", resumed at row " + std::to_string(row) + " (Ctrl+Home starts over)";
}

// The whole name has to match, so one with a folder in front gives an empty string. Case is folded
// for ASCII letters only, whatever the locale: "CLANEK.180" gives "article 180". Leading zeros
// stay as they are.
std::string ArticleOfFileName(std::string_view name) {
  auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
  };
  const std::string lowered = lower(name);
  if (lowered == "uvodnik.txt") return "the editorial";
  constexpr std::string_view kPrefix = "clanek.";
  // "<=" also turns away the bare prefix, so the loop below has at least one character to check.
  if (lowered.size() <= kPrefix.size() || lowered.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  const std::string_view digits = std::string_view(lowered).substr(kPrefix.size());
  for (const char c : digits)
    if (c < '0' || c > '9') return {};
  return "article " + std::string(digits);
}

namespace {

// An empty HOME counts as unset; paths built on it would be relative to the current directory.
std::optional<fs::path> Home() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return fs::path(home);
}

// An XDG base directory: the variable when it is absolute, else `fallback` in the home.
std::optional<fs::path> BaseDirectory(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && *value == '/') return fs::path(value);
  if (const std::optional<fs::path> home = Home()) return *home / fallback;
  return std::nullopt;
}

std::optional<fs::path> ConfigHome() { return BaseDirectory("XDG_CONFIG_HOME", ".config"); }

// A carriage return is cut at the end only, so lines ending in CR LF read like plain ones. The
// result points into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

fs::path SettingsFile() {
  const std::optional<fs::path> config = ConfigHome();
  return config ? *config / "folio" / "settings" : fs::path();
}

fs::path PlacesFile() {
  const std::optional<fs::path> state = BaseDirectory("XDG_STATE_HOME", ".local/state");
  return state ? *state / "folio" / "places" : fs::path();
}

// Refused lines are added to `ignored`, which is not cleared first. When a key comes twice the
// later valid value wins; a later bad one leaves the earlier in place.
Settings ParseSettings(std::string_view text, std::vector<IgnoredSetting>& ignored) {
  Settings settings;
  for (uint32_t number = 1; !text.empty(); ++number) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline empties the text, which ends the loop. Blank and comment lines
    // are counted too, so the number matches what an editor shows.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    const auto ignore = [&](std::string reason) { ignored.push_back({number, std::string(line), std::move(reason)}); };
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      ignore("it is not a \"key = value\" line");
      continue;
    }
    // Only the first "=" splits the line; any further one belongs to the value.
    const std::string_view key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
    const char* first = value.data();
    const char* last = value.data() + value.size();
    if (key == "scale") {
      uint32_t scale = 0;
      auto [stop, error] = std::from_chars(first, last, scale);
      // from_chars stops at the first character it cannot use, so "2x" gives 2 without an error;
      // comparing `stop` with the end refuses it. An empty value or a minus sign is an error
      // already.
      if (error == std::errc() && stop == last && scale >= 1 && scale <= kMaxScale) settings.scale = scale;
      else ignore("the scale is a whole number from 1 to " + std::to_string(kMaxScale));
    } else if (key == "fullscreen") {
      if (value == "yes" || value == "no") settings.fullscreen = value == "yes";
      else ignore("full screen is yes or no");
    } else if (key == "whole-pixels") {
      if (value == "yes" || value == "no") settings.wholePixels = value == "yes";
      else ignore("whole pixels is yes or no");
    } else if (key == "delay-scale") {
      double scale = 0;
      auto [stop, error] = std::from_chars(first, last, scale);
      // from_chars reads "inf" and "nan" as doubles as well, hence the test for a finite number.
      // Zero is allowed.
      if (error == std::errc() && stop == last && std::isfinite(scale) && scale >= 0 &&
          scale <= kMaxDelayScale)
        settings.delayScale = scale;
      else
        ignore("the delay scale is a number from 0 to " + std::to_string(int(kMaxDelayScale)));
    }
  }
  return settings;
}

Settings ParseSettings(std::string_view text) {
  std::vector<IgnoredSetting> ignored;
  return ParseSettings(text, ignored);
}

// A field without a value gets no line, so it reads back as unset. Ranges are not checked here: a
// value that ParseSettings refuses would be written, then ignored at the next read.
std::string FormatSettings(const Settings& settings) {
  std::ostringstream out;
  out << "# Folio's window settings, remembered between runs; options on the\n"
         "# command line win over them.\n";
  if (settings.scale) out << "scale = " << *settings.scale << "\n";
  if (settings.fullscreen) out << "fullscreen = " << (*settings.fullscreen ? "yes" : "no") << "\n";
  if (settings.wholePixels) out << "whole-pixels = " << (*settings.wholePixels ? "yes" : "no") << "\n";
  if (settings.delayScale) {
    // The shortest text that reads back as the same number: a stream's six
    // digits would not.
    std::array<char, 32> number;
    // The shortest form of a double takes at most 24 characters, so the buffer is large enough.
    // to_chars adds no terminating null; the length comes from `ptr`.
    const auto written = std::to_chars(number.data(), number.data() + number.size(), *settings.delayScale);
    out << "delay-scale = " << std::string_view(number.data(), size_t(written.ptr - number.data())) << "\n";
  }
  return out.str();
}

// The early returns leave `*ignored` as the caller had it; after a read it is replaced, even by an
// empty list.
Settings ReadSettings(const fs::path& file, std::vector<IgnoredSetting>* ignored) {
  if (file.empty()) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  // A settings file is a few lines: anything longer is not one.
  std::string text(kSettingsFileBytes + 1, '\0');
  // One byte more than the limit is asked for: getting it shows that the file is too long. A
  // shorter file sets the stream's fail state, which is expected, and gcount gives what was read.
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  std::vector<IgnoredSetting> said;
  std::optional<IgnoredSetting> cut;
  if (text.size() > kSettingsFileBytes) {
    // The line the limit cuts is not taken: "scale = 12" would read as 1.
    text.resize(kSettingsFileBytes);
    const size_t lineEnd = text.rfind('\n');
    text.resize(lineEnd == std::string::npos ? 0 : lineEnd + 1);
    const auto lines = uint32_t(std::count(text.begin(), text.end(), '\n'));
    cut = IgnoredSetting{lines + 1, {}, "it and what follows lie past the first " +
                                            std::to_string(kSettingsFileBytes) + " bytes"};
  }
  const Settings settings = ParseSettings(text, said);
  // Added last to keep the list in line order, since the sentence names its first entry.
  if (cut) said.push_back(*cut);
  if (ignored) *ignored = std::move(said);
  return settings;
}

// One refused line ends the sentence with its reason after a colon; three give the first one's
// reason in brackets, then "and 2 more lines."
std::string IgnoredSettingsSentence(const fs::path& file, const std::vector<IgnoredSetting>& ignored) {
  if (ignored.empty()) return {};
  const IgnoredSetting& first = ignored.front();
  std::string sentence =
      "the settings file " + emu::Quoted(file.string()) + " is read without line " + std::to_string(first.line);
  if (!first.text.empty()) sentence += ", " + emu::Quoted(first.text);
  if (ignored.size() == 1) return sentence + ": " + first.reason + ".";
  const size_t more = ignored.size() - 1;
  return sentence + " (" + first.reason + "), and " + std::to_string(more) + (more == 1 ? " more line." : " more lines.");
}

bool WriteSettings(const fs::path& file, const Settings& settings, std::string& fault) {
  if (file.empty()) {
    fault = "the settings have no folder to be kept in (neither XDG_CONFIG_HOME nor HOME is set).";
    return false;
  }
  std::error_code error;
  // The error is not looked at: whether the write succeeds is decided by the replacement file
  // below.
  fs::create_directories(file.parent_path(), error);
  emu::ReplacementFile out(file.parent_path().string(), file.filename().string(), emu::Replacing::kRegularFile);
  if (out.get()) out.Write(FormatSettings(settings));
  if (out.get() && out.Commit()) return true;
  const std::string quoted = emu::Quoted(file.string());
  // Once the rename has happened the new text is in place, so a later failure must not claim that
  // the old contents were kept. Both cases return false.
  fault = out.Renamed() ? "the settings are written to " + quoted + ", but " + out.Error() + "."
                        : "the settings could not be written to " + quoted + " (" + out.Error() +
                              "); what it held before is kept.";
  return false;
}

fs::path PicturesFolder() {
  const char* pictures = std::getenv("XDG_PICTURES_DIR");
  if (pictures != nullptr && *pictures == '/') return fs::path(pictures) / "Folio";
  const std::optional<fs::path> home = Home();
  if (!home) return {};
  // user-dirs.dirs lines read XDG_PICTURES_DIR="$HOME/Pictures".
  if (const std::optional<fs::path> config = ConfigHome()) {
    std::ifstream in(*config / "user-dirs.dirs");
    std::string line;
    while (in && std::getline(in, line)) {
      std::string_view text = Trim(line);
      constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
      // The length test matters for a line that ends right after the opening quote: that quote
      // would pass as the closing one, and the length computed below would wrap around.
      if (text.substr(0, kKey.size()) != kKey || text.size() < kKey.size() + 1 || text.back() != '"') continue;
      std::string value(text.substr(kKey.size(), text.size() - kKey.size() - 1));
      // Only a leading $HOME is expanded, its five characters replaced by the home:
      // "$HOME/Pictures" becomes "/home/reader/Pictures" for the home "/home/reader".
      if (value.rfind("$HOME", 0) == 0) value = home->string() + value.substr(5);
      // A relative value, or one with ".." anywhere in it, is passed over and the search goes on;
      // the first line that qualifies wins.
      if (!value.empty() && value.front() == '/' && value.find("..") == std::string::npos)
        return fs::path(value) / "Folio";
    }
  }
  return *home / "Pictures" / "Folio";
}

}  // namespace folio::frontend::window
