// Compiled with the logic's include path, which must refuse it.
#include "platform/emu/machine.h"
