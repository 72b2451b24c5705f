// The reader's font as a PSF 1 console font that font editors open: 256
// glyphs of 8 × 16, glyph n for byte n, with a Unicode table of the code
// page's characters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frontend/common/codepage.h"

namespace folio::source {

std::vector<uint8_t> PsfOfFont(std::span<const uint8_t, 4096> font, archive::CodePage page);

// The 4096 bytes of the reader's font from a PSF 1 or 2 file (gzip or not):
// its first 256 glyphs, by position. Needs glyphs of 8 × 16. On failure,
// nullopt and one sentence (without the file's name).
std::optional<std::vector<uint8_t>> FontOfPsf(std::span<const uint8_t> file, std::string& fault);

}  // namespace folio::source
