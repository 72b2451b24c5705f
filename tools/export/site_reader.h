// The browser reader put into a site: its own page files, then the
// magazine's files beside it for it to open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/emu/magazine_source.h"
#include "tools/export/export_output.h"
#include "tools/export/reader_magazine.h"

namespace folio::archive {

// Whether `dir` holds a built browser reader: its page and its script.
bool IsBuiltReader(const std::filesystem::path& dir);

// The browser reader's page files: every regular file directly in `reader`
// by a plain name, with its bytes, in name order. Nothing when read; else
// the sentence why not (a folder that lacks index.html or folio.js is no
// built reader).
std::optional<std::string> ReadBrowserReader(const std::filesystem::path& reader,
                                             std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);

// Copies the files directly in `reader` (a built browser reader: make web's
// folder) into the site's reader folder, and writes the chosen files of the
// magazine into its magazine folder. Nothing when written; else the sentence
// that says why not, or an empty one when `out` has it (out.Error()).
std::optional<std::string> WriteBrowserReader(const std::filesystem::path& reader, emu::MagazineSource& magazine,
                                              const ReaderFiles& files, OutputDirectory& out);

}  // namespace folio::archive
