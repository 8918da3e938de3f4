// A host includes nothing above it: this must not compile as part of one.
#include "platform/platform.h"
