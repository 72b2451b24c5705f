// The browser reader opens folders only: the page unpacks a .zip itself, so
// the module carries no archive library.
#include "platform/emu/magazine_source_internal.h"

namespace folio::emu::detail {

OpenedMagazine OpenArchive(const std::string& path, const ArchiveLimits&, bool) {
  return {nullptr, "\"" + path + "\" is an archive, which the page unpacks before the reader opens it."};
}

}  // namespace folio::emu::detail
