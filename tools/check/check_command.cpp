/*
 * Reads the command line left to right, hands the one magazine it names to CheckMagazine, and
 * prints the report as text or JSON. The first argument that asks for help or the version, or that
 * is wrong, ends the run, so later ones are not looked at. Usage errors go to the error stream and
 * the report to the output stream, which keeps JSON output free of messages.
 */
#include "tools/check/check_command.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "folio/build_info.h"
#include "tools/common/archive_files.h"
#include "tools/check/check_report.h"

namespace folio::archive {

namespace {

constexpr char kUsage[] = "usage: folio-check [--json] [--strict] [--absent ID]... MAGAZINE\n";

std::string Help() {
  return std::string(kUsage) + "Folio " + std::string(kVersion) +
         ": checks the magazine (a folder, or an archive: ZIP, LHA, RAR,\n"
         "7z, ISO, read in memory) as the reader reads it: resources, articles,\n"
         "links. Each finding is an error, a warning or a note.\n"
         "\n"
         "  --json        print the report as one JSON document\n"
         "  --strict      notes count as findings for the exit code too\n"
         "  --absent ID   take article ID (176 to 226) as known to be absent from\n"
         "                this copy: its absence is a note\n"
         "  -h, --help    print this text\n"
         "  --version     print the version\n"
         "\n"
         "Exit code 0: no errors or warnings (with --strict: no notes either);\n"
         "1: errors or warnings; 2: a usage error, or a report that could not be\n"
         "written whole.\n";
}

int UsageError(std::ostream& err, const std::string& sentence) {
  err << "folio-check: " << sentence << "\n" << kUsage << "folio-check --help tells more.\n";
  return 2;
}

}  // namespace

int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = false;
  bool strict = false;
  bool optionsEnded = false;
  CheckOptions options;
  std::optional<std::string> directory;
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
      // The next argument is consumed whatever it looks like: after --absent, even "--json" is
      // tried as an id.
      const std::string& id = args[++i];
      const article::ArticleId known = ArticleIdOfName("clanek." + id);
      // Turning the id back into a file name must give the same text, so a spelling that differs
      // from the article's own file name is refused.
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
      // A lone "-" is too short to count as an option and falls through to be taken as the
      // magazine.
      return UsageError(err, "unknown option \"" + Printable(arg) + "\".");
    } else if (directory) {
      return UsageError(err, "one magazine only, not \"" + Printable(arg) + "\" as well.");
    } else {
      directory = arg;
    }
  }
  if (!directory) return UsageError(err, "no magazine given.");
  const emu::OpenedMagazine opened = emu::OpenMagazine(*directory, {}, true);
  if (!opened.source) return UsageError(err, Printable(opened.fault));

  const CheckReport report = CheckMagazine(opened.source, options);
  out << (json ? FormatJson(report) : FormatText(report));
  // Output may sit in a buffer until now; without the flush a failed write could go unnoticed by
  // the test below.
  out.flush();
  // A report cut short (a full disk, /dev/full) is no report: not 0 or 1.
  if (!out) {
    err << "folio-check: the report could not be written whole to the standard output.\n";
    return 2;
  }
  // Code 2 was returned earlier for a magazine that did not open, so 1 here means findings.
  return report.Fails(strict) ? 1 : 0;
}

}  // namespace folio::archive
