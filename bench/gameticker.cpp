// The game loop's own cost: game tics of a level with nothing in it but a player start, so the
// figure is the ticker, the play ticker and the thinker walk with no actor work on top; the
// same room with the Doom game's player running, turning and firing; and Freedoom 2's MAP12 with
// crowds of awake imps; savegames of MAP12 and of a five-level hub; MAP10 played live, recorded
// and played back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actortic.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "simulation/actors/damage.h"
#include "simulation/actors/damageadjusters.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "game/gameflow.h"
#include "game/gameservices.h"
#include "simulation/records/levellocals.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/gamedata/actors/classnumbers.h"
#include "simulation/maploading/levelsetup.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "simulation/gamedata/thingnumbers.h"
#include "simulation/gamedata/weaponslots.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/actors/mapthings.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "simulation/actors/prediction.h"
#include "game/ticrunner.h"
#include "simulation/actors/playerclasses.h"
#include "framework/utility/printf.h"
#include "game/savegame.h"
#include "simulation/actors/sectorcrush.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "simulation/actors/worldlinks.h"

// Every allocation of the process is counted, so the prediction's passes can show they make none.
static std::atomic<size_t> BenchAllocations{0};
// The replacements pair malloc with free themselves; the compiler cannot see that through them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(size_t size)
{
	BenchAllocations.fetch_add(1, std::memory_order_relaxed);
	if (void *p = malloc(size != 0 ? size : 1)) return p;
	throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
	free(p);
}
void operator delete(void *p, size_t) noexcept
{
	free(p);
}
#pragma GCC diagnostic pop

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

	// MAP02: a 5,120-unit square room, the player in a central 512-unit square of two-sided lines
	// that block monsters, and 2,000 Demons on a 96-unit grid outside it.
	std::string DemonRoom()
	{
		std::string map = R"(namespace = "Doom";
vertex { x = 0; y = 0; } vertex { x = 5120; y = 0; } vertex { x = 5120; y = 5120; } vertex { x = 0; y = 5120; }
vertex { x = 2304; y = 2304; } vertex { x = 2816; y = 2304; } vertex { x = 2816; y = 2816; } vertex { x = 2304; y = 2816; }
sector { heightfloor = 0; heightceiling = 256; texturefloor = "FLOOR"; textureceiling = "CEIL"; }
)";
		for (int i = 0; i < 12; i++)
			map += "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n";
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			       "; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(4 + i) + "; v2 = " + std::to_string(4 + (i + 1) % 4) +
			       "; sidefront = " + std::to_string(4 + 2 * i) +
			       "; sideback = " + std::to_string(5 + 2 * i) +
			       "; twosided = true; blockmonsters = true; }\n";
		map +=
		    "thing { x = 2560; y = 2560; type = 1; angle = 0; single = true; skill1 = true; skill2 = true; "
		    "skill3 = true; skill4 = true; skill5 = true; }\n";
		int demons = 0;
		for (int y = 48; y < 5120 && demons < 2000; y += 96)
		{
			for (int x = 48; x < 5120 && demons < 2000; x += 96)
			{
				if (x > 2304 - 40 && x < 2816 + 40 && y > 2304 - 40 && y < 2816 + 40) continue;
				map +=
				    "thing { x = " + std::to_string(x) + "; y = " + std::to_string(y) +
				    "; type = 3002; angle = 90; single = true; skill1 = true; skill2 = true; skill3 = true; "
				    "skill4 = true; skill5 = true; }\n";
				demons++;
			}
		}
		return map;
	}

	// A WAD of two text maps, MAP01 (the small room) and MAP02 (the Demons' room), written to a
	// temporary file.
	std::string WriteMapWad()
	{
		const std::string path = (std::filesystem::temp_directory_path() /
		                          ("tarvex_gameticker_" + std::to_string(getpid()) + ".wad"))
		                             .string();
		std::string wad(12, '\0');
		memcpy(&wad[0], "PWAD", 4);
		const size_t room = wad.size();
		wad += Square;
		const std::string demonroom = DemonRoom();
		const size_t demons = wad.size();
		wad += demonroom;
		const size_t dir = wad.size();
		const struct
		{
			const char *Name;
			size_t Offset, Size;
		} lumps[] = {{"MAP01", room, 0},   {"TEXTMAP", room, strlen(Square)},     {"ENDMAP", demons, 0},
		             {"MAP02", demons, 0}, {"TEXTMAP", demons, demonroom.size()}, {"ENDMAP", dir, 0}};
		const int count = int(sizeof(lumps) / sizeof(lumps[0]));
		wad.resize(dir + 16 * count);
		for (int i = 0; i < count; i++)
		{
			Put32(wad, dir + 16 * i, uint32_t(lumps[i].Offset));
			Put32(wad, dir + 16 * i + 4, uint32_t(lumps[i].Size));
			strncpy(&wad[dir + 16 * i + 8], lumps[i].Name, 8);
		}
		Put32(wad, 4, uint32_t(count));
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

	int Silent(int, const char *text)
	{
		return int(strlen(text));
	}

	// The program's start-up steps for the game definition and the classes, once a process (the
	// benchmark runs its body several times): 1 ready, -1 failed.
	int SetUpDoomGame(const std::string &map)
	{
		static int ready = 0;
		if (ready != 0) return ready;
		ready = -1;
		if (RUNTIME_CLASS(DObject) == nullptr)
		{
			PClassInfo::StaticInit();
			InitBasicTypes();
		}
		D_InstallGameServices();
		KScript_InstallCompilerService();
		World_InstallService();
		World_InstallMapStartService();
		MapLoading_InstallService();
		ActorDefinitions_InstallService();
		Actors_InstallLinkService();
		Actors_InstallTickService();
		Actors_InstallMapThingService();
		Actors_InstallPlaySimService();
		Actors_InstallDeathService();
		Actors_InstallDamageAdjusterService();
		if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
		// The base archive as the program loads it: the build's pk3 beside the benchmark folder.
		const std::filesystem::path pk3 =
		    std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tarvex.pk3";
		TDynArray<FString> files;
		files.Push(FString(pk3.string().c_str()));
		// Freedoom 2's maps for the crowd benchmarks, when the data folder has them; the room's
		// MAP01 comes after them and wins.
		const std::string freedoom2 = std::string(TARVEX_SOURCE_DIR) + "/data/freedoom2.wad";
		if (std::filesystem::exists(freedoom2)) files.Push(FString(freedoom2.c_str()));
		files.Push(FString(map.c_str()));
		if (map.empty() || !fileSystem.Initialize(files)) return ready;
		InitNativeTables();
		PrintStringFunc old = SetPrintStringHook(Silent);
		try
		{
			G_ParseMapInfo("mapinfo/freedoom2.txt");
			InitGameNativeStructs();
			LoadActors();
			FindGameBaseClasses();
			SetupPlayerClasses();
			ResolveEditorNumbers();
			RegisterAllActorIDs();
			InitLevelTables();
			BuildWeaponIndexTable();
			// No texture system reads the sprites here: every sprite counts as drawn, or map things
			// would spawn as unknown ones.
			for (unsigned i = 0; i < SpriteDefTable.Size(); i++)
				if (SpriteDefTable[i].numframes == 0) SpriteDefTable[i].numframes = 1;
		}
		catch (const CRecoverableError &)
		{
			SetPrintStringHook(old);
			return ready;
		}
		SetPrintStringHook(old);
		if (PlayerClasses.Size() == 1) ready = 1;
		return ready;
	}

	// The Doom game loaded once, a new game started on `map` of the benchmarks' WAD (or of
	// freedoom2.wad beneath it) and two tics run, so that the first player has a body; false,
	// with the benchmark skipped, when any of it failed.
	bool EnterDoomMap(benchmark::State &state, const char *map)
	{
		static const std::string path = WriteMapWad();
		if (SetUpDoomGame(path) != 1)
		{
			state.SkipWithError("the Doom game did not load");
			return false;
		}
		if (!MapExists(map))
		{
			state.SkipWithError("the map is missing: is freedoom2.wad in the data folder?");
			return false;
		}
		gamestate = GameState_FullConsole;
		playeringame[0] = true;
		try
		{
			G_DeferedInitNew(map);
			G_RunTic();
			G_RunTic();
		}
		catch (const CRecoverableError &error)
		{
			state.SkipWithError(error.what());
			return false;
		}
		if (gamestate != GameState_Level || players[0].mo == nullptr)
		{
			state.SkipWithError("the level did not start with a body");
			return false;
		}
		return true;
	}

	// The base archive's Doom player in the room: every tic it runs forward, turns and holds the
	// trigger, so the pistol fires until its bullets are gone and the fist punches on.
	void BM_GameTicsOfOnePlayerRunningTurningFiring(benchmark::State &state)
	{
		if (!EnterDoomMap(state, "MAP01")) return;
		UserCmd input{};
		input.forwardmove = 12800;
		input.yaw = 640;
		input.buttons = 1;
		// Without a network game the tic runner leaves the record's command as it is.
		players[0].cmd.ucmd = input;
		AActor *body = players[0].mo;
		const DVector3 start = body->pos;
		const double startAngle = body->angle;
		const int before = G_PrimaryLevel()->maptime;
		for (auto _ : state)
		{
			G_RunTic();
			gametic++;
		}
		if (G_PrimaryLevel()->maptime - before != int(state.iterations()))
			state.SkipWithError("tics were lost");
		// The figure counts only if the body ran, turned and shot.
		AActor *clip = body->FindInventory(PClassInfo::FindClass("Clip"));
		const int bullets =
		    clip != nullptr ? *static_cast<int *>(clip->GetScriptVariable(FName("Amount"), nullptr)) : -1;
		if (state.iterations() > 100 && (body->pos == start || body->angle == startAngle || bullets == 50))
			state.SkipWithError("the player did not run, turn and fire");
		state.SetItemsProcessed(state.iterations());
	}
	BENCHMARK(BM_GameTicsOfOnePlayerRunningTurningFiring);

	// Freedoom 2's MAP12 with a crowd of the Doom game's imps at free random spots, every one set
	// on the player (in god mode), for 2,000 tics: each iteration is one whole game tic, and the
	// median and worst tic are reported beside the mean.
	void BM_AwakeImpsOnMap12(benchmark::State &state)
	{
		if (!EnterDoomMap(state, "MAP12")) return;
		PClassInfo *imp = PClassInfo::FindClass("DoomImp");
		FLevelLocals *level = G_PrimaryLevel();
		AActor *body = players[0].mo;
		if (imp == nullptr)
		{
			state.SkipWithError("the Doom game has no imp");
			return;
		}
		players[0].cheats |= CF_GODMODE;
		players[0].cmd.ucmd = UserCmd{};
		const int wanted = int(state.range(0));
		uint32_t seed = 12345;
		auto next = [&seed](double lo, double hi)
		{
			seed = seed * 1664525u + 1013904223u;
			return lo + (hi - lo) * (double(seed >> 8) / double(1u << 24));
		};
		const double x0 = level->blockmapOrigin.X, y0 = level->blockmapOrigin.Y;
		const double x1 = x0 + 128.0 * level->blockmapWidth, y1 = y0 + 128.0 * level->blockmapHeight;
		int placed = 0;
		for (int tries = 0; placed < wanted && tries < 200 * wanted; tries++)
		{
			AActor *mo = AActor::Spawn(level, imp, DVector3(next(x0, x1), next(y0, y1), ONFLOORZ), false);
			if (mo == nullptr) continue;
			if (mo->IsDestroyed()) continue;
			if (!mo->TestMobjLocation())
			{
				mo->Destroy();
				continue;
			}
			mo->target = body;
			mo->SetState(mo->SeeState);
			// Woken monsters act out of step, as map things do from their random first tics;
			// a crowd woken in one tic would otherwise chase in lockstep, all in every third tic.
			// Each first tic is equally likely, so every tic of the cycle gets its share.
			if (mo->tics > 0) mo->tics = 1 + std::min(int(next(0, mo->tics)), mo->tics - 1);
			placed++;
		}
		if (placed < wanted)
		{
			state.SkipWithError("MAP12 has no room for the crowd");
			return;
		}
		std::vector<double> tics, cpuTics;
		tics.reserve(2000);
		cpuTics.reserve(2000);
		// Beside the wall clock, the thread's own processor time: on a shared machine the worst
		// wall-clock tic is mostly the scheduler's, the worst processor-time tic the game's.
		const auto threadMs = []
		{
			timespec now{};
			clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
			return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
		};
		for (auto _ : state)
		{
			const auto start = std::chrono::steady_clock::now();
			const double cpuStart = threadMs();
			G_RunTic();
			gametic++;
			cpuTics.push_back(threadMs() - cpuStart);
			tics.push_back(
			    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
		}
		std::sort(tics.begin(), tics.end());
		std::sort(cpuTics.begin(), cpuTics.end());
		state.counters["median_ms"] = tics[tics.size() / 2];
		state.counters["worst_ms"] = tics.back();
		state.counters["cpu_median_ms"] = cpuTics[cpuTics.size() / 2];
		state.counters["cpu_worst_ms"] = cpuTics.back();
		state.SetItemsProcessed(state.iterations());
	}
	BENCHMARK(BM_AwakeImpsOnMap12)->Arg(500)->Arg(1000)->Iterations(2000)->Unit(benchmark::kMillisecond);

	// The generated Demons' room: the player's shot at the start wakes all 2,000, which then
	// crowd the monster-blocking square around the player (in god mode); 2,100 game tics.
	void BM_TwoThousandDemonsWokenByAShot(benchmark::State &state)
	{
		if (!EnterDoomMap(state, "MAP02")) return;
		players[0].cheats |= CF_GODMODE;
		UserCmd shot{};
		shot.buttons = 1;
		players[0].cmd.ucmd = shot;
		// The trigger is held until the pistol, still coming up at the start, has fired.
		int held = 0;
		for (auto _ : state)
		{
			G_RunTic();
			gametic++;
			if (++held == 35) players[0].cmd.ucmd = UserCmd{};
		}
		int awake = 0, demons = 0;
		FThinkerIterator it(G_PrimaryLevel(), RUNTIME_CLASS(AActor));
		while (DThinker *thinker = it.Next())
		{
			const AActor *mo = static_cast<const AActor *>(thinker);
			if ((mo->flags & AF1_COUNTKILL) == 0) continue;
			demons++;
			if (mo->target != nullptr) awake++;
		}
		if (demons != 2000)
			state.SkipWithError(
			    ("the room holds " + std::to_string(demons) + " monsters, not its 2,000 Demons").c_str());
		state.counters["awake"] = awake;
		state.SetItemsProcessed(state.iterations());
	}
	BENCHMARK(BM_TwoThousandDemonsWokenByAShot)->Iterations(2100)->Unit(benchmark::kMillisecond);

	// Freedoom 2's MAP12 after ten minutes of play, its monsters woken by the opening shots and
	// hunting the player (in god mode): each iteration writes a savegame of the level and reads
	// it back, timed apart; the file's size is reported beside them.
	void BM_SaveAndLoadMap12AfterTenMinutes(benchmark::State &state)
	{
		if (!EnterDoomMap(state, "MAP12")) return;
		players[0].cheats |= CF_GODMODE;
		UserCmd shot{};
		shot.buttons = 1;
		players[0].cmd.ucmd = shot;
		for (int tic = 0; tic < 21000; tic++)
		{
			G_RunTic();
			gametic++;
			if (tic == 70) players[0].cmd.ucmd = UserCmd{};
		}
		const std::string file = (std::filesystem::temp_directory_path() /
		                          ("tarvex_bench_save_" + std::to_string(getpid()) + ".kds"))
		                             .string();
		// The thread's own processor time as well as the clock's: on a busy machine the clock
		// also counts the time the scheduler gave to others.
		auto cpu = []
		{
			timespec t{};
			clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
			return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
		};
		double writing = 0, reading = 0, writingCpu = 0, readingCpu = 0;
		for (auto _ : state)
		{
			const auto start = std::chrono::steady_clock::now();
			const double startCpu = cpu();
			G_WriteSavegame(false, false, FString(file.c_str()), "ten minutes");
			const auto written = std::chrono::steady_clock::now();
			const double writtenCpu = cpu();
			G_RequestLoadGame(file.c_str(), false);
			G_ReadSavegame();
			const auto read = std::chrono::steady_clock::now();
			writing += std::chrono::duration<double, std::milli>(written - start).count();
			reading += std::chrono::duration<double, std::milli>(read - written).count();
			writingCpu += writtenCpu - startCpu;
			readingCpu += cpu() - writtenCpu;
		}
		std::error_code ignored;
		const auto bytes = std::filesystem::file_size(file, ignored);
		std::filesystem::remove(file, ignored);
		if (gamestate != GameState_Level || players[0].mo == nullptr)
			state.SkipWithError("the loaded game has no level or no body");
		const double n = double(state.iterations());
		state.counters["write_ms"] = writing / n;
		state.counters["load_ms"] = reading / n;
		state.counters["cpu_write_ms"] = writingCpu / n;
		state.counters["cpu_load_ms"] = readingCpu / n;
		state.counters["size_kb"] = double(bytes) / 1024;
		G_PrimaryLevel()->FreeLevel(true);
	}
	BENCHMARK(BM_SaveAndLoadMap12AfterTenMinutes)->Iterations(5)->Unit(benchmark::kMillisecond);

	// The console player of a network game played 12 tics ahead and put back, as the tic runner
	// does once a pass; the passes after the first must allocate nothing.
	void BM_PredictTwelveTicsAndRestore(benchmark::State &state)
	{
		if (!EnterDoomMap(state, "MAP01")) return;
		static TicCmd ring[LOCALCMDTICS];
		for (TicCmd &t : ring)
		{
			t.ucmd = UserCmd{};
			t.ucmd.forwardmove = 12800;
			t.ucmd.sidemove = 10240;
			t.ucmd.yaw = 640;
		}
		FPredictionInput input;
		input.netgame = true;
		input.consoleplayer = 0;
		input.gametic = 100;
		input.localtic = 112;
		input.ring = ring;
		input.ringSize = LOCALCMDTICS;
		AActor *body = players[0].mo;
		const DVector3 start = body->pos;
		P_PredictPlayer(&players[0], input);
		const bool moved = body->pos != start;
		P_UnPredictPlayer();
		const size_t allocationsBefore = BenchAllocations.load();
		for (auto _ : state)
		{
			P_PredictPlayer(&players[0], input);
			P_UnPredictPlayer();
		}
		const size_t allocations = BenchAllocations.load() - allocationsBefore;
		if (!moved || body->pos != start) state.SkipWithError("the body was not predicted and put back");
		state.counters["allocations_per_pass"] = double(allocations) / double(state.iterations());
		state.SetItemsProcessed(state.iterations());
		G_PrimaryLevel()->FreeLevel(true);
	}
	BENCHMARK(BM_PredictTwelveTicsAndRestore)->Unit(benchmark::kMicrosecond);
} // namespace

// ---- typed cheat codes ----
#include "framework/console/bindings.h"
#include "game/cheats.h"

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

// ---- saves of a hub, and demos ----
#include <memory>

#include "game/demo.h"
#include "game/gameflowservices.h"
#include "framework/utility/random.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/filesystem/resourcefile.h"

namespace
{
	double ThreadMilliseconds()
	{
		timespec t{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
		return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
	}

	std::string BenchFile(const char *stem, const char *extension)
	{
		return (std::filesystem::temp_directory_path() /
		        ("tarvex_bench_" + std::string(stem) + "_" + std::to_string(getpid()) + extension))
		    .string();
	}

	// Freedoom 2's second cluster (MAP07 to MAP11) made a hub for the run: the player goes
	// through all five levels, 700 tics in each with the monsters woken by a shot, so that four
	// left levels are kept as snapshots when the savegame of the fifth is written. Each
	// iteration writes that savegame; its size and its members are reported.
	void BM_SaveFiveLevelHub(benchmark::State &state)
	{
		if (!EnterDoomMap(state, "MAP07")) return;
		static const char *const maps[] = {"MAP07", "MAP08", "MAP09", "MAP10", "MAP11"};
		ClusterInfo *hub = FindClusterInfo(FindLevelInfo("MAP07")->cluster);
		for (const char *map : maps)
		{
			if (FindClusterInfo(FindLevelInfo(map)->cluster) != hub)
			{
				state.SkipWithError("MAP07 to MAP11 are not one cluster");
				return;
			}
		}
		const uint32_t oldFlags = hub->flags;
		hub->flags |= CLUSTER_HUB;
		players[0].cheats |= CF_GODMODE;
		FLevelLocals *level = G_PrimaryLevel();
		bool travelled = true;
		for (int step = 0; step < 5 && travelled; step++)
		{
			if (step > 0)
			{
				G_ChangeLevel(level, maps[step], 0, 0, -1);
				int waited = 0;
				while ((gamestate != GameState_Level || level->MapName.CompareNoCase(maps[step]) != 0) &&
				       waited++ < 2000)
				{
					G_RunTic();
					gametic++;
				}
				travelled = gamestate == GameState_Level && players[0].mo != nullptr;
			}
			UserCmd shot{};
			shot.buttons = 1;
			players[0].cmd.ucmd = shot;
			for (int tic = 0; tic < 700; tic++)
			{
				G_RunTic();
				gametic++;
				if (tic == 70) players[0].cmd.ucmd = UserCmd{};
			}
		}
		int kept = 0;
		for (const char *map : maps)
			kept += FindLevelInfo(map)->Snapshot.IsEmpty() ? 0 : 1;
		if (!travelled || kept != 4 || level->MapName.CompareNoCase("MAP11") != 0)
		{
			hub->flags = oldFlags;
			state.SkipWithError(
			    ("the hub travel kept " + std::to_string(kept) + " snapshots, not 4").c_str());
			return;
		}
		const std::string file = BenchFile("hub", ".kds");
		double writing = 0, writingCpu = 0;
		for (auto _ : state)
		{
			const auto start = std::chrono::steady_clock::now();
			const double startCpu = ThreadMilliseconds();
			G_WriteSavegame(false, false, FString(file.c_str()), "five levels");
			writingCpu += ThreadMilliseconds() - startCpu;
			writing +=
			    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
		}
		std::error_code ignored;
		const auto bytes = std::filesystem::file_size(file, ignored);
		int members = 0;
		if (std::unique_ptr<FileSys::FResourceFile> zip{
		        FileSys::FResourceFile::OpenResourceFile(file.c_str(), true)})
			members = int(zip->EntryCount);
		std::filesystem::remove(file, ignored);
		hub->flags = oldFlags;
		// The picture, info.json, globals.json and five levels.
		if (members != 8)
			state.SkipWithError(("the savegame has " + std::to_string(members) + " members, not 8").c_str());
		const double n = double(state.iterations());
		state.counters["write_ms"] = writing / n;
		state.counters["cpu_write_ms"] = writingCpu / n;
		state.counters["size_kb"] = double(bytes) / 1024;
		ClearLevelSnapshots();
		G_PrimaryLevel()->FreeLevel(true);
	}
	BENCHMARK(BM_SaveFiveLevelHub)->Iterations(5)->Unit(benchmark::kMillisecond);

	// The scripted player of the MAP10 runs: a shot that wakes the map, then walking, turning
	// and strafing in a cycle of six seconds, so that the recording holds changing commands.
	UserCmd Map10Command(int tic)
	{
		UserCmd cmd{};
		if (tic >= 2 && tic < 42) cmd.buttons = 1;
		if (tic < 42) return cmd;
		switch ((tic / 35) % 6)
		{
		case 0:
		case 1:
		case 2:
			cmd.forwardmove = 12800;
			break;
		case 3:
			cmd.forwardmove = 6400;
			cmd.yaw = 640;
			break;
		case 4:
			cmd.sidemove = 10240;
			break;
		default:
			break;
		}
		return cmd;
	}

	enum EMap10Pass
	{
		Map10_Live,
		Map10_Recorded,
		Map10_PlayedBack,
	};

	struct FMap10Result
	{
		double cpuMs = 0;
		DVector3 end;
		int kills = 0;
		bool ok = false;
	};

	// No game, the console player alone. The benchmarks before this one leave god mode on; the
	// MAP10 game is played without it.
	void ResetForMap10()
	{
		G_ResetForNewGame();
		players[0].cheats = 0;
		consoleplayer = 0;
		playeringame[0] = true;
		gamestate = GameState_FullConsole;
	}

	// One run of MAP10 from its start for `tics` game tics: live (the commands handed to the tic
	// runner's slots as the network layer hands them), recorded into `demo`, or played back from
	// `demo`'s bytes. Only the tics are timed, on the thread's own clock.
	FMap10Result RunMap10(EMap10Pass pass, int tics, const std::string &demo, std::vector<uint8_t> &bytes)
	{
		FMap10Result result;
		ResetForMap10();
		constexpr uint32_t Seed = 1;
		switch (pass)
		{
		case Map10_Live:
			// A live game steps the seed once when it starts; the demos keep theirs.
			rngseed = Seed - 1;
			G_BeginNewGame("MAP10", false);
			break;
		case Map10_Recorded:
			rngseed = Seed;
			G_RecordDemo(demo.c_str());
			G_WriteDemoHeader("MAP10");
			G_BeginNewGame("MAP10", false);
			break;
		case Map10_PlayedBack:
			singledemo = true;
			G_SetDemoBytes(bytes.data(), bytes.size());
			G_StartDemoPlayback();
			break;
		}
		if (gamestate != GameState_Level) return result;
		const double start = ThreadMilliseconds();
		for (int tic = 0; tic < tics; tic++)
		{
			if (pass != Map10_PlayedBack) playercmds[0][gametic % BACKUPTICS].ucmd = Map10Command(tic);
			G_RunTic();
			gametic++;
		}
		result.cpuMs = ThreadMilliseconds() - start;
		result.ok = players[0].mo != nullptr && gamestate == GameState_Level &&
		            (pass != Map10_PlayedBack || demoplayback);
		if (players[0].mo != nullptr) result.end = players[0].mo->pos;
		result.kills = G_PrimaryLevel()->killed_monsters;
		if (pass == Map10_Recorded)
		{
			stopdemorequest = false;
			G_CheckDemoStatus();
			bytes.clear();
			if (FILE *f = fopen(demo.c_str(), "rb"))
			{
				uint8_t buffer[65536];
				size_t n;
				while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
					bytes.insert(bytes.end(), buffer, buffer + n);
				fclose(f);
			}
			result.ok = result.ok && !bytes.empty();
		}
		if (pass == Map10_PlayedBack && demoplayback) G_CheckDemoStatus();
		singledemo = false;
		return result;
	}

	uint32_t BigLong(const std::vector<uint8_t> &bytes, size_t at)
	{
		return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
		       (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
	}

	// The body's size as stored and as recorded: the COMP chunk names the inflated size (0: the
	// body is stored as it was recorded).
	void DemoBodySizes(const std::vector<uint8_t> &bytes, uint32_t &stored, uint32_t &recorded)
	{
		stored = recorded = 0;
		uint32_t inflated = 0;
		for (size_t at = 12; at + 8 <= bytes.size();)
		{
			const uint32_t id = BigLong(bytes, at), length = BigLong(bytes, at + 4);
			if (id == 0x434F4D50u /* COMP */ && at + 12 <= bytes.size()) inflated = BigLong(bytes, at + 8);
			if (id == 0x424F4459u /* BODY */)
			{
				stored = length;
				recorded = inflated != 0 ? inflated : length;
				return;
			}
			at += 8 + ((size_t(length) + 1) & ~size_t(1));
		}
	}

	// The body's writer and reader on their own, called as the tic runner calls them: the
	// recording's own share of a tic, beside the difference of two rates that a busy machine
	// blurs. The writer records the scripted commands into `demo`; the reader reads back `bytes`
	// (a recording of the same game) after its playback has started. In nanoseconds per call.
	struct FDemoBodyTimes
	{
		double writeNs = 0, readNs = 0;
	};
	FDemoBodyTimes TimeDemoBodyCalls(int tics, const std::string &demo, const std::vector<uint8_t> &bytes)
	{
		FDemoBodyTimes times;
		ResetForMap10();
		rngseed = 1;
		G_RecordDemo(demo.c_str());
		G_WriteDemoHeader("MAP10");
		G_BeginNewGame("MAP10", false);
		double total = 0;
		for (int tic = 0; tic < tics; tic++)
		{
			TicCmd &cmd = playercmds[0][tic % BACKUPTICS];
			cmd.ucmd = Map10Command(tic);
			const auto start = std::chrono::steady_clock::now();
			G_WriteDemoTic(&cmd, 0, tic % BACKUPTICS);
			total +=
			    std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
			players[0].cmd = cmd;
		}
		times.writeNs = total / std::max(tics, 1);
		stopdemorequest = false;
		G_CheckDemoStatus();

		ResetForMap10();
		singledemo = true;
		G_SetDemoBytes(bytes.data(), bytes.size());
		G_StartDemoPlayback();
		total = 0;
		int reads = 0;
		for (int tic = 0; tic < tics && demoplayback; tic++, reads++)
		{
			const auto start = std::chrono::steady_clock::now();
			G_ReadDemoTic(&players[0].cmd.ucmd, 0);
			total +=
			    std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
		}
		times.readNs = total / std::max(reads, 1);
		if (demoplayback) G_CheckDemoStatus();
		singledemo = false;
		return times;
	}

	// Freedoom 2's MAP10 for 4,785 tics (the game loop's MAP10 run), woken by a shot: the same
	// scripted game live, recorded and played back, each timed on the thread's clock over the
	// tics alone. The passes alternate, and each figure is its best pass, so that a busy
	// machine's slow moments fall on no one pass. Reported: the three rates, the recording's
	// cost and the playback's difference from the live rate in percent, the writer's and the
	// reader's own time per tic, and the body's bytes per player and tic as recorded and as
	// stored (compressed), beside those of a player turning in every tic.
	void BM_RecordingAndPlaybackOfMap10(benchmark::State &state)
	{
		if (!EnterDoomMap(state, "MAP10")) return;
		const int tics = 4785;
		const int32_t oldDup = dupfactor;
		dupfactor = 1;
		const std::string demo = BenchFile("map10", ".lmp");
		std::vector<uint8_t> bytes;
		double best[3] = {1e30, 1e30, 1e30};
		FMap10Result last[3];
		PrintStringFunc old = SetPrintStringHook(Silent);
		for (auto _ : state)
		{
			for (EMap10Pass pass : {Map10_Live, Map10_Recorded, Map10_PlayedBack})
			{
				last[pass] = RunMap10(pass, tics, demo, bytes);
				if (!last[pass].ok) break;
				best[pass] = std::min(best[pass], last[pass].cpuMs);
			}
		}
		const std::string bodyDemo = BenchFile("map10body", ".lmp");
		const FDemoBodyTimes timed = last[1].ok ? TimeDemoBodyCalls(tics, bodyDemo, bytes) : FDemoBodyTimes();
		SetPrintStringHook(old);
		dupfactor = oldDup;
		std::error_code ignored;
		std::filesystem::remove(demo, ignored);
		std::filesystem::remove(bodyDemo, ignored);
		if (!last[0].ok || !last[1].ok || !last[2].ok)
		{
			state.SkipWithError("a MAP10 pass did not run its tics");
			return;
		}
		// All three passes are one game: the same end and the same kills.
		if (last[0].end != last[1].end || last[1].end != last[2].end || last[0].kills != last[2].kills ||
		    last[0].kills != last[1].kills)
			state.SkipWithError("the live, recorded and played-back games differ");
		const double live = tics / (best[0] / 1e3), recorded = tics / (best[1] / 1e3),
		             played = tics / (best[2] / 1e3);
		uint32_t stored = 0, raw = 0;
		DemoBodySizes(bytes, stored, raw);
		state.counters["live_tics_per_s"] = live;
		state.counters["recording_tics_per_s"] = recorded;
		state.counters["playback_tics_per_s"] = played;
		state.counters["recording_cost_pct"] = 100.0 * (live - recorded) / live;
		state.counters["playback_vs_live_pct"] = 100.0 * (played - live) / live;
		const double liveTicNs = best[0] * 1e6 / tics;
		state.counters["write_tic_ns"] = timed.writeNs;
		state.counters["read_tic_ns"] = timed.readNs;
		state.counters["writer_share_pct"] = 100.0 * timed.writeNs / liveTicNs;
		state.counters["body_bytes_per_tic"] = double(raw) / tics;
		// A player who turns with the mouse every tic while running changes the view angle in
		// every command: the body's dearest steady case, as the writer packs it.
		{
			UserCmd previous{}, cmd{};
			size_t turning = 0;
			for (int tic = 0; tic < tics; tic++)
			{
				cmd.forwardmove = 12800;
				cmd.yaw = int16_t(200 + (tic * 37) % 300);
				cmd.buttons = (tic / 17) % 2;
				uint8_t packed[64];
				uint8_t *out = packed;
				WriteUserCmd(cmd, &previous, &out);
				turning += size_t(out - packed);
				previous = cmd;
			}
			state.counters["turning_body_bytes_per_tic"] = double(turning) / tics;
		}
		state.counters["stored_body_bytes_per_tic"] = double(stored) / tics;
		state.counters["kills"] = last[0].kills;
		G_PrimaryLevel()->FreeLevel(true);
	}
	BENCHMARK(BM_RecordingAndPlaybackOfMap10)->Iterations(7)->Unit(benchmark::kMillisecond);
} // namespace
