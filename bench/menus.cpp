// The menus: reading the base archive's MENUDEF, a MENUDEF of 5,000 option items, the savegame
// list over 1,000 savegames, one frame of the options menu (a key, a tic and its drawing), and the
// intermission's text screen, statistics background and statistics screen over freedoom2.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/drawing2d/services2d.h"
#include "framework/console/bindings.h"
#include "framework/menu/menu.h"
#include "framework/menu/menudef.h"
#include "framework/menu/savegamemanager.h"
#include "framework/utility/compressedbuffer.h"
#include "framework/utility/zipwriter.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/services/fontservice.h"
#include "simulation/records/dthinker.h"
#include "gamebench.h"
#include "presentation/menus/gamemenuflow.h"
#include "presentation/menus/gamesavegames.h"
#include "presentation/menus/interbackground.h"
#include "presentation/menus/intermissioncontroller.h"
#include "presentation/menus/intermissiondefs.h"
#include "presentation/menus/menuservice.h"
#include "presentation/menus/statusscreen.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"

namespace
{
	// Each benchmark prepares its state first and then times a loop over the menu or intermission
	// code. Drawing goes to a local FDrawList2D that Screen2D points at meanwhile; the old pointer
	// is put back before the function returns, because the list dies with it. Ready brings up the
	// game with the 2D services and menus, while MountFreedoom2 mounts the WAD and sets up
	// palette, textures and fonts from it; the status screen needs both, in that order. Scratch
	// carries the process id, so concurrent runs write to separate folders.
	const std::filesystem::path Scratch =
	    std::filesystem::temp_directory_path() / ("tarvex_menubench_" + std::to_string(long(getpid())));

	bool Ready(benchmark::State &state)
	{
		return GameBench::EnsureGame(state, "version \"4.13\"\n",
		                             []
		                             {
			                             V_Install2DServices();
			                             M_InstallMenus();
		                             });
	}

	// Mounts the base archive and, when given, a folder with this MENUDEF.
	void Mount(const std::string &menudef)
	{
		TDynArray<FString> files;
		files.Push(
		    FString((std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
		if (!menudef.empty())
		{
			const std::filesystem::path folder = Scratch / "menudef";
			std::filesystem::create_directories(folder);
			// The temporary stream closes at the end of this statement, so the text is on disk
			// before Initialize mounts the folder.
			std::ofstream(folder / "menudef.txt") << menudef;
			files.Push(FString(folder.string().c_str()));
		}
		fileSystem.Initialize(files);
	}

	// Console output is silenced for the reading, so printing does not weigh on the measured time,
	// and the previous hook is put back each time. The shutdown comes before every reading, the
	// first included, and is timed with it.
	void ReadQuietly()
	{
		PrintStringFunc old = SetPrintStringHook(GameBench::Silent);
		M_ShutdownMenus();
		M_ReadMenuDefLumps();
		SetPrintStringHook(old);
	}
} // namespace

static void BM_MenuDefOfTheBaseArchive(benchmark::State &state)
{
	if (!Ready(state)) return;
	Mount("");
	for (auto _ : state)
		ReadQuietly();
}
BENCHMARK(BM_MenuDefOfTheBaseArchive)->Unit(benchmark::kMillisecond);

static void BM_MenuDefOf5000OptionItems(benchmark::State &state)
{
	if (!Ready(state)) return;
	// The labels run from "Entry 0" to "Entry 4999", while every item names the same CVar and the
	// same value list.
	std::string text = "OPTIONMENU \"Big\"\n{\n";
	for (int i = 0; i < 5000; i++)
		text += "\tOption \"Entry " + std::to_string(i) + "\", \"m_use_mouse\", \"OnOff\"\n";
	text += "}\n";
	Mount(text);
	for (auto _ : state)
		ReadQuietly();
}
BENCHMARK(BM_MenuDefOf5000OptionItems)->Unit(benchmark::kMillisecond);

static void BM_ReadSaveStringsOf1000Savegames(benchmark::State &state)
{
	if (!Ready(state)) return;
	const std::filesystem::path folder = Scratch / "saves";
	std::filesystem::create_directories(folder);
	for (int i = 0; i < 1000; i++)
	{
		// 7919 shares no factor with 1000, so the titles are all different and come in scrambled
		// order: files 0, 1, 2 and 3 get "Game 0", "Game 919", "Game 838" and "Game 757".
		const std::string info =
		    "{\"Save Version\": 4560, \"Engine\": \"TARVEX\", \"Game WAD\": \"freedoom2.wad\", "
		    "\"Title\": \"Game " +
		    std::to_string((i * 7919) % 1000) + "\"}";
		// The JSON goes into the zip as it is: both sizes are equal, the CRC is taken over the
		// same bytes, and the fields not set here stay zero.
		FCompressedBuffer b{};
		b.Size = b.CompressedSize = info.size();
		b.Buffer = new char[info.size()];
		memcpy(b.Buffer, info.data(), info.size());
		b.CRC32 = crc32(0, reinterpret_cast<const uint8_t *>(b.Buffer), unsigned(info.size()));
		b.FileName = "info.json";
		const std::string path = (folder / ("save" + std::to_string(i) + ".kds")).string();
		WriteZip(path.c_str(), &b, 1);
		// The buffer belongs to this loop and has to last until WriteZip has returned.
		delete[] b.Buffer;
	}
	// Static because the callback below captures nothing and stays installed after this function
	// returns; a local string would be gone by then. It is assigned on its own line so that every
	// run sets it, not just the first.
	static std::string dir;
	dir = folder.string() + "/";
	GameMenuFlow.SaveDirectory = [] { return FString(dir.c_str()); };
	GameMenuFlow.IwadFileName = [] { return FString("freedoom2.wad"); };
	for (auto _ : state)
	{
		// Emptied before each reading so that every pass starts without the entries of the last
		// one; this is part of the measured time.
		SavegameManager->ClearSaveGames();
		SavegameManager->ReadSaveStrings();
	}
	// Counted before the final clearing, which would leave nothing to report.
	state.counters["entries"] = double(SavegameManager->SavegameCount());
	SavegameManager->ClearSaveGames();
}
BENCHMARK(BM_ReadSaveStringsOf1000Savegames)->Unit(benchmark::kMillisecond);

static void BM_OptionsMenuFrame(benchmark::State &state)
{
	if (!Ready(state)) return;
	Mount("");
	ReadQuietly();
	FDrawList2D list;
	FDrawList2D *saved = Screen2D;
	Screen2D = &list;
	M_ActivateMenus(false, false);
	M_OpenMenu(FName("OptionsMenu"), -1);
	InputEventData down;
	down.type = EV_GUI;
	down.subtype = 1;
	down.data1 = 10;
	// A copy of the first event that differs in its subtype alone, so both carry the same data1.
	InputEventData up = down;
	up.subtype = 3;
	for (auto _ : state)
	{
		list.Begin(640, 400);
		M_Responder(&down);
		M_Responder(&up);
		M_Ticker();
		M_Drawer();
		list.End();
		// Without this the commands of every pass would pile up in the one list that all the
		// frames share.
		list.ClearCommands();
	}
	M_ClearMenus();
	Screen2D = saved;
	// The benchmarks that write here create their folders and files again, so one that runs after
	// this still finds what it needs.
	std::filesystem::remove_all(Scratch);
}
BENCHMARK(BM_OptionsMenuFrame)->Unit(benchmark::kMicrosecond);

// ---- the intermission screens over freedoom2's pictures and font ----

namespace
{
	bool MountFreedoom2(benchmark::State &state)
	{
		const std::string path = std::string(TARVEX_BENCH_DATA_DIR) + "/freedoom2.wad";
		if (!std::filesystem::exists(path))
		{
			state.SkipWithError("freedoom2.wad is missing");
			return false;
		}
		// The text-screen and background benchmarks come here without calling Ready, so the CVars
		// may not be registered yet; looking one up first avoids registering them twice.
		if (FindConsoleVariable("vid_aspect") == nullptr) RegisterDeclaredCVars();
		TDynArray<FString> files;
		files.Push(FString(TARVEX_BENCH_BASE_DIR));
		files.Push(FString(path.c_str()));
		// The base archive is file 0 and freedoom2 file 1, so the IWAD range is that one file. It
		// is set before Initialize mounts them.
		fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 1;
		if (!fileSystem.Initialize(files))
		{
			state.SkipWithError("freedoom2.wad does not mount");
			return false;
		}
		V_InitPalette();
		R_InitTextureSystem();
		V_InitFontColors(fileSystem);
		V_ClearFonts();
		V_InitFonts();
		// The pattern pads to three digits, so character 33 stands for the picture STCFN033. The
		// font is made after V_ClearFonts and V_InitFonts, and before the translations are
		// reloaded.
		SmallFont =
		    new FFont("SmallFont", "STCFN%.3d", "defsmallfont", 33, 223, 33, -1, -1, false, false, true);
		V_ReloadFontTranslations();
		return true;
	}
} // namespace

// One frame of a fully typed 600-character text screen over a tiled flat.
static void BM_TextScreenFrame600Characters(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	// Both pieces are 9 characters long, so 67 of them make 603, which resize cuts to 600. Every
	// ninth piece ends in a line break, giving lines of 80 characters and the break.
	std::string text;
	for (int i = 0; text.size() < 600; i++)
		text += (i % 9 == 8) ? "line end\n" : "words of ";
	text.resize(600);
	DIntermissionController *controller = CreateTextScreenIntermission("", 0, 0, 0, "SLIME16", text.c_str(),
	                                                                   false, false, false, false, NAME_None);
	if (controller == nullptr)
	{
		state.SkipWithError("no text screen");
		return;
	}
	// The cast is unchecked and relies on the controller having been made by
	// CreateTextScreenIntermission.
	auto *screen = static_cast<DIntermissionScreenText *>(controller->Screen());
	// Moves the screen's clock to the end of the typing. The loop only draws and never ticks, so
	// each frame shows the same full text.
	screen->mTicker = screen->FullTextTic();
	FDrawList2D list;
	FDrawList2D *saved = Screen2D;
	Screen2D = &list;
	for (auto _ : state)
	{
		list.Begin(640, 400);
		controller->Drawer();
		list.End();
		list.ClearCommands();
	}
	Screen2D = saved;
	controller->Destroy();
}
BENCHMARK(BM_TextScreenFrame600Characters)->Unit(benchmark::kMicrosecond);

// One tic and one frame of a background with 30 classic animations, splats and the pointer.
static void BM_BackgroundTicAndFrame30Animations(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	DInterBackground *bg = DInterBackground::Create("MAP01", "MAP02");
	bg->background = TexMan.CheckForTexture("INTERPIC", ETextureUse::Patch, TEXMAN_TryAnyType);
	bg->splat = TexMan.CheckForTexture("WINUM1", ETextureUse::Patch, TEXMAN_TryAnyType);
	bg->yah.Push(TexMan.CheckForTexture("WINUM2", ETextureUse::Patch, TEXMAN_TryAnyType));
	// This has to add the element itself, not just room for it, as layers[0] is used below without
	// a push.
	bg->layers.Reserve(1);
	for (int i = 0; i < 30; i++)
	{
		InterBackgroundAnim anim;
		// Periods run from 1 to 7 and the positions form three rows of ten. Animation 23, for
		// instance, gets period 3, x 30 and y 80.
		anim.period = 1 + i % 7;
		anim.x = 10 * (i % 10);
		anim.y = 40 * (i / 10);
		for (int f = 0; f < 3; f++)
		{
			InterBackgroundFrame frame;
			// The remainder keeps the digit between 0 and 9: animation 9 uses WINUM9, WINUM0 and
			// WINUM1.
			frame.texture = TexMan.CheckForTexture(FString::MakeFormatted("WINUM%d", (i + f) % 10).GetText(),
			                                       ETextureUse::Patch, TEXMAN_TryAnyType);
			anim.frames.Push(frame);
		}
		bg->layers[0].anims.Push(anim);
	}
	FDrawList2D list;
	FDrawList2D *saved = Screen2D;
	Screen2D = &list;
	for (auto _ : state)
	{
		list.Begin(640, 400);
		bg->updateAnimatedBack();
		bg->drawBackground(0, true, true);
		list.End();
		list.ClearCommands();
	}
	Screen2D = saved;
	bg->Destroy();
}
BENCHMARK(BM_BackgroundTicAndFrame30Animations)->Unit(benchmark::kMicrosecond);

// The statistics screen: StartStatusScreen through its first drawn frame, and a frame of the
// finished count (the level's name, the three percentages, the time and par).
namespace
{
	// Looks up a texture, so it must be called after MountFreedoom2 has set up the texture system.
	WBStartStruct BenchStats()
	{
		WBStartStruct wbs;
		wbs.current = "MAP01";
		wbs.next = "MAP02";
		wbs.thisname = "Hydroelectric Plant";
		wbs.nextname = "Filtration Tunnels";
		wbs.LName0 = TexMan.CheckForTexture("CWILV00", ETextureUse::Patch, TEXMAN_TryAnyType);
		// One maximum for all three with counts of 5, 3 and 1 gives three different percentages.
		wbs.maxkills = wbs.maxitems = wbs.maxsecret = 7;
		// Times are in tics, 35 to the second: par is 30 seconds and the player's time 95 seconds,
		// or 1:35.
		wbs.partime = 30 * 35;
		wbs.plyr[0].skills = 5;
		wbs.plyr[0].sitems = 3;
		wbs.plyr[0].ssecret = 1;
		wbs.plyr[0].stime = 95 * 35;
		return wbs;
	}

	bool StatusScreenReady(benchmark::State &state)
	{
		if (!Ready(state) || !MountFreedoom2(state)) return false;
		// Names the screen's class, and so has to be set before StartStatusScreen is called.
		gameinfo.statusscreen_single = FName("DoomStatusScreen");
		return true;
	}
} // namespace

static void BM_StartStatusScreenThroughItsFirstFrame(benchmark::State &state)
{
	if (!StatusScreenReady(state)) return;
	const WBStartStruct wbs = BenchStats();
	FDrawList2D list;
	FDrawList2D *saved = Screen2D;
	Screen2D = &list;
	for (auto _ : state)
	{
		list.Begin(640, 400);
		DStatusScreen *screen = StartStatusScreen(wbs);
		StatusScreen_Ticker(screen);
		StatusScreen_Drawer(screen);
		list.End();
		list.ClearCommands();
		// Each pass makes a screen of its own, so destroying it here keeps them from adding up,
		// and its cost is timed too.
		screen->Destroy();
	}
	Screen2D = saved;
}
BENCHMARK(BM_StartStatusScreenThroughItsFirstFrame)->Unit(benchmark::kMicrosecond);

static void BM_StatusScreenFrameOfTheFinishedCount(benchmark::State &state)
{
	if (!StatusScreenReady(state)) return;
	FDrawList2D list;
	FDrawList2D *saved = Screen2D;
	Screen2D = &list;
	list.Begin(640, 400);
	DStatusScreen *screen = StartStatusScreen(BenchStats());
	list.End();
	// Up to the end of the count: four pauses and the counts themselves.
	for (int tic = 0; tic < 400; tic++)
		StatusScreen_Ticker(screen);
	// No tics run in here, so every pass draws the same finished state.
	for (auto _ : state)
	{
		list.Begin(640, 400);
		StatusScreen_Drawer(screen);
		list.End();
		list.ClearCommands();
	}
	Screen2D = saved;
	screen->Destroy();
}
BENCHMARK(BM_StatusScreenFrameOfTheFinishedCount)->Unit(benchmark::kMicrosecond);
