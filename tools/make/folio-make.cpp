/*
 * Hands the arguments to RunMake and exits with its result.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/make/make.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return folio::make::RunMake(args, std::cout, std::cerr);
}
