/*
 * Turns the command line into one call of UnpackMagazine and its outcome into messages and an exit
 * code. Options are acted on as they are met, so --help or --version ends the run at once, before
 * later arguments are looked at. Help, version and the success line go to `out`, warnings and
 * faults to `err`.
 */
#include "folio/build_info.h"
#include "tools/unpack/unpack.h"

namespace folio::unpack {

// `args` holds no program name: its first element is already an option or an operand.
int RunUnpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const char* usage = "usage: folio-unpack [--codepage cp852|cp437|kamenicky] MAGAZINE SRC";
  std::vector<std::string> operands;
  std::optional<archive::CodePage> page;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      out << usage << "\n"
          << "Folio " << kVersion << ": writes the magazine MAGAZINE (a folder, or an archive)\n"
             "into the new folder SRC as files that common editors open: palette PNGs, a PSF font, UTF-8 texts with\n"
             "links written {181|linked words}, and a manifest.txt of what they do not\n"
             "hold. folio-make builds the same magazine back from it, byte for byte.\n"
             "\n"
             "  --codepage PAGE   the texts' code page: cp852, cp437 or kamenicky (by\n"
             "                    default it is found from the texts)\n"
             "  -h, --help        print this text\n"
             "  --version         print the version\n"
             "\n"
             "Exit code 0: the source is written; 1: a file of it cannot be written;\n"
             "2: a usage error or a refused folder.\n";
      return 0;
    }
    if (args[i] == "--version") {
      out << "folio-unpack " << kVersion << "\n";
      return 0;
    }
    if (args[i] == "--codepage") {
      // A --codepage that stands last has no value and ends in the same message as an unknown
      // name.
      const std::optional<archive::CodePage> named =
          i + 1 < args.size() ? archive::CodePageNamed(args[i + 1]) : std::nullopt;
      if (!named) {
        err << "folio-unpack: --codepage takes cp852, cp437 or kamenicky.\n";
        return 2;
      }
      page = *named;
      ++i;
    } else if (args[i].starts_with("--")) {
      err << "folio-unpack: unknown option " << args[i] << "; " << usage << "\n";
      return 2;
    } else {
      operands.push_back(args[i]);
    }
  }
  if (operands.size() != 2) {
    err << usage << "\n";
    return 2;
  }
  std::vector<std::string> warnings;
  std::string fault;
  const bool ok = UnpackMagazine(operands[0], operands[1], page, warnings, fault);
  for (const std::string& warning : warnings) err << "folio-unpack: " << warning << "\n";
  if (!ok) {
    err << "folio-unpack: " << fault << "\n";
    // The exit code hangs on the wording: WriteFile's "cannot be written" gives 1, while
    // UnpackMagazine's "cannot be created" gives 2. Rewording these sentences can change the code.
    return fault.find("cannot be written") != std::string::npos ? 1 : 2;
  }
  // `page` has a value here even without --codepage: UnpackMagazine sets it before it returns
  // true.
  out << "folio-unpack: wrote the source of " << operands[0] << " into " << operands[1] << " (code page "
      << archive::CodePageName(*page) << ").\n";
  return 0;
}

}  // namespace folio::unpack
