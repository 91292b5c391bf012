// FLevelScriptService: what the world needs of the level script runtimes (the compiled map
// scripts of the level's modules). The ACS runtime installs its implementation at start-up
// (LevelScripts_InstallService); without it FNullLevelScriptService stands for a level without
// script modules: nothing starts, and suspending or ending a script finds none to act on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/services/serviceslot.h"

class AActor;
class DThinker;
struct FLevelLocals;
struct Line;

// The level's script modules, owned by the level (FLevelLocals::ScriptModules); the runtime's
// module set derives from it, so the level can free it without knowing it.
class FLevelScriptModules
{
public:
	virtual ~FLevelScriptModules() = default;
};

// The script types the world starts by type.
enum ELevelScriptType : uint16_t
{
	LevelScript_Open = 1,
	LevelScript_Lightning = 12,
	LevelScript_Respawn = 2,
	LevelScript_Death = 3,
	LevelScript_Unloading = 13,
	LevelScript_Kill = 17,
	LevelScript_Enter = 4,
	LevelScript_Disconnect = 14,
	LevelScript_Return = 15,
	LevelScript_Reopen = 18,
};

// How a script is started: `Always` even while it already runs, `Net` by a net command.
enum ELevelScriptStart : int
{
	LevelScriptStart_Always = 2,
	LevelScriptStart_Net = 8,
};

class FLevelScriptService
{
public:
	virtual ~FLevelScriptService() = default;

	// Starts every script of `type` in all the level's modules; `always` starts one that already
	// runs, `arg` is the first script argument and `runNow` runs the scripts before returning.
	virtual void StartTypedScripts(FLevelLocals *, uint16_t /*type*/, AActor * /*activator*/, bool /*always*/,
	                               int /*arg*/, bool /*runNow*/)
	{
	}
	// Script `script` of map `map` pauses until started again, or ends.
	virtual void SuspendScript(FLevelLocals *, int /*script*/, const char * /*map*/) {}
	virtual void TerminateScript(FLevelLocals *, int /*script*/, const char * /*map*/) {}
	// Every running script that `activator` started is told to end (a player's old body, a body
	// leaving the game).
	virtual void StopScriptsOfActor(FLevelLocals *, AActor * /*activator*/) {}
	// Starts script `script` of map `map` (a negative number is a named script: minus its name's
	// index) with `activator`, no line and the first `argc` of `args` (at most four); `flags`
	// are the LevelScriptStart_ bits.
	virtual void StartScript(FLevelLocals *, int /*script*/, const char * /*map*/, AActor * /*activator*/,
	                         const int32_t * /*args*/, int /*argc*/, int /*flags*/)
	{
	}
	// The map loader's call once the map's geometry exists: loads the map's own module (its
	// BEHAVIOR bytes, null for none), the LOADACS libraries, then the module the map's MAPINFO
	// `loadacs` names, and drops them all when an import is missing. `mapLump` is the map's label.
	virtual void LoadModules(FLevelLocals *, const uint8_t * /*behavior*/, size_t /*size*/, int /*mapLump*/)
	{
	}
	// The ACS_Execute family of line specials: starts script `script` of map `map` with `line`
	// and `backSide`; the start's result (0 when nothing started).
	virtual int StartLineScript(FLevelLocals *, int /*script*/, const char * /*map*/, AActor * /*activator*/,
	                            Line * /*line*/, bool /*backSide*/, const int32_t * /*args*/, int /*argc*/,
	                            int /*flags*/)
	{
		return 0;
	}
	// Runs the deferred starts, suspends and ends recorded for the level's map.
	virtual void DoDeferredScripts(FLevelLocals *) {}
	// The text of a script string number (a module's string or a pooled one); null for none.
	virtual const char *LookupString(FLevelLocals *, uint32_t /*number*/) { return nullptr; }
	// What the level's scripts hold, as one value for the state digest; 0 without scripts.
	virtual uint32_t StateDigest(FLevelLocals *) { return 0; }
};

class FNullLevelScriptService : public FLevelScriptService
{
};

inline constinit FNullLevelScriptService NullLevelScriptService;
inline constinit TServiceSlot<FLevelScriptService> LevelScriptService{NullLevelScriptService};
