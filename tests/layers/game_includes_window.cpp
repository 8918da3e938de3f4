// The game knows nothing of the window: this must not compile as part of it.
#include "host/sdl/sdl_machine.h"
