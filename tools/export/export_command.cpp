#include "tools/export/export_command.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "folio/build_info.h"
#include "tools/common/archive_files.h"
#include "tools/common/archive_magazine.h"
#include "tools/export/export_output.h"
#include "tools/export/export_site.h"
#include "tools/export/reader_magazine.h"

namespace folio::archive {

namespace {

constexpr char kUsage[] =
    "usage: folio-export [--codepage cp852|cp437|kamenicky] [--reader DIR | --no-reader] [--force] MAGAZINE OUT\n"
    "       folio-export --manifest-only [--force] MAGAZINE OUT\n";

std::string Help() {
  return std::string(kUsage) + "Folio " + std::string(kVersion) +
         ": writes a static website of the magazine (a folder, or an\n"
         "archive: ZIP, LHA, RAR, 7z, ISO, read in memory) into the new directory OUT.\n"
         "\n"
         "  --codepage PAGE   how the texts are decoded: cp852, cp437 or kamenicky\n"
         "                    (default: the one they read best in, found from them)\n"
         "  --reader DIR      put the browser reader built in DIR (make web:\n"
         "                    build-web/site) into the site, with the magazine's\n"
         "                    files, and link the index to it; by default the\n"
         "                    one installed with folio-export, when there is one\n"
         "  --no-reader       no browser reader in the site\n"
         "  --manifest-only   write only the magazine's own files with their\n"
         "                    manifest (folio.json, folio-files.js) into OUT: a\n"
         "                    magazine for the browser reader to open from its site\n"
         "  --force           write into OUT even when it exists\n"
         "  -h, --help        print this text\n"
         "  --version         print the version\n";
}

// Whether `dir` holds a built browser reader: its page and its script.
bool BuiltReader(const std::filesystem::path& dir) {
  std::error_code error;
  return std::filesystem::is_regular_file(dir / "index.html", error) &&
         std::filesystem::is_regular_file(dir / "folio.js", error);
}

// Whether the source holds any file of the reader: a resource, the
// editorial or an icon's article. A site of nothing is no site.
bool HoldsAnything(emu::MagazineSource& source) {
  if (emu::HoldsMagazine(source)) return true;
  const auto present = [&](const std::string& name) {
    const std::optional<emu::SourceEntry> entry = source.Find(name);
    return entry && entry->kind == emu::SourceEntryKind::kRegular;
  };
  if (present(EditorialName)) return true;
  for (uint16_t icon = 1; icon <= IconCount; ++icon)
    if (present(ArticleFileName(IconArticle(icon)))) return true;
  return false;
}

int UsageError(std::ostream& err, const std::string& sentence) {
  err << "folio-export: " << sentence << "\n" << kUsage << "folio-export --help tells more.\n";
  return 2;
}

// Whether args[i] is the option NAME, given as "NAME VALUE" or "NAME=VALUE";
// its value, when there is one, goes into value (and i past it).
bool OptionWithValue(const std::vector<std::string>& args, size_t& i, std::string_view name,
                     std::optional<std::string>& value) {
  const std::string& arg = args[i];
  if (arg == name) {
    if (i + 1 < args.size()) value = args[++i];
    return true;
  }
  if (arg.size() <= name.size() || arg.compare(0, name.size(), name) != 0 || arg[name.size()] != '=') return false;
  value = arg.substr(name.size() + 1);
  return true;
}

}  // namespace

std::optional<std::filesystem::path> InstalledReader(const std::filesystem::path& program) {
  const std::filesystem::path reader =
      (program.parent_path() / std::filesystem::path(kReaderFromProgram)).lexically_normal();
  if (!BuiltReader(reader)) return std::nullopt;
  return reader;
}

int RunExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal,
              const std::optional<std::filesystem::path>& installedReader) {
  bool force = false;
  bool noReader = false;
  bool manifestOnly = false;
  bool optionsEnded = false;
  ExportOptions options;
  std::vector<std::string> operands;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--force") {
      force = true;
    } else if (arg == "--no-reader") {
      noReader = true;
    } else if (arg == "--manifest-only") {
      manifestOnly = true;
    } else if (arg == "--help" || arg == "-h") {
      out << Help();
      return 0;
    } else if (arg == "--version") {
      out << "folio-export " << kVersion << "\n";
      return 0;
    } else if (std::optional<std::string> dir; OptionWithValue(args, i, "--reader", dir)) {
      if (!dir) return UsageError(err, "--reader needs the built browser reader's folder.");
      if (!std::filesystem::is_directory(*dir))
        return UsageError(err, "the browser reader \"" + Printable(*dir) + "\" is not a folder (make web builds one).");
      options.reader = *dir;
    } else if (std::optional<std::string> name; OptionWithValue(args, i, "--codepage", name)) {
      if (!name) return UsageError(err, "--codepage needs a code page: cp852, cp437 or kamenicky.");
      const std::optional<CodePage> page = CodePageNamed(*name);
      if (!page)
        return UsageError(err, "the code page \"" + Printable(*name) + "\" is unknown: cp852, cp437 or kamenicky.");
      options.codePage = *page;
    } else {
      return UsageError(err, "unknown option \"" + Printable(arg) + "\".");
    }
  }
  if (operands.size() != 2) return UsageError(err, "give the magazine and the output directory.");
  if (noReader && options.reader) return UsageError(err, "--reader and --no-reader cannot both be given.");
  if (manifestOnly && (noReader || options.reader || options.codePage))
    return UsageError(err, "--manifest-only writes no site: it takes no --reader, --no-reader or --codepage.");
  const std::string& magazine = operands[0];
  const emu::OpenedMagazine opened = emu::OpenMagazine(magazine, {}, true);
  if (!opened.source) return UsageError(err, Printable(opened.fault));
  if (!HoldsAnything(*opened.source)) {
    err << "folio-export: " << Printable(emu::NoMagazineSentence(magazine)) << "\n";
    return 2;
  }

  const bool readerMissing = !manifestOnly && !options.reader && !noReader && !installedReader;
  if (!manifestOnly && !options.reader && !noReader) options.reader = installedReader;
  // The browser reader's files are chosen before anything is written, so
  // that a magazine past the page's limits leaves nothing behind.
  if (manifestOnly || options.reader) {
    options.readerFiles = ChooseReaderFiles(*opened.source);
    for (const std::string& warning : options.readerFiles->warnings) err << "folio-export: warning: " << warning << "\n";
    if (std::optional<std::string> refusal = options.readerFiles->refusal) {
      if (!manifestOnly) refusal->back() = ';';
      err << "folio-export: " << *refusal << (manifestOnly ? "" : " --no-reader writes the site without it.") << "\n";
      return 2;
    }
  }

  std::string error;
  const std::unique_ptr<OutputDirectory> site =
      OutputDirectory::Open(operands[1], magazine, force, error, !manifestOnly);
  if (!site) {
    err << "folio-export: " << error << "\n";
    return 2;
  }
  if (manifestOnly) {
    const std::optional<std::string> fault = WriteReaderMagazine(*opened.source, *options.readerFiles, *site, "");
    if (fault) {
      err << "folio-export: " << (fault->empty() ? site->Error() : *fault) << "\n";
      return 1;
    }
    return 0;
  }

  size_t shown = 0;  // width of the progress line on the terminal
  if (terminal) {
    options.progress = [&](uint32_t done, uint32_t total, std::string_view what) {
      std::string line = "folio-export: " + std::to_string(done) + "/" + std::to_string(total) + " " +
                         Printable(what);
      const size_t width = line.size();
      if (width < shown) line.append(shown - width, ' ');
      shown = width;
      err << "\r" << line << std::flush;
    };
  }
  const ExportSummary summary = ExportMagazine(opened.source, *site, options);
  if (terminal && shown) err << "\n";
  if (!summary.ok) {
    err << "folio-export: " << summary.error << "\n";
    return 1;
  }
  const CodePageGuess& guess = summary.guess;
  if (!options.codePage) {
    err << "folio-export: code page " << DescribeGuess(guess) << ".\n";
    if (guess.rival)
      err << "folio-export: warning: " << GuessWarning(guess) << "; give --codepage to choose.\n";
  } else if (guess.page != *options.codePage && guess.Likelihood(*options.codePage) < 0.01) {
    err << "folio-export: warning: the texts read as " << DescribeGuess(guess) << "; decoding them as "
        << CodePageName(*options.codePage) << ", as told.\n";
  }
  err << "folio-export: wrote " << summary.articles << " article pages and " << summary.pageImages
      << " page images to \"" << Printable(operands[1]) << "\"";
  if (summary.absent == 1) err << "; 1 reachable article is absent";
  if (summary.absent > 1) err << "; " << summary.absent << " reachable articles are absent";
  err << ".\n";
  if (readerMissing)
    err << "folio-export: note: no browser reader is installed with folio-export, so the site has no "
           "\"Read it as it ran\"; --reader DIR puts one in (make web builds it).\n";
  return 0;
}

}  // namespace folio::archive
