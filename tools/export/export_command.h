// The `folio-export` command: writes a static website of a magazine.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace folio::archive {

// Exit codes: 0 written, 1 the site could not be written, 2 a usage error.
// `terminal` says whether `err` is a terminal, where a progress line is
// kept up to date.
int RunExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace folio::archive
