// The status bars' frame and tic on freedoom2: Doom's bar and its full-screen HUD drawn into the
// draw list at 1920 x 1080 without a device, the bar with 20 HUD messages attached, the bar's tic
// with its mug shot, the start-up's SBARINFO reading of the base archive, and an SBARINFO bar of
// Doom's pictures, face and numbers.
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
#include "hud/hudmessages.h"
#include "hud/sbarinfo.h"
#include "common/utility/services/hudmessagerecord.h"
#include <cstring>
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
