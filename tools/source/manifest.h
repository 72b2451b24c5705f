// The manifest of a magazine source (manifest.txt): what the pictures, the
// font and the texts do not hold. One statement a line, "#" starts a comment:
//
//   codepage kamenicky            the code page of the texts
//   articles uvodnik.txt clanek.176 ...   the articles the magazine had
//   absent clanek.185 clanek.220  the articles it lacks that its icons or
//                                 links open: known to be absent
//   name menu.tga MENU.TGA        the file's name in the magazine, when its
//                                 letter case is not the reader's own
//   header menu.tga HEX           a picture's 18 header bytes, when they are
//                                 not the standard ones
//   size menu.tga 64791           a file shorter than its format
//   tail sip.sec HEX              bytes past the format's end; of an
//                                 article, the bytes after its end mark
//   no-end-mark clanek.180        an article without its closing "#"
//
// Names are written with \xNN for a blank, a backslash and any byte outside
// printable ASCII.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/codepage.h"

namespace folio::source {

struct FileFacts {
  std::string name;               // empty: the reader's own name
  std::optional<std::vector<uint8_t>> header;
  std::optional<uint64_t> size;   // shorter than the format
  std::vector<uint8_t> tail;
  bool noEndMark = false;
};

struct Manifest {
  archive::CodePage codePage = archive::CodePage::kKamenicky;
  std::vector<std::string> articles;      // as listed; empty when not given
  std::vector<uint8_t> absent;             // ids, as listed; empty when not given
  std::map<std::string, FileFacts> files;  // by the reader's name

  const FileFacts& Facts(const std::string& file) const;
};

std::string FormatManifest(const Manifest& manifest);

// On failure, nullopt and one sentence naming the line.
std::optional<Manifest> ParseManifest(std::string_view text, std::string_view fileName, std::string& fault);

std::string EscapeName(std::string_view name);

}  // namespace folio::source
