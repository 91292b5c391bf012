// The stand-in team list (teaminfo.h) until TEAMINFO is read by the game definitions.
#include "teaminfo.h"

TDynArray<FTeam> Teams;
