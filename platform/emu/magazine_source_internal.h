// Shared by the directory and archive sources. Private to platform/emu/.
#pragma once

#include <string>
#include <string_view>

#include "platform/emu/magazine_source.h"

namespace folio::emu::detail {

// True for a lower-case name of MagazineMarkerFiles().
bool IsMarker(std::string_view lowerName);
// The last part of a path (the current folder's own name for "."), without
// its extension when asked.
std::string TitleOfPath(std::string_view path, bool dropExtension);

// The archive at `path`, read as OpenMagazine describes.
OpenedMagazine OpenArchive(const std::string& path, const ArchiveLimits& limits, bool anyFolder);

}  // namespace folio::emu::detail
