/*
 * Keeps, in a small text file, the place where each magazine was left, and finds it again by a key
 * hashed from the magazine's path and file list. ReadPlace and WritePlace deal with the file,
 * while PlaceIn and WithPlace work on its text alone, both through ForEachLine, so a malformed
 * line is passed over on reading and dropped at the next rewrite. WritePlace reads the old text,
 * builds the new one and replaces the file as a whole.
 */
#include "frontend/window/places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <system_error>

#include "app/app.h"
#include "platform/emu/quoted.h"
#include "platform/emu/replace_file.h"
#include "platform/emu/unique_fd.h"

namespace folio::frontend::window {

namespace fs = std::filesystem;

namespace {

// FNV-1a, 64 bits.
void Mix(uint64_t& hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= uint8_t(c);
    hash *= 0x100000001B3u;
  }
  // Closing each string keeps the boundaries in the hash: "ab" then "c" differs from "a" then
  // "bc".
  hash ^= 0xFF;  // a separator no text ends with
  hash *= 0x100000001B3u;
}

// The key is a view into the text that was parsed, so a Line must not outlive that text.
struct Line {
  std::string_view key;
  platform::Place place;
};

// "KEY ARTICLE ROW": 16 hex digits, an article number (0 to 255), a row (0 to 32767).
std::optional<Line> ParseLine(std::string_view line) {
  // Lets a file with CR LF line ends be read too.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t first = line.find(' ');
  const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (first != 16 || second == std::string_view::npos) return std::nullopt;
  for (const char c : line.substr(0, 16))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  auto number = [](std::string_view text, uint32_t max) -> std::optional<uint32_t> {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no sign or leading space for an unsigned value and reports overflow; the
    // test of `end` also refuses trailing characters, such as "12x" or a fourth field after the
    // row.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
  };
  const std::optional<uint32_t> article = number(line.substr(first + 1, second - first - 1), 255);
  const std::optional<uint32_t> row = number(line.substr(second + 1), 32767);
  if (!article || !row) return std::nullopt;
  // The limits of 255 and 32767 make both narrowing casts lossless.
  return Line{line.substr(0, 16), platform::Place{uint8_t(*article), int16_t(*row)}};
}

template <typename Each>
void ForEachLine(std::string_view text, Each each) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line with no newline is still parsed, and each round removes at least one character,
    // so the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (const std::optional<Line> parsed = ParseLine(line)) each(*parsed);
  }
}

// The first kPlacesFileBytes of a regular file, whole lines only; empty
// when it cannot be read. Opened without waiting, so that a FIFO planted
// there cannot hold the start.
std::string ReadPlacesText(const fs::path& file) {
  if (file.empty()) return {};
  const emu::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info {};
  // The open descriptor is examined, not the path, so the file checked is the one that is read.
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  std::string text(kPlacesFileBytes, '\0');
  size_t have = 0;
  while (have < text.size()) {
    const ssize_t got = ::read(fd.get(), text.data() + have, text.size() - have);
    if (got <= 0) break;
    have += size_t(got);
  }
  text.resize(have);
  // A full buffer may end inside a line, and a row of 1234 cut to 12 would still parse, so
  // whatever follows the last newline is dropped.
  if (have == kPlacesFileBytes) text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  return text;
}

}  // namespace

std::string MagazineKey(emu::MagazineSource& source) {
  uint64_t hash = 0xCBF29CE484222325u;
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::path(source.Path()), error);
  // Normalising makes "mag" and "./mag" give one key; if no absolute path can be made, the path is
  // used as given.
  Mix(hash, (error ? fs::path(source.Path()) : absolute).lexically_normal().string());
  // The hash depends on the order in which Names lists the files, so another order gives another
  // key.
  for (const std::string& name : source.Names()) {
    // The reader writes its result file at every end.
    if (emu::LowerAscii(name) == app::ResultFileName) continue;
    Mix(hash, name);
    const std::optional<emu::SourceEntry> entry = source.Find(name);
    Mix(hash, entry ? std::to_string(entry->size) + char('0' + int(entry->kind)) : std::string("-"));
  }
  char digits[17] = {};
  // Filled from the last digit back and padded with zeros, since ParseLine accepts a key of
  // exactly 16 lower-case digits.
  for (int i = 15; i >= 0; --i, hash >>= 4) digits[i] = "0123456789abcdef"[hash & 0xF];
  return std::string(digits, 16);
}

std::optional<platform::Place> PlaceIn(std::string_view text, std::string_view key) {
  std::optional<platform::Place> found;
  ForEachLine(text, [&](const Line& line) {
    // The first match wins, because the latest place stands first.
    if (!found && line.key == key) found = line.place;
  });
  return found;
}

std::string WithPlace(std::string_view text, std::string_view key, platform::Place place) {
  std::string out;
  size_t kept = 0;
  auto add = [&](std::string_view lineKey, platform::Place p) {
    out.append(lineKey).append(" ").append(std::to_string(p.article)).append(" ").append(std::to_string(p.row));
    out.push_back('\n');
    ++kept;
  };
  // A negative row is not written, since ParseLine would refuse its sign.
  if (place != platform::Place{} && place.row >= 0) add(key, place);
  ForEachLine(text, [&](const Line& line) {
    // The key's old line is left out, as its new one is already first. With a 16-digit key a line
    // takes at most 27 bytes, so 100 lines come to 2700, well within kPlacesFileBytes.
    if (line.key != key && kept < kPlacesKept && line.place != platform::Place{}) add(line.key, line.place);
  });
  return out;
}

std::optional<platform::Place> ReadPlace(const fs::path& file, std::string_view key) {
  return PlaceIn(ReadPlacesText(file), key);
}

bool WritePlace(const fs::path& file, std::string_view key, platform::Place place, std::string& fault) {
  if (file.empty()) {
    fault = "the magazine's place has no folder to be kept in (neither XDG_STATE_HOME nor HOME is set).";
    return false;
  }
  const std::string text = ReadPlacesText(file);
  const std::string updated = WithPlace(text, key, place);
  // Nothing to change counts as success and leaves the file untouched, as when a magazine already
  // first in it is closed at the same place.
  if (updated == text) return true;
  std::error_code error;
  // An error here is not reported by itself; the fault below is worded from the replacement file's
  // own error.
  fs::create_directories(file.parent_path(), error);
  emu::ReplacementFile out(file.parent_path().string(), file.filename().string(), emu::Replacing::kRegularFile);
  if (out.get()) out.Write(updated);
  if (out.get() && out.Commit()) return true;
  const std::string quoted = emu::Quoted(file.string());
  // A commit can fail after the rename, when the new text is already in place, so the two cases
  // are told apart.
  fault = out.Renamed() ? "the magazine's place is written to " + quoted + ", but " + out.Error() + "."
                        : "the magazine's place could not be written to " + quoted + " (" + out.Error() +
                              "); what it held before is kept.";
  return false;
}

}  // namespace folio::frontend::window
