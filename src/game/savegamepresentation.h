// What savegames and level snapshots ask of the subsystems above the simulation that has no home
// of its own there: the colour translations made during play, the sounds playing and the
// picture of the view. Each call stands where the file format places it; the HUD messages and
// the menus' savegame list are called where they live, and the level scripts save through their
// own library (levelscripts/).
#pragma once

#include "framework/utility/fstring.h"

class FSerializer;
struct FLevelLocals;
struct player_t;
namespace FileSys
{
	class FileWriter;
}

// The translations scripts made during play, in the level snapshot ("translations" for table 4,
// "usertranslations" for table 11; the texture system's tables, filled here); the load table maps
// the ids a file names to the ones made again, and is emptied when a level is written or read.
void R_SerializeTranslations(FSerializer &arc);
void R_ClearTranslationLoadTable();

// The sounds playing on actors and in the level, in the level snapshot ("sounds"); written by the
// game's sound engine (sound/doomsoundengine.cpp).
void S_SerializeSounds(FSerializer &arc);

// Writes the player's view as a PNG of that size, drawn by the renderer of the current mode;
// false when nothing could be written. Without a renderer the picture is the 1x1 grey one.
bool WriteSavePic(player_t *player, FileSys::FileWriter *file, int width, int height);
