// Engine start-up and shut-down: D_EngineMain prepares what exists before a game is chosen (CVars,
// response files, the configuration, the base archive, the console), reads an add-on's GAMEINFO
// (gameinfolump.h), lets the IWAD choice pick the game (iwads.cpp) and runs D_InitGame for it, the
// game initialisation sequence. The services the game provides (gameservices.h) and its CVar hooks
// (cvarhooks.h) are installed first. Only the steps whose subsystems exist are here; the others
// join as their subsystems are built.
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/hexfont.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/drawing2d/screenjobrunner.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/drawing2d/services2d.h"
#include "framework/console/enginehooks.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/utility/stats.h"
#include "game/skins.h"
#include "game/bots.h"
#include "game/framedisplay.h"
#include "game/userinfo.h"
#include "presentation/gamemodels/gldefs.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "presentation/gamemodels/modeldef.h"
#include "presentation/gamemodels/modelrender.h"
#include "presentation/hud/automap.h"
#include "presentation/hud/automapshapes.h"
#include "presentation/hud/chatline.h"
#include "presentation/hud/viewborder.h"
#include "simulation/scriptbindings/eventhandlers.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/modelfileservice.h"
#include "game/enginemain.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "framework/console/bindings.h"
#include "framework/console/console.h"
#include "framework/console/buttons.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/launcher/errorwindow.h"
#include "framework/launcher/widgetresources.h"
#include "framework/console/utilitycommands.h"
#include "game/cheatgate.h"
#include "game/configcommands.h"
#include "game/cvarhooks.h"
#include "game/sessionanswers.h"
#include "game/iwads.h"
#include "simulation/gamedata/definitionservice.h"
#include "game/demo.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesearch.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "game/gameconfigfile.h"
#include "game/gamefonts.h"
#include "game/gameflow.h"
#include "game/lumpfixups.h"
#include "game/gameinfolump.h"
#include "game/gameinput.h"
#include "game/gameservices.h"
#include "framework/platform/joystick.h"
#include "framework/platform/system.h"
#include "framework/platform/ttystartupscreen.h"
#include "framework/platform/window.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/platform/renderstats.h"
#include "framework/platform/screengeometry.h"
#include "framework/statusbar/basestatusbar.h"
#include "game/framedisplay.h"
#include "presentation/hud/notifylines.h"
#include "presentation/hud/sbarinfo.h"
#include "presentation/hud/statusbar.h"
#include "framework/utility/systemclock.h"
#include "framework/jit/jit.h"
#include "framework/compiler/expression.h"
#include "simulation/gamedata/keyconf.h"
#include "simulation/actors/particles.h"
#include "simulation/actors/playerclasses.h"
#include "framework/sound/soundrenderer.h"
#include "game/netcommands.h"
#include "framework/utility/services/netcommandservice.h"
#include "framework/compiler/kcccompiler.h"
#include "framework/compiler/kscriptparse.h"
#include "simulation/maploading/levelsetup.h"
#include "presentation/hwrenderer/blend.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/renderview/skysetup.h"
#include "presentation/swrenderer/swrenderer.h"
#include "presentation/swrenderer/swscenedrawer.h"
#include "presentation/renderview/viewsetup.h"
#include "game/mainloop.h"
#include "game/menurequests.h"
#include "framework/utility/services/menuservice.h"
#include "framework/drawing2d/startscreen.h"
#include "framework/utility/startupscreen.h"
#include "game/netgame.h"
#include "game/netstartup.h"
#include "game/nettransport.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/gamedata/actors/classnumbers.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "game/actorsave.h"
#include "simulation/actors/damage.h"
#include "simulation/actors/actortic.h"
#include "simulation/actors/lightsources.h"
#include "simulation/actors/damageadjusters.h"
#include "simulation/world/decallibrary.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "simulation/actors/mapthings.h"
#include "simulation/actors/polyobjactors.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/services/textureservice.h"
#include "game/serviceslots.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "framework/utility/random.h"
#include "simulation/records/player.h"
#include "framework/utility/paths.h"
#include "game/gameserializer.h"
#include "game/savegame.h"
#include "framework/utility/userpaths.h"
#include "simulation/actors/worldlinks.h"
#include "game/modcvars.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "framework/console/output.h"
#include "framework/console/notifybuffer.h"
#include "framework/menu/menuhooks.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/processorinfo.h"
#include "framework/utility/programargs.h"
#include "game/responsefiles.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/vm/scriptcvars.h"
#include "framework/utility/stringtable.h"
#include "framework/filesystem/textlumps.h"
#include "simulation/gamedata/statistics.h"
#include "simulation/gamedata/teaminfo.h"
#include "framework/textures/palette.h"
#include "framework/textures/renderstyles.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "simulation/gamedata/thingnumbers.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/utility/version.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "simulation/gamedata/weaponslots.h"
#include "framework/sound/reverbs.h"
#include "framework/music/musicplayer.h"
#include "framework/upscalers/upscalers.h"
#include "framework/sound/soundengine.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "game/sound/soundflow.h"
#include "simulation/gamesound/sndinfo.h"
#include "simulation/levelscripts/fsscript.h"
#include "simulation/levelscripts/levelscripts.h"
#include "simulation/records/dmflags.h"
#include "simulation/gamesound/soundstarts.h"

EXTERN_CVAR(Bool, vid_fullscreen);
EXTERN_CVAR(String, language);
EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Bool, cl_nointros);
EXTERN_CVAR(Bool, ui_generic);
EXTERN_CVAR(Bool, lookspring);
EXTERN_CVAR(Float, timelimit);
EXTERN_CVAR(Int, compatmode);
EXTERN_CVAR(Int, con_scale);
EXTERN_CVAR(Int, vid_rendermode);

// ---- the start-up CVars of the main unit (the game rules are in gamerulecvars.cpp) ----

CVAR(Bool, autoloadlights, true, CVF_Archive | CVF_NoInitCall | CVF_GlobalConfig, "load lights.pk3");
CVAR(Bool, autoloadbrightmaps, true, CVF_Archive | CVF_NoInitCall | CVF_GlobalConfig, "load brightmaps.pk3");
CVAR(Bool, autoloadwidescreen, true, CVF_Archive | CVF_NoInitCall | CVF_GlobalConfig,
     "load game_widescreen_gfx.pk3");
CVAR(Bool, disableautoload, false, CVF_Archive | CVF_NoInitCall | CVF_GlobalConfig,
     "skip the auto-load sections");

FRunningGame RunningGame;
FString start_map;
bool start_map_given = false;
bool devparm_given = false;
int RestartCount = 0;
bool StartupBatch = false;
bool NoSpriteRename = false;

namespace
{
	// The IWAD the last GAMEINFO asked for; asked for again when a later one names none.
	FString RememberedIwad;

	// One step of the start-up on both start-up screens.
	void D_StartupProgress()
	{
		if (StartScreen != nullptr) StartScreen->Progress(1);
		if (StartupScreen != nullptr) StartupScreen->Progress();
	}

	// Every texture the start-up makes moves both start-up screens on.
	void D_TextureInitProgress()
	{
		D_StartupProgress();
	}

	// Step announcements stay quiet in a batch start-up.
	void Announce(const char *text)
	{
		if (!StartupBatch) Printf("%s", text);
	}

	// The lump directory's messages: errors and warnings coloured by level, developer notes only
	// at their developer level.
	int D_FileSystemMessage(FileSys::FSMessageLevel level, const char *format, ...)
	{
		va_list args;
		va_start(args, format);
		FString text;
		text.VFormat(format, args);
		va_end(args);
		switch (level)
		{
		case FileSys::FSMessageLevel::Fatal:
			return Printf("\x1cG%s", text.GetText());
		case FileSys::FSMessageLevel::Error:
			Printf("\x1cK%s", text.GetText());
			break;
		case FileSys::FSMessageLevel::Warning:
			Printf("\x1cH%s", text.GetText());
			break;
		case FileSys::FSMessageLevel::Message:
			Printf("%s", text.GetText());
			break;
		case FileSys::FSMessageLevel::DebugWarn:
			DebugPrintf(2, "%s", text.GetText());
			break;
		case FileSys::FSMessageLevel::DebugNotify:
			DebugPrintf(3, "%s", text.GetText());
			break;
		default:
			return 0;
		}
		return (int)text.Length();
	}

	[[noreturn]] void OutOfMemory()
	{
		I_FatalError("Failed to allocate memory from system heap");
	}

	// "-file" values from position `added` on are appended; returns the new count of values taken.
	int D_AddFileArgs(TDynArray<FString> &files, int added, FConfigFile *config)
	{
		FString *values = nullptr;
		int count = ProgramArgs.OptionValues("-file", &values);
		for (int i = added; i < count; i++)
		{
			unsigned before = files.Size();
			AddWildcardFiles(files, values[i].GetText(), ".wad", config);
			if (files.Size() == before)
			{
				// Nothing matched: the plain addition says why, so the name is not dropped unseen.
				AddFileToLoadList(files, values[i].GetText(), true, -1, config);
			}
		}
		return count > added ? count : added;
	}

	int ArgNumber(const char *text)
	{
		return (int)strtol(text, nullptr, 10);
	}

	// The extra archives and the auto-load sets, appended to the game's files.
	void D_AddExtraFiles(TDynArray<FString> &files, FConfigFile *config)
	{
		if (ProgramArgs.FindOption("-noextras") == 0)
		{
			struct Extra
			{
				const char *File;
				int32_t Setting;
				FBoolCVar *Var;
				const char *Option;
			};
			const Extra extras[] = {
			    {"lights.pk3", StartupSettings.LoadLights, autoloadlights, "-nolights"},
			    {"brightmaps.pk3", StartupSettings.LoadBrightmaps, autoloadbrightmaps, "-nobrightmaps"},
			    {"game_widescreen_gfx.pk3", StartupSettings.LoadWidescreen, autoloadwidescreen,
			     "-nowidescreen"},
			};
			for (const Extra &extra : extras)
			{
				const bool wanted = extra.Setting == 1 || (extra.Setting == -1 && *extra.Var);
				if (!wanted || ProgramArgs.FindOption(extra.Option) != 0) continue;
				// The search result lives in a static buffer the addition overwrites.
				const char *found = FindFileInSearchPath(extra.File, nullptr, true, config);
				FString path = found != nullptr ? found : "";
				if (!path.IsEmpty())
				{
					AddFileToLoadList(files, path.GetText(), true, -1, config);
				}
			}
		}
		if (ProgramArgs.FindOption("-noautoload") == 0 && !*disableautoload)
		{
			if (const char *found = FindFileInSearchPath("kvox.wad", nullptr, false, config))
			{
				FString voxels = found;
				AddFileToLoadList(files, voxels.GetText(), true, -1, config);
			}
			AddDirectoryWads(files, "/usr/local/share/skins", config);
			AddDirectoryWads(files, ExpandPath("$HOME/.config/tarvex/skins").GetText(), config);
			AddSectionPaths(files, "Global.Autoload", "*.wad", config);
			const FString &autoname = RunningGame.Autoname;
			FString dotted = autoname + ".";
			for (long dot = dotted.IndexOf('.'); dot >= 0; dot = dotted.IndexOf('.', dot + 1))
			{
				FString section = dotted.Left(dot) + ".Autoload";
				AddSectionPaths(files, section.GetText(), "*.wad", config);
			}
		}
	}

	// The processor line of the start-up log.
	FString PrintCPUInfo(const ProcessorInfo &cpu)
	{
		return DescribeCPU(cpu);
	}
} // namespace

bool D_LoadDehackedArgs(const char *option)
{
	FString *values = nullptr;
	const int count = ProgramArgs.OptionValues(option, &values);
	for (int i = 0; i < count; i++)
	{
		const char *path = FindFileInSearchPath(values[i].GetText(), ".deh", false, ActiveConfig);
		if (path == nullptr) path = FindFileInSearchPath(values[i].GetText(), ".bex", false, ActiveConfig);
		if (path != nullptr)
		{
			// The search hands out a shared buffer that loading may reuse.
			const FString found = path;
			Deh_LoadFile(found.GetText(), 0);
		}
		else
		{
			Printf("Could not open DeHackEd patch \"%s\"\n", values[i].GetText());
		}
	}
	return count > 0;
}

FDeferredCommandList *D_ReadExecArgs(const TDynArray<FString> &files, FDeferredCommandList *list)
{
	for (const FString &file : files)
		list = C_ReadExecFile(file.GetText(), list);
	return list;
}

void D_ReadGameParameters()
{
	Announce("Checking cmd-line parameters...\n");
	int flags = *dmflags;
	if (ProgramArgs.FindOption("-nomonsters") > 0) flags |= DF_NOMONSTERS;
	if (ProgramArgs.FindOption("-respawn") > 0) flags |= DF_MONSTERRESPAWN;
	if (ProgramArgs.FindOption("-fast") > 0) flags |= DF_FASTMONSTERS;
	if (ProgramArgs.FindOption("-devparm") > 0) devparm_given = true;
	if (ProgramArgs.FindOption("-altdeath") > 0)
	{
		C_SetCVarFromString("deathmatch", "1");
		flags |= DF_ITEMRESPAWN;
	}
	else if (ProgramArgs.FindOption("-deathmatch") > 0)
	{
		C_SetCVarFromString("deathmatch", "1");
		flags |= DF_ITEMRESPAWN | DF_WEAPONSTAY;
	}
	*dmflags = flags;

	if (RunningGame.GameType == GAME_Hexen)
		start_map = "&wt@01";
	else if (RunningGame.Flags & GI_MAPxx)
		start_map = "MAP01";
	else
		start_map = "E1M1";
	start_map_given = PendingWarp.Length() > 0;

	if (const char *value = ProgramArgs.OptionValue("-skill"))
	{
		FString number;
		number.Format("%d", value[0] - '1');
		C_SetCVarFromString("skill", number.GetText());
		start_map_given = true;
	}

	int warp = ProgramArgs.FindOption("-warp");
	if (warp > 0 && warp + 1 < ProgramArgs.NumArgs())
	{
		int first = ArgNumber(ProgramArgs.GetArg(warp + 1));
		if (RunningGame.Flags & GI_MAPxx)
		{
			start_map = CalcMapName(1, first);
		}
		else
		{
			int second = warp + 2 < ProgramArgs.NumArgs() ? ArgNumber(ProgramArgs.GetArg(warp + 2)) : 0;
			if (warp + 2 < ProgramArgs.NumArgs() && second >= 1 && second <= 9)
			{
				start_map = CalcMapName(first, second);
			}
			else
			{
				start_map = CalcMapName(1, first);
			}
		}
		start_map_given = true;
	}

	if (devparm_given)
	{
		Printf("%s\n", GStringTable.GetString("D_DEVSTR"));
	}
	if (const char *value = ProgramArgs.OptionValue("-turbo"))
	{
		double scale = atof(value);
		Printf("turbo scale: %.0f%%\n", scale);
		C_SetCVarFromString("turbo", value);
	}
	if (const char *value = ProgramArgs.OptionValue("-timer"))
	{
		double minutes = atof(value);
		Printf("Levels will end after %g minute%s.\n", minutes, minutes > 1 ? "s" : "");
		*timelimit = float(minutes);
	}
	if (ProgramArgs.FindOption("-avg") > 0)
	{
		Printf("Austin Virtual Gaming: Levels will end after 20 minutes\n");
		*timelimit = 20.f;
	}
}

// ---- helpers shared with the tests ----

const char *D_GameTypeName(int gameType)
{
	switch (gameType)
	{
	case GAME_Doom:
		return "Doom";
	case GAME_Heretic:
		return "Heretic";
	case GAME_Hexen:
		return "Hexen";
	case GAME_Strife:
		return "Strife";
	case GAME_Chex:
		return "Chex";
	default:
		return "";
	}
}

TDynArray<FString> D_GameFilters(int gameType, const char *autoname)
{
	TDynArray<FString> filters;
	if (gameType & (GAME_Heretic | GAME_Hexen)) filters.Push(FString("game-Raven"));
	if (gameType & (GAME_Doom | GAME_Strife | GAME_Chex)) filters.Push(FString("game-DoomStrifeChex"));
	if (gameType & (GAME_Doom | GAME_Chex)) filters.Push(FString("game-DoomChex"));
	filters.Push(FString("game-") + D_GameTypeName(gameType));
	filters.Push(FString(autoname) + ".");
	return filters;
}

void D_FillFileSystemOptions(FileSys::ResourceFilter &options)
{
	options.ReservedFolders = {"flats/", "textures/",  "hires/",  "sprites/", "voxels/",    "colormaps/",
	                           "acs/",   "maps/",      "voices/", "patches/", "graphics/",  "sounds/",
	                           "music/", "materials/", "models/", "fonts/",   "brightmaps/"};
	options.RequiredFiles = {"mapinfo",  "kmapinfo", "umapinfo", "gameinfo", "sndinfo",  "sndseq",
	                         "sbarinfo", "menudef",  "gldefs",   "animdefs", "decorate", "kscript",
	                         "iwadinfo", "complvl",  "terrain",  "maps/"};
	options.BlockedPatterns = {"*.bat", "*.exe", "__macosx/*", "*/__macosx/*"};
}

FString CalcMapName(int episode, int level)
{
	FString name;
	if (RunningGame.Flags & GI_MAPxx)
		name.Format("MAP%02d", level);
	else
		name.Format("E%dM%d", episode, level);
	return name;
}

// ---- the game initialisation sequence ----

int D_InitGame(const FIWADInfo *iwad, TDynArray<FString> &iwadFiles, TDynArray<FString> &userFiles)
{
	FConfigFile *config = ActiveConfig;

	DObject::ResetNetworkTable();
	ResetChatState();
	RunningGame.GameType = iwad->GameType;
	RunningGame.Flags = iwad->Flags;
	RunningGame.NoKeyboardCheats = iwad->NoKeyboardCheats;
	RunningGame.ConfigName = iwad->ConfigName;
	RunningGame.Autoname = iwad->Autoname;
	// Each game keeps its savegames apart, so that its numbered, quick and automatic saves never
	// write over another game's.
	SavegameSubfolder = iwad->Autoname;

	// "-rngseed" fixes the seed of every game this run starts, so that games replay the same way.
	if (const char *seed = ProgramArgs.OptionValue("-rngseed"))
	{
		staticrngseed = rngseed = (uint32_t)strtoul(seed, nullptr, 10);
		use_staticrng = true;
		if (!StartupBatch) Printf("D_DoomInit: Static RNGseed %d set.\n", (int)rngseed);
	}
	else
	{
		rngseed = I_MakeRandomSeed();
		use_staticrng = false;
	}
	srand(rngseed);
	FNamedRNG::ReseedAll();

	// CVar callbacks wait while the configuration's values go in; they all run once below.
	C_DisableCVarCallbacks();
	if (ActiveConfig != nullptr) ActiveConfig->ReadCVars(RunningGame.ConfigName.GetText());

	// The placeholder device stands from here, so that everything before the window opens can
	// ask the screen's size; a restart keeps the device there is.
	if (RestartCount == 0)
	{
		V_ParseResolutionArgs();
		V_InitDummyFrameBuffer();
		ViewSizeChangedHook = [] { ViewSizeChanged = true; };
	}

	D_AddExtraFiles(iwadFiles, config);

	// Exec files and "+command" arguments form one deferred list; "set" takes effect at once,
	// everything else waits until the lump directory and the strings exist.
	FDeferredCommandList *list = nullptr;
	if (ProgramArgs.FindOption("-noautoexec") == 0 && ActiveConfig != nullptr)
	{
		TDynArray<FString> autoexec;
		ActiveConfig->AddAutoExecFiles(autoexec, RunningGame.ConfigName.GetText());
		list = D_ReadExecArgs(autoexec, list);
	}
	FString *execs = nullptr;
	const int numExecs = ProgramArgs.OptionValues("-exec", &execs);
	TDynArray<FString> execArgs;
	for (int i = 0; i < numExecs; i++)
		execArgs.Push(execs[i]);
	list = D_ReadExecArgs(execArgs, list);
	// "+map" is a start-up choice, not a console command: taken out before the "+" arguments
	// become commands, so the game does not start twice.
	FString mapArgument = ProgramArgs.TakeOptionValue("+map");
	std::unique_ptr<FDeferredCommandList> commands(C_ParseCommandLineCommands(list));
	if (commands != nullptr)
	{
		commands->AddPullins(iwadFiles, config);
	}

	Announce("W_Init: Init WADfiles.\n");
	FileSys::ResourceFilter options;
	TDynArray<FString> filters = D_GameFilters(RunningGame.GameType, RunningGame.Autoname.GetText());
	for (unsigned i = 0; i < filters.Size(); i++)
		options.GameFilters.push_back(filters[i].GetText());
	D_FillFileSystemOptions(options);
	options.PostProcess = [iwad]()
	{ D_PostProcessLumps(fileSystem, RunningGame.GameType, iwad->DeleteLumps); };
	for (unsigned i = 0; i < userFiles.Size(); i++)
		iwadFiles.Push(userFiles[i]);

	FILE *hashfile = nullptr;
	if (ProgramArgs.FindOption("-hashfiles") > 0)
	{
		const char *name = "fileinfo.txt";
		Printf("Hashing loaded content to: %s\n", name);
		hashfile = fopen(name, "w");
		// A run asked for hashes and gives none must not look like one that gave them.
		if (hashfile == nullptr)
			I_FatalError("Could not create %s: %s", name, strerror(errno));
		else
		{
			Printf("Notice: File hashing is incredibly verbose. Expect loading files to take much longer "
			       "than usual.\n");
			fprintf(hashfile, "%s version %s (%s)\n", "Tarvex", GetVersionString(), GetRevisionString());
			fprintf(hashfile, "Compiler version: %s\n", __VERSION__);
			fprintf(hashfile, "Command line:");
			for (int i = 0; i < ProgramArgs.NumArgs(); i++)
				fprintf(hashfile, " %s", ProgramArgs.GetArg(i));
			fprintf(hashfile, "\n");
		}
	}
	bool mounted = fileSystem.Initialize(iwadFiles, &options, D_FileSystemMessage,
	                                     ProgramArgs.FindOption("-allowduplicates") > 0, hashfile);
	if (hashfile != nullptr)
	{
		const bool failed = ferror(hashfile) != 0;
		const int error = errno;
		if (fclose(hashfile) != 0 || failed)
			I_FatalError("Could not write fileinfo.txt: %s", strerror(failed ? error : errno));
	}
	iwadFiles.Clear();
	userFiles.Clear();
	if (!mounted)
	{
		I_FatalError("FileSystem: no files found");
	}

	// The IWAD's own maps decide how maps are named.
	int iwadFile = fileSystem.IwadFirstFile;
	if (iwadFile >= 0 && (fileSystem.CheckNumForNameInFile("MAP01", FileSys::Global, iwadFile) >= 0 ||
	                      fileSystem.CheckNumForFullNameInFile("maps/map01.wad", iwadFile) >= 0 ||
	                      fileSystem.CheckNumForFullNameInFile("maps/map01.map", iwadFile) >= 0))
	{
		RunningGame.Flags |= GI_MAPxx;
	}

	// The game's base files set their defaults before anything reads them.
	ReadDefCVars();
	V_InitPalette();

	// The window and its render device, when there is a display and a device to draw with. A
	// window or fullscreen asked for by the command line or an exec file is how it opens: those
	// commands run after it is made, and a window that opened fullscreen and then left it
	// flickered and reported the screen's size as its own.
	if (RestartCount == 0)
	{
		if (commands != nullptr)
		{
			const FString fullscreen = commands->LastValueSetFor("vid_fullscreen");
			if (!fullscreen.IsEmpty()) vid_fullscreen->SetValue(fullscreen.GetText());
		}
		V_InitScreen();
	}

	Announce("S_Init: Setting up sound.\n");
	S_Init();

	// A network start-up, a batch run and "-norun" show the terminal only.
	if (RestartCount == 0 && !StartupBatch && ProgramArgs.FindOption("-join") <= 0 &&
	    ProgramArgs.FindOption("-host") <= 0 && ProgramArgs.FindOption("-norun") <= 0)
	{
		StartScreenGameInfo.Type = StartupSettings.Type;
		StartScreenGameInfo.Title = StartupSettings.Name;
		StartScreenGameInfo.Foreground = StartupSettings.FgColor;
		StartScreenGameInfo.Background = StartupSettings.BkColor;
		StartScreenGameInfo.Song = StartupSettings.Song;
		StartScreen = CreateStartScreen(TexMan.CountTextureFiles() + 3);
	}
	if (StartupSettings.Type == 0)
	{
		if (RunningGame.GameType == GAME_Hexen)
			StartupSettings.Type = 3;
		else if (RunningGame.GameType == GAME_Heretic)
			StartupSettings.Type = 2;
		else if (RunningGame.GameType == GAME_Strife)
			StartupSettings.Type = 4;
	}

	if (ActiveConfig != nullptr) ActiveConfig->ReadBindings(RunningGame.ConfigName.GetText());
	// Colours are named from here on: a CVARINFO default, an exec file or a "+set" argument may
	// give "red" as well as "ff 00 00", long before the textures exist.
	R_InstallColorNameService();
	// A mod's own CVars exist before the exec files and "+set" arguments can set them.
	D_ReadCVarInfoLumps();
	if (commands != nullptr)
	{
		commands->ExecCommands();
		commands.reset();
	}
	LoadStrings(GStringTable, fileSystem, language->GetText());
	// The text colours come long before the fonts: the map definitions read below name colours
	// (an intermission's text colour) and keep the number they resolve to.
	V_InitFontColors(fileSystem);

	if (RestartCount == 0)
	{
		Announce("I_Init: Setting up machine state.\n");
		DetectCPU(CPU);
		I_CalibrateCPUTimer();
		Printf("%s", PrintCPUInfo(CPU).GetText());
	}
	Announce("V_Init: allocate screen.\n");
	if (RestartCount == 0)
	{
		RenderDevice->PrepareScreen();
		// The start screen shows from here on, not only once the first texture file is read.
		if (StartScreen != nullptr) StartScreen->Render(false);
	}
	// A restart keeps the device, whose tables made from the last game's palette are stale.
	else
	{
		RenderDevice->UpdatePalette();
	}

	C_RunCVarCallbacks();
	// The window opened as the configuration asked; a fullscreen wish of the command line or an
	// exec file came while callbacks were held back, and its own callback skips the start-up.
	if (V_HasRealRenderDevice() && RenderDevice->IsFullscreen() != *vid_fullscreen)
		FullscreenChangePending = true;
	// The samplers were made with the window, from the configuration alone; the filter settings of
	// the command line and the exec files came after, and their callbacks are not run at start-up.
	if (V_HasRealRenderDevice()) RenderDevice->SetTextureFilterMode();
	// The sound back end and the music library took their volumes and MIDI device from the
	// configuration at the sound start-up; the command line's and the exec files' values came
	// after, while callbacks were held back, and these callbacks are not run at start-up. The
	// master volume's callback also clamps and reapplies the effects and music volumes.
	for (const char *name : {"snd_mastervolume", "snd_mididevice"})
	{
		FBaseCVar *var = FindConsoleVariable(name);
		if (FCVarCallback callback = var != nullptr ? var->GetCallback() : nullptr) callback(*var);
	}
	if (const char *preset = ProgramArgs.OptionValue("-compatmode"))
	{
		*compatmode = ArgNumber(preset);
	}
	Announce("ST_Init: Init startup screen.\n");
	// The terminal's progress bar: one step per texture file and five for the rest of the start-up.
	if (RestartCount == 0) StartupScreen = I_TerminalStartupScreen(TexMan.CountTextureFiles() + 5);

	D_ReadGameParameters();
	if (!mapArgument.IsEmpty())
	{
		if (MapExists(mapArgument.GetText()))
		{
			start_map = mapArgument;
			start_map_given = true;
		}
		else
		{
			Printf("Can't find map %s\n", mapArgument.GetText());
		}
	}
	if (StartScreen != nullptr)
	{
		if (G_IntCVar("deathmatch") != 0) StartScreen->AppendStatusLine("DeathMatch...");
		if (*dmflags & DF_NOMONSTERS) StartScreen->AppendStatusLine("No Monsters...");
		if (*dmflags & DF_MONSTERRESPAWN) StartScreen->AppendStatusLine("Respawning...");
		if (start_map_given)
		{
			StartScreen->AppendStatusLine(FString::MakeFormatted("Warp to map %s, Skill %d ",
			                                                     start_map.GetText(), G_IntCVar("skill") + 1)
			                                  .GetText());
		}
	}

	// The map definitions come before the actors: classes named in them are resolved later.
	gameinfo.gametype = iwad->GameType;
	gameinfo.flags = iwad->Flags;
	gameinfo.ConfigName = iwad->ConfigName;
	gameinfo.nokeyboardcheats = iwad->NoKeyboardCheats;
	// The sound definitions come before the map definitions, whose sound names they resolve.
	S_ParseReverbDefs();
	Announce("S_InitData: Load sound definitions.\n");
	S_InitData();
	Announce("G_ParseMapInfo: Load map definitions.\n");
	G_ParseMapInfo(iwad->MapInfo.GetText());
	StartScreenGameInfo.EndoomLump = gameinfo.endoom;
	// The history of finished episodes, which the end of an episode appends to and rewrites.
	ReadStatistics();
	// The maps' music numbers, for the music changers, once the maps are known.
	S_ParseMusInfo();
	// Every texture, flat, sprite and graphic gets its id; animations and switches follow.
	Announce("Texman.Init: Init texture manager.\n");
	R_InitTextureSystem(D_FixupTexture, D_TextureInitProgress);
	// The console's background: "CONBACK" when a file has one, else the game's border flat tiled
	// at a quarter of its brightness.
	C_InitConback(TextureService->CheckForTexture(gameinfo.borderFlat.GetText(), 2, 1), true, 0.25);
	// The standard fonts and FONTDEFS, the game's font globals with their fallbacks, then every
	// font's colour translations.
	D_StartupProgress();
	V_InitFonts();
	D_InitGameFonts();
	V_ReloadFontTranslations();
	V_UpdateGenericUI(false);
	// The CVar callbacks ran before there were fonts to choose from: a wish for the
	// language-neutral fonts from the command line, an exec file or the last pass holds now.
	if (*ui_generic) V_UpdateGenericUI(true);
	Announce("ParseTeamInfo: Load team definitions.\n");
	ParseTeamInfo();

	// The native structs with the flag, property and native tables, checked before any definition
	// can use them.
	InitGameNativeStructs();
	InstallDialogueNodePointerHandlers();
	InstallMusicPointerHandlers();
	// Where the actor and script classes are compiled: every KSCRIPT lump in lump order
	// ("-dumpast" writes the trees), the actor class's flag fields, then the queued bodies
	// ("-dumpdisasm" writes the listing) and the checks of every actor class.
	LoadActors();
	LoadBotWeaponInfo();
	Bot_InstallHooks();
	// The engine-wide event handlers live from here to the end of the run; they hear that the
	// engine is up at the end of the start-up. Their manager belongs to the primary level, which
	// exists before any map is loaded: its world events tell them of a hub level revisited.
	EngineEventManager.InitHandlers(G_PrimaryLevelObject(), false);
	// The actor definitions have named their sprites: their frames can be sorted out.
	R_InitSpriteFrames();
	C_InitScriptCVarHandlers();
	ReleaseGlobalSymbols();
	FindGameBaseClasses();
	// KEYCONF's class commands edit the list the game definition starts.
	SetupPlayerClasses();
	ReadKeyConf();
	if (PlayerClasses.Size() == 0) ThrowFatalError("No player classes defined");
	// The render definitions before the renderer starts: light definitions bound to the classes'
	// frames, the textures' brightmaps and glow. The classes, sprites and textures exist by now.
	LoadGLDefs();
	// The CVars of shader uniforms exist now: the configuration's values for them apply.
	if (CVarUniformsDeclared && ActiveConfig != nullptr && !RunningGame.ConfigName.IsEmpty())
		ActiveConfig->ReadModCVarSections(RunningGame.ConfigName.GetText());
	Announce(FString::MakeFormatted("R_Init: Init %s refresh subsystem.\n", gameinfo.ConfigName.GetText())
	             .GetText());
	D_StartupProgress();
	if (StartScreen != nullptr) StartScreen->LoadingStatus("Loading graphics", 63);
	D_StartupProgress();
	// The software renderer's light tables, whichever renderer draws: its console commands and
	// the savegame picture use them.
	R_InitSoftwareRenderer();
	Announce("DecalLibrary: Load decals.\n");
	DecalLibrary.ReadAllDecals();
	// DeHackEd patches change the compiled classes; their "ID #" keys must reach the number
	// tables below. Sounds they add as placeholders hold their ids only while no level reloads
	// the sound definitions, so a level's own SNDINFO is refused from then on.
	const unsigned soundsBeforePatches = TheSoundEngine != nullptr ? TheSoundEngine->GetNumSounds() : 0;
	Deh_ApplyStartupPatches(
	    iwad->SkipBexStringsIfLanguage, gameinfo.gametype == GAME_Doom, ActiveConfig,
	    []
	    {
		    // Both options load, whatever the first one found.
		    const bool deh = D_LoadDehackedArgs("-deh");
		    const bool bex = D_LoadDehackedArgs("-bex");
		    return deh || bex;
	    },
	    StartupBatch);
	if (TheSoundEngine != nullptr && TheSoundEngine->GetNumSounds() > soundsBeforePatches)
		S_SetDehackedSoundsFlag();
	Announce("M_Init: Init menus.\n");
	MenuService->StartUp();

	// The game's number tables: MAPINFO's number sections resolve into them here now that the
	// classes exist, each table emptied first; then every actor class enters its own numbers, a
	// later class taking over a number from an earlier one.
	ResolveEditorNumbers();
	ResolveSpawnAndConversationNumbers();
	RegisterAllActorIDs();
	// The level tables read once per start-up: the particle colours first, which take the blood
	// colour of this start's GAMEINFO (a restart may bring another), then the floor terrains and
	// the locks.
	InitParticleColors();
	InitLevelTables();
	// The skins follow the classes they are made for, as DeHackEd left them; the sounds they
	// bring are known by now. MODELDEF then binds models to the sprite frames and the voxels.
	R_InitSkins();
	InitModels();
	// Net commands and demos name weapons by their place in this table.
	BuildWeaponIndexTable();
	Announce("P_Init: Init Playloop state.\n");
	// The automap's arrows and key shapes, which GAMEINFO names, and its mark graphics.
	if (StartScreen != nullptr) StartScreen->LoadingStatus("Init game engine", 63);
	AM_InitArrowsAndMarks();
	// The status bars' face states and the add-ons' SBARINFO bars.
	ParseSBarInfo();

	for (const char *name : {"STARTUP1", "STARTUP2", "STARTUP3", "STARTUP4", "STARTUP5"})
	{
		const char *text = GStringTable.FindString(name);
		if (text != nullptr && *text != 0 && !StartupBatch) Printf("%s\n", text);
	}

	C_ForbidNoSetCVars();
	// The game of one node exists before the held-back commands run: the net commands they write
	// go out with the first tic.
	Net_StartLocalGame();
	if (!StartupBatch) Printf("D_CheckNetGame: Checking network game status.\n");
	if (StartScreen != nullptr) StartScreen->LoadingStatus("Checking network game status.", 63);
	if (!D_CheckNetGame()) return 0;
	gamestate = GameState_FullConsole;
	C_RunDelayedCommands();
	// The first tic's console work: the held-back commands may have set the scroll-back size.
	C_Ticker();
	gamestate = GameState_Startup;

	// The single player of a game without a network is in the game from the start.
	playeringame[consoleplayer] = true;

	{
		FString *names = nullptr;
		const int count = ProgramArgs.OptionValues("-bots", &names);
		if (ProgramArgs.FindOption("-bots") > 0)
		{
			TDynArray<FString> list;
			for (int i = 0; i < count; i++)
				list.Push(names[i]);
			Bot_SetStartupNames(list);
		}
	}

	// The start screen ends full, drawn twice so the last frame is the one left on the window.
	if (StartScreen != nullptr)
	{
		for (int i = 0; i < 2; i++)
		{
			StartScreen->Progress(StartScreen->progressMax);
			StartScreen->Render(true);
		}
		delete StartScreen;
		StartScreen = nullptr;
	}

	if (RestartCount > 0)
	{
		D_StartTitleCycle();
		EngineEventManager.OnEngineInitialize();
		return 0;
	}
	if (const char *record = ProgramArgs.OptionValue("-record"); record != nullptr && *record != 0)
	{
		G_RecordDemo(record);
		start_map_given = true;
	}
	// Heard everywhere and at full volume; a game that defines no such sound stays silent.
	S_StartUnattachedSound("misc/startupdone", 4, 0, 1.0, 0.0);
	// The cutscene runner's class comes with the scripts; without it no level can end.
	ScreenJob_Init();
	// A service whose provider's start-up forgot to install it shows here.
	D_ReportNullServiceSlots();
	// "-norun" checks that start-up goes through and stops there.
	if (ProgramArgs.FindOption("-norun") > 0 || StartupBatch)
	{
		return 1337;
	}
	G_InitMapRecordType();
	if (FString loadgame = ProgramArgs.OptionValue("-loadgame") ? ProgramArgs.OptionValue("-loadgame") : "";
	    !loadgame.IsEmpty())
	{
		// An absolute path names the file itself; a bare name is looked for in the save folder.
		const FString path = loadgame[0] == '/' ? loadgame : G_BuildSavegamePath(loadgame.GetText());
		if (!FileExists(path.GetText())) I_FatalError("Cannot find savegame %s", path.GetText());
		G_RequestLoadGame(path.GetText(), false);
	}
	const char *playdemo = ProgramArgs.OptionValue("-playdemo");
	const char *timedemo = ProgramArgs.OptionValue("-timedemo");
	if (playdemo != nullptr && *playdemo != 0)
	{
		singledemo = commandlinedemo = true;
		G_DeferedPlayDemo(playdemo);
	}
	else if (timedemo != nullptr && *timedemo != 0)
	{
		singledemo = commandlinedemo = true;
		G_TimeDemo(timedemo);
	}
	else if (gameaction == GameAction_LoadGame || gameaction == GameAction_LoadGameHidden)
	{
		if (demorecording) G_WriteDemoHeader(nullptr);
	}
	else if (start_map_given || netgame)
	{
		// A game started from the command line comes up at once, not through a wipe.
		if (ProgramArgs.FindOption("-warpwipe") <= 0) nowipe_frames = 35;
		ResolveWarpTransMapName(start_map, true);
		if (demorecording) G_WriteDemoHeader(start_map.GetText());
		G_BeginNewGame(start_map.GetText(), false);
		if (PendingWarp.Length() > 0)
		{
			QueueCommandString(PendingWarp.GetText());
			PendingWarp = "";
		}
	}
	else if (gameaction == GameAction_StartCutscene || gameaction == GameAction_StartLockedCutscene)
	{
		// A cutscene the command line started (testcutscene) plays first; the title follows it.
	}
	else
	{
		// The game's intro plays before the title; the title follows when it ends.
		// A broken intro is reported and passed over.
		const FCutsceneDef &intro = gameinfo.intro;
		bool playing = false;
		const bool intros = !multiplayer && !*cl_nointros && ProgramArgs.FindOption("-nointro") <= 0;
		try
		{
			if (intros)
				playing = ScreenJob_CreateCutscene(intro.video, intro.function, G_CutsceneSound(intro),
				                                   intro.fps, 0, [](bool) { D_OnCutsceneDone(); });
		}
		catch (const CRecoverableError &err)
		{
			Printf("\x1cGUnable to play cutscene: %s\n", err.what());
		}
		if (!playing) D_StartTitleCycle();
	}
	// The files loaded may have changed: which of them bring DEHACKED or DECORATE is looked at again.
	R_MarkTranslucencyCheckNeeded();
	EngineEventManager.OnEngineInitialize();
	return 0;
}

// ---- the engine's main routine ----

void D_InstallSubsystemServices()
{
	KScript_InstallCompilerService();
	JIT_InstallService();
	World_InstallMechanicsService();
	World_InstallMapStartService();
	MapLoading_InstallService();
	ActorDefinitions_InstallService();
	GameData_InstallDefinitionService();
	Actors_InstallLinkService();
	Actors_InstallTickService();
	Actors_InstallLightService();
	Actors_InstallMapThingService();
	Game_InstallActorSaveService();
	Actors_InstallPlaySimService();
	Actors_InstallPolyobjService();
	Actors_InstallDeathService();
	Actors_InstallDamageAdjusterService();
	Models_InstallFileService();
	Events_InstallService();
	G_InstallMenus();
	S_InstallSoundService();
	S_InstallMovieStreamService();
	V_Install2DServices();
	ExitScreenHook = ShowExitScreen;
	I_InstallClipboard();
	AM_InstallHooks();
	AutomapPlayerColor = [](int player) { return uint32_t(GetDisplayColor(player)); };
	LevelScripts_InstallService();
	FS_InstallService();
	V_InstallVulkanDeviceFactory();
	R_InstallRendererService();
	ViewGamePausedHook = [] { return paused != 0; };
	R_InstallSkySetup();
	ModelGameStateHook = []
	{
		FModelGameState state;
		state.running = (gamestate == GameState_Level || gamestate == GameState_TitleLevel) &&
		                (menuactive == 0 || menuactive == 3);
		state.paused = paused != 0 || P_IsMenuPaused();
		state.ticTime = I_TicCount(GameTicRate) + I_TicFraction(GameTicRate);
		return state;
	};
	AnimationUiTicFractionHook = []
	{
		const bool uncovered = (ConsoleState == ConsoleUp || ConsoleState == ConsoleRising) &&
		                       (menuactive == 0 || menuactive == 3);
		return uncovered ? I_TicFraction(GameTicRate) : 0.0;
	};
	HUD_InstallStatusBarService();
	ConsoleGameHooks.ChatOpen = ChatLineOpen;
	InitUpscalers();
	BindingChatOpen = ChatLineOpen;
	ChatTakesInputHook = ChatLineOpen;
}

int D_EngineMain()
{
	GameTicRate = 35;
	I_StartClock();
	RegisterDeclaredCVars();
	D_InstallCVarHooks();
	InstallNotifyBuffer();
	ButtonTable.Initialize(GameButtonNames, 32);
	ButtonTable.AddCompletions();
	for (const char *held : {"klook", "mlook"})
	{
		if (FActionButton *button = ButtonTable.FindButton(held)) button->KeepOnReset = true;
	}
	// Letting go of mouse look brings the view back level when lookspring asks for it.
	if (FActionButton *mlook = ButtonTable.FindButton("mlook"))
	{
		mlook->OnRelease = []
		{
			if (*lookspring) Net_WriteInt8(NetCenterView);
		};
	}
	D_InstallGameServices();
	D_InstallEngineHooks();
	D_InstallSubsystemServices();
	std::set_new_handler(OutOfMemory);
	// Prints reach the terminal only through the console, and the response files and the
	// configuration already have things to say, so the console is set up first, writing through
	// the platform's terminal writer (its colours, the start-up status line).
	I_InstallTerminalWriter();
	C_InitConsole(640, 200, false);
	// Developer messages follow the "developer" CVar itself, also while start-up holds the change
	// callbacks back: mounting the game's files reports at developer levels long before they run.
	SetDeveloperLevelSource(C_DeveloperValue);

	int result = 0;
	try
	{
		M_ExpandResponseFiles();
		// Read once the response files are in, so that one of them can name the error log too.
		const char *errorlog = ProgramArgs.OptionValue("-errorlog");
		FString errorLogPath = errorlog != nullptr ? errorlog : "";
		static const char *const dehNames[] = {"-deh", nullptr};
		ProgramArgs.GatherFileArgs("-deh", dehNames, ".deh");
		static const char *const bexNames[] = {"-bex", nullptr};
		ProgramArgs.GatherFileArgs("-bex", bexNames, ".bex");
		static const char *const execNames[] = {"-exec", nullptr};
		ProgramArgs.GatherFileArgs("-exec", execNames, ".cfg");
		static const char *const demoNames[] = {"-playdemo", nullptr};
		ProgramArgs.GatherFileArgs("-playdemo", demoNames, ".lmp");
		static const char *const fileNames[] = {"-file", nullptr};
		ProgramArgs.GatherFileArgs("-file", fileNames, nullptr);

		gamestate = GameState_Startup;
		Announce("M_LoadDefaults: Load system defaults.\n");
		M_LoadDefaults();

		const char *basePath = FindFileInSearchPath("tarvex.pk3", nullptr, true, ActiveConfig);
		if (basePath == nullptr || *basePath == 0)
		{
			I_FatalError("Cannot find tarvex.pk3");
		}
		FString base = basePath;
		// The widget toolkit's fonts, pictures and menu definitions come from the base archive,
		// for the launcher and the error windows that may open before any game is chosen.
		InitWidgetResources(base.GetText());
		// Crash-report mode shows the report and goes straight to the shutdown. Its log viewer shows
		// the log's colour escapes in the named text colours, which otherwise come with the lump
		// directory this mode never builds: they are read from the base archive here.
		if (ProgramArgs.FindOption("-showcrashreport", 1) != 0)
		{
			const std::vector<uint8_t> colors = ReadWidgetArchiveEntry("textcolo.txt");
			if (!colors.empty())
				V_ParseTextColors("TEXTCOLO", reinterpret_cast<const char *>(colors.data()), colors.size());
		}
		if (ShowCrashReportFromArgs())
		{
			throw CExitEvent(0);
		}
		// The console font's glyphs serve the start-up screens before the lump directory exists.
		V_LoadHexFontFromFile(base.GetText());

		I_DetectOS();

		FString logfile = ProgramArgs.TakeOptionValue("+logfile");
		if (!logfile.IsEmpty())
		{
			StartLogFile(logfile.GetText(), false);
		}
		else if (!errorLogPath.IsEmpty())
		{
			StartupBatch = true;
			// A batch run has nobody to listen.
			nosound = true;
			StartLogFile(errorLogPath.GetText(), false);
			Printf("Command line: ");
			for (int i = 0; i < ProgramArgs.NumArgs(); i++)
				Printf("%s ", ProgramArgs.GetArg(i));
			Printf("\n");
		}
		Printf("%s version %s\n", "Tarvex", GetVersionString());

		const char *supportPath = FindFileInSearchPath("game_support.pk3", nullptr, true, ActiveConfig);
		FString support = supportPath != nullptr ? supportPath : "";
		std::unique_ptr<IwadCatalog> catalog =
		    std::make_unique<IwadCatalog>(base.GetText(), support.IsEmpty() ? nullptr : support.GetText());
		if (ActiveConfig != nullptr)
		{
			TDynArray<FString> autonames;
			for (unsigned i = 0; i < catalog->IwadInfos.Size(); i++)
				autonames.Push(catalog->IwadInfos[i].Autoname);
			ActiveConfig->SetupAutoloadSections(autonames);
		}

		// Ids 1 to 8 belong to the player slots and are never handed out to other objects.
		DObject::ReservedNetworkIDs = 9;
		PClassInfo::StaticInit();
		InitBasicTypes();

		// Game passes: "debug_restart" ends one, and the next starts again from the file list.
		for (;;)
		{
			NoSpriteRename = false;
			TDynArray<FString> userFiles;
			int fileArgsTaken = D_AddFileArgs(userFiles, 0, ActiveConfig);

			FString requestedIwad;
			if (userFiles.Size() > 0)
			{
				FileSystem check;
				FileSys::ResourceFilter options;
				D_FillFileSystemOptions(options);
				if (check.Initialize(userFiles, &options, nullptr, false, nullptr))
				{
					int lump = check.CheckNumForName("GAMEINFO");
					if (lump >= 0)
					{
						FileData data = check.ReadFile(lump);
						TDynArray<FString> loads;
						// The full name: the add-on's LOAD list is resolved in its folder, and script
						// errors name the add-on the lump came from.
						const char *container = check.GetResourceFileFullName(check.GetLumpFileIndex(lump));
						FString source;
						source.Format("%s:GAMEINFO", container != nullptr ? container : "");
						requestedIwad =
						    D_ParseGameInfo(source.GetText(), static_cast<const char *>(data.data()),
						                    data.size(), container, loads);
						for (unsigned i = 0; i < userFiles.Size(); i++)
							loads.Push(userFiles[i]);
						userFiles = std::move(loads);
					}
				}
			}
			if (requestedIwad.IsEmpty()) requestedIwad = RememberedIwad;

			TDynArray<FString> iwadFiles;
			const FIWADInfo *iwad =
			    catalog->FindIwad(iwadFiles, ProgramArgs.OptionValue("-iwad"),
			                      requestedIwad.IsEmpty() ? nullptr : requestedIwad.GetText(), base.GetText(),
			                      support.IsEmpty() ? nullptr : support.GetText(), ActiveConfig);
			if (iwad == nullptr)
			{
				throw CExitEvent(0); // the choice of game was cancelled
			}
			// The launcher may have added "-file" values of its own.
			D_AddFileArgs(userFiles, fileArgsTaken, ActiveConfig);
			RememberedIwad = requestedIwad;

			result = D_InitGame(iwad, iwadFiles, userFiles);
			catalog.reset();
			if (result != 0) break;
			I_SetWindowTitleFromGame();
			D_RunMainLoop();

			D_RestartCleanup();
			gamestate = GameState_Startup;
			PClassInfo::StaticInit();
			InitBasicTypes();
			if (RenderDevice != nullptr) C_InitConsole(RenderDevice->Width, RenderDevice->Height, true);
			catalog = std::make_unique<IwadCatalog>(base.GetText(),
			                                        support.IsEmpty() ? nullptr : support.GetText());
		}
	}
	catch (const CExitEvent &exit)
	{
		result = exit.ExitCode;
		// A save asked for just before the quit rides in a tic that will never run: it is
		// written now rather than lost.
		try
		{
			G_WriteUnfinishedSaveOnQuit();
		}
		catch (const std::exception &err)
		{
			Printf("%s\n", err.what());
		}
	}
	catch (CVMAbortException &error)
	{
		// A script that aborts before the main loop (a handler of the level the command line
		// starts) has no game to end: the run ends, with the message and the call chain that
		// the native entries on the way emptied from the error's own text.
		error.PrintMessageOnce();
		const FString trace = VMAbortTraceToPrint();
		PrintfEx(PRINT_HIGHLIGHT | PRINT_NONOTIFY, "%s", trace.GetText());
		FString report = error.Composed;
		report += "\n";
		report += trace;
		I_ShowFatalError(report.GetText());
		result = -1;
	}
	catch (const std::exception &err)
	{
		I_ShowFatalError(err.what());
		result = -1;
	}

	// Start-up is over whichever way it ended: the exit commands run now rather than being held
	// back for a start-up that will not come.
	gamestate = GameState_FullConsole;
	try
	{
		C_RunExitCommands();
	}
	catch (const CExitEvent &)
	{
	}
	// Quitting ends the game a recording belongs to: the demo is written rather than lost.
	if (demorecording && !demoplayback)
	{
		try
		{
			G_CheckDemoStatus();
		}
		catch (const std::exception &err)
		{
			Printf("%s\n", err.what());
		}
	}
	// Quitting leaves the network game: the other nodes are told, rather than waiting on us.
	try
	{
		Net_QuitGame();
	}
	catch (const std::exception &err)
	{
		Printf("%s\n", err.what());
	}
	Net_CloseSocket();
	// The level goes before the collector runs: its thinkers are objects like any other.
	try
	{
		// A cutscene still running owns its movie's player, which only its jobs' ends free.
		G_DropScreenJobs();
		EngineEventManager.Shutdown();
		S_Shutdown();
		// The view paths name actors of the level about to go.
		R_ClearViewInterpolations();
		ShutdownLevel();
		// The bot definitions and the names of the bots to bring back went with the level.
		BotManager().ClearBotInfo();
	}
	catch (const std::exception &err)
	{
		I_ShowFatalError(err.what());
		result = -1;
	}
	// Every object is collected, then the class registry with its types and functions goes.
	GC::FullGC();
	DropWeaponNoChangeMarkers();
	PClassInfo::StaticShutdown();
	GC::FullGC();
	GC::DeletePinSentinel();
	// The presenter's canvas textures belong to the render device, so they go before it; the
	// renderer's threads are joined and its light tables freed with it.
	R_DestroySoftwareSceneDrawer();
	R_ShutdownSoftwareRenderer();
	I_ShutdownGraphics();
	// The joysticks write their settings into the configuration before it is saved.
	I_ShutdownInput();
	// The aliases are written with the rest of the configuration, so the console they live in
	// is torn down only now.
	M_StoreDefaultsAtExit();
	C_ShutdownConsole();
	C_DeleteAllCVars();
	DeinitWidgetResources();
	return result;
}
