// Compiled with the interaction loop's include path: the logic's own headers are there.
#include "app/app.h"
#include "app/layout.h"
#include "platform/scan_codes.h"
