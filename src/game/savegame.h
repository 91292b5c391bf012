// The savegame file and its requests: the folder savegames live in, save and load requests that
// the game ticker carries out at the next tic, the writer and reader, and the rotating autosave
// and quicksave slots. The level documents inside are levelsnapshot.h's.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"

class FSerializer;

// File and description of a requested save, sent as NetSaveGame by the tic command builder while
// savependingsend is set. A pair of their own, apart from the pending save the command fills in:
// a request made while an earlier save is still on its way must not be overwritten by that
// save's arrival, nor the arrival by the request.
extern FString requestedsavefile, requestedsavetitle;
// The save the NetSaveGame command asked for: every node keeps only the file's name, which the
// save action puts into its own savegame folder.
extern FString pendingsavefile, pendingsavetitle;
extern bool savependingsend;
// A save the tic command builder has sent whose command has not run yet: commands are built up to
// 17 tics ahead of the game, so a quit in between would lose it.
extern FString sentsavefile, sentsavetitle;
extern FString pendingloadfile;
// The file last written or read; a single-player death reloads it.
extern FString lastsavegamefile;
extern bool savegamewriting;
extern int32_t loadedleveltime;

// The savegame folder ("-savedir", else `save_dir`, else the user's), made when missing; ends in
// a slash unless empty.
FString G_GetSaveDirectory();
// The folder and the name, ".kds" added when the name has none, backslashes made slashes.
FString G_BuildSavegamePath(const char *name);

// Refused with a message (a save already pending, no user game, not in a level, dead alone).
void G_RequestSaveGame(const char *file, const char *description);
void G_RequestLoadGame(const char *file, bool hidden);
// Sets the autosave action when none is pending; returns the action that was there.
int G_RequestAutoSave();

void G_WriteSavegame(bool okforquicksave, bool forcequicksave, FString file, const char *description);
// Reads pendingloadfile; a failure prints its message and leaves the game as it was.
void G_ReadSavegame();
// Game action 9: writes the pending save and forgets it.
void G_SaveGameAction();
// On quitting: a save asked for whose tic has not run is written now in single player (the tic
// never will run); a net game only says that it was not written.
void G_WriteUnfinishedSaveOnQuit();
void G_DoAutoSave();
void G_DoQuickSave();
// False, after listing them when asked, when the data files the savegame names are not loaded.
bool G_CheckSaveGameWads(FSerializer &info, bool printwarnings);
// The CVars with any bit of mask, by name and text value, as an object under key.
void SerializeFlaggedCVars(FSerializer &arc, const char *key, uint32_t mask);
// Sets the CVars named in a "\name\value" text that have any bit of mask and may be set from
// outside (no user-only, unsaved or hidden ones); names it does not know are passed over.
void C_ApplySettingsText(const char *text, uint32_t mask);
