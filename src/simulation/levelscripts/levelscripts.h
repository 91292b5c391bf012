// The level script runtime's entry points for the game flow: the service it installs, and the
// starts and variable resets the game flow makes at new games, hub borders and level entry.
#pragma once

#include <cstddef>
#include <cstdint>

class AActor;
struct FLevelLocals;
struct LevelInfo;
struct Line;

// Installs the ACS runtime as the level script service.
void LevelScripts_InstallService();

int P_StartScript(FLevelLocals *level, AActor *activator, Line *line, int script, const char *map,
                  const int32_t *args, int argc, int flags);
void ACS_StartTypedScripts(FLevelLocals *level, int type, AActor *activator, bool always, int arg,
                           bool runNow);
void ACS_SetScriptState(FLevelLocals *level, int script, const char *map, int deferredType, uint32_t state);
void AddDeferredScript(LevelInfo *info, int type, int script, const int32_t *args, int argc,
                       AActor *activator);
void P_DoDeferredScripts(FLevelLocals *level);
void ACS_LoadLevelModules(FLevelLocals *level, const uint8_t *behavior, size_t size, int mapLump);
// The scripts' share of the state digest: running scripts, variable stores and the string pool;
// 0 for a level without modules or scripts.
uint32_t ACS_StateDigest(FLevelLocals *level);
