/*
 * Runs the whole check of one magazine and decides how much each finding matters. CheckMagazine
 * surveys the magazine, collects faults, adds a doubt about the code page, weighs everything and
 * only then tallies. Fails and FindingCount read those tallies, not the findings, so they mean
 * nothing on a report that has not been through it.
 */
#include "tools/check/check_report.h"

#include <algorithm>

#include "tools/check/check_findings.h"

namespace folio::archive {

namespace {

// Lowers what the options say is known to a note.
void WeighFindings(CheckReport& report, const CheckOptions& options) {
  for (Finding& f : report.findings) {
    f.weight = WeightOf(f.kind);
    if (f.kind != kind::kMissingArticle && f.kind != kind::kAbsentLink) continue;
    // Matches by the "id" fact: with article 180 known to be absent, both its missing-article
    // finding and each link to it become notes. Other kinds were skipped above, so a file that
    // exists but does not open keeps its weight.
    for (const auto& [key, value] : f.facts) {
      if (key != "id") continue;
      if (std::find(options.knownAbsent.begin(), options.knownAbsent.end(), value) == options.knownAbsent.end())
        continue;
      f.weight = Weight::kNote;
      f.message += " (known to be absent)";
    }
  }
}

}  // namespace

std::string_view WeightName(Weight weight) {
  switch (weight) {
    case Weight::kError: return "error";
    case Weight::kWarning: return "warning";
    case Weight::kNote: return "note";
  }
  // Reached only by a value outside the enumeration.
  return "error";
}

Weight WeightOf(std::string_view what) {
  struct Weighed {
    const char* kind;
    Weight weight;
  };
  static constexpr Weighed kWeights[] = {
      {kind::kMissingFile, Weight::kError},         {kind::kNotRegularFile, Weight::kError},
      {kind::kUnreadableFile, Weight::kError},      {kind::kWrongSize, Weight::kError},
      {kind::kMissingArticle, Weight::kError},      {kind::kTooManyRows, Weight::kError},
      {kind::kRowsOutOfReach, Weight::kError},      {kind::kAbsentLink, Weight::kError},
      {kind::kNoEndMark, Weight::kWarning},         {kind::kLongLine, Weight::kWarning},
      {kind::kLostByte, Weight::kWarning},          {kind::kLongFile, Weight::kNote},
      {kind::kMarkerOutOfRange, Weight::kNote},     {kind::kOrphanArticle, Weight::kNote},
      {kind::kUncertainCodePage, Weight::kNote},
  };
  for (const Weighed& w : kWeights)
    if (what == w.kind) return w.weight;
  // A kind not in the table weighs as an error, so a new harmless kind must be listed or it will
  // fail checks.
  return Weight::kError;
}

bool CheckReport::Fails(bool strict) const {
  return Count(Weight::kError) + Count(Weight::kWarning) > 0 || (strict && Count(Weight::kNote) > 0);
}

uint64_t CheckReport::FindingCount() const {
  uint64_t n = 0;
  for (const auto& [k, count] : byKind) n += count;
  return n;
}

CheckReport CheckMagazine(const std::filesystem::path& directory, const CheckOptions& options) {
  return CheckMagazine(emu::DirectorySource(directory), options);
}

CheckReport CheckMagazine(const std::shared_ptr<emu::MagazineSource>& magazine, const CheckOptions& options) {
  CheckReport report;
  report.directory = magazine->Path();
  report.survey = SurveyMagazine(magazine, false);
  FindFaults(report);
  report.codePage = GuessMagazineCodePage(report.survey);
  // This finding must be added before the weighing and the tallies, or it would keep the default
  // weight of error and go uncounted.
  if (report.codePage.rival) {
    Finding f;
    f.kind = kind::kUncertainCodePage;
    f.message = "the code page is uncertain: " + GuessWarning(report.codePage) +
                "; folio-export decodes the texts right only when told the code page with --codepage";
    report.findings.push_back(std::move(f));
  }
  WeighFindings(report, options);
  for (const Finding& f : report.findings) {
    // Adding f.count rather than 1 makes "and 7 more" count as seven faults.
    report.byKind[f.kind] += f.count;
    report.byWeight[size_t(f.weight)] += f.count;
  }
  for (const SurveyedArticle& a : report.survey.articles) {
    ++report.reachable;
    if (a.loaded) ++report.present;
  }
  report.orphans = report.survey.orphans;
  return report;
}

}  // namespace folio::archive
