// The browser reader put into a site: its own page files, then the
// magazine's files beside it for it to open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/emu/magazine_source.h"
#include "tools/export/export_output.h"
#include "tools/export/reader_magazine.h"

namespace folio::archive {

// Copies the files directly in `reader` (a built browser reader: make web's
// folder) into the site's reader folder, and writes the chosen files of the
// magazine into its magazine folder. Nothing when written; else the sentence
// that says why not, or an empty one when `out` has it (out.Error()).
std::optional<std::string> WriteBrowserReader(const std::filesystem::path& reader, emu::MagazineSource& magazine,
                                              const ReaderFiles& files, OutputDirectory& out);

}  // namespace folio::archive
