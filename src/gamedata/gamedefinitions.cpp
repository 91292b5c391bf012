// The stand-in game-definition records (gameinfo.h, teaminfo.h) until the game definitions exist.
#include "gameinfo.h"
#include "teaminfo.h"

GameInfoStruct gameinfo;
TDynArray<FTeam> Teams;
