/*
 * Turns the folio-make command line into a magazine directory on disk. RunMake settles the options
 * and paths, has BuildMagazine make the files in memory, and passes their bytes to WriteFiles,
 * which puts them in a staging folder beside the target. The staged copy is then checked, and its
 * commit is the step that puts the magazine in place. The order matters: refusals over usage,
 * paths or the source come before the staging folder exists, and a fault in writing or checking
 * keeps the commit from being reached.
 */
#include <system_error>

#include "folio/build_info.h"
#include "platform/emu/replace_file.h"
#include "tools/check/check_report.h"
#include "tools/make/make.h"

namespace folio::make {

namespace fs = std::filesystem;

namespace {

// Stops at the first file that fails, and sets fault to a clause without a full stop, since
// RunMake adds "; nothing written." to it.
bool WriteFiles(const emu::ReplacementFolder& staged, const Built& built, std::string& fault) {
  for (const auto& [name, bytes] : built.files) {
    emu::ReplacementFile file(staged.Fd(), name, emu::Replacing::kNothing);
    file.Write(bytes);
    if (!file.Commit()) {
      fault = name + " cannot be written (" + file.Error() + ")";
      return false;
    }
  }
  return true;
}

}  // namespace

int RunMake(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const char* usage = "usage: folio-make [--partial] SRC MAGAZINE";
  bool partial = false;
  std::vector<std::string> operands;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out << usage << "\n"
          << "Folio " << kVersion << ": builds the magazine directory MAGAZINE (new, or an empty\n"
             "directory) from the source folder SRC: palette or true-colour PNGs, a PSF font, UTF-8 texts with\n"
             "links written {181|linked words}, and an optional manifest.txt. The result\n"
             "is checked as folio-check checks a magazine before it is written.\n"
             "\n"
             "  --partial     leave out missing parts, with a warning, instead of refusing\n"
             "  -h, --help    print this text\n"
             "  --version     print the version\n"
             "\n"
             "Exit code 0: the magazine is written; 2: a usage error or a refused source,\n"
             "and nothing is written.\n";
      return 0;
    }
    if (arg == "--version") {
      out << "folio-make " << kVersion << "\n";
      return 0;
    }
    if (arg == "--partial")
      partial = true;
    else if (arg.starts_with("--")) {
      err << "folio-make: unknown option " << arg << "; " << usage << "\n";
      return 2;
    } else
      operands.push_back(arg);
  }
  if (operands.size() != 2) {
    err << usage << "\n";
    return 2;
  }
  const fs::path source = operands[0];
  std::error_code error;
  // "out/" names the directory out, beside which the magazine is staged.
  fs::path magazine = fs::absolute(operands[1], error).lexically_normal();
  // lexically_normal keeps a trailing slash, so "/tmp/out/" has an empty file name; its parent
  // path is "/tmp/out", which gives the staging folder a usable parent and name.
  if (magazine.has_parent_path() && magazine.filename().empty()) magazine = magazine.parent_path();
  if (!fs::is_directory(source, error)) {
    err << "folio-make: \"" << source.string() << "\" is not a source directory.\n";
    return 2;
  }
  // The link itself is looked at, not what it points to, so a symbolic link is refused even when
  // it leads to an empty directory. is_empty gives false on an error, so a directory that cannot
  // be read is refused as well.
  const fs::file_status status = fs::symlink_status(magazine, error);
  const bool existed = fs::exists(status);
  if (existed && (!fs::is_directory(status) || !fs::is_empty(magazine, error))) {
    err << "folio-make: \"" << operands[1] << "\" exists and is not an empty directory; name a new one.\n";
    return 2;
  }
  Built built = BuildMagazine(source, partial);
  for (const std::string& warning : built.warnings) err << "folio-make: warning: " << warning << "\n";
  // These refuse the build even with --partial, which BuildMagazine has already been given.
  if (!built.errors.empty()) {
    for (const std::string& e : built.errors) err << "folio-make: " << e << "\n";
    err << "folio-make: nothing written.\n";
    return 2;
  }
  // Written beside the target, synced, and checked there first, so that a
  // refused magazine leaves nothing behind; then renamed over the target
  // (nothing, or an empty directory) in one step.
  emu::ReplacementFolder staged(magazine.parent_path().string(), magazine.filename().string());
  if (staged.Fd() < 0) {
    err << "folio-make: nothing can be written in \"" << magazine.parent_path().string() << "\" (" << staged.Error()
        << ").\n";
    return 2;
  }
  std::string fault;
  bool ok = WriteFiles(staged, built, fault);
  if (ok) {
    archive::CheckOptions options;
    options.knownAbsent.assign(built.knownAbsent.begin(), built.knownAbsent.end());
    const archive::CheckReport report = archive::CheckMagazine(staged.Path(), options);
    for (const archive::Finding& finding : report.findings) {
      // Long lines are said above, with the text's place; notes harm nothing.
      if (finding.kind == archive::kind::kLongLine || finding.weight == archive::Weight::kNote) continue;
      // With --partial an error finding is printed as a warning, in step with the test below that
      // lets the magazine through.
      const bool refuses = finding.weight == archive::Weight::kError && !partial;
      err << "folio-make: " << (refuses ? "" : "warning: ") << finding.file << ": " << finding.message << "\n";
    }
    if (report.Count(archive::Weight::kError) > 0 && !partial) {
      fault = "the magazine would not pass folio-check";
      ok = false;
    }
  }
  if (ok && !staged.Commit()) {
    // Commit can fail after its rename, when the files are already in place; returning here keeps
    // that case away from the "nothing written" message below.
    if (staged.Renamed()) {
      err << "folio-make: wrote " << built.files.size() << " files into " << operands[1] << ", but "
          << staged.Error() << ".\n";
      return 2;
    }
    fault = "\"" + operands[1] + "\" cannot be written (" + staged.Error() + ")";
    ok = false;
  }
  if (!ok) {
    err << "folio-make: " << fault << "; nothing written.\n";
    return 2;
  }
  out << "folio-make: wrote " << built.files.size() << " files into " << operands[1] << ".\n";
  return 0;
}

}  // namespace folio::make
