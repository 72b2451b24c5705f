// The style sheet every page of a site shares: pictures at whole multiples
// of their size, the text beside them when both fit.
#pragma once

#include <string_view>

namespace folio::archive {

std::string_view SiteStyleSheet();

}  // namespace folio::archive
