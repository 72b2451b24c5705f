// Text in double quotes, as messages cite what they were given.
#pragma once

#include <string>
#include <string_view>

namespace folio::emu {

inline std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace folio::emu
