// Compiled with the logic's include path, which must refuse it.
#include "frontend/common/capture.h"
