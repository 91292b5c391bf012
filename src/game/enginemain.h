// The engine's main routine and the game initialisation it runs for each chosen IWAD: everything
// between program entry (main/main.cpp) and exit runs inside D_EngineMain. The game's
// answers to the shared layers are in sessionanswers.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

struct FIWADInfo;
class FDeferredCommandList;
namespace FileSys
{
	struct ResourceFilter;
}

// Game types of an IWAD description.
enum
{
	GAME_Doom = 1,
	GAME_Heretic = 2,
	GAME_Hexen = 4,
	GAME_Strife = 8,
	GAME_Chex = 16,
};
// The game flag start-up adds when the IWAD names its maps MAPxx.
constexpr uint32_t GI_MAPxx = 1;

// What the chosen IWAD description tells the running game pass.
struct FRunningGame
{
	int32_t GameType = 0; // 0 before an IWAD is chosen
	uint32_t Flags = 0;
	bool NoKeyboardCheats = false;
	FString ConfigName;
	FString Autoname;
};
extern FRunningGame RunningGame;

extern FString start_map;
extern bool start_map_given;
extern bool devparm_given;
// 0 on the first game pass; counts the restarts.
extern int RestartCount;
// Set by "-errorlog": start-up announcements stay quiet and start-up ends after the check.
extern bool StartupBatch;
// Set by a GAMEINFO lump; read by the lump post-processing.
extern bool NoSpriteRename;

// Runs the engine with the global ProgramArgs; returns the process exit code.
int D_EngineMain();

// Fills the service slots of the compiler, the world, map loading, the definitions, the actors
// and the event handlers, as start-up does before anything is loaded; the game's own services
// are D_InstallGameServices'.
void D_InstallSubsystemServices();

// Builds the game for one chosen IWAD; 0 when it is ready for the main loop, 1337 when start-up
// was only a check ("-norun" or a batch start-up). Fatal conditions are thrown.
// Applies the DeHackEd patch of every value of the option, each looked up with ".deh" then
// ".bex"; true when the option had a value.
bool D_LoadDehackedArgs(const char *option);
// Reads the exec script of each file onto the deferred list (a new one when null) and returns it.
FDeferredCommandList *D_ReadExecArgs(const TDynArray<FString> &files, FDeferredCommandList *list);
int D_InitGame(const FIWADInfo *iwad, TDynArray<FString> &iwadFiles, TDynArray<FString> &userFiles);

// The game parameters of the command line: the dmflags options, "-skill", "-warp", "-turbo",
// "-timer" and "-avg"; sets start_map and start_map_given.
void D_ReadGameParameters();

// The folder, root-marker and blocked-name lists every lump directory of the game is built with.
void D_FillFileSystemOptions(FileSys::ResourceFilter &options);
// The archive filter names of a game type and auto-load name, in the order they are applied.
TDynArray<FString> D_GameFilters(int gameType, const char *autoname);
// The name of a game type ("Doom", "Heretic", "Hexen", "Strife", "Chex"), or "" for none.
const char *D_GameTypeName(int gameType);
// "E%dM%d" or "MAP%02d" for the game's map naming.
FString CalcMapName(int episode, int level);
