// What savegames and level snapshots ask of the subsystems above the simulation: the colour
// translations made during play, the status bar's HUD messages, the sounds playing,
// the menus' savegame list and the picture of the view. Each call stands where the file format
// places it. The level scripts save through their own library (levelscripts/).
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

// The HUD messages the status bar shows, in the level snapshot ("hudmessages").
void SerializeMessages(FSerializer &arc);
// The sounds playing on actors and in the level, in the level snapshot ("sounds"); written by the
// game's sound engine (sound/doomsoundengine.cpp).
void S_SerializeSounds(FSerializer &arc);

// Tells the menus' savegame list of a new file, for its quicksave choice.
void NotifyNewSave(const FString &file, const char *description, bool okForQuicksave, bool forceQuicksave);
// Writes the player's view as a PNG of that size, drawn by the renderer of the current mode;
// false when nothing could be written. Without a renderer the picture is the 1x1 grey one.
bool WriteSavePic(player_t *player, FileSys::FileWriter *file, int width, int height);
