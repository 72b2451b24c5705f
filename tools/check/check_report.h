// The findings of `folio-check`: what is missing, damaged or unreachable in
// a magazine directory, each with its file and its place, and what the
// reader then shows; written as lines of text or as one JSON document.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/archive_magazine.h"

namespace folio::archive {

// Kinds of finding, as the reports name them.
namespace kind {
inline constexpr char kMissingFile[] = "missing-file";
inline constexpr char kNotRegularFile[] = "not-regular-file";
inline constexpr char kUnreadableFile[] = "unreadable-file";
inline constexpr char kWrongSize[] = "wrong-size";
inline constexpr char kLongFile[] = "long-file";
inline constexpr char kMissingArticle[] = "missing-article";
inline constexpr char kNoEndMark[] = "no-end-mark";
inline constexpr char kLongLine[] = "long-line";
inline constexpr char kLostByte[] = "lost-byte";
inline constexpr char kTooManyRows[] = "too-many-rows";
inline constexpr char kRowsOutOfReach[] = "rows-out-of-reach";
inline constexpr char kAbsentLink[] = "absent-link";
inline constexpr char kMarkerOutOfRange[] = "marker-out-of-range";
inline constexpr char kOrphanArticle[] = "orphan-article";
inline constexpr char kUncertainCodePage[] = "uncertain-code-page";
}  // namespace kind

// How much a finding matters: an error, when the reader shows something
// broken; a warning, when it shows the text but probably not as meant; a
// note, when nothing is harmed.
enum class Weight : uint8_t { kError, kWarning, kNote };
inline constexpr size_t WeightCount = 3;
// "error", "warning", "note".
std::string_view WeightName(Weight weight);
// The weight of each kind of finding.
Weight WeightOf(std::string_view kind);

struct Finding {
  std::string kind;
  std::string file;   // the name the reader uses
  std::string found;  // the entry found, when its letter case differs
  // Places count from 1; 0 is "not given". Line and column are the file's
  // (characters, markers not counted); row and rowColumn the reader's layout.
  uint32_t line = 0, column = 0, row = 0, rowColumn = 0;
  std::string message;
  // Facts for scripts: sizes, ids, lengths.
  std::vector<std::pair<std::string, int64_t>> facts;
  // How many faults the line stands for (more than 1 for "and N more").
  uint64_t count = 1;
  Weight weight = Weight::kError;  // its kind's, or a note for what is known
};

struct CheckOptions {
  // Articles known to be absent from this copy: their absence and the
  // links to them are notes.
  std::vector<article::ArticleId> knownAbsent;
};

struct CheckReport {
  std::filesystem::path directory;
  std::vector<Finding> findings;
  uint32_t reachable = 0;  // articles the editorial, icons and links lead to
  uint32_t present = 0;    // of them, those the reader opens
  std::vector<std::string> orphans;
  std::map<std::string, uint64_t> byKind;
  std::array<uint64_t, WeightCount> byWeight{};  // faults of each weight
  CodePageGuess codePage;  // of the texts the reader opens
  Survey survey;

  uint64_t FindingCount() const;
  uint64_t Count(Weight weight) const { return byWeight[size_t(weight)]; }
  // Errors and warnings fail a check; with strict, notes too.
  bool Fails(bool strict) const;
};

CheckReport CheckMagazine(const std::shared_ptr<emu::MagazineSource>& magazine, const CheckOptions& options = {});
// The same for a directory.
CheckReport CheckMagazine(const std::filesystem::path& directory, const CheckOptions& options = {});

std::string FormatText(const CheckReport& report);
std::string FormatJson(const CheckReport& report);
// One finding as the text report has it: "PLACE: WEIGHT: MESSAGE".
std::string FindingLine(const Finding& finding);

// A magazine of several checked at once: its report, or why it could not be
// read, and whether it fails.
struct CheckedMagazine {
  std::string name;  // as given
  std::optional<CheckReport> report;
  std::string fault;
  bool fails = false;
};
// The table that ends a check of several: each magazine's name, its verdict
// ("passes" or "fails") and its worst finding.
std::string FormatTable(const std::vector<CheckedMagazine>& checked);

}  // namespace folio::archive
