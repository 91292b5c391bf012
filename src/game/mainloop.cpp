// D_RunMainLoop with its error recovery, the restart's tear-down and the main unit's commands
// "endgame", "debug_restart", "fs_dir", "type" and "togglehud".
#include "game/mainloop.h"
#include "framework/platform/joystick.h"
#include "framework/console/enginehooks.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "simulation/scriptbindings/eventhandlers.h"

#include <cstring>

#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "game/gameinput.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/collector.h"
#include "game/configcommands.h"
#include "game/iwads.h"
#include "framework/sound/reverbs.h"
#include "framework/music/musicplayer.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "game/enginemain.h"
#include "game/demo.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/filesystemexception.h"
#include "game/framedisplay.h"
#include "game/gameaction.h"
#include "game/gameflow.h"
#include "game/gameflowservices.h"
#include "framework/utility/services/menuservice.h"
#include "framework/platform/eventqueue.h"
#include "framework/platform/input.h"
#include "framework/utility/systemclock.h"
#include "simulation/maploading/levelsetup.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "game/netgame.h"
#include "framework/console/output.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/animations.h"
#include "framework/drawing2d/startscreen.h"
#include "framework/utility/startupscreen.h"
#include "game/ticcmdbuilder.h"
#include "game/ticrunner.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "presentation/swrenderer/swscenedrawer.h"
#include "presentation/hud/automapcolors.h"
#include "presentation/hud/automapshapes.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "simulation/gamedata/actors/scriptutil.h"
#include "game/bots.h"
#include "game/levelsnapshot.h"
#include "game/savegame.h"
#include "presentation/renderview/viewsetup.h"
#include "game/userinfo.h"
#include "presentation/hud/sbarinfo.h"
#include "simulation/records/lightdefaults.h"
#include "framework/utility/stringtable.h"
#include "presentation/lightmaps/doomlevelmesh.h"
#include "presentation/hwrenderer/shadowlights.h"
#include <algorithm>

EXTERN_CVAR(Float, i_timescale);

bool singletic_mode = false;
bool restart_requested = false;
bool page_advance_requested = false;
bool hud_hidden = false;

namespace
{
	// The values "togglehud" hid, restored when the HUD comes back.
	int SavedScreenBlocks = 10;
	bool SavedPlayerSprites = true;
	bool SavedShowMessages = true;

	// The game tic at which the joysticks were last read: a pass that fails after the poll does
	// not read them again before a game tic has run. Any change counts, not only a rise: an
	// error's clean-up starts the tics at 0 again, and the stick must not go dead until the new
	// game has run as long as the old one.
	int32_t LastPollTic = 0;

	// Prints kept out of the notify area.
	constexpr int PrintErrorLevel = 200 | 0x400;

	void ReportError(const char *text)
	{
		if (text != nullptr && *text != 0) PrintfEx(PrintErrorLevel, "\n%s\n", text);
	}

	void RunSingleTic(void (*runTic)())
	{
		I_PumpInput();
		D_ProcessEvents();
		G_BuildLocalTicCmd(&playercmds[consoleplayer][localtic % BACKUPTICS]);
		if (page_advance_requested) D_AdvancePageCycle();
		C_Ticker();
		runTic();
		// The tic runner moves the listener after its tics; a tic run by hand must do the same,
		// or a timed demo plays every sound from where the view stood at its start.
		S_UpdateSoundsForConsolePlayer();
		gametic++;
		localtic++;
		GC::UpdateAllocationHistory();
		Net_NewOutTic();
	}

	FBaseCVar *CVarNamed(const char *name)
	{
		return FindConsoleVariable(name);
	}
} // namespace

bool D_RunMainLoopPass()
{
	return D_RunMainLoopPass(G_RunTic);
}

bool D_RunMainLoopPass(void (*runTic)())
{
	try
	{
		// Texts with gender variants speak of the console player as the player chose.
		if (consoleplayer >= 0 && consoleplayer < MAXPLAYERS)
			GStringTable.DefaultVariant = std::clamp(UserInfo_Of(consoleplayer).GetGender(), 0, 3);
		if (gametic != LastPollTic)
		{
			LastPollTic = gametic;
			I_PollInputDevices();
		}
		I_MarkFrameStart();
		const bool byHand = singletic_mode;
		if (byHand)
			RunSingleTic(runTic);
		else
			TryRunTics(runTic);
		I_PumpInput();
		D_ProcessEvents();
		D_Display();
		// The tic runner looks after the music after its tics; a pass without it does so here, or
		// a song that came to its end is never let go and a playlist never moves on.
		if (byHand) S_UpdateMusic();
		if (restart_requested)
		{
			restart_requested = false;
			return true;
		}
	}
	catch (const CRecoverableError &error)
	{
		ReportError(error.what());
		D_ErrorCleanup();
	}
	catch (const FileSys::FileSystemException &error)
	{
		ReportError(error.what());
		D_ErrorCleanup();
	}
	catch (CVMAbortException &error)
	{
		error.PrintMessageOnce();
		PrintfEx(PrintErrorLevel, "%s", VMAbortTraceToPrint().GetText());
		D_ErrorCleanup();
	}
	return false;
}

void D_RunMainLoop()
{
	// Nothing has moved yet: frames blend between tics only once the world has run one.
	FreezeInterpolation = true;
	// A time scale set during start-up ("+i_timescale") was stored while change callbacks
	// waited, and the CVar's callback is not among those run at the end of start-up. Setting it
	// again runs that callback, so a value refused from the console (too small, or any in a net
	// game) is refused here too, with the same message, rather than kept in silence.
	if (double(float(*i_timescale)) != TimeScale)
	{
		UCVarValue wanted;
		wanted.Float = *i_timescale;
		i_timescale->ForceSet(wanted, CVAR_Float);
	}
	// The cursor's picture exists once the textures do.
	G_ApplyCursorSetting();
	while (!D_RunMainLoopPass())
	{
	}
}

void D_ErrorCleanup()
{
	savegameloading = false;
	// No level to tell: the game being cleaned up after an error runs no more scripts.
	BotManager().RemoveAllBots(nullptr, true);
	Net_QuitGame();
	G_DemoFailed();
	if (demoplayback || demorecording) G_CheckDemoStatus();
	G_DropScreenJobs();
	Net_ResetState();
	// The level's thinkers and the players go back to the state before a game.
	G_ResetForNewGame();
	singletic_mode = false;
	playeringame[0] = true;
	players[0].playerstate = 0;
	gameaction = GameAction_FullConsole;
	// A menu opened over the game that failed would act on a game that is gone.
	MenuService->ClearMenus();
	savegamewriting = false;
	VMPopAllFrames();
}

void D_RestartCleanup()
{
	if (demorecording) G_CheckDemoStatus();
	ClearMapInfo();
	AM_ResetMarkState();
	AM_ClearMapinfoColors();
	SBarInfo_Unload();
	G_DropScreenJobs();
	D_ErrorCleanup();
	// The engine-wide handlers belong to the game data about to be reloaded.
	EngineEventManager.Shutdown();
	// The channels name actors of the level about to go.
	S_Shutdown();
	S_UnloadReverbEnvironments();
	// The view paths name actors of the level about to go.
	R_ClearViewInterpolations();
	// The render device keeps drawing the level's mesh, whose level goes now.
	DestroyLevelMesh();
	HW_DestroyLevelShadowTree();
	ShutdownLevel();
	M_StoreDefaults();
	// Their entries point at classes of the registry that goes below.
	ColorSets.Clear();
	PainFlashes.Clear();
	// The cached script functions are compiled again by the next pass.
	ScriptUtil::Clear();
	gameinfo = GameInfoStruct();
	C_ClearAliases();
	C_DeleteCVars(CVF_Mod);
	MenuService->Shutdown();
	MenuService->ClearSaveGames();
	delete StartScreen;
	StartScreen = nullptr;
	// The fonts point at glyph textures of the texture manager: they go first, and so does the
	// software presenter, which holds the manager's "@@palette@@" texture.
	V_ClearFonts();
	R_DestroySoftwareSceneDrawer();
	// The light definitions name the classes and the animations the textures that go here.
	ClearLightDefinitions();
	TexAnim.DeleteAll();
	TexMan.DeleteAll();
	StartupSettings.Name = "";
	StartupSettings.FgColor = 0;
	StartupSettings.BkColor = 0;
	StartupSettings.Type = 0;
	StartupSettings.LoadWidescreen = StartupSettings.LoadLights = StartupSettings.LoadBrightmaps = -1;
	StartupSettings.DiscordAppId = "";
	StartupSettings.SteamAppId = "";
	GC::FullGC();
	for (player_t &player : players)
		player.mo = nullptr;
	DropWeaponNoChangeMarkers();
	PlayerClasses.Clear();
	PClassInfo::StaticShutdown();
	GC::FullGC();
	// The collector's own root object outlives the class registry and would be walked freed.
	GC::DeletePinSentinel();
	RestartCount++;
	// The shutdown leaves the registry marked as gone and the scripts as compiled; the next
	// start-up builds both again.
	PClassInfo::bShutdown = false;
	PClassInfo::bVMOperational = false;
}

void D_OnConsoleStateChange(int state)
{
	if (state == ConsoleFalling && hud_hidden) D_ToggleHud();
}

void D_RequestFullConsole()
{
	gameaction = GameAction_FullConsole;
}

void D_ToggleHud()
{
	hud_hidden = !hud_hidden;
	FBaseCVar *blocks = CVarNamed("screenblocks");
	FBaseCVar *sprites = CVarNamed("r_drawplayersprites");
	FBaseCVar *messages = CVarNamed("show_messages");
	if (hud_hidden)
	{
		if (blocks != nullptr) SavedScreenBlocks = blocks->GetValueAs(CVAR_Int).Int;
		if (sprites != nullptr) SavedPlayerSprites = sprites->GetValueAs(CVAR_Bool).Bool;
		if (messages != nullptr) SavedShowMessages = messages->GetValueAs(CVAR_Bool).Bool;
		if (blocks != nullptr) blocks->SetValue(UCVarValue{.Int = 12}, CVAR_Int);
		if (sprites != nullptr) sprites->SetValue(UCVarValue{.Bool = false}, CVAR_Bool);
		if (messages != nullptr) messages->SetValue(UCVarValue{.Bool = false}, CVAR_Bool);
		// A clean view is the point of hiding the HUD: nothing may stay drawn over it.
		C_HideConsole();
		MenuService->ClearMenus();
	}
	else
	{
		if (blocks != nullptr) blocks->SetValue(UCVarValue{.Int = SavedScreenBlocks}, CVAR_Int);
		if (sprites != nullptr) sprites->SetValue(UCVarValue{.Bool = SavedPlayerSprites}, CVAR_Bool);
		if (messages != nullptr) messages->SetValue(UCVarValue{.Bool = SavedShowMessages}, CVAR_Bool);
	}
}

CCMD(endgame)
{
	if (netgame) return;
	gameaction = GameAction_FullConsole;
	page_sequence = -1;
	G_CheckDemoStatus();
}

UNSAFE_CCMD(debug_restart)
{
	for (const char *option : {"-iwad", "-deh", "-bex", "-playdemo", "-file", "-altdeath", "-deathmatch",
	                           "-skill", "-savedir", "-xlat", "-oldsprites"})
	{
		while (ProgramArgs.FindOption(option) > 0)
			ProgramArgs.RemoveOption(option);
	}
	for (int i = 1; i < argv.argc(); i++)
		ProgramArgs.AppendArg(FString(argv[i]));
	restart_requested = true;
}

CCMD(fs_dir)
{
	const int count = int(fileSystem.NumEntries);
	for (int i = 0; i < count; i++)
	{
		// A WAD's lumps have no long name: they go by their short one, and are found by it.
		const char *fullName = fileSystem.GetLumpFullName(i);
		const bool found =
		    fileSystem.CheckNumForFullName(fullName, true, fileSystem.GetLumpNamespace(i)) == i;
		const char *container = fileSystem.GetResourceFileName(fileSystem.GetLumpFileIndex(i));
		PrintfEx(1026, "%s%-64s %-15s (%5d) %10d %s %s\n", found ? "\x1cG" : "\x1cL", fullName,
		         fileSystem.GetShortName(i), fileSystem.GetLumpResourceId(i), fileSystem.GetLumpLength(i),
		         container != nullptr ? container : "", "");
	}
}

CCMD(type)
{
	if (argv.argc() < 2) return;
	const int lump = fileSystem.CheckNumForFullName(argv[1]);
	if (lump < 0) return;
	FileData data = fileSystem.ReadFile(lump);
	Printf("%.*s\n", int(data.size()), static_cast<const char *>(data.data()));
}

CCMD(togglehud)
{
	D_ToggleHud();
}
