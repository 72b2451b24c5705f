// The `folio-export` command: writes a static website of a magazine.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace folio::archive {

// Exit codes: 0 written, 1 the site could not be written, 2 a usage error.
// `terminal` says whether `err` is a terminal, where a progress line is
// kept up to date. `installedReader` is the browser reader the site
// carries unless the command names another or none.
int RunExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal,
              const std::optional<std::filesystem::path>& installedReader = std::nullopt);

// The browser reader installed with the program whose file is `program`
// (share/folio/reader beside its bin/; in the build tree, the folder make
// web builds), when one is built there.
std::optional<std::filesystem::path> InstalledReader(const std::filesystem::path& program);

}  // namespace folio::archive
