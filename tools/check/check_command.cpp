#include "tools/check/check_command.h"

#include <sys/stat.h>

#include <optional>

#include "tools/common/archive_files.h"
#include "tools/check/check_report.h"

namespace folio::archive {

namespace {

constexpr char kUsage[] =
    "usage: folio-check [--json] DIR\n"
    "Checks the magazine in DIR as the reader reads it: resources, articles, links.\n"
    "Exit code 0: nothing to report; 1: findings; 2: a usage error.\n";

int UsageError(std::ostream& err, const std::string& sentence) {
  err << "folio-check: " << sentence << "\n" << kUsage;
  return 2;
}

}  // namespace

int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = false;
  bool optionsEnded = false;
  std::optional<std::string> directory;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--json") {
      json = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      out << kUsage;
      return 0;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return UsageError(err, "unknown option \"" + Printable(arg) + "\".");
    } else if (directory) {
      return UsageError(err, "one directory only, not \"" + Printable(arg) + "\" as well.");
    } else {
      directory = arg;
    }
  }
  if (!directory) return UsageError(err, "no magazine directory given.");
  struct stat info {};
  if (::stat(directory->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return UsageError(err, "\"" + Printable(*directory) + "\" is not a directory.");

  const CheckReport report = CheckMagazine(*directory);
  out << (json ? FormatJson(report) : FormatText(report));
  out.flush();
  return report.FindingCount() == 0 ? 0 : 1;
}

}  // namespace folio::archive
