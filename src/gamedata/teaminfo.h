// Stand-in for the team list (TEAMINFO): only what the actor properties read. The
// game-definitions work replaces it with the real team records, which keep these fields.
#pragma once

#include "fstring.h"
#include "tarray.h"

struct FTeam
{
	FString mName;
};
// In definition order; empty until TEAMINFO is read.
extern TDynArray<FTeam> Teams;
