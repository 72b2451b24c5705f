// The `folio-check` command: checks a magazine directory as the reader
// would read it, and reports its findings.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace folio::archive {

// Exit codes: 0 nothing to report, 1 findings, 2 a usage error.
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace folio::archive
