// Polyobjects, destructible geometry and level post-processors: render pieces on freedoom2's
// MAP12, the largest Freedoom map, where 50 polyobjects of 16 sides each, spread over the map,
// have their pieces thrown away and cut again along the BSP each iteration, as after a tic in
// which all of them moved; explosions on destructible lines; turning and spawning polyobjects
// on ring maps written here; and the post-processor pass of a map load.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "presentation/renderview/polyobjpieces.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "benchcheck.h"
#include "benchscripts.h"
#include "simulation/actors/destructible.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/maploading/maploader.h"
#include "simulation/maploading/mapstartservice.h"
#include "nametextures.h"
#include "simulation/world/playsimservice.h"
#include "simulation/actors/polyobjactors.h"
#include "simulation/world/polyobjects.h"
#include "framework/utility/printf.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/gamedata/thingnumbers.h"
#include "simulation/actors/worldlinks.h"
#include "framework/scriptruntime/objects/types.h"
#include "worldmap12.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "simulation/maploading/xlat.h"

namespace
{
	using worldbench::EnsureWorld;

	void BM_PolyobjectPiecesOf50MovedOnMap12(benchmark::State &state)
	{
		worldbench::FMap12 map12(state);
		if (!map12.Loaded) return;
		FLevelLocals &level = map12.Level;
		// Each stand-in polyobject takes 16 front sides of the map, from places spread evenly
		// over the side list, so the outlines lie all over the BSP.
		const unsigned sides = level.sides.Size();
		level.Polyobjects.Resize(50);
		for (unsigned i = 0; i < 50; i++)
		{
			Polyobj &po = level.Polyobjects[i];
			po.Level = &level;
			po.tag = int(i + 1);
			DVector2 sum(0, 0);
			for (unsigned k = 0; k < 16; k++)
			{
				Side *side = &level.sides[(i * (sides / 50) + k) % sides];
				po.Sidedefs.Push(side);
				sum += side->linedef->v1->p;
			}
			po.CenterSpot = DVector2(sum.X / 16, sum.Y / 16);
		}
		int pieces = 0;
		for (auto _ : state)
		{
			const auto start = std::chrono::steady_clock::now();
			for (Polyobj &po : level.Polyobjects)
				po.MarkShapeChanged();
			PolyobjPieces.Update(&level, true);
			state.SetIterationTime(
			    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		}
		for (Polyobj &po : level.Polyobjects)
			for (const FPolyPiece *p = PolyobjPieces.OfPolyobj(&level, &po); p != nullptr; p = p->snext)
				pieces++;
		state.counters["pieces"] = pieces;
		state.counters["nodes"] = level.nodes.Size();
		CheckResult(state, pieces >= 50, true, "every polyobject has pieces");
	}
	BENCHMARK(BM_PolyobjectPiecesOf50MovedOnMap12)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

// Explosions on MAP12 with 100 health on every line, from spots spread over the map's sectors
// 32 units over their floors; each iteration puts the healths back outside the timing.
namespace
{
	void BM_ExplosionOnDestructibleMap12(benchmark::State &state)
	{
		worldbench::FMap12 map12(state);
		if (!map12.Loaded) return;
		const double reach = double(state.range(0));
		FLevelLocals &level = map12.Level;
		auto *spot = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
		spot->Level = &level;
		spot->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		std::vector<DVector3> spots;
		for (unsigned i = 0; i < level.sectors.Size(); i += 7)
		{
			const DVector2 c = level.sectors[i].centerspot;
			Sector *sec = level.PointInSector(c.X, c.Y);
			spots.push_back(DVector3(c.X, c.Y, sec->floorplane.ZatPoint(c) + 32));
		}
		size_t next = 0;
		int64_t damaged = 0;
		for (auto _ : state)
		{
			for (Line &line : level.lines)
				line.health = 100;
			const DVector3 &p = spots[next++ % spots.size()];
			spot->pos = p;
			spot->CurSector = level.PointInSector(p.X, p.Y);
			const auto start = std::chrono::steady_clock::now();
			FDestructible::GeometryRadiusAttack(spot, nullptr, 128, reach, NAME_None, 0);
			state.SetIterationTime(
			    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
			for (Line &line : level.lines)
				damaged += line.health < 100;
		}
		state.counters["lines_hit"] = benchmark::Counter(double(damaged), benchmark::Counter::kAvgIterations);
		CheckResult(state, damaged > 0, true, "some line took damage");
		spot->Destroy();
	}
	BENCHMARK(BM_ExplosionOnDestructibleMap12)
	    ->Arg(128)
	    ->Arg(1024)
	    ->UseManualTime()
	    ->Unit(benchmark::kMicrosecond);
} // namespace

// 200 polyobjects, 16-sided rings of radius 24 on a 128-unit grid, turning for ever among 100
// actors standing between them (in the blockmap, where the turns look for what is in the way);
// an iteration is one tic of all their actions. The map is a
// text map written here, its outlines out in the void where the start spots take them from.
namespace
{
	constexpr int kRingSides = 16, kRingCols = 20, kRingRows = 10;

	void PutLe32(std::string &out, uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			out.push_back(char((v >> (8 * i)) & 0xff));
	}

	// A plain WAD of the given lumps, in order.
	std::string BuildWadBytes(const std::vector<std::pair<std::string, std::string>> &lumps)
	{
		std::string data;
		std::string dir;
		uint32_t offset = 12;
		for (const auto &[name, body] : lumps)
		{
			PutLe32(dir, offset);
			PutLe32(dir, uint32_t(body.size()));
			std::string n = name;
			n.resize(8, '\0');
			dir += n;
			data += body;
			offset += uint32_t(body.size());
		}
		std::string out = "PWAD";
		PutLe32(out, uint32_t(lumps.size()));
		PutLe32(out, offset);
		return out + data + dir;
	}

	// `cols` x `rows` rings of `ringSides` sides and radius `ringRadius`, 128 units apart, with
	// their anchors out in the void and their start spots in one room.
	std::string RingMap(int cols = kRingCols, int rows = kRingRows, int ringSides = kRingSides,
	                    double ringRadius = 24)
	{
		const int polys = cols * rows;
		const double width = 128.0 * (cols + 1), height = 128.0 * (rows + 1);
		std::string map = "namespace = \"Korva\";\n";
		auto vertex = [&](double x, double y)
		{ map += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n"; };
		vertex(0, 0);
		vertex(0, height);
		vertex(width, height);
		vertex(width, 0);
		for (int p = 0; p < polys; p++)
		{
			const double cx = 20000.0 + 128.0 * (p % cols), cy = 128.0 + 128.0 * (p / cols);
			// Counter-clockwise, so the front sides face out.
			for (int k = 0; k < ringSides; k++)
			{
				const double a = 2 * 3.14159265358979323846 * k / ringSides;
				vertex(std::round((cx + ringRadius * std::cos(a)) * 16) / 16,
				       std::round((cy + ringRadius * std::sin(a)) * 16) / 16);
			}
		}
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n";
		for (int i = 0; i < 4; i++)
			map += "sidedef { sector = 0; texturemiddle = \"WALL\"; }\nlinedef { v1 = " + std::to_string(i) +
			       "; v2 = " + std::to_string((i + 1) % 4) + "; sidefront = " + std::to_string(i) +
			       "; blocking = true; }\n";
		int side = 4;
		for (int p = 0; p < polys; p++)
		{
			const int v = 4 + p * ringSides;
			for (int k = 0; k < ringSides; k++)
			{
				map += "sidedef { sector = 0; texturemiddle = \"WALL\"; }\nlinedef { v1 = " +
				       std::to_string(v + k) + "; v2 = " + std::to_string(v + (k + 1) % ringSides) +
				       "; sidefront = " + std::to_string(side++) + "; blocking = true;";
				if (k == 0) map += " special = 1; arg0 = " + std::to_string(p + 1) + ";";
				map += " }\n";
			}
		}
		for (int p = 0; p < polys; p++)
		{
			const std::string tag = std::to_string(p + 1);
			map += "thing { x = " + std::to_string(20000.0 + 128.0 * (p % cols)) +
			       "; y = " + std::to_string(128.0 + 128.0 * (p / cols)) + "; type = 9300; angle = " + tag +
			       "; }\n";
			map += "thing { x = " + std::to_string(128.0 + 128.0 * (p % cols)) +
			       "; y = " + std::to_string(128.0 + 128.0 * (p / cols)) + "; type = 9301; angle = " + tag +
			       "; }\n";
		}
		return map;
	}

	// A ring map mounted over the base archive and set up as a level, with the play services
	// and the polyobject kinds installed; all of it is put back when the object goes. `Level` is
	// null when the map did not load (the benchmark is skipped then).
	class FRingLevel
	{
	public:
		FRingLevel(benchmark::State &state, const std::string &map)
		{
			EnsureWorld();
			if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
			MapStartService.Install(nullptr);
			Actors_InstallPlaySimService();
			Actors_InstallPolyobjService();
			Actors_InstallLinkService();
			for (int i = 0; i < 4; i++)
			{
				MapThingTypeEntry entry;
				entry.Special = int16_t(11 + i);
				EditorNumberTable[9300 + i] = entry;
			}
			Dir = std::filesystem::temp_directory_path() /
			      ("tarvex_polybench_" + std::to_string(uint64_t(getpid())));
			std::filesystem::create_directories(Dir);
			const std::filesystem::path wad = Dir / "rings.wad";
			{
				std::ofstream out(wad, std::ios::binary);
				out << BuildWadBytes({{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
			}
			TDynArray<FString> files;
			files.Push(FString(
			    (std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
			files.Push(FString(wad.string().c_str()));
			if (!fileSystem.Initialize(files))
			{
				state.SkipWithError("the ring map does not mount");
				return;
			}
			ClearLineTranslators();
			Level = std::make_unique<FLevelLocals>();
			Level->MapName = "MAP01";
			PrintStringFunc old = SetPrintStringHook([](int, const char *) { return 0; });
			Level->SetupLevel(0, true);
			SetPrintStringHook(old);
			if (Level->sectors.Size() == 0 || Level->Polyobjects.Size() == 0)
			{
				state.SkipWithError("the ring map did not load");
				Level->FreeLevel(true);
				Level.reset();
			}
		}
		~FRingLevel()
		{
			if (Level != nullptr)
			{
				Level->Thinkers.DestroyAllThinkers(false);
				Level->FreeLevel(true);
			}
			PlaySimService.Install(nullptr);
			PolyobjActorService.Install(nullptr);
			for (int i = 0; i < 4; i++)
				EditorNumberTable.Remove(9300 + i);
			std::filesystem::remove_all(Dir);
		}
		FRingLevel(const FRingLevel &) = delete;
		FRingLevel &operator=(const FRingLevel &) = delete;

		maptest::FNameTexturesInstalled Textures;
		std::filesystem::path Dir;
		std::unique_ptr<FLevelLocals> Level;
	};

	void BM_Rotating200PolyobjectsAmong100Actors(benchmark::State &state)
	{
		FRingLevel rings(state, RingMap());
		if (rings.Level == nullptr) return;
		FLevelLocals &level = *rings.Level;
		std::vector<AActor *> actors;
		for (int i = 0; i < 100; i++)
		{
			auto *a = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
			a->Level = &level;
			a->pos = DVector3(192.0 + 128.0 * (i % kRingCols), 192.0 + 128.0 * (i / kRingCols), 0);
			a->radius = 16;
			a->Height = 56;
			a->renderradius = -1;
			a->flags |= AF1_SOLID | AF1_SHOOTABLE | AF1_NOSECTOR;
			a->health = 100;
			a->LinkToWorld(nullptr, false, level.PointInSector(a->pos.X, a->pos.Y));
			actors.push_back(a);
		}
		int turning = 0;
		for (int tag = 1; tag <= kRingCols * kRingRows; tag++)
			turning += EV_RotatePoly(&level, nullptr, tag, 8, 255, 1, false) ? 1 : 0;
		for (auto _ : state)
		{
			const auto start = std::chrono::steady_clock::now();
			for (Polyobj &po : level.Polyobjects)
				if (po.specialdata != nullptr) po.specialdata->Tick();
			state.SetIterationTime(
			    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		}
		state.counters["polyobjects"] = double(level.Polyobjects.Size());
		state.counters["turning"] = turning;
		CheckResult(state, turning == kRingCols * kRingRows, true, "every polyobject turns");
		for (AActor *a : actors)
			a->Destroy();
	}
	BENCHMARK(BM_Rotating200PolyobjectsAmong100Actors)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

// Spawning 500 polyobjects of 64 lines each: the whole polyobject pass of the map loader (the
// side chains, the outlines walked, moved to their spots, the polyobject blockmap). Each
// iteration gives the outlines their start-line specials back and frees the last pass's records
// outside the timing; its things put every anchor on its spot, so the outlines stay put.
namespace
{
	constexpr int kSpawnCols = 25, kSpawnRows = 20, kSpawnSides = 64;

	void BM_Spawn500PolyobjectsOf64Lines(benchmark::State &state)
	{
		FRingLevel rings(state, RingMap(kSpawnCols, kSpawnRows, kSpawnSides, 48));
		if (rings.Level == nullptr) return;
		FLevelLocals &level = *rings.Level;
		const int polys = kSpawnCols * kSpawnRows;
		MapLoader loader(&level);
		for (int p = 0; p < polys; p++)
		{
			const Polyobj &po = level.Polyobjects[unsigned(polys - 1 - p)];
			for (int kind = 0; kind < 2; kind++)
			{
				MapThing thing;
				thing.pos = DVector3(po.StartSpot.X, po.StartSpot.Y, 0);
				thing.angle = int16_t(po.tag);
				thing.info = EditorNumberTable.CheckKey(9300 + kind);
				loader.mapThings.Push(thing);
			}
		}
		int spawned = 0;
		for (auto _ : state)
		{
			for (int p = 0; p < polys; p++)
			{
				Line &first = level.lines[unsigned(4 + p * kSpawnSides)];
				first.special = 1;
				first.args[0] = p + 1;
			}
			const auto start = std::chrono::steady_clock::now();
			loader.PO_Init();
			state.SetIterationTime(
			    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
			spawned = int(level.Polyobjects.Size());
		}
		state.counters["polyobjects"] = spawned;
		CheckResult(state, spawned == polys && level.Polyobjects[0].Linedefs.Size() == unsigned(kSpawnSides),
		            true, "every polyobject spawns whole");
	}
	BENCHMARK(BM_Spawn500PolyobjectsOf64Lines)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

// 50 level post-processors, none of which matches, run as 100 map loads run them: each class
// gets its object and its Apply compares the checksum with its own two and returns. An
// iteration is one load's pass; the maps cycle through 100 names and checksums.
namespace
{
	constexpr int kPostProcessors = 50, kPostProcessedMaps = 100;

	std::string PostProcessorScript()
	{
		std::string script = "version \"4.13\"\n";
		for (int i = 0; i < kPostProcessors; i++)
		{
			const std::string n = std::to_string(i);
			script += "class BenchMapFix" + n +
			          " : LevelPostProcessor\n{\n"
			          "\tvoid Apply(Name checksum, String mapname)\n\t{\n"
			          "\t\tif (checksum == 'FIXA" +
			          n + "' || checksum == 'FIXB" + n +
			          "') SetThingZ(0, 1);\n"
			          "\t}\n}\n";
		}
		return script;
	}

	void BM_FiftyPostProcessorsPerMapLoad(benchmark::State &state)
	{
		EnsureWorld();
		static const bool compiled =
		    CompileBenchScripts("tarvex_bench_postprocessors", PostProcessorScript().c_str());
		if (!compiled)
		{
			state.SkipWithError("the post-processors did not compile");
			return;
		}
		std::vector<FName> checksums;
		std::vector<FString> names;
		for (int i = 0; i < kPostProcessedMaps; i++)
		{
			char buffer[40];
			snprintf(buffer, sizeof(buffer), "%032X", unsigned(i * 2654435761u));
			checksums.push_back(FName(buffer));
			snprintf(buffer, sizeof(buffer), "MAP%02d", i + 1);
			names.push_back(FString(buffer));
		}
		FLevelLocals level;
		MapLoader loader(&level);
		loader.mapThings.Resize(1);
		size_t next = 0;
		for (auto _ : state)
		{
			level.MapName = names[next % names.size()];
			loader.RunLevelPostProcessors(checksums[next % checksums.size()]);
			next++;
		}
		CheckResult(state, loader.mapThings[0].pos.Z, 0.0, "no post-processor matched");
	}
	BENCHMARK(BM_FiftyPostProcessorsPerMapLoad)->Unit(benchmark::kMicrosecond);
} // namespace
