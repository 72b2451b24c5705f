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

std::string FormatText(const CheckReport& report) {
  std::string out;
  for (const Finding& f : report.findings)
    out += Printable(Place(f)) + ": " + std::string(WeightName(f.weight)) + ": " + Printable(f.message) + "\n";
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
