// `folio-unpack MAGAZINE SRC`: writes a magazine as a source folder of
// palette PNGs, a PSF font, UTF-8 texts and a manifest, from which
// `folio-make` builds the same files back, byte for byte.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/common/codepage.h"

namespace folio::unpack {

// Writes the source of the magazine (a directory or an archive, as the
// reader opens it) into `source`, which must not exist yet or be empty. The
// texts are decoded through `page`; when it is not given, it is found from
// the texts and set. Entries that are no regular
// files are left out, each with a line in `warnings`. False with one
// sentence on failure.
bool UnpackMagazine(const std::filesystem::path& magazine, const std::filesystem::path& source,
                    std::optional<archive::CodePage>& page, std::vector<std::string>& warnings, std::string& fault);

// Exit codes: 0 written, 1 a file could not be written, 2 a usage error.
int RunUnpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace folio::unpack
