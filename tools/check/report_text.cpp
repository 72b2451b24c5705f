/*
 * Writes a check report as plain text, one line per finding followed by the code page guess and a
 * summary, and also a table with one row for each of several magazines. Both forms use
 * FindingLine, so a finding reads the same in either. Names and messages pass through Printable,
 * which keeps a line feed inside them from breaking a line in two.
 */
#include <algorithm>

#include "tools/check/check_report.h"
#include "tools/check/check_wording.h"

namespace folio::archive {

namespace {

std::string Place(const Finding& f) {
  if (f.file.empty()) return "the texts";
  std::string text = f.file;
  if (!f.found.empty()) text += " (found as " + f.found + ")";
  if (f.line) {
    text += " line " + std::to_string(f.line);
    if (f.column) text += ", column " + std::to_string(f.column);
  }
  if (f.row) {
    text += f.line ? " (row " : " row ";
    text += std::to_string(f.row);
    if (f.rowColumn) text += ", column " + std::to_string(f.rowColumn);
    if (f.line) text += ")";
  }
  return text;
}

}  // namespace

std::string FindingLine(const Finding& f) {
  return Printable(Place(f)) + ": " + std::string(WeightName(f.weight)) + ": " + Printable(f.message);
}

std::string FormatText(const CheckReport& report) {
  std::string out;
  for (const Finding& f : report.findings) out += FindingLine(f) + "\n";
  out += "code page: " + DescribeGuess(report.codePage) + "\n";
  out += "summary: " + Plural(report.reachable, "article", "articles") + " reachable (" +
         std::to_string(report.present) + " present, " + std::to_string(report.reachable - report.present) +
         " missing), " + std::to_string(report.orphans.size()) + " in the directory that nothing links to; ";
  const uint64_t total = report.FindingCount();
  if (total == 0) {
    out += "no findings\n";
    return out;
  }
  out += Plural(total, "finding", "findings") + " (" + Plural(report.Count(Weight::kError), "error", "errors") +
         ", " + Plural(report.Count(Weight::kWarning), "warning", "warnings") + ", " +
         Plural(report.Count(Weight::kNote), "note", "notes") + "):";
  bool first = true;
  for (const auto& [k, count] : report.byKind) {
    out += (first ? " " : ", ") + std::to_string(count) + " " + k;
    first = false;
  }
  out += "\n";
  return out;
}

}  // namespace folio::archive

namespace folio::archive {

std::string FormatTable(const std::vector<CheckedMagazine>& checked) {
  constexpr size_t kWorstCharacters = 100;
  // Measured on the escaped names, since row() pads those. The padding is an unsigned difference,
  // so a name wider than this would wrap round to a huge count.
  size_t width = std::string_view("magazine").size();
  for (const CheckedMagazine& c : checked) width = std::max(width, Printable(c.name).size());
  const auto row = [&](const std::string& name, std::string_view verdict, const std::string& worst) {
    std::string line = name + std::string(width - name.size() + 2, ' ') + std::string(verdict);
    // The verdict column is 8 characters wide and no verdict may be longer: "verdict" gets 1
    // blank, "fails" gets 3.
    line += std::string(8 - verdict.size(), ' ') + worst;
    return line + "\n";
  };
  std::string out = row("magazine", "verdict", "worst finding");
  for (const CheckedMagazine& c : checked) {
    std::string worst = "-";
    if (!c.report) {
      worst = "cannot be read: " + Printable(c.fault);
    } else {
      // The strict comparison keeps the earliest finding among those with the lowest Weight value.
      const Finding* found = nullptr;
      for (const Finding& f : c.report->findings)
        if (!found || f.weight < found->weight) found = &f;
      if (found) worst = FindingLine(*found);
    }
    // Cut by characters, not inside one.
    if (worst.size() > kWorstCharacters) {
      size_t cut = kWorstCharacters;
      while (cut > 0 && (uint8_t(worst[cut]) & 0xC0) == 0x80) --cut;
      worst = worst.substr(0, cut) + "…";
    }
    out += row(Printable(c.name), c.fails ? "fails" : "passes", worst);
  }
  return out;
}

}  // namespace folio::archive
