// Storage of the stand-in state globals; the DeHackEd loader fills them.
#include "states.h"

TMap<int32_t, FState *> DehExtraStateMap;
