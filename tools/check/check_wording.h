// Words of folio-check's messages, shared by its findings and its reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace folio::archive {

// "1 byte", "3 bytes".
inline std::string Plural(uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace folio::archive
