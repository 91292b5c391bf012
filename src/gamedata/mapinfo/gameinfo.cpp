// The one GameInfoStruct of the running game.
#include "gameinfo.h"

GameInfoStruct gameinfo;

#include "mapinfoparser.h"

// The settings of a `gameinfo` block have no reader yet: the block is passed over whole, so that
// a lump that carries one still loads.
void FMapInfoParser::ParseGameInfo()
{
	SkipBracedBlock();
}
