// The magazine of a `folio` command that names none.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/emu/magazine_source.h"

namespace folio::frontend {

// The sample magazine installed with the program whose file is `program`,
// when it is there (a program run from its build folder has none).
std::optional<std::filesystem::path> InstalledSampleMagazine(const std::filesystem::path& program);

// The installed sample beside `program`, read-only (it is shared by every
// user), when `currentDirectory` holds no magazine: the reader was always
// started from its magazine's folder, and one there comes first. Null when
// the current directory is the magazine or no sample is installed.
std::shared_ptr<emu::MagazineSource> InstalledSampleInstead(
    const std::filesystem::path& currentDirectory, const std::optional<std::filesystem::path>& program);

// This process's own program file, when the system tells it.
std::optional<std::filesystem::path> RunningProgram();

}  // namespace folio::frontend
