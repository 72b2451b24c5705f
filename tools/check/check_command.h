// The `folio-check` command: checks magazines as the reader would read
// them, and reports their findings; of several, a table of all at the end.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace folio::archive {

// Exit codes: 0 nothing to report, 1 findings (or, of several, a magazine
// that cannot be read), 2 a usage error.
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace folio::archive
