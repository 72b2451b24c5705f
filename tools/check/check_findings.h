// The findings of a surveyed magazine, unweighed: its resources that are
// missing, unusable or of the wrong size, its articles' faults with their
// places, and the articles that nothing links to.
#pragma once

#include "tools/check/check_report.h"

namespace folio::archive {

// Adds to report.findings what report.survey shows.
void FindFaults(CheckReport& report);

}  // namespace folio::archive
