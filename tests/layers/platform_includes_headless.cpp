// The platform sees only the host's interface and the PC's facts: this must
// not compile as part of it.
#include "host/headless/headless_machine.h"
