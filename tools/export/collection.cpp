/*
 * Exports many magazines into one folder as parts of a single site. Worker threads run ExportPart
 * for each magazine, which writes the part's folder with a record holding its fingerprint, so a
 * later run can leave an unchanged part alone. IndexCollection then reads those records back from
 * disk and writes the shared style sheet, library page, reader and search index. The records link
 * the two stages: the index must come after the parts, and a part's folder without a valid record
 * is neither replaced nor listed.
 */
#include "tools/export/collection.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "folio/build_info.h"
#include "platform/emu/magazine_source.h"
#include "platform/emu/replace_file.h"
#include "tools/common/archive_files.h"
#include "tools/common/kamenicky.h"
#include "tools/export/export_output.h"
#include "tools/export/export_site.h"
#include "tools/export/library_page.h"
#include "tools/export/page_text.h"
#include "tools/export/reader_magazine.h"
#include "tools/export/site_reader.h"
#include "tools/export/site_search.h"
#include "tools/export/site_style.h"

namespace folio::archive {

namespace fs = std::filesystem;

namespace {

// The mark of a folder that is a collection, and the record of what its
// search index was last built from.
constexpr char kCollectionRecordName[] = ".folio-collection";
constexpr char kCollectionMark[] = "folio-export collection";
constexpr char kPartMark[] = "folio-export collection part";
// Names the collection's own files and folders take at its top.
const std::set<std::string> kReserved = {"index.html", "style.css", "search.js", "reader", "pagefind"};

std::string Quoted(const fs::path& path) { return "\"" + Printable(path.string()) + "\""; }

bool AddressCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The magazine's name from its path: a folder's name, or a file's without
// its extension (".tar.gz" counts as one).
std::string Stem(const std::string& magazine) {
  fs::path path = fs::path(magazine).lexically_normal();
  // A path such as "mags/Alfa/" ends in a separator and has an empty filename, so the name comes
  // from its parent path.
  if (path.filename().empty()) path = path.parent_path();
  std::string name = path.filename().string();
  std::error_code error;
  if (!fs::is_directory(path, error)) {
    const size_t dot = name.rfind('.');
    // A folder keeps its dots; elsewhere the last extension goes, then a ".tar" left behind it:
    // "alfa.tar.gz" becomes "alfa.tar", then "alfa". The bounds keep a name that is nothing but
    // ".zip" or ".tar" from ending up empty.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.size() > 4 && name.ends_with(".tar")) name.resize(name.size() - 4);
  }
  return name;
}

// The plain letter of a Latin letter with a mark (U+00C0 to U+017F), so that
// "Časopis" is named "Casopis"; '-' for the rest.
char PlainLetter(char32_t c) {
  // Indexed by c - 0xC0, with one character per code point: the first 64 cover U+00C0 to U+00FF,
  // the next 128 U+0100 to U+017F. "č" is U+010D, offset 77, the 14th of the second row, 'c'.
  // Adding or dropping a character would shift every letter after it.
  static constexpr std::string_view kFrom00C0 =
      "AAAAAAACEEEEIIIIDNOOOOO-OUUUUYTsaaaaaaaceeeeiiiidnooooo-ouuuuyty"
      "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
  if (c < 0x80) return AddressCharacter(char(c)) ? char(c) : '-';
  if (c >= 0xC0 && c < 0xC0 + kFrom00C0.size()) return kFrom00C0[c - 0xC0];
  return '-';
}

// ASCII letters, digits, "-" and "_" as they are, Latin letters with marks
// as their plain letters, every other run of characters one "-" (of bytes,
// in a name that is not UTF-8); "magazine" when nothing is left.
std::string SafeName(const std::string& stem) {
  std::string out;
  std::u32string characters;
  if (std::optional<std::u32string> decoded = tools::DecodeUtf8(stem)) {
    characters = std::move(*decoded);
  } else {
    for (const char c : stem) characters += char32_t(uint8_t(c) < 0x80 ? uint8_t(c) : '-');
  }
  for (const char32_t c : characters) {
    const char kept = PlainLetter(c);
    // Runs shrink here, before the trimming at both ends: "Časopis č. 5" gives "Casopis-c-5",
    // since the dot and the space after the "c" make one dash.
    if (kept == '-' && !out.empty() && out.back() == '-') continue;
    out += kept;
  }
  while (!out.empty() && out.front() == '-') out.erase(out.begin());
  while (!out.empty() && out.back() == '-') out.pop_back();
  if (out.size() > 100) out.resize(100);
  return out.empty() ? "magazine" : out;
}

// FNV-1a, 64 bits: the fingerprint of a magazine's files and the export's
// settings, to tell whether its part must be written again.
class Fingerprint {
 public:
  void Add(std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes) hash_ = (hash_ ^ b) * 0x100000001B3ull;
  }
  void Add(std::string_view text) { Add(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())); }
  // The length in front marks where a field ends: "ab", "c" is hashed as "2:ab1:c" and "a", "bc"
  // as "1:a2:bc", which plain joining would make the same.
  void Field(std::string_view text) {
    Add(std::to_string(text.size()) + ":");
    Add(text);
  }
  std::string Hex() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(hash_ >> shift) & 15];
    return out;
  }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Every entry of the magazine with its bytes; false when one cannot be read.
bool FingerprintFiles(emu::MagazineSource& magazine, Fingerprint& print) {
  // The fingerprint depends on the order of ListNames as well as on names, kinds and bytes. An
  // entry that does not open adds its name and kind alone.
  for (const std::string& name : ListNames(magazine)) {
    const Entry entry = LookUp(magazine, name);
    print.Field(name);
    print.Field(std::to_string(int(entry.kind)));
    if (!entry.Opens()) continue;
    uint64_t size = 0;
    if (!ReadBlocks(magazine, entry, [&](std::span<const uint8_t> block) {
          print.Add(block);
          size += block.size();
          return true;
        }))
      return false;
    // The size follows the bytes because it is known only after the blocks have been read.
    print.Field(std::to_string(size));
  }
  return true;
}

struct PartRecord {
  std::string fingerprint;
  uint32_t articles = 0;
  std::string title;
};

std::string RecordText(const PartRecord& record) {
  std::string title = record.title;
  // A line break in the title would start a new line of the record, and a title with "articles 9"
  // on its second line would be read back as another count.
  std::replace(title.begin(), title.end(), '\n', ' ');
  return std::string(kPartMark) + "\nfingerprint " + record.fingerprint + "\narticles " +
         std::to_string(record.articles) + "\ntitle " + title + "\n";
}

std::optional<std::string> ReadSmallFile(const fs::path& path) {
  std::error_code error;
  // The link test comes first because is_regular_file follows links. A file over 1 MiB is refused,
  // and so is one whose size cannot be read, as file_size then returns the largest value.
  if (fs::is_symlink(path, error) || !fs::is_regular_file(path, error) || fs::file_size(path, error) > (1u << 20))
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return std::nullopt;
  return text;
}

// The record of the part in `folder`, when it is one the exporter wrote.
std::optional<PartRecord> ReadRecord(const fs::path& folder) {
  std::error_code error;
  if (fs::is_symlink(folder, error) || !fs::is_directory(folder, error)) return std::nullopt;
  const std::optional<std::string> text = ReadSmallFile(folder / PartRecordName);
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  if (!std::getline(lines, line) || line != kPartMark) return std::nullopt;
  PartRecord record;
  // A line splits at its first space, so a title may hold more of them. Unknown keys are passed
  // over and a count that is no number reads as 0; without a fingerprint the record is useless for
  // comparing and is refused.
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "fingerprint") record.fingerprint = value;
    if (key == "articles") record.articles = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
    if (key == "title") record.title = value;
  }
  if (record.fingerprint.empty()) return std::nullopt;
  return record;
}

// Whether the regular file at `path` holds exactly `text`, at any size.
bool HoldsText(const fs::path& path, std::string_view text) {
  std::error_code error;
  if (fs::is_symlink(path, error) || !fs::is_regular_file(path, error) || fs::file_size(path, error) != text.size())
    return false;
  std::ifstream in(path, std::ios::binary);
  std::string now(text.size(), '\0');
  in.read(now.data(), std::streamsize(now.size()));
  return in.gcount() == std::streamsize(now.size()) && now == text;
}

// Writes the file whole, beside it first, unless it holds the text already
// (then its time stays as it is). False with a sentence.
bool WriteIfChanged(const fs::path& path, std::string_view text, std::string& error) {
  if (HoldsText(path, text)) return true;
  std::error_code code;
  if (fs::is_symlink(path, code) || (fs::exists(path, code) && !fs::is_regular_file(path, code))) {
    error = Quoted(path) + " is not a file that folio-export wrote; it is left as it is.";
    return false;
  }
  emu::ReplacementFile out(path.parent_path().string(), path.filename().string(), emu::Replacing::kRegularFile);
  if (out.get()) out.Write(text);
  if (out.get() && out.Commit()) return true;
  error = Quoted(path) + " cannot be written" + (out.Error().empty() ? std::string() : ": " + out.Error()) + ".";
  return false;
}

// Makes the site's folder or takes it when it is a collection already (or
// empty). False with a sentence.
bool OpenSite(const fs::path& site, std::string& error) {
  std::error_code code;
  const fs::file_status status = fs::symlink_status(site, code);
  if (fs::is_symlink(status)) {
    error = Quoted(site) + " is a symbolic link; name the collection's folder itself.";
    return false;
  }
  if (!fs::exists(status)) {
    if (!fs::create_directory(site, code)) {
      error = Quoted(site) + " cannot be created" + (code ? ": " + code.message() : std::string()) + ".";
      return false;
    }
  } else if (!fs::is_directory(status)) {
    error = Quoted(site) + " is not a folder.";
    return false;
  } else if (!ReadSmallFile(site / kCollectionRecordName) && !fs::is_empty(site, code)) {
    error = Quoted(site) + " is a folder that is not a collection folio-export wrote; name a new or empty one.";
    return false;
  }
  // A new or empty folder gets the mark at once, before any part: a run stopped halfway then
  // leaves a folder that the next run accepts, where an unmarked one with files in it would be
  // refused.
  if (ReadSmallFile(site / kCollectionRecordName)) return true;
  return WriteIfChanged(site / kCollectionRecordName, std::string(kCollectionMark) + "\n", error);
}

bool IsCollection(const fs::path& site, std::string& error) {
  const std::optional<std::string> record = ReadSmallFile(site / kCollectionRecordName);
  // A prefix test, because IndexCollection appends an "indexed" line for each part below the mark.
  if (record && record->starts_with(kCollectionMark)) return true;
  error = Quoted(site) + " is no collection that folio-export wrote.";
  return false;
}

enum class PartState { kWritten, kUnchanged, kFailed };

// Starts as failed, so the early error returns of ExportPart need to set the sentence alone.
struct PartOutcome {
  PartState state = PartState::kFailed;
  std::string error;
};

// Writes one magazine's part as SITE/NAME, unless its record says it is
// written from the same files with the same settings. The new folder is
// written beside the old one and put in its place whole.
PartOutcome ExportPart(const std::string& magazine, const std::string& name, const CollectionSettings& settings) {
  PartOutcome outcome;
  const emu::OpenedMagazine opened = emu::OpenMagazine(magazine, {}, true);
  if (!opened.source) {
    outcome.error = opened.fault;
    return outcome;
  }
  if (!HoldsAnything(*opened.source)) {
    outcome.error = emu::NoMagazineSentence(magazine);
    return outcome;
  }
  const bool withReader = settings.reader.has_value();
  Fingerprint print;
  // The version, code page, reader setting and part name count like the files: a change in one of
  // them has the part written again. The library's title is left out, as it goes into the page
  // that IndexCollection writes.
  print.Field(kVersion);
  print.Field(settings.codePage ? CodePageName(*settings.codePage) : "guessed");
  print.Field(withReader ? "reader" : "no reader");
  print.Field(name);
  if (!FingerprintFiles(*opened.source, print)) {
    outcome.error = "a file of the magazine cannot be read.";
    return outcome;
  }
  const fs::path folder = settings.site / name;
  std::error_code code;
  const std::optional<PartRecord> old = ReadRecord(folder);
  if (old && old->fingerprint == print.Hex() && fs::exists(folder / IndexPageName, code)) {
    outcome.state = PartState::kUnchanged;
    return outcome;
  }
  // symlink_status finds a dangling link too, so anything at all under this name without a record
  // stops the part.
  if (!old && fs::exists(fs::symlink_status(folder, code))) {
    outcome.error = Quoted(folder) + " is not a magazine's folder that folio-export wrote; it is left as it is.";
    return outcome;
  }

  ExportOptions options;
  options.codePage = settings.codePage;
  options.collection = CollectionPlace{name, withReader};
  if (withReader) {
    options.readerFiles = ChooseReaderFiles(*opened.source);
    if (options.readerFiles->refusal) {
      outcome.error = *options.readerFiles->refusal;
      return outcome;
    }
  }
  // SafeName yields no dots, so these names cannot meet another part's, and the leading dot keeps
  // IndexCollection from listing them. Remains of a stopped run are removed before the folder is
  // opened.
  const fs::path fresh = settings.site / ("." + name + ".new"), stale = settings.site / ("." + name + ".old");
  fs::remove_all(fresh, code);
  fs::remove_all(stale, code);
  std::string error;
  {
    const std::unique_ptr<OutputDirectory> out = OutputDirectory::Open(fresh, magazine, false, error);
    if (!out) {
      outcome.error = error;
      return outcome;
    }
    const ExportSummary summary = ExportMagazine(opened.source, *out, options);
    // The record goes in last, so a folder that has one was exported to the end.
    PartRecord record{print.Hex(), summary.articles, ReadableName(opened.source->Title())};
    if (!summary.ok || !out->WriteText(PartRecordName, RecordText(record))) {
      outcome.error = summary.ok ? out->Error() : summary.error;
      fs::remove_all(fresh, code);
      return outcome;
    }
  }
  // The old part steps aside first because a rename onto a folder with files in it fails. Should
  // this step fail, the second is skipped, the old part stays where it was and the fresh one is
  // removed.
  if (old) fs::rename(folder, stale, code);
  if (!code) fs::rename(fresh, folder, code);
  if (code) {
    outcome.error = Quoted(folder) + " cannot be put in place: " + code.message() + ".";
    fs::remove_all(fresh, code);
    return outcome;
  }
  fs::remove_all(stale, code);
  outcome.state = PartState::kWritten;
  return outcome;
}

// The parts of every magazine, `jobs` at a time, each failure said as it
// comes, a progress line on a terminal.
std::vector<PartOutcome> ExportParts(const std::vector<std::string>& magazines, const std::vector<std::string>& names,
                                     const CollectionSettings& settings, std::ostream& err) {
  // Sized before the threads start: each worker writes just the element of the index it drew, so
  // this needs no lock.
  std::vector<PartOutcome> outcomes(magazines.size());
  std::atomic<size_t> next{0};
  // Guards err, done and shown. show and clear do not lock, so their caller must hold it.
  std::mutex said;
  size_t done = 0, shown = 0;
  const auto show = [&](const std::string& current) {
    if (!settings.terminal) return;
    std::string line = "folio-export: " + std::to_string(done) + "/" + std::to_string(magazines.size()) + " " +
                       Printable(current);
    const size_t width = line.size();
    // The carriage return overwrites in place, so a shorter line must cover the longer one: 32
    // characters after 40 get 8 spaces.
    if (width < shown) line.append(shown - width, ' ');
    shown = width;
    err << "\r" << line << std::flush;
  };
  const auto clear = [&] {
    if (shown) err << "\r" << std::string(shown, ' ') << "\r";
    shown = 0;
  };
  const auto work = [&] {
    for (size_t i = next++; i < magazines.size(); i = next++) {
      {
        const std::lock_guard lock(said);
        show(names[i]);
      }
      outcomes[i] = ExportPart(magazines[i], names[i], settings);
      const std::lock_guard lock(said);
      ++done;
      if (outcomes[i].state == PartState::kFailed) {
        clear();
        err << "folio-export: " << Printable(magazines[i]) << ": " << Printable(outcomes[i].error) << "\n";
      }
      show(names[i]);
    }
  };
  // Between 1 and the number of magazines: 8 jobs for 3 magazines make 3, and 0 makes 1. The
  // calling thread does one share itself, so jobs - 1 threads are started.
  const uint32_t jobs = std::max<uint32_t>(1, std::min<uint32_t>(settings.jobs, uint32_t(magazines.size())));
  std::vector<std::thread> threads;
  for (uint32_t j = 1; j < jobs; ++j) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  if (settings.terminal && shown) {
    const std::lock_guard lock(said);
    clear();
  }
  return outcomes;
}

// The summary line and the exit code of a run of parts.
int Summary(const std::vector<std::string>& magazines, const std::vector<PartOutcome>& outcomes,
            const CollectionSettings& settings, std::ostream& err) {
  size_t written = 0, unchanged = 0;
  std::vector<std::string> failed;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].state == PartState::kWritten) ++written;
    if (outcomes[i].state == PartState::kUnchanged) ++unchanged;
    if (outcomes[i].state == PartState::kFailed) failed.push_back(Printable(magazines[i]));
  }
  err << "folio-export: " << written + unchanged << " of " << magazines.size() << " magazines in "
      << Quoted(settings.site) << " (" << written << " written, " << unchanged << " unchanged)";
  if (!failed.empty()) {
    err << "; " << failed.size() << " failed:";
    for (size_t i = 0; i < failed.size(); ++i) err << (i ? ", " : " ") << failed[i];
  }
  err << ".\n";
  return failed.empty() ? 0 : 1;
}

// The browser reader's page files, each written when it changed.
bool WriteSharedReader(const fs::path& reader, const fs::path& site, std::string& error) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  // The reader's files are all read before the site is touched, so a fault among them changes
  // nothing there.
  if (std::optional<std::string> fault = ReadBrowserReader(reader, files)) {
    error = *fault;
    return false;
  }
  const fs::path folder = site / ReaderFolder;
  std::error_code code;
  if (fs::is_symlink(folder, code) || (fs::exists(folder, code) && !fs::is_directory(folder, code))) {
    error = Quoted(folder) + " is not a folder that folio-export wrote; it is left as it is.";
    return false;
  }
  fs::create_directory(folder, code);
  for (const auto& [name, bytes] : files)
    if (!WriteIfChanged(folder / name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        error))
      return false;
  return true;
}

}  // namespace

// Names are compared in lower case, so two that differ in case alone cannot share a folder on a
// file system that ignores case: "Alfa.zip" and "ALFA.zip" become "Alfa" and "ALFA-2", and
// "reader.zip" becomes "reader-2". The numbers follow the order of the list; with another order
// the names may swap, and the parts are then written again.
std::vector<std::string> PartNames(const std::vector<std::string>& magazines) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const std::string& reserved : kReserved) taken.insert(reserved);
  for (const std::string& magazine : magazines) {
    const std::string base = SafeName(Stem(magazine));
    std::string name = base;
    for (int n = 2; taken.contains(emu::LowerAscii(name)); ++n) name = base + "-" + std::to_string(n);
    taken.insert(emu::LowerAscii(name));
    names.push_back(name);
  }
  return names;
}

// Adds or refreshes the listed parts and leaves the other parts as they are; the library page and
// search index wait for IndexCollection. Returns 2 when the site's folder cannot be taken, else 1
// if a part failed and 0 if none did.
int ExportCollectionParts(const std::vector<std::string>& magazines, const CollectionSettings& settings,
                          std::ostream& err) {
  std::string error;
  if (!OpenSite(settings.site, error)) {
    err << "folio-export: " << error << "\n";
    return 2;
  }
  const std::vector<PartOutcome> outcomes = ExportParts(magazines, PartNames(magazines), settings, err);
  return Summary(magazines, outcomes, settings, err);
}

int ExportCollection(const std::vector<std::string>& magazines, const CollectionSettings& settings,
                     std::ostream& err) {
  std::string error;
  if (!OpenSite(settings.site, error)) {
    err << "folio-export: " << error << "\n";
    return 2;
  }
  const std::vector<std::string> names = PartNames(magazines);
  const std::vector<PartOutcome> outcomes = ExportParts(magazines, names, settings, err);
  // The parts recorded here that the list leaves out, and what a stopped
  // run left half written: only folders the exporter wrote.
  const std::set<std::string> kept(names.begin(), names.end());
  std::error_code code;
  // Collected first and deleted after the loop, since deleting while a directory is being read
  // leaves the iteration unspecified.
  std::vector<fs::path> removed;
  for (const auto& entry : fs::directory_iterator(settings.site, code)) {
    const std::string name = entry.path().filename().string();
    const bool halfWritten = name.starts_with(".") && (name.ends_with(".new") || name.ends_with(".old")) &&
                             entry.is_directory(code) && !entry.is_symlink(code);
    // `kept` holds the names of failed parts as well, so a magazine that cannot be read this time
    // keeps its earlier folder. The workers have been joined by now, so this run is no longer
    // writing any ".new" folder.
    if (halfWritten || (!kept.contains(name) && ReadRecord(entry.path()))) removed.push_back(entry.path());
  }
  for (const fs::path& folder : removed) fs::remove_all(folder, code);
  const int parts = Summary(magazines, outcomes, settings, err);
  const int index = IndexCollection(settings, err);
  return index == 2 ? 2 : std::max(parts, index);
}

// Works from the records in the site's folder and not from a list, so it can follow several runs
// of ExportCollectionParts.
int IndexCollection(const CollectionSettings& settings, std::ostream& err) {
  std::string error;
  if (!IsCollection(settings.site, error)) {
    err << "folio-export: " << error << "\n";
    return 2;
  }
  std::vector<ShelvedMagazine> shelf;
  std::vector<std::string> state;
  std::error_code code;
  for (const auto& entry : fs::directory_iterator(settings.site, code)) {
    const std::string name = entry.path().filename().string();
    // A ".new" folder may already hold its record; the dot keeps it off the shelf.
    if (name.starts_with(".")) continue;
    const std::optional<PartRecord> record = ReadRecord(entry.path());
    if (!record) continue;
    shelf.push_back({name, record->title, record->articles});
    state.push_back("indexed " + name + " " + record->fingerprint);
  }
  // directory_iterator has no fixed order, and without sorting the same parts could look like a
  // change.
  std::sort(state.begin(), state.end());
  const bool withReader = settings.reader.has_value();
  bool ok = WriteIfChanged(settings.site / StyleSheetName, SiteStyleSheet(true), error) &&
            WriteIfChanged(settings.site / SearchScriptName, SearchScript(), error) &&
            WriteIfChanged(settings.site / IndexPageName, LibraryPage(shelf, settings.title, withReader), error) &&
            (!withReader || WriteSharedReader(*settings.reader, settings.site, error));
  if (!ok) {
    err << "folio-export: " << error << "\n";
    return 1;
  }
  std::string record = std::string(kCollectionMark) + "\n";
  for (const std::string& line : state) record += line + "\n";
  const std::optional<std::string> before = ReadSmallFile(settings.site / kCollectionRecordName);
  // Returning here leaves the stored record as it was, so parts changed meanwhile still differ
  // from it when a later run has a pagefind.
  if (!settings.pagefind) {
    err << "folio-export: note: no search index is written: no pagefind is on the PATH (--pagefind FILE "
           "names one).\n";
    return 0;
  }
  if (before && *before == record && fs::is_directory(settings.site / SearchIndexFolder, code)) return 0;
  if (const std::optional<std::string> fault = WriteSearchIndex(*settings.pagefind, settings.site)) {
    err << "folio-export: " << *fault << "\n";
    return 1;
  }
  // Stored after the index has been built and not before: a failed build must not leave a record
  // that claims these parts are indexed.
  if (!WriteIfChanged(settings.site / kCollectionRecordName, record, error)) {
    err << "folio-export: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace folio::archive
