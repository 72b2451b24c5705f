// The style sheet every page of a site shares: pictures at whole multiples
// of their size, the text beside them when both fit; in a collection, the
// library's shelf and its search box and results too.
#pragma once

#include <string>

namespace folio::archive {

std::string SiteStyleSheet(bool collection);

}  // namespace folio::archive
