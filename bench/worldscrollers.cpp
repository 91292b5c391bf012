// Benchmark of the scrollers: one tic of 10,000 scrollers on a generated grid, a quarter each
// wall, floor, ceiling and accelerating displacement floor scrollers.
#include <benchmark/benchmark.h>

#include "benchcheck.h"
#include "gridlevel.h"
#include "levellocals.h"
#include "memory.h"
#include "scrollers.h"
#include "types.h"
#include "worldservice.h"

namespace
{
	// Sets up the class registry and the world service behind separate checks, so a repeated call,
	// or one made after either already exists, does not install it twice.
	void EnsureWorld()
	{
		if (RUNTIME_CLASS(DObject) == nullptr)
		{
			PClassInfo::StaticInit();
			InitBasicTypes();
		}
		if (WorldService.IsNull()) World_InstallService();
	}

	constexpr int GridSide = 100; // 10,000 cells, one scroller each

	void StartScrollers(FLevelLocals *level)
	{
		// Side i is put on line i, so the grid must have at least as many lines as sectors.
		const int cells = int(level->sectors.Size());
		// Sized in full before the loop, because the lines keep pointers into this array and a
		// later resize could move its elements.
		level->sides.Resize(cells);
		for (int i = 0; i < cells; i++)
		{
			Side &side = level->sides[i];
			side.sidenum = i;
			side.linedef = &level->lines[i];
			side.sector = level->lines[i].frontsector;
			level->lines[i].sidedef[0] = &side;
		}
		for (int i = 0; i < cells; i++)
		{
			Sector *sec = &level->sectors[i];
			switch (i % 4)
			{
			case 0:
				CreateScroller(level, DScroller::sc_side, nullptr, nullptr, &level->sides[i], 0, 1, 0.5);
				break;
			case 1:
				sec->planes[SECTOR_FLOOR].angle = 30;
				CreateScroller(level, DScroller::sc_floor, nullptr, sec, nullptr, 0, 0.5, 1);
				break;
			case 2:
				CreateScroller(level, DScroller::sc_ceiling, nullptr, sec, nullptr, 0, -1, 0);
				break;
			// Cell 3 passes sector 4 as its control sector; the modulo wraps the last cell, 9,999,
			// round to sector 0.
			default:
				CreateScroller(level, DScroller::sc_floor, &level->sectors[(i + 1) % cells], sec, nullptr, 1,
				               1, 1);
				break;
			}
		}
		level->Thinkers.RunThinkers(level); // out of the fresh lists
	}

	// One tic of 10,000 scrollers. A tic allocates nothing.
	void BM_TenThousandScrollersOneTic(benchmark::State &state)
	{
		EnsureWorld();
		{
			worldtest::FGridLevel grid(GridSide);
			StartScrollers(&grid.level);
			int64_t allocated = 0;
			for (auto _ : state)
			{
				// Read on both sides of the tic, so allocations made while building the level stay
				// out of the sum.
				const int64_t before = HeapBytesAllocated.load(std::memory_order_relaxed);
				grid.level.Thinkers.RunThinkers(&grid.level);
				allocated += HeapBytesAllocated.load(std::memory_order_relaxed) - before;
			}
			if (!CheckResult(state, allocated, 0, "bytes allocated by the tics")) return;
			// Must run inside this block, while the grid whose sides and sectors the scrollers
			// were given still exists.
			grid.level.Thinkers.DestroyAllThinkers(true);
		}
		state.SetItemsProcessed(state.iterations() * GridSide * GridSide);
	}
	BENCHMARK(BM_TenThousandScrollersOneTic)->Unit(benchmark::kMicrosecond);
} // namespace
