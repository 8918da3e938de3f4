// What a layer may see: recorded games sit on the game and the machine in
// memory, so this compiles as part of them.
#include "game/game.h"
#include "host/headless/headless_machine.h"
#include "platform/platform.h"
