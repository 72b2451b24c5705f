// A collection of magazines as one site (folio-export --collection): each
// magazine in a folder of its own, the browser reader once for them all,
// the library page and one search index over every article. Written again,
// only what changed is rewritten; the parts can be written apart and the
// library and index built from them after.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/common/codepage.h"

namespace folio::archive {

inline constexpr char PartRecordName[] = ".folio-part";

struct CollectionSettings {
  std::filesystem::path site;
  std::string title = "Library";
  std::optional<CodePage> codePage;
  // A built browser reader, put in once as SITE/reader/.
  std::optional<std::filesystem::path> reader;
  // The Pagefind program (FindPagefind); without one no index is written.
  std::optional<std::filesystem::path> pagefind;
  uint32_t jobs = 1;
  // Whether `err` is a terminal, where a progress line is kept up to date.
  bool terminal = false;
};

// The folder names of the magazines, in their order: each one's file or
// folder name without its extension, made safe for an address, a second of
// the same name with "-2", and none of the names of the collection's own.
std::vector<std::string> PartNames(const std::vector<std::string>& magazines);

// --collection: every magazine's part, the removal of the recorded parts
// left out, then the library and the index. Exit code 0, or 1 when a
// magazine or the index failed (each named on `err`).
int ExportCollection(const std::vector<std::string>& magazines, const CollectionSettings& settings,
                     std::ostream& err);

// --collection-part: the magazines' parts only, into the collection's layout.
int ExportCollectionParts(const std::vector<std::string>& magazines, const CollectionSettings& settings,
                          std::ostream& err);

// --collection-index: the library, the reader and the index from the parts
// at SITE.
int IndexCollection(const CollectionSettings& settings, std::ostream& err);

}  // namespace folio::archive
