// The entrance to ACS for the rest of the engine: starting scripts by number and by type,
// suspending and ending them, the starts deferred to another map of the hub, the map loader's
// module loading, and the level script service that carries all of them to the libraries below.
// Also the `scriptstat` console command.
#include <algorithm>
#include <cstring>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/statusbar/basestatusbar.h"
#include "simulation/levelscripts/acsmodule.h"
#include "simulation/levelscripts/acsscript.h"
#include "simulation/levelscripts/acsstrings.h"
#include "simulation/levelscripts/levelscripts.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"

namespace
{
	// A missing CVar counts as cheats being off.
	bool CheatsAllowed()
	{
		FBaseCVar *cheats = FindConsoleVariable("sv_cheats");
		return cheats != nullptr && CVar_ToInt(cheats->GetValueAs(CVAR_Int), CVAR_Int) != 0;
	}

	// A null map name means the current level. The comparison ignores case and looks at eight
	// characters at most.
	bool OtherMap(FLevelLocals *level, const char *map)
	{
		return map != nullptr && strncasecmp(level->MapName.GetText(), map, 8) != 0;
	}

	// The index is the distance of the player record from the start of the players array; -1
	// stands for no activator, an activator without a player, or a record outside the array.
	int PlayerNumberOf(AActor *activator)
	{
		if (activator == nullptr || activator->player == nullptr) return -1;
		const long n = activator->player - players;
		return n >= 0 && n < MAXPLAYERS ? int(n) : -1;
	}
} // namespace

// Leaves a request on another map's info for P_DoDeferredScripts to carry out there. Types 0 and 1
// start a script (1 even if it already runs), 2 suspends and 3 ends it. The activator is kept as a
// player number, not a pointer, so one that is not a player is lost. Without a map info the
// request is dropped.
void AddDeferredScript(LevelInfo *info, int type, int script, const int32_t *args, int argc,
                       AActor *activator)
{
	if (info == nullptr) return;
	DeferredScriptRecord record;
	record.Type = type;
	record.Script = script;
	// A record carries three arguments; further ones are not kept. With argc 0 args is not read,
	// so it may be null.
	for (int i = 0; i < std::min(argc, 3); i++)
		record.Args[i] = args[i];
	record.PlayerNum = PlayerNumberOf(activator);
	info->DeferredScripts.Push(record);
	DebugPrintf(4, "%s on map %s deferred\n", ScriptDisplayName(script).GetText(), info->MapName.GetText());
}

// Gives 1 when the script was started or handed on for another map, the script's own result with
// Start_RunNow, and 0 when it was refused, unknown or already running.
int P_StartScript(FLevelLocals *level, AActor *activator, Line *line, int script, const char *map,
                  const int32_t *args, int argc, int flags)
{
	if (OtherMap(level, map))
	{
		// Of the flags only Start_Always survives the deferral, as type 1; the line, the side and
		// Start_RunNow do not, so the caller gets no script result.
		AddDeferredScript(FindLevelInfo(map, true), (flags & DLevelScript::Start_Always) ? 1 : 0, script,
		                  args, argc, activator);
		return 1;
	}
	FACSModule *module = nullptr;
	FACSModuleSet *modules = ACS_FindLevelModules(level);
	// FindScript also sets module to the one that defines the script; Create needs both.
	const ACSScriptEntry *entry = modules != nullptr ? modules->FindScript(script, module) : nullptr;
	if (entry != nullptr)
	{
		// In a net game without cheats, a remote start goes through only if bit 0 of the script's
		// flags is set; otherwise the attempt is printed with its arguments and nothing starts.
		if ((flags & DLevelScript::Start_Net) && netgame && !CheatsAllowed() && !(entry->Flags & 1))
		{
			const char *name = activator != nullptr && activator->player != nullptr
			                       ? activator->player->UserName.GetText()
			                       : "";
			FString line =
			    FString::MakeFormatted("%s tried to puke %s (", name, ScriptDisplayName(script).GetText());
			for (int i = 0; i < argc; i++)
				line.AppendFormat("%d%s", args[i], i + 1 < argc ? ", " : "");
			line += ")\n";
			PrintString(PRINT_HIGHLIGHT, line.GetText());
			return 0;
		}
		// Start_RunNow and Start_Net are handled here, so they are masked out before Create.
		DLevelScript *s =
		    DLevelScript::Create(level, activator, line, script, entry, module, args, argc,
		                         flags & (DLevelScript::Start_BackSide | DLevelScript::Start_Always));
		// Null means the script already runs and Start_Always was not given.
		if (s == nullptr) return 0;
		return (flags & DLevelScript::Start_RunNow) ? ACS_RunNow(s) : 1;
	}
	if (flags & DLevelScript::Start_Net)
	{
		// For a remote start of an unknown script, only the machine whose console player asked for
		// it prints the message.
		const bool local = activator != nullptr && activator->player != nullptr &&
		                   activator->player->mo == players[consoleplayer].mo;
		if (!local) return 0;
	}
	Printf("P_StartScript: Unknown %s\n", ScriptDisplayName(script).GetText());
	return 0;
}

// Starts every script of the type in all of the level's modules, in module order, each with the
// single argument and no activating line. Results of scripts run at once are discarded.
void ACS_StartTypedScripts(FLevelLocals *level, int type, AActor *activator, bool always, int arg,
                           bool runNow)
{
	DebugPrintf(3, "Starting all scripts of type %d (%s)\n", type, ACSScriptTypeName(type));
	FACSModuleSet *modules = ACS_FindLevelModules(level);
	if (modules == nullptr) return;
	// A script started here may load nothing, but it may start others; the directory is walked by
	// index so that nothing it holds moves under the walk.
	for (unsigned m = 0; m < modules->ModuleCount(); m++)
	{
		FACSModule *module = modules->GetModule(m);
		for (size_t i = 0; i < module->Scripts.size(); i++)
		{
			const ACSScriptEntry &entry = module->Scripts[i];
			if (entry.Type != type) continue;
			DLevelScript *s = DLevelScript::Create(level, activator, nullptr, entry.Number, &entry, module,
			                                       &arg, 1, always ? DLevelScript::Start_Always : 0);
			// Create gives null for a script that already runs when always is false; that one is
			// skipped and the walk goes on.
			if (s != nullptr && runNow) ACS_RunNow(s);
		}
	}
}

// On the current map the state is set at once and deferredType is unused; for another map only
// deferredType is stored, so callers must pass a matching pair, such as 2 with ACSState_Suspended.
// Without a script thinker there is nothing to change.
void ACS_SetScriptState(FLevelLocals *level, int script, const char *map, int deferredType, uint32_t state)
{
	if (OtherMap(level, map))
	{
		AddDeferredScript(FindLevelInfo(map, true), deferredType, script, nullptr, 0, nullptr);
		return;
	}
	if (DACSThinker *controller = ACS_LevelThinker(level)) controller->SetScriptState(script, state);
}

// Carries out the requests AddDeferredScript left for this map, then empties the list, so each is
// handled once, even one whose script is unknown.
void P_DoDeferredScripts(FLevelLocals *level)
{
	LevelInfo *info = level->info;
	if (info == nullptr) return;
	FACSModuleSet *modules = ACS_FindLevelModules(level);
	DACSThinker *controller = ACS_LevelThinker(level);
	// Records are pushed at the end, so this walk takes the newest first. The index is signed so
	// that an empty list starts at -1 and the loop does not run.
	for (int i = int(info->DeferredScripts.Size()) - 1; i >= 0; i--)
	{
		// A copy, so its values and Args stay valid even if the list's storage moves while the
		// record is handled.
		const DeferredScriptRecord record = info->DeferredScripts[i];
		switch (record.Type)
		{
		case 0:
		case 1:
		{
			FACSModule *module = nullptr;
			const ACSScriptEntry *entry =
			    modules != nullptr ? modules->FindScript(record.Script, module) : nullptr;
			if (entry == nullptr)
			{
				Printf("P_DoDeferredScripts: Unknown %s\n", ScriptDisplayName(record.Script).GetText());
				break;
			}
			// The stored -1 becomes a huge unsigned number and fails the range test, giving a null
			// activator; so does the number of a player who is no longer in the game.
			AActor *activator = unsigned(record.PlayerNum) < MAXPLAYERS && playeringame[record.PlayerNum]
			                        ? AActor::Checked(players[record.PlayerNum].mo)
			                        : nullptr;
			// Type 0 gives flags 0 and type 1 gives 2, which is Start_Always.
			DLevelScript::Create(level, activator, nullptr, record.Script, entry, module, record.Args, 3,
			                     2 * record.Type);
			// The level may have had no script thinker until this start, so it is looked up again
			// for suspend and end requests later in the walk.
			controller = ACS_LevelThinker(level);
			break;
		}
		case 2:
			if (controller != nullptr) controller->SetScriptState(record.Script, ACSState_Suspended);
			DebugPrintf(4, "Deferred suspend of %s\n", ScriptDisplayName(record.Script).GetText());
			break;
		case 3:
			if (controller != nullptr) controller->SetScriptState(record.Script, ACSState_PleaseRemove);
			DebugPrintf(4, "Deferred terminate of %s\n", ScriptDisplayName(record.Script).GetText());
			break;
		default:
			break;
		}
	}
	info->DeferredScripts.Clear();
}

// The old module set is dropped before the new one is asked for. Order matters from there: the
// map's own behavior first, then the LOADACS libraries, then the MAPINFO module.
void ACS_LoadLevelModules(FLevelLocals *level, const uint8_t *behavior, size_t size, int mapLump)
{
	level->ScriptModules.reset();
	FACSModuleSet *modules = ACS_LevelModules(level);
	{
		// A collection while the modules load marks the strings of this level, not of the one
		// left; a malformed module's error must not leave the collector on a level that is freed.
		struct FCollectingLevel
		{
			// Member initialisers run before the constructor body, so this takes the previous
			// level before the body replaces it; the destructor puts it back on a normal exit and
			// on a throw alike.
			FLevelLocals *Saved = ACS_CollectingLevel;
			explicit FCollectingLevel(FLevelLocals *level) { ACS_CollectingLevel = level; }
			~FCollectingLevel() { ACS_CollectingLevel = Saved; }
		} collecting(level);
		if (behavior != nullptr) modules->LoadModule(-1, behavior, size, mapLump);
		// The LOADACS libraries come before the module the map's MAPINFO names: a script number
		// both define is found in the module loaded first.
		modules->LoadLoadACS();
		if (level->info != nullptr && !level->info->LoadACSName.IsEmpty())
			modules->LoadModule(fileSystem.CheckNumForName(level->info->LoadACSName.GetText()));
	}
	// All or nothing: one bad module unloads the whole set, so no script runs against a library
	// that failed to load.
	if (!modules->AllModulesGood())
	{
		Printf("ACS scripts unloaded.\n");
		modules->UnloadModules();
	}
}

namespace
{
	class FACSLevelScriptService : public FLevelScriptService
	{
	public:
		void StartTypedScripts(FLevelLocals *level, uint16_t type, AActor *activator, bool always, int arg,
		                       bool runNow) override
		{
			ACS_StartTypedScripts(level, type, activator, always, arg, runNow);
		}
		void SuspendScript(FLevelLocals *level, int script, const char *map) override
		{
			// The 2 here and the 3 in TerminateScript are the record types that
			// P_DoDeferredScripts switches on; the state passed beside each must mean the same.
			ACS_SetScriptState(level, script, map, 2, ACSState_Suspended);
		}
		void TerminateScript(FLevelLocals *level, int script, const char *map) override
		{
			ACS_SetScriptState(level, script, map, 3, ACSState_PleaseRemove);
		}
		void StopScriptsOfActor(FLevelLocals *level, AActor *activator) override
		{
			if (DACSThinker *controller = ACS_LevelThinker(level)) controller->StopScriptsFor(activator);
		}
		void StartScript(FLevelLocals *level, int script, const char *map, AActor *activator,
		                 const int32_t *args, int argc, int flags) override
		{
			P_StartScript(level, activator, nullptr, script, map, args, argc, flags);
		}
		void LoadModules(FLevelLocals *level, const uint8_t *behavior, size_t size, int mapLump) override
		{
			ACS_LoadLevelModules(level, behavior, size, mapLump);
		}
		int StartLineScript(FLevelLocals *level, int script, const char *map, AActor *activator, Line *line,
		                    bool backSide, const int32_t *args, int argc, int flags) override
		{
			// Create takes the side as a flag bit, so the bool is folded into the caller's flags.
			return P_StartScript(level, activator, line, script, map, args, argc,
			                     flags | (backSide ? DLevelScript::Start_BackSide : 0));
		}
		void DoDeferredScripts(FLevelLocals *level) override { P_DoDeferredScripts(level); }
		// The bits above the low 20 of a string number name its module. Without a module set only
		// numbers of the global pool can be resolved; others give null.
		const char *LookupString(FLevelLocals *level, uint32_t number) override
		{
			FACSModuleSet *modules = ACS_FindLevelModules(level);
			if (modules != nullptr) return modules->LookupString(number);
			return (number >> 20) == ACSStringPoolModule ? GlobalACSStrings.GetString(int32_t(number))
			                                             : nullptr;
		}
		uint32_t StateDigest(FLevelLocals *level) override { return ACS_StateDigest(level); }
	};

	// The installed pointer refers to this object, whose static lifetime keeps it valid for the
	// whole run.
	FACSLevelScriptService ACSService;

	// The status bar's view of the global variables and arrays; strings resolve in the level in
	// play.
	int ReadGlobalForStatusBar(int array, int index, FString *text)
	{
		int32_t value = 0;
		// A negative array number selects the global variables, 0 to 63 a global array. The
		// unsigned comparisons also reject negative indexes, and anything out of range reads as 0.
		if (array < 0)
			value = unsigned(index) < 64u ? ACS_GlobalVars[index] : 0;
		else if (unsigned(array) < 64u)
		{
			// An element that was never stored reads as 0.
			const int32_t *element = ACS_GlobalArrays[array].CheckKey(index);
			value = element != nullptr ? *element : 0;
		}
		// Callers that want only the number pass a null text; otherwise the value is also taken as
		// a string number, and one that resolves to nothing gives an empty text.
		if (text != nullptr)
		{
			const char *s = ACSService.LookupString(CurrentLevel, uint32_t(value));
			*text = s != nullptr ? s : "";
		}
		return value;
	}
} // namespace

// Connects ACS to the rest of the engine; the service and the status bar's reader have to be
// installed before either is used.
void LevelScripts_InstallService()
{
	LevelScriptService.Install(&ACSService);
	ACSGlobalReader = ReadGlobalForStatusBar;
}

// ---- console commands ----

CCMD(scriptstat)
{
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr) return;
	Printf("Script status for %s\n", level->MapName.GetText());
	DACSThinker *controller = ACS_LevelThinker(level);
	if (controller == nullptr)
	{
		Printf("No scripts are running.\n");
		return;
	}
	// Prints in run-list order, one line per started script, so a number running several times
	// appears several times.
	for (DLevelScript *s = controller->Scripts; s != nullptr; s = s->next)
		Printf("%s: %s\n", ScriptDisplayName(s->scriptnum).GetText(), ACSScriptStateName(s->state));
}
