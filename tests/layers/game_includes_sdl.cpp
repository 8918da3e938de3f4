// The game knows nothing of SDL: this must not compile as part of it.
#include <SDL.h>
