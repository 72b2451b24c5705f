// Compiled with the logic's include path, which must refuse it.
#include <SDL2/SDL.h>
