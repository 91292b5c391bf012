// What savegames and level snapshots ask of subsystems the engine does not have yet: the status
// bar's HUD messages, the music, the menus' savegame list and the picture of the view;
// the colour translations made during play and the sounds playing are saved here already. Each
// call stands where the file format places it, so that a subsystem arriving fills in its part and
// the files keep their order; until then each one writes and reads nothing, and the picture is the
// 1x1 grey one. The level scripts save through their own library (levelscripts/).
#pragma once

#include "common/utility/fstring.h"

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
// The song playing and its order. With no music player the level's own song is the one "playing".
int S_GetMusic(FString &name);

// Tells the menus' savegame list of a new file, for its quicksave choice.
void NotifyNewSave(const FString &file, const char *description, bool okForQuicksave, bool forceQuicksave);
// Writes the player's view as a PNG of that size; false when nothing could be written. Without
// a renderer the picture is the 1x1 grey one.
bool WriteSavePic(player_t *player, FileSys::FileWriter *file, int width, int height);
