// The game loop's own cost: game tics of a level with nothing in it but a player start, so the
// figure is the ticker, the play ticker and the thinker walk with no actor work on top.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "dobjtype.h"
#include "dthinker.h"
#include "engineerrors.h"
#include "filesystem.h"
#include "gameflow.h"
#include "levellocals.h"
#include "player.h"
#include "types.h"

namespace
{
	const char *const Square = R"(namespace = "Doom";
vertex { x = 0; y = 0; } vertex { x = 256; y = 0; } vertex { x = 256; y = 256; } vertex { x = 0; y = 256; }
sector { heightfloor = 0; heightceiling = 128; texturefloor = "FLOOR"; textureceiling = "CEIL"; }
sidedef { sector = 0; texturemiddle = "WALL"; } sidedef { sector = 0; texturemiddle = "WALL"; }
sidedef { sector = 0; texturemiddle = "WALL"; } sidedef { sector = 0; texturemiddle = "WALL"; }
linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; } linedef { v1 = 1; v2 = 2; sidefront = 1; blocking = true; }
linedef { v1 = 2; v2 = 3; sidefront = 2; blocking = true; } linedef { v1 = 3; v2 = 0; sidefront = 3; blocking = true; }
thing { x = 128; y = 128; type = 1; angle = 90; single = true; skill1 = true; skill2 = true; skill3 = true; }
)";

	void Put32(std::string &out, size_t at, uint32_t value)
	{
		for (int i = 0; i < 4; i++)
			out[at + i] = char((value >> (8 * i)) & 0xff);
	}

	// A WAD of one text map, MAP01, written to a temporary file.
	std::string WriteMapWad()
	{
		const std::string path = (std::filesystem::temp_directory_path() /
		                          ("tarvex_gameticker_" + std::to_string(getpid()) + ".wad"))
		                             .string();
		std::string wad(12, '\0');
		memcpy(&wad[0], "PWAD", 4);
		const size_t textmap = wad.size();
		wad += Square;
		const size_t dir = wad.size();
		const struct
		{
			const char *Name;
			size_t Offset, Size;
		} lumps[] = {{"MAP01", textmap, 0}, {"TEXTMAP", textmap, strlen(Square)}, {"ENDMAP", dir, 0}};
		wad.resize(dir + 16 * 3);
		for (int i = 0; i < 3; i++)
		{
			Put32(wad, dir + 16 * i, uint32_t(lumps[i].Offset));
			Put32(wad, dir + 16 * i + 4, uint32_t(lumps[i].Size));
			strncpy(&wad[dir + 16 * i + 8], lumps[i].Name, 8);
		}
		Put32(wad, 4, 3);
		Put32(wad, 8, uint32_t(dir));
		FILE *f = fopen(path.c_str(), "wb");
		if (f == nullptr) return "";
		fwrite(wad.data(), 1, wad.size(), f);
		fclose(f);
		return path;
	}

	void BM_GameTicsOfAnEmptyLevel(benchmark::State &state)
	{
		if (RUNTIME_CLASS(DObject) == nullptr)
		{
			PClassInfo::StaticInit();
			InitBasicTypes();
		}
		World_InstallService();
		if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
		const std::string path = WriteMapWad();
		TDynArray<FString> paths;
		paths.Push(FString(path.c_str()));
		if (path.empty() || !fileSystem.Initialize(paths))
		{
			state.SkipWithError("the map WAD could not be written");
			return;
		}
		gamestate = GameState_FullConsole;
		playeringame[0] = true;
		try
		{
			G_DeferedInitNew("MAP01");
			G_RunTic();
			G_RunTic();
		}
		catch (const CRecoverableError &error)
		{
			state.SkipWithError(error.what());
			return;
		}
		if (gamestate != GameState_Level)
		{
			state.SkipWithError("the level did not start");
			return;
		}
		const int before = G_PrimaryLevel()->maptime;
		for (auto _ : state)
		{
			G_RunTic();
			gametic++;
		}
		if (G_PrimaryLevel()->maptime - before != int(state.iterations()))
			state.SkipWithError("tics were lost");
		state.SetItemsProcessed(state.iterations());
		state.counters["tics_per_second"] =
		    benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
		G_PrimaryLevel()->FreeLevel(true);
		fileSystem.Clear();
		std::filesystem::remove(path);
	}
	BENCHMARK(BM_GameTicsOfAnEmptyLevel);
} // namespace

// ---- typed cheat codes ----
#include "c_bindings.h"
#include "cheats.h"

namespace
{
	// Every key of a typed text through the code tables of all five games (90 codes), the way
	// the game's event responder offers each key during play.
	void BM_CheatResponderAllCheats(benchmark::State &state)
	{
		if (FindConsoleVariable("allcheats") == nullptr) RegisterDeclaredCVars();
		FindConsoleVariable("allcheats")->SetValue("1");
		const char *const text = "the quick brown fox jumps over the lazy dog while nobody cheats ";
		const size_t length = strlen(text);
		size_t at = 0;
		InputEventData ev;
		ev.type = EV_KeyDown;
		int consumed = 0;
		for (auto _ : state)
		{
			ev.data2 = int16_t(text[at]);
			at = at + 1 == length ? 0 : at + 1;
			consumed += Cheat_Responder(&ev) ? 1 : 0;
		}
		benchmark::DoNotOptimize(consumed);
		FindConsoleVariable("allcheats")->SetValue("0");
		Cheat_ResetCodes();
	}
	BENCHMARK(BM_CheatResponderAllCheats);
} // namespace
