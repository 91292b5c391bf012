// The stand-in team list (teaminfo.h) until TEAMINFO is read.
#include "teaminfo.h"

TDynArray<FTeam> Teams;
