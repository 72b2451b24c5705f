// Text in double quotes, as the command's messages cite what they were given.
#pragma once

#include <string>
#include <string_view>

namespace folio::frontend {

inline std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace folio::frontend
