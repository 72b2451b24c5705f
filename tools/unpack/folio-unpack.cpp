/*
 * Passes the arguments after the program's name to RunUnpack and returns its exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/unpack/unpack.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return folio::unpack::RunUnpack(args, std::cout, std::cerr);
}
