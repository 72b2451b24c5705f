/*
 * Turns a finished survey into findings, in a fixed order: the resources, then each article, then
 * the orphans. Findings without a place go straight into the report; those with a place are
 * gathered per article, sorted by line and column, and then moved in. Nothing is weighed here:
 * each finding carries its kind and facts, from which the report's later weighing works. An
 * article that did not load gets one finding and no further checks, since the rest rely on its
 * scan.
 */
#include "tools/check/check_findings.h"

#include <algorithm>
#include <optional>

#include "tools/check/check_wording.h"
#include "tools/check/reader_consequences.h"

namespace folio::archive {

namespace {

constexpr uint32_t kColumns = article::PageColumns;
// With six distinct referrers, four are named and the text ends in "and 2 more".
constexpr size_t kReferrersNamed = 4;

// A byte for messages: its number, and the ASCII character when printable.
std::string ByteName(uint8_t byte) {
  std::string name = "byte " + std::to_string(byte);
  // Space (32) and delete (127) fall outside the range because they would show nothing between the
  // quotes: 65 gives byte 65 ("A"), 10 gives just byte 10.
  if (byte > 32 && byte < 127) name += std::string(" (\"") + char(byte) + "\")";
  return name;
}

// Why an entry that exists does not open, and its kind of finding.
std::pair<const char*, std::string> UnusableEntry(const Entry& entry) {
  // The texts are fragments: callers append the consequence after them. The default covers a
  // missing entry, and also any kind not listed, so a new unusable kind needs its own case.
  switch (entry.kind) {
    case EntryKind::kSymlink: return {kind::kNotRegularFile, "a symbolic link, which the reader does not follow"};
    case EntryKind::kDirectory: return {kind::kNotRegularFile, "a directory, not a file"};
    case EntryKind::kOther: return {kind::kNotRegularFile, "not a regular file"};
    case EntryKind::kUnreadable: return {kind::kUnreadableFile, "cannot be opened for reading"};
    default: return {kind::kMissingFile, "missing"};
  }
}

class Checker {
 public:
  // Both members refer into the caller's report, so it must outlive the checker and its survey
  // must be filled beforehand. The survey is only read while findings are appended.
  explicit Checker(CheckReport& report) : report_(report), survey_(report.survey) {}

  void Run() {
    const std::vector<ResourceFormat>& formats = ReaderResources();
    // Survey and formats are paired by index alone, so survey_.resources needs an entry for each
    // format, in the same order.
    for (size_t i = 0; i < formats.size(); ++i) CheckResource(formats[i], survey_.resources[i]);
    for (const SurveyedArticle& a : survey_.articles) CheckArticle(a);
    CheckOrphans();
  }

 private:
  // The returned reference points into the findings vector and may dangle once another finding is
  // added, so callers set facts or count at once.
  Finding& Add(const char* what, const Entry& entry, std::string message) {
    Finding finding;
    finding.kind = what;
    finding.file = entry.asked;
    if (entry.CaseDiffers()) finding.found = entry.found;
    finding.message = std::move(message);
    report_.findings.push_back(std::move(finding));
    return report_.findings.back();
  }

  // Tests run from worst to mildest: missing, not openable, then wrong size. The 0 passed in the
  // first two cases means that the reader gets no bytes at all; an empty file that opens gives the
  // same wording through its size.
  void CheckResource(const ResourceFormat& format, const Entry& entry) {
    if (entry.kind == EntryKind::kMissing) {
      Add(kind::kMissingFile, entry, "missing: " + ResourceConsequence(survey_, format, 0));
      return;
    }
    if (!entry.Opens()) {
      const auto [what, why] = UnusableEntry(entry);
      Add(what, entry, why + ": " + ResourceConsequence(survey_, format, 0));
      return;
    }
    // The exact size ends the check. A longer file becomes a long-file finding, since the surplus
    // does no harm, and a shorter one a wrong-size finding that tells what is lost.
    if (entry.size == format.size) return;
    std::string message = std::to_string(entry.size) + " bytes, not " + std::to_string(format.size) + ": ";
    if (entry.size > format.size) {
      const uint64_t excess = entry.size - format.size;
      message += Plural(excess, "byte", "bytes") + " more than the format's, " +
                 (format.size == PictureBytes ? "which land below the visible screen and are never shown"
                                            : "which are never read");
    } else {
      message += ResourceConsequence(survey_, format, entry.size);
    }
    Finding& f = Add(entry.size > format.size ? kind::kLongFile : kind::kWrongSize, entry, std::move(message));
    f.facts = {{"size", int64_t(entry.size)}, {"expected", int64_t(format.size)}};
  }

  // Names each referrer once, in order of first appearance; several links from one article would
  // otherwise repeat its name and use up the places.
  std::string Referrers(const SurveyedArticle& a) const {
    std::vector<std::string> names;
    for (const Referrer& r : a.referrers) {
      const std::string name = ReferrerName(r);
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    std::string text;
    for (size_t i = 0; i < names.size() && i < kReferrersNamed; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > kReferrersNamed) text += " and " + std::to_string(names.size() - kReferrersNamed) + " more";
    return text;
  }

  void CheckArticle(const SurveyedArticle& a) {
    // Id 0 is the text shown at the start-up: it has no referrers to name and gets no id fact.
    // Without that fact WeighFindings cannot match it against the known absent articles, so its
    // absence keeps its full weight.
    if (!a.loaded) {
      const std::string shows = a.id == 0 ? "the text panel stays blank after the start-up"
                                          : "opening it shows the article that is on the screen again, from its first row";
      if (a.entry.kind == EntryKind::kMissing) {
        Finding& f = Add(kind::kMissingArticle, a.entry,
                         "missing" + (a.id ? " (opened by " + Referrers(a) + ")" : std::string()) + ": " + shows);
        if (a.id) f.facts = {{"id", a.id}};
      } else {
        const auto [what, why] = UnusableEntry(a.entry);
        Finding& f = Add(what, a.entry, why + ", so the reader takes it for missing: " + shows);
        if (a.id) f.facts = {{"id", a.id}};
      }
      return;
    }
    const ArticleScan& scan = a.scan;
    if (!scan.endMark) Add(kind::kNoEndMark, a.entry, "no end mark \"#\": the text ends at the end of the file");

    // The scan lists faults by kind, so they wait here until they can be sorted by place.
    std::vector<Finding> placed;
    // Lines count from 0 here; cell is the place in the layout, if any.
    auto place = [&](const char* what, uint32_t line, uint32_t column, std::optional<uint64_t> cell,
                     std::string message) -> Finding& {
      // The line arrives counted from 0 and is raised here, but the column must arrive counted
      // from 1, with 0 for none. As with Add, the returned reference holds only until the next
      // call.
      Finding f;
      f.kind = what;
      f.file = a.entry.asked;
      if (a.entry.CaseDiffers()) f.found = a.entry.found;
      f.line = line + 1;
      f.column = column;
      // Cells count from 0 along rows of kColumns. With 61 columns, cell 130 lies in row 130 / 61
      // + 1 = 3, at column 130 % 61 + 1 = 9. The row is capped so that a huge cell number does not
      // wrap in 32 bits.
      if (cell) {
        f.row = uint32_t(std::min<uint64_t>(*cell / kColumns + 1, UINT32_MAX));
        f.rowColumn = uint32_t(*cell % kColumns + 1);
      }
      f.message = std::move(message);
      placed.push_back(std::move(f));
      return placed.back();
    };

    // The subtraction is unsigned, so it relies on each listed line being longer than a row: 70
    // characters in rows of 61 are 9 too many.
    for (const LongLine& l : scan.longLines) {
      std::string message = std::to_string(l.characters) + " characters, " +
                            std::to_string(l.characters - kColumns) + " more than a row holds: every later row shifts by " +
                            Plural(l.shift, "cell", "cells");
      if (l.lineFeeds)
        message += "; " + Plural(l.lineFeeds, "line feed", "line feeds") +
                   " in it end no line, since only a carriage return does";
      Finding& f = place(kind::kLongLine, l.line, 0, l.firstCell, std::move(message));
      f.facts = {{"characters", l.characters}, {"shift", int64_t(l.shift)}};
    }
    for (const LostByte& l : scan.lostBytes) {
      Finding& f = place(kind::kLostByte, l.line, 0, std::nullopt,
                         "ends with a carriage return that no line feed follows: the " + ByteName(l.byte) +
                             " after it is dropped");
      f.facts = {{"byte", l.byte}};
    }
    for (const StrayMarker& s : scan.strayMarkers) {
      Finding& f = place(kind::kMarkerOutOfRange, s.line, s.column + 1, s.cell,
                         "byte " + std::to_string(s.byte) + " is no link marker (links name the articles " +
                             std::to_string(article::FirstArticleId) + " to " +
                             std::to_string(article::LastArticleId) + "): the reader shows it as a character");
      f.facts = {{"byte", s.byte}};
    }
    for (const LinkPlace& link : a.links) {
      // A target unknown to the survey is treated as missing; one whose file exists but is
      // unusable is said not to open.
      if (survey_.Opens(link.target)) continue;
      const SurveyedArticle* target = survey_.Find(link.target);
      const bool missing = target == nullptr || target->entry.kind == EntryKind::kMissing;
      // Row and column are joined into one cell, which place splits again; widening the row first
      // keeps the product from overflowing 32 bits.
      Finding& f = place(kind::kAbsentLink, link.line, link.column + 1,
                         uint64_t(link.row) * kColumns + link.rowColumn,
                         "link to " + std::to_string(link.target) + ": " + ArticleFileName(link.target) +
                             (missing ? " is missing" : " does not open"));
      f.facts = {{"id", link.target}, {"length", link.length}};
    }
    // Findings about a whole line have column 0 and so precede those inside it. The stable sort
    // keeps the order of the loops above for equal places.
    std::stable_sort(placed.begin(), placed.end(), [](const Finding& x, const Finding& y) {
      return std::pair(x.line, x.column) < std::pair(y.line, y.column);
    });
    for (Finding& f : placed) report_.findings.push_back(std::move(f));

    // The scan's lists may hold fewer faults than it counted. The difference becomes one finding
    // without a place, added after the sort so that it follows the listed ones.
    More(a, kind::kLongLine, scan.longLineCount - scan.longLines.size(), "lines longer than 61 characters");
    More(a, kind::kLostByte, scan.lostByteCount - scan.lostBytes.size(),
         "bytes dropped after a carriage return");
    More(a, kind::kMarkerOutOfRange, scan.strayMarkerCount - scan.strayMarkers.size(),
         "bytes above the link markers");

    // The row given is the first one past the store, counted from 1, hence the added 1.
    if (scan.firstLineLost) {
      std::string message = "the text fills " + std::to_string(scan.Rows()) + " rows, the text store holds " +
                            std::to_string(article::TextStoreRows) + ": from row " +
                            std::to_string(article::TextStoreRows + 1) + " on nothing is shown";
      if (scan.linksPastStore) message += ", " + Plural(scan.linksPastStore, "link", "links") + " included";
      Finding f;
      f.kind = kind::kTooManyRows;
      f.file = a.entry.asked;
      if (a.entry.CaseDiffers()) f.found = a.entry.found;
      f.line = *scan.firstLineLost + 1;
      f.row = article::TextStoreRows + 1;
      f.message = std::move(message);
      f.facts = {{"rows", int64_t(scan.Rows())}, {"storeRows", article::TextStoreRows}};
      report_.findings.push_back(std::move(f));
    }
    CheckReach(a);
  }

  // Text that long lines push below the last row the scroll controls reach.
  void CheckReach(const SurveyedArticle& a) {
    // Rows count from 0 here. If the highest top line were 10 and a page 20 rows, the last row
    // shown would be 29, and the first hidden cell 30 * 61 = 1830.
    const uint64_t lastShown = uint64_t(HighestTopLine(a.lastTopLine)) + article::PageRows - 1;
    const uint64_t firstHidden = (lastShown + 1) * kColumns;
    if (firstHidden >= StoreCells) return;  // the store's own end comes first
    uint64_t lastTextRow = 0;
    std::optional<std::pair<uint32_t, uint64_t>> first;  // line, cell
    for (size_t line = 0; line < a.scan.lineStarts.size(); ++line) {
      const auto [start, characters] = a.scan.lineStarts[line];
      if (characters == 0) continue;
      // The end is exclusive and clipped to the store. A line that starts at or past the store's
      // end then has no cells left and is skipped, as CheckArticle already reports what the store
      // cannot hold.
      const uint64_t end = std::min<uint64_t>(start + characters, StoreCells);  // past the last character
      if (end <= start) continue;
      lastTextRow = std::max(lastTextRow, (end - 1) / kColumns);
      // The place is the first hidden character, not always the start of its line. With 1830 as
      // the first hidden cell, a line of 61 characters from cell 1800 ends at 1861, so it is
      // caught at cell 1830: column 31 of the line, row 31, first column of that row.
      if (!first && end > firstHidden) first = {uint32_t(line), std::max(start, firstHidden)};
    }
    if (!first) return;
    const auto [line, cell] = *first;
    Finding f;
    f.kind = kind::kRowsOutOfReach;
    f.file = a.entry.asked;
    if (a.entry.CaseDiffers()) f.found = a.entry.found;
    f.line = line + 1;
    f.column = uint32_t(cell - a.scan.lineStarts[line].first + 1);
    f.row = uint32_t(cell / kColumns + 1);
    f.rowColumn = uint32_t(cell % kColumns + 1);
    // The first hidden row is lastShown + 1 counted from 0, so + 2 in the message: a last row of
    // 29 reads as "rows 31 to ..." and "ends at row 30".
    f.message = "rows " + std::to_string(lastShown + 2) + " to " + std::to_string(lastTextRow + 1) +
                " hold text that the scroll controls never reach: with " +
                Plural(a.scan.lineBreaks, "line break", "line breaks") + " the view ends at row " +
                std::to_string(lastShown + 1) + ", and the long lines push the text further down";
    f.facts = {{"lastTopLine", a.lastTopLine}, {"lastRowShown", int64_t(lastShown + 1)}};
    report_.findings.push_back(std::move(f));
  }

  void More(const SurveyedArticle& a, const char* what, uint64_t more, const char* things) {
    if (more == 0) return;
    Finding& f = Add(what, a.entry, "and " + std::to_string(more) + " more " + things + ", not listed");
    // The count lets the report's totals include the unlisted faults, though they share one
    // finding.
    f.count = more;
  }

  void CheckOrphans() {
    for (const std::string& name : survey_.orphans) {
      Entry entry;
      entry.asked = name;
      entry.found = name;
      // Three cases, in this order: a name that is no article's, an article for which the survey
      // found a file already, and a valid article that nothing reached. Only the last two have an
      // id to record.
      const article::ArticleId id = ArticleIdOfName(name);
      std::string message;
      if (id == 0) {
        message = "no link can open it: articles are named " + ArticleFileName(article::FirstArticleId) +
                  " to " + ArticleFileName(article::LastArticleId) + ", without leading zeros";
      } else if (const SurveyedArticle* a = survey_.Find(id); a && !a->entry.found.empty()) {
        message = "the reader opens " + a->entry.found + " for " + a->name + " instead";
      } else {
        message = "nothing that the reader reaches links to it";
      }
      Finding& f = Add(kind::kOrphanArticle, entry, std::move(message));
      if (id) f.facts = {{"id", id}};
    }
  }

  CheckReport& report_;
  const Survey& survey_;
};

}  // namespace

void FindFaults(CheckReport& report) { Checker(report).Run(); }

}  // namespace folio::archive
