// Benchmarks of the world: one tic of the thinker lists with native thinkers, with script Tick
// overrides, and with thinkers spawned and destroyed every tic; movers of every class on a
// generated grid of sectors, ticked, saved and loaded; the portal set-up of a chain of linked
// portal groups; the decal library read from a large DECALDEF and then redefined whole.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include <unistd.h>

#include "simulation/gamedata/actors/loadactors.h"
#include "benchcheck.h"
#include "benchscripts.h"
#include "framework/scriptruntime/objects/collector.h"
#include "simulation/actors/actorangles.h"
#include "simulation/world/decallibrary.h"
#include "simulation/actors/decalspray.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/compiler/kcccompiler.h"
#include "simulation/world/floors.h"
#include "game/gameserializer.h"
#include "gridlevel.h"
#include "levelbench.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/linespecials.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/actors/particles.h"
#include "framework/utility/memory.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "simulation/actors/visualthinker.h"
#include "presentation/renderview/subsectordrawlists.h"
#include "simulation/world/walldecals.h"
#include "framework/utility/services/textureservice.h"

namespace
{
	int NativeTicks = 0;

	class DBenchThinker : public DThinker
	{
		DECLARE_CLASS(DBenchThinker, DThinker)
	public:
		void Tick() override { NativeTicks++; }
	};
	IMPLEMENT_CLASS(DBenchThinker, false, false)

	void EnsureWorld()
	{
		if (RUNTIME_CLASS(DObject) == nullptr)
		{
			PClassInfo::StaticInit();
			InitBasicTypes();
		}
		World_InstallService();
	}

	void ClearLevel(FLevelLocals &level)
	{
		level.Thinkers.DestroyAllThinkers(true);
	}

	void BM_RunThinkers(benchmark::State &state)
	{
		EnsureWorld();
		const int count = int(state.range(0));
		{
			FLevelLocals level;
			for (int i = 0; i < count; i++)
				level.NewThinker(RUNTIME_CLASS(DBenchThinker));
			level.Thinkers.RunThinkers(&level); // out of the fresh lists
			for (auto _ : state)
			{
				NativeTicks = 0;
				level.Thinkers.RunThinkers(&level);
				if (!CheckResult(state, NativeTicks, count, "ticks")) break;
			}
			ClearLevel(level);
		}
		state.SetItemsProcessed(state.iterations() * count);
	}
	BENCHMARK(BM_RunThinkers)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

	// The floor under BM_RunThinkers: the same number of nodes of a thinker's size, allocated the
	// same way, walked in list order with one flag read and written per node and nothing else.
	// Past the last-level cache both are bound by memory, and the gap between them is what the
	// tick loop itself costs.
	void BM_ThinkerSizedListWalk(benchmark::State &state)
	{
		struct FNode
		{
			FNode *next;
			uint32_t flags;
		};
		const int count = int(state.range(0));
		const size_t size = sizeof(DBenchThinker);
		std::vector<FNode *> nodes(count);
		for (auto &n : nodes)
			n = static_cast<FNode *>(calloc(size, 1));
		for (int i = 0; i < count; i++)
			nodes[i]->next = nodes[(i + 1) % count];
		for (auto _ : state)
		{
			FNode *n = nodes[0];
			for (int i = 0; i < count; i++)
			{
				n->flags++;
				n = n->next;
			}
			benchmark::DoNotOptimize(n);
		}
		for (auto n : nodes)
			free(n);
		state.SetItemsProcessed(state.iterations() * count);
	}
	BENCHMARK(BM_ThinkerSizedListWalk)->Arg(100000)->Unit(benchmark::kMicrosecond);

	// The base archive and one script thinker class, compiled once.
	PClassInfo *ScriptThinkerClass()
	{
		static PClassInfo *cls = nullptr;
		if (cls != nullptr) return cls;
		EnsureWorld();
		if (!CompileBenchScripts("tarvex_bench_world", "version \"4.13\"\n"
		                                               "class BenchScriptThinker : Thinker\n"
		                                               "{ int ticks; override void Tick() { ticks++; } }\n"))
			return nullptr;
		cls = PClassInfo::FindClass("BenchScriptThinker");
		return cls;
	}

	void BM_RunScriptThinkers(benchmark::State &state)
	{
		PClassInfo *cls = ScriptThinkerClass();
		if (cls == nullptr)
		{
			state.SkipWithError("the script thinker class did not compile");
			return;
		}
		const int count = 10000;
		{
			FLevelLocals level;
			for (int i = 0; i < count; i++)
				level.NewThinker(cls);
			level.Thinkers.RunThinkers(&level);
			for (auto _ : state)
			{
				level.Thinkers.RunThinkers(&level);
				if (!CheckResult(state, ThinkStats.ThinkerCount, count, "ticks")) break;
			}
			DThinker *first = level.Thinkers.FirstThinker(STAT_DEFAULT);
			CheckResult(state, *static_cast<int *>(first->GetScriptVariable(FName("ticks"), nullptr)),
			            int(state.iterations()) + 1, "script ticks");
			ClearLevel(level);
		}
		state.SetItemsProcessed(state.iterations() * count);
	}
	BENCHMARK(BM_RunScriptThinkers)->Unit(benchmark::kMicrosecond);

	// Each tic makes 1,000 thinkers and destroys the 1,000 of the tic before, with the collector
	// stepping as the tic runner does.
	void BM_SpawnAndDestroyPerTic(benchmark::State &state)
	{
		EnsureWorld();
		const int count = 1000;
		{
			FLevelLocals level;
			TDynArray<DThinker *> previous;
			for (auto _ : state)
			{
				for (DThinker *t : previous)
					t->Destroy();
				previous.Clear();
				for (int i = 0; i < count; i++)
					previous.Push(level.NewThinker(RUNTIME_CLASS(DBenchThinker)));
				NativeTicks = 0;
				level.Thinkers.RunThinkers(&level);
				GC::UpdateAllocationHistory();
				if (!CheckResult(state, NativeTicks, count, "ticks")) break;
			}
			ClearLevel(level);
		}
		state.SetItemsProcessed(state.iterations() * count);
	}
	BENCHMARK(BM_SpawnAndDestroyPerTic)->Unit(benchmark::kMicrosecond);

	// A level of `count` lineless sectors 0 to 128 high, each tagged 1: floors rise by value
	// from their centre spot, which needs no lines.
	void MakeSectorLevel(FLevelLocals &level, int count)
	{
		level.sectors.Resize(count);
		for (int i = 0; i < count; i++)
		{
			Sector &s = level.sectors[i];
			s.sectornum = i;
			s.Level = &level;
			s.floorplane.SetAtHeight(0, SECTOR_FLOOR);
			s.ceilingplane.SetAtHeight(128, SECTOR_CEILING);
			s.SetPlaneTexZ(SECTOR_CEILING, 128);
			level.tags.AddSectorTag(i, 1 + (i == 0 ? 1 : 0));
		}
		level.tags.HashTags();
	}

	// One tic of `count` floor movers, each rising 1/1024 of a unit a tic with nothing to re-fit.
	void BM_FloorMoversOneTic(benchmark::State &state)
	{
		EnsureWorld();
		const int count = int(state.range(0));
		{
			FLevelLocals level;
			MakeSectorLevel(level, count);
			for (int i = 0; i < count; i++)
				CreateFloor(&level, &level.sectors[i], DFloor::floorRaiseByValue, nullptr, -1, 0, 1.0 / 1024,
				            64, false, false);
			level.Thinkers.RunThinkers(&level);
			for (auto _ : state)
				level.Thinkers.RunThinkers(&level);
			if (!CheckResult(state, level.sectors[count - 1].floorplane.D < 0, true, "moved")) return;
			ClearLevel(level);
		}
		state.SetItemsProcessed(state.iterations() * count);
	}
	BENCHMARK(BM_FloorMoversOneTic)->Arg(10000)->Unit(benchmark::kMicrosecond);

	// A frame over 1,000 moving floors: the starting heights taken at the tic's start, the
	// planes drawn half way and put back; the tic itself is not timed.
	void BM_InterpolateMovingFloors(benchmark::State &state)
	{
		EnsureWorld();
		const int count = int(state.range(0));
		{
			FLevelLocals level;
			MakeSectorLevel(level, count);
			for (int i = 0; i < count; i++)
				CreateFloor(&level, &level.sectors[i], DFloor::floorRaiseByValue, nullptr, -1, 0, 1.0 / 1024,
				            64, false, false);
			for (auto _ : state)
			{
				level.Thinkers.RunThinkers(&level);
				const auto start = std::chrono::steady_clock::now();
				level.interpolator.UpdateInterpolations();
				level.interpolator.DoInterpolations(0.5);
				level.interpolator.RestoreInterpolations();
				state.SetIterationTime(
				    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
			}
			state.counters["interpolations"] = level.interpolator.CountInterpolations();
			if (!CheckResult(state, level.interpolator.CountInterpolations(), count, "one a floor")) return;
			ClearLevel(level);
		}
	}
	BENCHMARK(BM_InterpolateMovingFloors)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

	// A floor special through the dispatch on a tag whose one sector is busy: the refusal path.
	void BM_DispatchOnABusyPlane(benchmark::State &state)
	{
		EnsureWorld();
		{
			FLevelLocals level;
			MakeSectorLevel(level, 2);
			CreateFloor(&level, &level.sectors[0], DFloor::floorRaiseByValue, nullptr, -1, 0, 1.0 / 1024, 64,
			            false, false);
			int started = 0;
			for (auto _ : state)
				started += ExecuteSpecial(&level, 23, nullptr, nullptr, false, 2, 8, 64, 0, 0);
			if (!CheckResult(state, started, 0, "started")) return;
			ClearLevel(level);
		}
	}
	BENCHMARK(BM_DispatchOnABusyPlane)->Unit(benchmark::kNanosecond);

	constexpr int GridSide = 100; // 10,000 cells, one mover each

	// One tic of 10,000 movers, about 1,100 of each class, with the null re-fit. The counted heap
	// must not grow: a tic allocates nothing.
	void BM_EveryMoverClassOneTic(benchmark::State &state)
	{
		EnsureWorld();
		{
			worldtest::FGridLevel grid(GridSide);
			grid.StartMovers();
			if (!CheckResult(state, grid.Movers(), GridSide * GridSide, "movers")) return;
			int64_t allocated = 0;
			for (auto _ : state)
			{
				const int64_t before = HeapBytesAllocated.load(std::memory_order_relaxed);
				grid.level.Thinkers.RunThinkers(&grid.level);
				allocated += HeapBytesAllocated.load(std::memory_order_relaxed) - before;
			}
			if (!CheckResult(state, allocated, 0, "bytes allocated by the tics")) return;
			if (!CheckResult(state, grid.Movers(), GridSide * GridSide, "movers still running")) return;
		}
		state.SetItemsProcessed(state.iterations() * GridSide * GridSide);
	}
	BENCHMARK(BM_EveryMoverClassOneTic)->Unit(benchmark::kMicrosecond);

	std::string SaveMovers(worldtest::FGridLevel &grid)
	{
		FDoomSerializer arc(&grid.level);
		arc.OpenWriter(false);
		grid.level.Thinkers.SerializeThinkers(arc, false);
		std::string text = arc.GetOutput();
		arc.Close();
		return text;
	}

	// The 10,000 movers written through the game serializer.
	void BM_SaveEveryMoverClass(benchmark::State &state)
	{
		EnsureWorld();
		{
			worldtest::FGridLevel grid(GridSide);
			grid.StartMovers();
			size_t bytes = 0;
			for (auto _ : state)
				bytes = SaveMovers(grid).size();
			state.counters["bytes"] = double(bytes);
		}
		state.SetItemsProcessed(state.iterations() * GridSide * GridSide);
	}
	BENCHMARK(BM_SaveEveryMoverClass)->Unit(benchmark::kMillisecond);

	// The same document read into a fresh grid: the object table, then the thinkers, each mover
	// claiming its planes again.
	void BM_LoadEveryMoverClass(benchmark::State &state)
	{
		EnsureWorld();
		{
			worldtest::FGridLevel saved(GridSide);
			saved.StartMovers();
			const std::string text = SaveMovers(saved);
			worldtest::FGridLevel loaded(GridSide);
			int movers = 0;
			for (auto _ : state)
			{
				FDoomSerializer arc(&loaded.level);
				arc.OpenReader(text.c_str(), text.size());
				arc.ReadObjects(false);
				loaded.level.Thinkers.SerializeThinkers(arc, false);
				arc.Close();
				state.PauseTiming();
				movers = loaded.Movers();
				loaded.level.Thinkers.DestroyAllThinkers(true);
				state.ResumeTiming();
			}
			if (!CheckResult(state, movers, GridSide * GridSide, "movers loaded")) return;
		}
		state.SetItemsProcessed(state.iterations() * GridSide * GridSide);
	}
	BENCHMARK(BM_LoadEveryMoverClass)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
	// A text map of `rooms` rooms in a row far apart, each with a space behind its two side
	// walls, room i's right wall a linked portal to room i+1's left wall and back: a chain of
	// that many portal groups.
	std::string PortalChainMap(int rooms)
	{
		std::string vertices, sectors, sides, lines;
		int nv = 0, ns = 0, nsides = 0;
		auto vertex = [&](double x, double y)
		{
			vertices += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
			return nv++;
		};
		auto sector = [&]()
		{
			sectors += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"F\"; "
			           "textureceiling = \"F\"; }\n";
			return ns++;
		};
		auto line = [&](int v1, int v2, int front, int back, const std::string &keys)
		{
			sides += "sidedef { sector = " + std::to_string(front) + "; }\n";
			std::string def = "linedef { v1 = " + std::to_string(v1) + "; v2 = " + std::to_string(v2) +
			                  "; sidefront = " + std::to_string(nsides++) + ";";
			if (back >= 0)
			{
				sides += "sidedef { sector = " + std::to_string(back) + "; }\n";
				def += " sideback = " + std::to_string(nsides++) + "; twosided = true;";
			}
			lines += def + " " + keys + " }\n";
		};
		for (int i = 0; i < rooms; i++)
		{
			const double x0 = i * 300.0 - 30000, x1 = x0 + 128;
			// Corners of the left space, the room and the right space, bottom and top.
			const int a0 = vertex(x0 - 64, 0), a1 = vertex(x0 - 64, 128), b0 = vertex(x0, 0),
			          b1 = vertex(x0, 128);
			const int c0 = vertex(x1, 0), c1 = vertex(x1, 128), d0 = vertex(x1 + 64, 0),
			          d1 = vertex(x1 + 64, 128);
			const int left = sector(), room = sector(), right = sector();
			std::string leftKeys, rightKeys;
			if (i > 0)
				leftKeys = "id = " + std::to_string(20000 + i) +
				           "; special = 156; arg0 = " + std::to_string(10000 + i - 1) + "; arg2 = 3;";
			if (i + 1 < rooms)
				rightKeys = "id = " + std::to_string(10000 + i) +
				            "; special = 156; arg0 = " + std::to_string(20000 + i + 1) + "; arg2 = 3;";
			line(b0, b1, room, left, leftKeys);
			line(c1, c0, room, right, rightKeys);
			line(b1, c1, room, -1, "");
			line(c0, b0, room, -1, "");
			line(a0, a1, left, -1, "");
			line(a1, b1, left, -1, "");
			line(b0, a0, left, -1, "");
			line(d1, d0, right, -1, "");
			line(c1, d1, right, -1, "");
			line(d0, c0, right, -1, "");
		}
		return "namespace = \"Korva\";\n" + vertices + sectors + sides + lines +
		       "thing { x = 32.0; y = 32.0; type = 1; skill1 = true; skill2 = true; skill3 = true; }\n";
	}

	void PutLE32(std::string &out, uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			out += char((v >> (8 * i)) & 0xFF);
	}

	// A PWAD of MAP01 with that text map, written under a fresh temporary folder.
	std::string WritePortalChainWad(int rooms)
	{
		char folder[] = "/tmp/tarvex-bench-portals-XXXXXX";
		if (mkdtemp(folder) == nullptr) return {};
		const std::string textmap = PortalChainMap(rooms);
		std::string wad = "PWAD";
		PutLE32(wad, 3);
		PutLE32(wad, uint32_t(12 + textmap.size()));
		wad += textmap;
		const std::pair<const char *, uint32_t> lumps[] = {
		    {"MAP01", 0}, {"TEXTMAP", uint32_t(textmap.size())}, {"ENDMAP", 0}};
		for (auto [name, size] : lumps)
		{
			PutLE32(wad, size != 0 ? 12 : 12 + uint32_t(textmap.size()));
			PutLE32(wad, size);
			char padded[8] = {};
			for (int i = 0; i < 8 && name[i] != 0; i++)
				padded[i] = name[i];
			wad.append(padded, 8);
		}
		const std::string path = std::string(folder) + "/chain.wad";
		std::ofstream(path, std::ios::binary) << wad;
		return path;
	}

	// FinalizePortals over a loaded chain of 200 linked portal groups: the line checks, the cell
	// grid, the flood fill, the offsets and their chaining across the whole table.
	void BM_FinalizePortalChain(benchmark::State &state)
	{
		constexpr int Rooms = 200;
		World_InstallMapStartService();
		const std::string path = WritePortalChainWad(Rooms);
		{
			FLevelLocals level;
			if (!LoadBenchLevel(state, level, path, "MAP01"))
			{
				std::filesystem::remove_all(std::filesystem::path(path).parent_path());
				return;
			}
			for (auto _ : state)
				level.FinalizePortals();
			const bool chained =
			    level.Displacements.size == Rooms + 1 && level.Displacements.At(1, Rooms).isSet;
			if (CheckResult(state, chained, true, "every group reaches the last"))
				state.SetItemsProcessed(state.iterations());
			level.FreeLevel(true);
		}
		std::filesystem::remove_all(std::filesystem::path(path).parent_path());
	}
	BENCHMARK(BM_FinalizePortalChain)->Unit(benchmark::kMillisecond);
	// 20,000 decals and 2,000 groups of ten members each, in sorted name order, then every one
	// of them defined again: names in order and redefinitions must both stay cheap.
	void BM_DecalLibraryReadAndRedefine(benchmark::State &state)
	{
		FString text;
		for (int pass = 0; pass < 2; pass++)
		{
			for (int i = 0; i < 20000; i++)
				text.AppendFormat("decal D%05d %d { x-scale 0.5 translucent 0.5 }\n", i, i % 60000 + 1);
			for (int g = 0; g < 2000; g++)
			{
				text.AppendFormat("decalgroup G%04d {", g);
				for (int m = 0; m < 10; m++)
					text.AppendFormat(" D%05d %d", g * 10 + m, m + 1);
				text += " }\n";
			}
		}
		for (auto _ : state)
		{
			FDecalLibrary lib;
			lib.ReadDecals("DECALDEF", text);
			benchmark::DoNotOptimize(lib.GetDecalByName("G1999"));
			if (!CheckResult(state, lib.Nodes.Size(), 22000u, "definitions kept")) break;
		}
		state.SetItemsProcessed(state.iterations() * 44000);
	}
	BENCHMARK(BM_DecalLibraryReadAndRedefine)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
	// Every texture a 64-wide picture that takes decals.
	struct FBenchDecalTextures : FNullTextureService
	{
		int32_t Count = 4096;
		const int32_t *CountAddress() override { return &Count; }
		bool GetInfo(int texnum, FNativeTextureInfo *info) override
		{
			if (texnum <= 0 || texnum >= Count) return false;
			info->DisplayWidth = 64;
			info->LeftOffset = 32;
			return true;
		}
	};

	// 10,000 decals traced onto MAP12's walls from 4 units in front of each one-sided wall's
	// middle, spreading on, the impact limit at its default.
	void BM_SprayMap12Walls(benchmark::State &state)
	{
		FBenchDecalTextures textures;
		TextureService.Install(&textures);
		FLevelLocals level;
		if (!LoadBenchLevel(state, level, std::string(TARVEX_SOURCE_DIR) + "/data/freedoom2.wad", "MAP12"))
		{
			TextureService.Install(nullptr);
			return;
		}
		FDecalTemplate tpl;
		tpl.PicNum = 1;
		for (Side &side : level.sides)
			for (int part = 0; part < 3; part++)
				side.SetTexture(part, FTexHandle(1));
		struct FAim
		{
			Sector *sector;
			DVector3 from;
			double angle;
		};
		std::vector<FAim> aims;
		for (Line &line : level.lines)
		{
			if (line.backsector != nullptr || line.frontsector == nullptr) continue;
			const double len = line.delta.Length();
			if (len < 16) continue;
			const DVector2 normal(line.delta.Y / len, -line.delta.X / len); // towards the front side
			const DVector2 at = line.v1->p + line.delta * 0.5 + normal * 4.0;
			Sector *sector = level.PointInSector(at.X, at.Y);
			aims.push_back({sector, DVector3(at.X, at.Y, sector->floorplane.ZatPoint(at.X, at.Y) + 32),
			                VectorAngle(-normal.X, -normal.Y)});
		}
		int placed = 0;
		for (auto _ : state)
		{
			for (int i = 0; i < 10000; i++)
			{
				const FAim &aim = aims[size_t(i) % aims.size()];
				placed += PlaceDecalAlongTrace(&level, &tpl, aim.sector, aim.from.X, aim.from.Y, aim.from.Z,
				                               aim.angle, 64, false) != nullptr;
			}
			state.PauseTiming();
			level.Thinkers.DestroyAllThinkers(false);
			level.ImpactDecalCount = 0;
			state.ResumeTiming();
		}
		state.counters["placed"] = double(placed) / double(state.iterations());
		level.Thinkers.DestroyAllThinkers(true);
		TextureService.Install(nullptr);
	}
	BENCHMARK(BM_SprayMap12Walls)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
	// Particles in 50 clusters around MAP12's sector centres, drifting slowly and never dying.
	bool FillParticleClusters(benchmark::State &state, FLevelLocals &level, int count)
	{
		if (!LoadBenchLevel(state, level, std::string(TARVEX_SOURCE_DIR) + "/data/freedoom2.wad", "MAP12"))
			return false;
		level.InitParticles(count);
		uint32_t seed = 12345;
		auto next = [&](double lo, double hi)
		{
			seed = seed * 1664525u + 1013904223u;
			return lo + (hi - lo) * (double(seed >> 8) / double(1u << 24));
		};
		const unsigned sectors = level.sectors.Size();
		for (int i = 0; i < count; i++)
		{
			const Sector &s = level.sectors[unsigned(i % 50) * 7 % sectors];
			const DVector2 c = s.centerspot;
			const double z = s.floorplane.ZatPoint(c.X, c.Y) + 32;
			level.SpawnParticle(DVector3(c.X + next(-32, 32), c.Y + next(-32, 32), z),
			                    DVector3(next(-1, 1), next(-1, 1), next(-0.1, 0.1)), DVector3(), 0xff8000,
			                    1 << 30, 1, 2, 0, 0, 0, 0, 0, 0, 0, 1);
		}
		return true;
	}

	void BM_TickParticleClustersMap12(benchmark::State &state)
	{
		FLevelLocals level;
		if (!FillParticleClusters(state, level, int(state.range(0)))) return;
		for (auto _ : state)
			level.TickParticles();
		state.counters["live"] = P_CountParticles(&level);
	}
	BENCHMARK(BM_TickParticleClustersMap12)->Arg(10000)->Arg(65535)->Unit(benchmark::kMicrosecond);

	void BM_LinkParticleClustersMap12(benchmark::State &state)
	{
		FLevelLocals level;
		if (!FillParticleClusters(state, level, 10000)) return;
		for (auto _ : state)
			SubsectorDrawLists.Link(&level);
	}
	BENCHMARK(BM_LinkParticleClustersMap12)->Unit(benchmark::kMicrosecond);
} // namespace

namespace
{
	// 10,000 native visual thinkers spread over MAP12's sectors, drifting; one tic of each.
	void BM_TickVisualThinkersMap12(benchmark::State &state)
	{
		FLevelLocals level;
		if (!LoadBenchLevel(state, level, std::string(TARVEX_SOURCE_DIR) + "/data/freedoom2.wad", "MAP12"))
			return;
		PClassInfo *cls = RUNTIME_CLASS(DVisualThinker);
		const bool wasAbstract = cls->bAbstract;
		cls->bAbstract = false;
		TDynArray<DVisualThinker *> thinkers;
		const unsigned sectors = level.sectors.Size();
		for (int i = 0; i < 10000; i++)
		{
			const Sector &s = level.sectors[unsigned(i) * 7 % sectors];
			DVisualThinker *vt = SpawnVisualThinker(&level, cls);
			vt->PT.Pos = DVector3(s.centerspot.X + (i % 17) - 8, s.centerspot.Y + (i % 13) - 6,
			                      s.floorplane.ZatPoint(s.centerspot.X, s.centerspot.Y) + 32);
			vt->PT.Vel = FVector3(float(i % 5 - 2) / 8, float(i % 3 - 1) / 8, 0);
			vt->PT.Texture = 1;
			thinkers.Push(vt);
		}
		cls->bAbstract = wasAbstract;
		for (auto _ : state)
			for (DVisualThinker *vt : thinkers)
				vt->CallTick();
		state.SetItemsProcessed(state.iterations() * 10000);
		ClearLevel(level);
	}
	BENCHMARK(BM_TickVisualThinkersMap12)->Unit(benchmark::kMicrosecond);
} // namespace
