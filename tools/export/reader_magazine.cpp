/*
 * Chooses which of a magazine's files the browser reader gets, then writes them with two listings:
 * a JSON manifest and a script that also holds the contents in Base64. ChooseReaderFiles comes
 * first and settles names, clashes of letter case and the limits; its result, or its refusal, is
 * what WriteReaderMagazine works from. The byte limit is applied twice, to the sizes found when
 * choosing and to the bytes really read.
 */
#include "tools/export/reader_magazine.h"

#include <algorithm>
#include <map>
#include <span>

#include "folio/manifest_rules.h"
#include "tools/common/archive_files.h"

namespace folio::archive {

namespace {

// The reader's own output and an earlier publication's list and script,
// in small letters: none of them is the magazine's.
constexpr std::string_view kNotTheMagazine[] = {"aa.aa", ReaderManifestName, ReaderFilesScriptName};

// A name the page's check takes (frontend/web/manifest.js, plainName).
bool PageTakesName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= kManifestMaxNameLength &&
         name.find_first_not_of(kManifestNameCharacters) == std::string_view::npos;
}

// Rounds down to whole units of 2^20 bytes: 1572864 bytes read as "1 MB".
std::string Megabytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

std::string TooManyBytes() {
  return "the magazine's files come to more than " + Megabytes(kManifestMaxBytes) +
         ", more than the browser reader takes.";
}

std::string Base64(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for every three bytes begun: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four groups of six: 1, 2, 3 give 0, 16, 8, 3, which is
    // "AQID".
    const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  // One or two bytes left over are filled up with zero bits and the missing characters with "=": a
  // single 1 gives "AQ==".
  if (i + 1 == bytes.size()) {
    const uint32_t v = uint32_t(bytes[i]) << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

// One file's entry in the manifest, and in the script with its bytes.
std::string ListEntry(const std::string& name, const std::vector<uint8_t>& bytes) {
  // The brace is left open, for the manifest to close at once and the script to add the data
  // first. The name is not escaped, so it must hold nothing that JSON would need escaped.
  return "{\"name\": \"" + name + "\", \"size\": " + std::to_string(bytes.size());
}

}  // namespace

ReaderFiles ChooseReaderFiles(emu::MagazineSource& magazine) {
  ReaderFiles chosen;
  // The names of each spelling, by the name in small letters.
  std::map<std::string, std::vector<std::string>> spellings;
  for (const std::string& name : ListNames(magazine)) {
    if (!PageTakesName(name)) continue;
    std::string lower = emu::LowerAscii(name);
    if (std::find(std::begin(kNotTheMagazine), std::end(kNotTheMagazine), lower) != std::end(kNotTheMagazine))
      continue;
    spellings[std::move(lower)].push_back(name);
  }
  uint64_t bytes = 0;
  for (const auto& [lower, names] : spellings) {
    // The source itself decides which spelling the small-letter name opens. That file is taken
    // only if its name passed the checks above, so a name the page refuses cannot slip in this
    // way.
    const Entry opened = LookUp(magazine, lower);
    const bool taken = opened.Opens() && std::find(names.begin(), names.end(), opened.found) != names.end();
    if (taken) {
      chosen.files.push_back({opened.found, emu::SourceEntryKind::kRegular, opened.size});
      bytes += opened.size;
    }
    for (const std::string& name : names) {
      // No warning for the file taken, nor for a name that does not open.
      if ((taken && name == opened.found) || !LookUp(magazine, name).Opens()) continue;
      chosen.warnings.push_back("\"" + Printable(name) + "\" is left out of the browser reader's files: it differs "
                                "from \"" + Printable(opened.found) + "\", the file the reader opens, only in "
                                "letter case.");
    }
  }
  // The map went by small letters, but the list goes by exact bytes: "B.TXT" now stands before
  // "a.txt".
  std::sort(chosen.files.begin(), chosen.files.end(),
            [](const emu::SourceEntry& a, const emu::SourceEntry& b) { return a.name < b.name; });
  if (chosen.files.size() > kManifestMaxFiles)
    chosen.refusal = "the magazine has " + std::to_string(chosen.files.size()) + " files, more than the " +
                     std::to_string(kManifestMaxFiles) + " the browser reader takes.";
  else if (bytes > kManifestMaxBytes)
    chosen.refusal = TooManyBytes();
  // A refusal leaves no files behind, so the list is never a partial choice; the warnings stay.
  if (chosen.refusal) chosen.files.clear();
  return chosen;
}

std::string ReaderManifest(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  std::string json = "{\"files\": [";
  // The comma goes before each entry but the first, since JSON allows none after the last.
  for (size_t i = 0; i < files.size(); ++i)
    json += (i ? ",\n  " : "\n  ") + ListEntry(files[i].first, files[i].second) + "}";
  return json + "\n]}\n";
}

std::string ReaderFilesScript(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  // The script is one call with the manifest's object plus the data, so the page that loads it
  // must define folioMagazineFiles beforehand.
  std::string script = "folioMagazineFiles({\"files\": [";
  for (size_t i = 0; i < files.size(); ++i)
    script += (i ? ",\n  " : "\n  ") + ListEntry(files[i].first, files[i].second) + ", \"data\": \"" +
              Base64(files[i].second) + "\"}";
  return script + "\n]});\n";
}

// Returns nothing on success, a sentence when the magazine is refused or cannot be read, and an
// empty string when writing to the output fails.
std::optional<std::string> WriteReaderMagazine(emu::MagazineSource& magazine, const ReaderFiles& chosen,
                                               OutputDirectory& out, std::string_view folder) {
  if (chosen.refusal) return *chosen.refusal;
  // Every file is read into memory before the first is written, so a failed read leaves the output
  // untouched.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  uint64_t total = 0;
  for (const emu::SourceEntry& file : chosen.files) {
    std::vector<uint8_t> bytes;
    // The block that passes the limit is still kept, so the total below exceeds the limit and the
    // refusal follows.
    const bool read = ReadBlocks(magazine, LookUp(magazine, file.name), [&](std::span<const uint8_t> block) {
      bytes.insert(bytes.end(), block.begin(), block.end());
      return total + bytes.size() <= kManifestMaxBytes;
    });
    if (!read) return "the magazine's " + Printable(file.name) + " cannot be read.";
    total += bytes.size();
    if (total > kManifestMaxBytes) return TooManyBytes();
    files.emplace_back(file.name, std::move(bytes));
  }
  // Without a folder there must be no leading slash.
  const std::string prefix = folder.empty() ? std::string() : std::string(folder) + "/";
  for (const auto& [name, bytes] : files)
    if (!out.WriteBytes(prefix + name, bytes)) return std::string();
  // The listings come last, so they are written only once every file they name has been.
  if (!out.WriteText(prefix + ReaderManifestName, ReaderManifest(files)) ||
      !out.WriteText(prefix + ReaderFilesScriptName, ReaderFilesScript(files)))
    return std::string();
  return std::nullopt;
}

}  // namespace folio::archive
