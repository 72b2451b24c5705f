// folio-export DIR OUT: writes a static website of a magazine.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/export/export_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return folio::archive::RunExport(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
