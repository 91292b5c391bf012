// Stand-in for the actor state record: only what the game serializer reads of it. The actor
// definitions replace it with the real FState, which keeps this field.
#pragma once

#include <cstdint>

#include "tmap.h"

// An actor state. DehIndex is the DeHackEd index, negative when the state has none.
struct FState
{
	int32_t DehIndex = -1;
};

// States that DeHackEd patches added outside any actor class, by DeHackEd index.
extern TMap<int32_t, FState *> DehExtraStateMap;
