// mkmagazine: writes the sample magazine directory.
#include <iostream>
#include <string>
#include <vector>

#include "tools/mkmagazine/magazine.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return folio::tools::RunMkMagazine(args, std::cout, std::cerr);
}
