// Compiled with the emulated PC's include path, which must refuse it.
#include "video/video.h"
