// The savegame's and the level snapshot's calls into subsystems the engine does not have yet:
// each stands in for its subsystem until that one comes (savegameseams.h says what each owes).
#include "game/internal/savegameseams.h"

#include "common/textures/formats/pngwrite.h"
#include "records/levellocals.h"

void P_WriteACSVars(FSerializer &arc)
{
	(void)arc;
}

void P_ReadACSVars(FSerializer &arc)
{
	(void)arc;
}

void SerializeModules(FSerializer &arc, FLevelLocals *level)
{
	(void)arc;
	(void)level;
}

void ACS_UnlockLevelStrings(int levelnum)
{
	(void)levelnum;
}

void R_SerializeTranslations(FSerializer &arc)
{
	// Only level scripts make translations during play; the ones the game definitions make are
	// made again, alike, at every start.
	(void)arc;
}

void R_ClearTranslationLoadTable() {}

int R_FindSkin(const char *name, int playerclass)
{
	(void)name;
	(void)playerclass;
	return 0;
}

void SerializeMessages(FSerializer &arc)
{
	(void)arc;
}

void S_SerializeSounds(FSerializer &arc)
{
	(void)arc;
}

int S_GetMusic(FString &name)
{
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr)
	{
		name = "";
		return 0;
	}
	name = level->Music;
	return level->musicorder;
}

void NotifyNewSave(const FString &file, const char *description, bool okForQuicksave, bool forceQuicksave)
{
	(void)file;
	(void)description;
	(void)okForQuicksave;
	(void)forceQuicksave;
}

bool WriteSavePic(player_t *player, FileSys::FileWriter *file, int width, int height)
{
	(void)player;
	(void)width;
	(void)height;
	return M_WriteDummyPNG(file);
}
