/*
 * Parses the arguments, opens each magazine, has CheckMagazine judge it, and writes the outcome as
 * text or JSON to out, while complaints go to err. One magazine gives a bare report; several give
 * a headed report each and a closing table, or the elements of one JSON array. The exit code joins
 * two answers: whether a report fails at the chosen strictness, and whether the output stream took
 * everything, which outranks the first.
 */
#include "tools/check/check_command.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "folio/build_info.h"
#include "tools/common/archive_files.h"
#include "tools/check/check_report.h"
#include "tools/common/archive_json.h"

namespace folio::archive {

namespace {

constexpr char kUsage[] = "usage: folio-check [--json] [--strict] [--absent ID]... MAGAZINE...\n";

std::string Help() {
  return std::string(kUsage) + "Folio " + std::string(kVersion) +
         ": checks the magazine (a folder, or an archive: ZIP, LHA, RAR,\n"
         "7z, ISO, read in memory) as the reader reads it: resources, articles,\n"
         "links. Each finding is an error, a warning or a note. Of several\n"
         "magazines, each report is headed by its name, and a table of all ends\n"
         "them: the name, the verdict and the worst finding.\n"
         "\n"
         "  --json        print the report as one JSON document\n"
         "  --strict      notes count as findings for the exit code too\n"
         "  --absent ID   take article ID (176 to 226) as known to be absent from\n"
         "                this copy: its absence is a note\n"
         "  -h, --help    print this text\n"
         "  --version     print the version\n"
         "\n"
         "Exit code 0: no errors or warnings (with --strict: no notes either);\n"
         "1: errors or warnings (of several, in any, or one that cannot be read);\n"
         "2: a usage error, or a report that could not be written whole.\n";
}

// A report cut short (a full disk, /dev/full) is no report: not 0 or 1.
bool Written(std::ostream& out, std::ostream& err) {
  // Buffered bytes can still fail to reach their target, so the stream's state means something
  // only after the flush.
  out.flush();
  if (out) return true;
  err << "folio-check: the report could not be written whole to the standard output.\n";
  return false;
}

int UsageError(std::ostream& err, const std::string& sentence) {
  err << "folio-check: " << sentence << "\n" << kUsage << "folio-check --help tells more.\n";
  return 2;
}

}  // namespace

int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = false;
  bool strict = false;
  // After "--" every argument is a magazine, even one that starts with a dash.
  bool optionsEnded = false;
  CheckOptions options;
  std::vector<std::string> magazines;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--json") {
      json = true;
    } else if (!optionsEnded && arg == "--strict") {
      strict = true;
    } else if (!optionsEnded && arg == "--absent") {
      if (i + 1 == args.size()) return UsageError(err, "--absent needs an article id from 176 to 226.");
      // Stepping i here consumes the id; otherwise the loop would take it for a magazine.
      const std::string& id = args[++i];
      const article::ArticleId known = ArticleIdOfName("clanek." + id);
      // The name is built back from the id and compared, so a spelling that maps to an article
      // without being its exact file name is refused too.
      if (known == 0 || ArticleFileName(known) != "clanek." + id)
        return UsageError(err, "\"" + Printable(id) + "\" is no article id: they run from 176 to 226.");
      options.knownAbsent.push_back(known);
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      out << Help();
      return 0;
    } else if (!optionsEnded && arg == "--version") {
      out << "folio-check " << kVersion << "\n";
      return 0;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" has size 1, misses this branch and counts as a magazine.
      return UsageError(err, "unknown option \"" + Printable(arg) + "\".");
    } else {
      magazines.push_back(arg);
    }
  }
  if (magazines.empty()) return UsageError(err, "no magazine given.");
  if (magazines.size() == 1) {
    const emu::OpenedMagazine opened = emu::OpenMagazine(magazines[0], {}, true);
    // A single magazine that does not open is a usage error, exit code 2; among several it is only
    // a failed entry, exit code 1.
    if (!opened.source) return UsageError(err, Printable(opened.fault));
    const CheckReport report = CheckMagazine(opened.source, options);
    out << (json ? FormatJson(report) : FormatText(report));
    return Written(out, err) ? (report.Fails(strict) ? 1 : 0) : 2;
  }

  // Several: one report after another, then the table of all.
  std::vector<CheckedMagazine> checked;
  bool anyFails = false;
  if (json) out << "[";
  for (size_t i = 0; i < magazines.size(); ++i) {
    // fails starts as true, so a magazine that does not open counts as failing unless a report
    // clears it.
    CheckedMagazine c{magazines[i], std::nullopt, {}, true};
    const emu::OpenedMagazine opened = emu::OpenMagazine(magazines[i], {}, true);
    if (opened.source) {
      c.report = CheckMagazine(opened.source, options);
      c.fails = c.report->Fails(strict);
    } else {
      c.fault = opened.fault;
      err << "folio-check: " << Printable(magazines[i]) << ": " << Printable(opened.fault) << "\n";
    }
    anyFails = anyFails || c.fails;
    if (json) {
      // The separator goes before each element, so no comma follows the last.
      out << (i ? ",\n" : "\n");
      std::string document;
      if (c.report) {
        document = FormatJson(*c.report);
      } else {
        JsonWriter fault;
        fault.BeginObject().Key("directory").String(magazines[i]).Key("error").String(c.fault).EndObject();
        document = fault.Text();
      }
      while (!document.empty() && document.back() == '\n') document.pop_back();
      out << document;
    } else if (c.report) {
      out << "== " << Printable(magazines[i]) << " ==\n" << FormatText(*c.report) << "\n";
    }
    // One report at a time in memory: the table keeps only what it shows.
    if (c.report) {
      // Weights ascend from error to note, so the smallest is the worst, and the strict comparison
      // keeps the earliest of equals: note, error, error leaves the first error. The counts of the
      // kept report are zero, so Fails would be false on it; c.fails must be set before this.
      CheckReport kept;
      for (const Finding& f : c.report->findings)
        if (kept.findings.empty() || f.weight < kept.findings.front().weight) kept.findings.assign(1, f);
      c.report = std::move(kept);
    }
    checked.push_back(std::move(c));
  }
  out << (json ? "\n]\n" : FormatTable(checked));
  return Written(out, err) ? (anyFails ? 1 : 0) : 2;
}

}  // namespace folio::archive
