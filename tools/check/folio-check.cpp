// folio-check DIR: reports what is missing or damaged in a magazine.
#include <iostream>
#include <string>
#include <vector>

#include "tools/check/check_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return folio::archive::RunCheck(args, std::cout, std::cerr);
}
