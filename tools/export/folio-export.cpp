// folio-export DIR OUT: writes a static website of a magazine.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tools/export/export_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::error_code error;
  // The link gives the program's own path, which argv[0] need not. If it cannot be read, reader
  // stays empty and RunExport still runs, without an installed reader being passed to it.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  std::optional<std::filesystem::path> reader;
  if (!error && !program.empty()) reader = folio::archive::InstalledReader(program);
  return folio::archive::RunExport(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, reader);
}
