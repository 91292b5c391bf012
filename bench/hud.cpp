// The status bars' frame and tic on freedoom2: Doom's bar and its full-screen HUD drawn into the
// draw list at 1920 x 1080 without a device, the bar's tic with its mug shot, and the start-up's
// SBARINFO reading of the base archive.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "records/actor.h"
#include "records/dthinker.h"
#include "common/2d/drawlist2d.h"
#include "common/2d/fonts/fontmanager.h"
#include "common/2d/fonts/textcolors.h"
#include "common/2d/services2d.h"
#include "common/textures/palette.h"
#include "common/textures/texturemanager.h"
#include "common/textures/textureservices.h"
#include "game/gamefonts.h"
#include "gamebench.h"
#include "gamedata/mapinfo/gameinfo.h"
#include "hud/sbarinfo.h"
#include "hud/statusbar.h"
#include "records/gameglobals.h"
#include "records/levellocals.h"
#include "records/mapthingservice.h"
#include "records/player.h"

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
} // namespace
