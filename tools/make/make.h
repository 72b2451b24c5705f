// `folio-make SRC MAGAZINE`: builds a magazine directory from a source
// folder (as `folio-unpack` writes it, or as a person writes it by hand).
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace folio::make {

struct Built {
  // File name in the magazine, and its bytes.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  std::vector<std::string> errors;    // each one sentence with its place
  std::vector<std::string> warnings;
  // Articles known to be absent: those the manifest names so, and those
  // that links in the texts mark so.
  std::vector<uint8_t> knownAbsent;
};

// Builds every file in memory. With `partial`, parts missing from the
// source are left out instead of being errors.
Built BuildMagazine(const std::filesystem::path& source, bool partial);

// Exit codes: 0 written, 2 refused (nothing written) or a usage error.
int RunMake(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace folio::make
