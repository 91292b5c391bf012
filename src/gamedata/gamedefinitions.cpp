// The stand-in game-definition record teaminfo.h until the game definitions exist.
#include "teaminfo.h"

TDynArray<FTeam> Teams;
