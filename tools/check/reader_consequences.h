// What the reader shows when one of its resource files is missing or
// short: the picture, a pointer, the lit buttons, the icons or the font,
// each as it streams over what the screen held.
#pragma once

#include <cstdint>
#include <string>

#include "tools/common/archive_magazine.h"

namespace folio::archive {

// What shows when the resource yields only `bytes` of its format's size
// (0 when it does not open at all); the survey tells which of the others
// open.
std::string ResourceConsequence(const Survey& survey, const ResourceFormat& format, uint64_t bytes);

}  // namespace folio::archive
