// A magazine's own files as the browser reader takes them from beside its
// page: which files, their manifest (folio.json) and the same files as one
// script (folio-files.js), within the page's rules (folio/manifest_rules.h,
// read from the page's own check).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/emu/magazine_source.h"
#include "tools/export/export_output.h"

namespace folio::archive {

inline constexpr char ReaderManifestName[] = "folio.json";
inline constexpr char ReaderFilesScriptName[] = "folio-files.js";

// The files the browser reader gets: every regular file directly in the
// magazine by a name the page takes, but the reader's result file and an
// earlier manifest and script. Of names that differ only in letter case,
// the one the reader opens (it asks for its files in small letters).
struct ReaderFiles {
  std::vector<emu::SourceEntry> files;  // in name order
  // One sentence for each file left out for another name of the same letters.
  std::vector<std::string> warnings;
  // Set when the files pass a limit of the page: one sentence naming it.
  std::optional<std::string> refusal;
};
ReaderFiles ChooseReaderFiles(emu::MagazineSource& magazine);

// The manifest of a magazine's files (folio.json), and the same list with
// each file's bytes in base64 as one script (folio-files.js) for pages
// opened from the file system. The names are ones the page takes.
std::string ReaderManifest(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);
std::string ReaderFilesScript(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);

// Writes the chosen files (refusal unset) into `folder` of `out` (empty: its
// top), with their manifest and script. Nothing when written; else the
// sentence that says why not, or an empty one when `out` has it
// (out.Error()). A file that has grown past the page's limits since it was
// chosen is refused before anything is written.
std::optional<std::string> WriteReaderMagazine(emu::MagazineSource& magazine, const ReaderFiles& chosen,
                                               OutputDirectory& out, std::string_view folder);

}  // namespace folio::archive
