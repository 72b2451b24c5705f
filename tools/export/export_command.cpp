/*
 * Reads the command line of folio-export and carries it out. RunExport takes the arguments in one
 * pass, then checks which options go together, and then either hands the magazines to the
 * collection functions or writes one magazine itself. For one magazine it opens the source,
 * chooses the browser reader's files and opens the output directory before it renders anything, so
 * an unreadable magazine or a refused choice leaves no directory behind. The options gathered on
 * the way travel in one ExportOptions, and a collection gets its share of them copied into
 * CollectionSettings. Messages and progress go to `err`; the help and the version go to `out`.
 */
#include "tools/export/export_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "folio/build_info.h"
#include "tools/common/archive_files.h"
#include "tools/common/archive_magazine.h"
#include "tools/export/collection.h"
#include "tools/export/export_output.h"
#include "tools/export/export_site.h"
#include "tools/export/reader_magazine.h"
#include "tools/export/site_reader.h"
#include "tools/export/site_search.h"

namespace folio::archive {

namespace {

// Heads the help and follows the sentence of a usage error, so it ends with its own line break and
// both can add their text straight after it.
constexpr char kUsage[] =
    "usage: folio-export [--codepage cp852|cp437|kamenicky] [--reader DIR | --no-reader] [--force] MAGAZINE OUT\n"
    "       folio-export --manifest-only [--force] MAGAZINE OUT\n"
    "       folio-export --collection SITE [-j N] [--title TEXT] [--codepage PAGE] [--reader DIR | --no-reader]\n"
    "                    [--pagefind FILE] MAGAZINE...\n"
    "       folio-export --collection-part SITE [-j N] [--codepage PAGE] [--reader DIR | --no-reader] MAGAZINE...\n"
    "       folio-export --collection-index SITE [--title TEXT] [--reader DIR | --no-reader] [--pagefind FILE]\n";

// The synopsis comes from kUsage, but the explanations are written out here: a new option has to
// be added in both places.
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
         "  --collection SITE write the magazines as one site: each in a folder of its\n"
         "                    own, the browser reader once, a library page and a\n"
         "                    search over every article; again, only what changed\n"
         "  -j N              with a collection: N magazines at once (default: the\n"
         "                    number of cores)\n"
         "  --title TEXT      the library's name (default: Library)\n"
         "  --pagefind FILE   the Pagefind program that writes the search index\n"
         "                    (default: pagefind on the PATH)\n"
         "  --collection-part SITE\n"
         "                    only the magazines' folders of the collection SITE\n"
         "  --collection-index SITE\n"
         "                    only the library, the reader and the search index of\n"
         "                    the folders at SITE\n"
         "  -h, --help        print this text\n"
         "  --version         print the version\n";
}

// Returns the exit code, so that a caller can print and leave in one statement. The sentence
// brings its own full stop, and text from the command line is passed through Printable before it
// gets here.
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
    // A NAME that ends the command line leaves value unset and still returns true, so the caller
    // can tell a missing value from a different option. Whatever follows NAME is taken as its
    // value, even if it looks like an option: "--title --force" sets the title to "--force".
    if (i + 1 < args.size()) value = args[++i];
    return true;
  }
  // The "=" must stand right after the name, which keeps "--collection" from taking
  // "--collection-part=X": the character there is "-", and the later branch gets its turn. The
  // length is tested first so that arg[name.size()] lies inside the string.
  if (arg.size() <= name.size() || arg.compare(0, name.size(), name) != 0 || arg[name.size()] != '=') return false;
  // "--title=" gives an empty value, which still counts as given; only a bare NAME at the end
  // leaves it unset.
  value = arg.substr(name.size() + 1);
  return true;
}

}  // namespace

std::optional<std::filesystem::path> InstalledReader(const std::filesystem::path& program) {
  // The ".." parts are folded as text, without asking the file system, so links on the way are not
  // resolved. A relative `program` gives a relative reader path, which holds only for the current
  // directory.
  const std::filesystem::path reader =
      (program.parent_path() / std::filesystem::path(kReaderFromProgram)).lexically_normal();
  if (!IsBuiltReader(reader)) return std::nullopt;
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
  enum class Mode { kSite, kCollection, kPart, kIndex } mode = Mode::kSite;
  CollectionSettings collection;
  // hardware_concurrency() may return 0 when the number of cores cannot be told; one job is the
  // least.
  collection.jobs = std::max(1u, std::thread::hardware_concurrency());
  bool collectionOnly = false;  // an option that only a collection takes was given
  std::optional<std::filesystem::path> pagefind;
  // Gives the exit code to leave with, or nothing when parsing may go on. As the mode leaves kSite
  // at the first of the three options, a second one is refused, even the same one again.
  const auto collectionMode = [&](Mode m, const std::optional<std::string>& site) -> std::optional<int> {
    if (!site) return UsageError(err, "the collection's options need its folder: --collection SITE.");
    if (mode != Mode::kSite) return UsageError(err, "give one of --collection, --collection-part and --collection-index.");
    mode = m;
    collection.site = *site;
    return std::nullopt;
  };
  // The first wrong option ends the run, so one error is told at a time. OptionWithValue moves i
  // past a value it takes, which is why the loop goes by index.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" are operands too. After "--" everything is, which is the
    // way to give a magazine whose name starts with "-".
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
      // Help and version leave at once, before operands and combinations are checked, so they work
      // without a magazine. A wrong option standing before them is still reported first.
      out << Help();
      return 0;
    } else if (arg == "--version") {
      out << "folio-export " << kVersion << "\n";
      return 0;
    } else if (std::optional<std::string> site; OptionWithValue(args, i, "--collection", site)) {
      if (const std::optional<int> code = collectionMode(Mode::kCollection, site)) return *code;
    } else if (std::optional<std::string> site; OptionWithValue(args, i, "--collection-part", site)) {
      if (const std::optional<int> code = collectionMode(Mode::kPart, site)) return *code;
    } else if (std::optional<std::string> site; OptionWithValue(args, i, "--collection-index", site)) {
      if (const std::optional<int> code = collectionMode(Mode::kIndex, site)) return *code;
    } else if (std::optional<std::string> title; OptionWithValue(args, i, "--title", title)) {
      if (!title) return UsageError(err, "--title needs the library's name.");
      collection.title = *title;
      collectionOnly = true;
    } else if (std::optional<std::string> file; OptionWithValue(args, i, "--pagefind", file)) {
      if (!file) return UsageError(err, "--pagefind needs the Pagefind program.");
      pagefind = *file;
      collectionOnly = true;
    } else if (std::optional<std::string> jobs; arg.starts_with("-j") && arg.size() > 2
                                                     ? (jobs = arg.substr(2), true)
                                                     : OptionWithValue(args, i, "-j", jobs)) {
      // Four digits at most keep the number within 9999, so stoul cannot overflow. The digits are
      // checked by hand because stoul throws when it finds none and would accept a sign or leading
      // spaces.
      const bool number = jobs && !jobs->empty() && jobs->size() <= 4 &&
                          std::all_of(jobs->begin(), jobs->end(), [](char c) { return c >= '0' && c <= '9'; });
      // stoul is reached only when `number` holds, so an unset `jobs` is not read here. "0" and
      // "0000" pass the digit test and are refused by the second half.
      if (!number || std::stoul(*jobs) == 0) return UsageError(err, "-j needs a number of magazines at once, 1 or more.");
      collection.jobs = uint32_t(std::stoul(*jobs));
      collectionOnly = true;
    } else if (std::optional<std::string> dir; OptionWithValue(args, i, "--reader", dir)) {
      // Only the folder's existence is tested at this point, so a mistyped path is told before any
      // magazine is opened. A later --reader replaces an earlier one.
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
      // Reached by anything starting with "-" that no branch above took, such as "--force=yes":
      // the options without a value are compared whole.
      return UsageError(err, "unknown option \"" + Printable(arg) + "\".");
    }
  }
  // Combinations are checked after the loop because options may come in any order. At this point
  // options.reader holds only what --reader gave; the installed reader is filled in further down,
  // so it cannot clash with --no-reader.
  if (noReader && options.reader) return UsageError(err, "--reader and --no-reader cannot both be given.");
  if (mode != Mode::kSite) {
    if (manifestOnly || force)
      return UsageError(err, "a collection takes no --manifest-only or --force: it rewrites what changed itself.");
    // The two needs are opposite: the index mode refuses operands, the other two need at least
    // one.
    if (mode == Mode::kIndex ? !operands.empty() : operands.empty())
      return UsageError(err, mode == Mode::kIndex ? "--collection-index takes no magazines: it reads the folders at SITE."
                                                  : "give the magazines of the collection.");
    // The installed reader is the default only when neither option was given. If none is installed
    // either, the collection goes without a reader.
    if (!options.reader && !noReader) options.reader = installedReader;
    collection.reader = options.reader;
    collection.codePage = options.codePage;
    collection.terminal = terminal;
    collection.pagefind = FindPagefind(pagefind);
    // A program named by --pagefind has to be found, otherwise the run stops here. When none was
    // named, an empty result is accepted and passed on as it is.
    if (pagefind && !collection.pagefind)
      return UsageError(err, "the Pagefind program \"" + Printable(pagefind->string()) + "\" is not an executable file.");
    if (mode == Mode::kCollection) return ExportCollection(operands, collection, err);
    if (mode == Mode::kPart) return ExportCollectionParts(operands, collection, err);
    return IndexCollection(collection, err);
  }
  // Only a single magazine's site gets this far. The options are refused rather than dropped, so
  // that nobody takes "-j 4" to have had an effect here.
  if (collectionOnly) return UsageError(err, "-j, --title and --pagefind are for a collection (--collection SITE).");
  if (operands.size() != 2) return UsageError(err, "give the magazine and the output directory.");
  // These options shape pages, and this mode writes none. options.reader is still the one from the
  // command line, so an installed reader does not trip the check.
  if (manifestOnly && (noReader || options.reader || options.codePage))
    return UsageError(err, "--manifest-only writes no site: it takes no --reader, --no-reader or --codepage.");
  const std::string& magazine = operands[0];
  const emu::OpenedMagazine opened = emu::OpenMagazine(magazine, {}, true);
  // A magazine that cannot be opened is reported before the output directory is made, so a
  // mistyped name leaves nothing on the disk.
  if (!opened.source) return UsageError(err, Printable(opened.fault));
  // A folder or archive may open well and hold nothing of a magazine. The command itself was well
  // formed, so the usage text is left out, though the exit code is the same 2.
  if (!HoldsAnything(*opened.source)) {
    err << "folio-export: " << Printable(emu::NoMagazineSentence(magazine)) << "\n";
    return 2;
  }

  // Kept for the note at the very end: true only when a reader would have gone in by default and
  // none is installed. With --no-reader or --manifest-only its absence is no news.
  const bool readerMissing = !manifestOnly && !options.reader && !noReader && !installedReader;
  if (!manifestOnly && !options.reader && !noReader) options.reader = installedReader;
  // The browser reader's files are chosen before anything is written, so
  // that a magazine past the page's limits leaves nothing behind.
  if (manifestOnly || options.reader) {
    // Stored in the options, so that the site is written from this same choice and not from a
    // second one.
    options.readerFiles = ChooseReaderFiles(*opened.source);
    for (const std::string& warning : options.readerFiles->warnings) err << "folio-export: warning: " << warning << "\n";
    if (std::optional<std::string> refusal = options.readerFiles->refusal) {
      // The sentence's last character gives way to ";" so that the advice can run on in the same
      // line: "Too big." would become "Too big; --no-reader writes the site without it." The
      // advice makes no sense for --manifest-only, which keeps its sentence whole.
      if (!manifestOnly) refusal->back() = ';';
      err << "folio-export: " << *refusal << (manifestOnly ? "" : " --no-reader writes the site without it.") << "\n";
      return 2;
    }
  }

  std::string error;
  // The last argument asks for the images folder, which a magazine written without a site does not
  // need.
  const std::unique_ptr<OutputDirectory> site =
      OutputDirectory::Open(operands[1], magazine, force, error, !manifestOnly);
  if (!site) {
    err << "folio-export: " << error << "\n";
    return 2;
  }
  if (manifestOnly) {
    // An empty fault means that the output directory failed and holds the sentence itself; any
    // other fault is the sentence to print.
    const std::optional<std::string> fault = WriteReaderMagazine(*opened.source, *options.readerFiles, *site, "");
    if (fault) {
      err << "folio-export: " << (fault->empty() ? site->Error() : *fault) << "\n";
      return 1;
    }
    return 0;
  }

  size_t shown = 0;  // width of the progress line on the terminal
  if (terminal) {
    // The function holds `shown` and `err` by reference, so it may be called only while this run
    // lasts; ExportMagazine below calls it before it returns.
    options.progress = [&](uint32_t done, uint32_t total, std::string_view what) {
      std::string line = "folio-export: " + std::to_string(done) + "/" + std::to_string(total) + " " +
                         Printable(what);
      const size_t width = line.size();
      // "\r" goes back to the start of the line without wiping it, so a shorter line is padded to
      // cover the longer one before it: after 40 characters, a line of 30 gets 10 spaces. The
      // width is taken before the padding, so the spaces do not add up from line to line.
      if (width < shown) line.append(shown - width, ' ');
      shown = width;
      err << "\r" << line << std::flush;
    };
  }
  const ExportSummary summary = ExportMagazine(opened.source, *site, options);
  // The progress line has no line break of its own; without this one the next message would run on
  // from it.
  if (terminal && shown) err << "\n";
  if (!summary.ok) {
    err << "folio-export: " << summary.error << "\n";
    return 1;
  }
  const CodePageGuess& guess = summary.guess;
  // The guess is told when it decided the decoding. When --codepage was given, it serves only to
  // question that choice.
  if (!options.codePage) {
    err << "folio-export: code page " << DescribeGuess(guess) << ".\n";
    if (guess.rival)
      err << "folio-export: warning: " << GuessWarning(guess) << "; give --codepage to choose.\n";
  } else if (guess.page != *options.codePage && guess.Likelihood(*options.codePage) < 0.01) {
    // Two things must meet: the guess is another page, and the page given has a likelihood under
    // 0.01. One at 0.05 is used without a word, and the page given is used in either case.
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
