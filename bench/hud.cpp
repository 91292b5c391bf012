// The status bars' frame and tic on freedoom2: Doom's bar, its full-screen HUD and the
// alternative HUD drawn into the draw list at 1920 x 1080 without a device, the bar with 20 HUD messages
// attached, the bar's tic with its mug shot, the start-up's SBARINFO reading of the base archive, and an
// SBARINFO bar of Doom's pictures, face and numbers; the automap of MAP12 fully revealed and the
// triangulation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "benchcheck.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "presentation/hud/automap.h"
#include "presentation/hud/automapshapes.h"
#include "presentation/renderview/polygontriangulation.h"
#include "simulation/records/actor.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/dthinker.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/drawing2d/services2d.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "game/gamefonts.h"
#include "gamebench.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "presentation/hud/hudmessages.h"
#include "presentation/hud/sbarinfo.h"
#include "framework/utility/services/hudmessagerecord.h"
#include <cstring>
#include "presentation/hud/statusbar.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapthingservice.h"
#include "simulation/records/player.h"

namespace
{
	class FNoThings : public FMapThingService
	{
	public:
		void SpawnThings(FLevelLocals *, TDynArray<MapThing> &, int) override {}
	};

	FLevelLocals Level;

	// The base archive compiled, freedoom2 mounted beside it with its pictures and fonts, MAP01
	// without its things, a Doom player with a pistol and bullets, and Doom's bar made for it.
	bool EnsureBar(benchmark::State &state)
	{
		static int ready = 0;
		if (!GameBench::EnsureGame(state, "version \"4.13\"\n", [] {})) return false;
		if (ready == 0)
		{
			ready = -1;
			const std::string wad = std::string(TARVEX_SOURCE_DIR) + "/data/freedoom2.wad";
			TDynArray<FString> files;
			files.Push(FString((std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex").c_str()));
			files.Push(FString(wad.c_str()));
			if (!std::filesystem::exists(wad) || !fileSystem.Initialize(files)) return false;
			fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 1;
			PrintStringFunc old = SetPrintStringHook(GameBench::Silent);
			V_InitPalette();
			R_InitTextureSystem();
			V_InitFontColors(fileSystem);
			V_InitFonts();
			D_InitGameFonts();
			V_ReloadFontTranslations();
			gameinfo.gametype = 1;
			ParseSBarInfo();
			static FNoThings none;
			MapThingService.Install(&none);
			Level.MapName = "MAP01";
			Level.SetupLevel(0, true);
			CurrentLevel = &Level;
			AActor *body = AActor::Spawn(
			    &Level, PClassInfo::FindClass("DoomPlayer"),
			    DVector3(Level.sectors[0].centerspot.X, Level.sectors[0].centerspot.Y, 0), false);
			if (body == nullptr) return false;
			body->player = &players[0];
			players[0].mo = body;
			players[0].health = body->health = 100;
			players[0].ReadyWeapon = body->GiveInventoryType(PClassInfo::FindClass("Pistol"));
			body->GiveInventoryType(PClassInfo::FindClass("Clip"));
			consoleplayer = 0;
			HUD_InstallStatusBarService();
			V_Install2DServices();
			Screen2D->Begin(1920, 1080);
			ST_CreateStatusBar(false);
			SetPrintStringHook(old);
			if (StatusBar == nullptr) return false;
			ST_Tick();
			ready = 1;
		}
		if (ready != 1) state.SkipWithError("freedoom2 or Doom's bar is missing");
		return ready == 1;
	}

	void DrawFrames(benchmark::State &state, int hudState)
	{
		if (!EnsureBar(state)) return;
		for (auto _ : state)
		{
			Screen2D->ClearCommands();
			ST_DrawStatusBarIn(hudState, 1.0);
			benchmark::DoNotOptimize(Screen2D->Vertices.Size());
		}
		state.counters["quads"] = double(Screen2D->Vertices.Size() / 4);
	}

	void BM_DoomStatusBarFrame(benchmark::State &state)
	{
		DrawFrames(state, HUD_StatusBar);
	}
	BENCHMARK(BM_DoomStatusBarFrame)->Unit(benchmark::kMicrosecond);

	void BM_DoomFullscreenHudFrame(benchmark::State &state)
	{
		DrawFrames(state, HUD_Fullscreen);
	}
	BENCHMARK(BM_DoomFullscreenHudFrame)->Unit(benchmark::kMicrosecond);

	void BM_AltHudFrame(benchmark::State &state)
	{
		DrawFrames(state, HUD_AltHud);
	}
	BENCHMARK(BM_AltHudFrame)->Unit(benchmark::kMicrosecond);

	void BM_DoomStatusBarTic(benchmark::State &state)
	{
		if (!EnsureBar(state)) return;
		for (auto _ : state)
			ST_Tick();
	}
	BENCHMARK(BM_DoomStatusBarTic)->Unit(benchmark::kMicrosecond);

	void BM_ParseBaseSBarInfo(benchmark::State &state)
	{
		if (!EnsureBar(state)) return;
		for (auto _ : state)
			ParseSBarInfo();
	}
	BENCHMARK(BM_ParseBaseSBarInfo)->Unit(benchmark::kMicrosecond);

	// The bar's frame with 20 level-script messages of the four kinds on its layers.
	void BM_DoomStatusBarWithTwentyMessages(benchmark::State &state)
	{
		if (!EnsureBar(state)) return;
		for (int i = 0; i < 20; i++)
		{
			FHudMessageRecord record;
			record.Kind = i % 4;
			record.Text = "A MESSAGE OF SOME LENGTH";
			record.X = 0.1 + 0.04 * i;
			record.Y = 0.05 * i;
			record.HoldTime = 100;
			record.TypeOnTime = 0.01;
			record.FadeInTime = record.FadeOutTime = 1;
			HUD_AttachMessage(record, 0xFF000000u | uint32_t(i + 1), i % 2);
		}
		for (int i = 0; i < 40; i++)
			ST_Tick();
		DrawFrames(state, HUD_StatusBar);
		StatusBar->DetachAllMessages();
	}
	BENCHMARK(BM_DoomStatusBarWithTwentyMessages)->Unit(benchmark::kMicrosecond);

	const char *const SBarInfoDoomBar = R"(
		statusbar normal
		{
			drawimage "STBAR", 0, 168;
			drawimage "STARMS", 104, 168;
			drawmugshot 5, 143, 168;
			drawnumber 3, HUDFont_Doom, untranslated, ammo1, 44, 171;
			drawnumber 3, HUDFont_Doom, untranslated, health, 90, 171;
			drawimage "STTPRCNT", 90, 171;
			drawnumber 3, HUDFont_Doom, untranslated, armor, 221, 171;
			drawimage "STTPRCNT", 221, 171;
			ininventory BlueCard drawimage "STKEYS0", 239, 171;
			ininventory YellowCard drawimage "STKEYS1", 239, 181;
			ininventory RedCard drawimage "STKEYS2", 239, 191;
			drawnumber 3, IndexFont_Doom, untranslated, ammo Clip, 288, 173;
			drawnumber 3, IndexFont_Doom, untranslated, ammocapacity Clip, 314, 173;
			drawnumber 3, IndexFont_Doom, untranslated, ammo Shell, 288, 179;
			drawnumber 3, IndexFont_Doom, untranslated, ammocapacity Shell, 314, 179;
			drawnumber 3, IndexFont_Doom, untranslated, ammo RocketAmmo, 288, 185;
			drawnumber 3, IndexFont_Doom, untranslated, ammocapacity RocketAmmo, 314, 185;
			drawnumber 3, IndexFont_Doom, untranslated, ammo Cell, 288, 191;
			drawnumber 3, IndexFont_Doom, untranslated, ammocapacity Cell, 314, 191;
		}
	)";

	void BM_SBarInfoDoomBarFrame(benchmark::State &state)
	{
		if (!EnsureBar(state)) return;
		PrintStringFunc old = SetPrintStringHook(GameBench::Silent);
		ParseSBarInfoText("SBARINFO", SBarInfoDoomBar, int(strlen(SBarInfoDoomBar)));
		ST_CreateStatusBar(false);
		ST_Tick();
		DrawFrames(state, HUD_StatusBar);
		// Doom's own bar again for whatever runs next.
		ParseSBarInfo();
		ST_CreateStatusBar(false);
		ST_Tick();
		SetPrintStringHook(old);
	}
	BENCHMARK(BM_SBarInfoDoomBarFrame)->Unit(benchmark::kMicrosecond);
} // namespace

// ---- the automap on freedoom2 MAP12, fully revealed, the whole level in view, one-pixel lines ----

namespace
{
	FLevelLocals Map12;
	FDrawList2D AutomapList;

	// The map's things as the loader hands them over; the bench spawns an imp at each, since the
	// automap only reads where things stand and what kind they are.
	class FThingCapture : public FMapThingService
	{
	public:
		void SpawnThings(FLevelLocals *, TDynArray<MapThing> &things, int) override { Things = things; }
		TDynArray<MapThing> Things;
	};

	// MAP12 with its things, every line seen and every subsector drawn, the computer map on, and
	// its automap open full screen at 1920 x 1080 on the whole level.
	DAutomap *EnsureAutomap(benchmark::State &state)
	{
		static DAutomap *map = nullptr;
		static int ready = 0;
		if (!EnsureBar(state)) return nullptr;
		if (ready == 0)
		{
			ready = -1;
			PrintStringFunc old = SetPrintStringHook(GameBench::Silent);
			static FThingCapture capture;
			MapThingService.Install(&capture);
			Map12.MapName = "MAP12";
			Map12.SetupLevel(0, true);
			PClassInfo *imp = PClassInfo::FindClass("DoomImp");
			for (const MapThing &thing : capture.Things)
				if (imp != nullptr && thing.EdNum != 1)
					AActor::Spawn(&Map12, imp, DVector3(thing.pos.X, thing.pos.Y, 0), false);
			SetPrintStringHook(old);
			for (Line &line : Map12.lines)
				line.flags |= 0x100;
			for (Subsector &sub : Map12.subsectors)
				sub.flags |= 2;
			Map12.allmap = true;
			gameinfo.mapArrow = "automap/arrow.txt";
			AM_InitArrowsAndMarks();
			AutomapList.Begin(1920, 1080);
			Screen2D = &AutomapList;
			gamestate = GameState_Level;
			for (const char *name : {"am_followplayer", "am_textured", "am_lineantialiasing", "am_colorset"})
				FindConsoleVariable(name)->SetValue(name[3] == 'c' ? "1" : "0");
			FindConsoleVariable("am_linethickness")->SetValue("1");
			map = AM_Create(&Map12);
			AM_ToggleMap();
			map->win_x = (map->min_x + map->max_x) / 2 - map->win_w / 2;
			map->win_y = (map->min_y + map->max_y) / 2 - map->win_h / 2;
			map->ToggleZoomOut();
			ready = map != nullptr && automapVisible ? 1 : -1;
		}
		if (ready != 1) state.SkipWithError("freedoom2 MAP12's automap could not be set up");
		return ready == 1 ? map : nullptr;
	}

	// One frame of the map per iteration with the given settings; counts of what it drew.
	void AutomapFrames(benchmark::State &state, const char *antialias, const char *cheat,
	                   const char *textured)
	{
		DAutomap *map = EnsureAutomap(state);
		if (map == nullptr) return;
		FindConsoleVariable("am_lineantialiasing")->SetValue(antialias);
		FindConsoleVariable("am_cheat")->SetValue(cheat);
		FindConsoleVariable("am_textured")->SetValue(textured);
		for (auto _ : state)
		{
			AutomapList.ClearCommands();
			map->DrawMap(1080, 0);
			benchmark::DoNotOptimize(AutomapList.Vertices.Size());
		}
		state.counters["lines"] = double(Map12.lines.Size());
		state.counters["subsectors"] = double(Map12.subsectors.Size());
		state.counters["vertices"] = double(AutomapList.Vertices.Size());
		FindConsoleVariable("am_cheat")->SetValue("0");
	}

	void BM_AutomapMap12Lines(benchmark::State &state)
	{
		AutomapFrames(state, "0", "0", "0");
	}
	BENCHMARK(BM_AutomapMap12Lines)->Unit(benchmark::kMicrosecond);

	void BM_AutomapMap12LinesAntialiased(benchmark::State &state)
	{
		AutomapFrames(state, "1", "0", "0");
	}
	BENCHMARK(BM_AutomapMap12LinesAntialiased)->Unit(benchmark::kMicrosecond);

	void BM_AutomapMap12LinesAndThings(benchmark::State &state)
	{
		AutomapFrames(state, "0", "2", "0");
		int things = 0;
		for (const Sector &sector : Map12.sectors)
			for (const AActor *t = sector.thinglist; t != nullptr; t = t->snext)
				things++;
		state.counters["things"] = things;
	}
	BENCHMARK(BM_AutomapMap12LinesAndThings)->Unit(benchmark::kMicrosecond);

	void BM_AutomapMap12TexturedFill(benchmark::State &state)
	{
		AutomapFrames(state, "0", "0", "1");
	}
	BENCHMARK(BM_AutomapMap12TexturedFill)->Unit(benchmark::kMicrosecond);

	// A ring of n points on a circle, or a star with every second point pulled in so that every
	// other corner is reflex.
	void TriangulateRing(benchmark::State &state, bool star)
	{
		const size_t n = size_t(state.range(0));
		FPolygonRings ring(1);
		for (size_t i = 0; i < n; i++)
		{
			const double a = 2 * 3.14159265358979323846 * double(i) / double(n),
			             r = star && i % 2 ? 900 : 1000;
			ring[0].push_back({r * std::cos(a), r * std::sin(a)});
		}
		FPolygonTriangulator triangulator;
		size_t triangles = 0;
		for (auto _ : state)
			triangles = triangulator.Triangulate(ring).size() / 3;
		if (!CheckResult(state, triangles, n - 2, "triangles")) return;
		state.counters["points/s"] =
		    benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
	}
	void BM_TriangulateCircleRing(benchmark::State &state)
	{
		TriangulateRing(state, false);
	}
	BENCHMARK(BM_TriangulateCircleRing)
	    ->Arg(10)
	    ->Arg(100)
	    ->Arg(1000)
	    ->Arg(10000)
	    ->Unit(benchmark::kMicrosecond);
	void BM_TriangulateStarRing(benchmark::State &state)
	{
		TriangulateRing(state, true);
	}
	BENCHMARK(BM_TriangulateStarRing)
	    ->Arg(10)
	    ->Arg(100)
	    ->Arg(1000)
	    ->Arg(10000)
	    ->Unit(benchmark::kMicrosecond);
} // namespace
