// The play simulation's actor core on freedoom2 MAP12, the largest Freedoom map: SetOrigin of
// linked actors (unlink, move, link into sector and blocks), traces of 2048 units through the
// blockmap, the tic of 10,000 actors idling in their states beside the bare thinker walk of
// the same number of plain thinkers, and 1,000 walkers moving through the map with the position
// checks they make.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "actor.h"
#include "actors/states.h"
#include "actortic.h"
#include "pathtraverse.h"
#include "positioncheck.h"
#include "detmath.h"
#include "c_cvars.h"
#include "dobjtype.h"
#include "engineerrors.h"
#include "filesystem.h"
#include "levelbench.h"
#include "levellocals.h"
#include "types.h"
#include "worldlinks.h"

namespace
{
	constexpr int ActorCount = 10000;

	// A fixed pseudo-random walk over the blockmap's area, the same on every run.
	struct FPositions
	{
		uint32_t seed = 12345;
		double Next(double lo, double hi)
		{
			seed = seed * 1664525u + 1013904223u;
			return lo + (hi - lo) * (double(seed >> 8) / double(1u << 24));
		}
	};

	bool LoadMap12(benchmark::State &state, FLevelLocals &level)
	{
		return LoadBenchLevel(state, level, std::string(TARVEX_SOURCE_DIR) + "/data/freedoom2.wad", "MAP12");
	}

	// Actors of radius 20 linked at random points of the blockmap's area.
	std::vector<AActor *> LinkActorsAtRandom(FLevelLocals &level, FPositions &rng, int count)
	{
		const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
		const double x1 = x0 + 128.0 * level.blockmapWidth, y1 = y0 + 128.0 * level.blockmapHeight;
		std::vector<AActor *> actors;
		for (int i = 0; i < count; i++)
		{
			auto *a = static_cast<AActor *>(level.NewThinker(RUNTIME_CLASS(AActor)));
			a->radius = 20;
			a->Height = 56;
			a->renderradius = -1;
			a->SetOrigin(rng.Next(x0, x1), rng.Next(y0, y1), 0, false);
			actors.push_back(a);
		}
		return actors;
	}

	void BM_SetOrigin(benchmark::State &state)
	{
		FLevelLocals level;
		if (!LoadMap12(state, level)) return;
		Actors_InstallLinkService();
		FPositions rng;
		const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
		const double x1 = x0 + 128.0 * level.blockmapWidth, y1 = y0 + 128.0 * level.blockmapHeight;
		const std::vector<AActor *> actors = LinkActorsAtRandom(level, rng, ActorCount);
		size_t i = 0;
		for (auto _ : state)
		{
			AActor *a = actors[i++ % actors.size()];
			a->SetOrigin(rng.Next(x0, x1), rng.Next(y0, y1), 0, true);
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		level.FreeLevel(true);
	}
	BENCHMARK(BM_SetOrigin);

	// Traces of 2048 units from random points in random directions, lines and 1,000 actors,
	// every intercept handed out: the figure is per trace.
	void BM_Trace2048(benchmark::State &state)
	{
		FLevelLocals level;
		if (!LoadMap12(state, level)) return;
		Actors_InstallLinkService();
		FPositions rng;
		const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
		const double x1 = x0 + 128.0 * level.blockmapWidth, y1 = y0 + 128.0 * level.blockmapHeight;
		LinkActorsAtRandom(level, rng, 1000);
		struct FTrace
		{
			double x, y, dx, dy;
		};
		std::vector<FTrace> traces;
		for (int i = 0; i < 10000; i++)
		{
			const double angle = rng.Next(0, 6.283185307179586);
			traces.push_back(
			    {rng.Next(x0, x1), rng.Next(y0, y1), std::cos(angle) * 2048, std::sin(angle) * 2048});
		}
		size_t i = 0;
		int64_t intercepts = 0;
		for (auto _ : state)
		{
			const FTrace &t = traces[i++ % traces.size()];
			FPathTraverse trav(&level, t.x, t.y, t.dx, t.dy, PT_ADDLINES | PT_ADDTHINGS | PT_DELTA);
			while (trav.Next() >= 0)
				intercepts++;
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		state.counters["intercepts"] =
		    benchmark::Counter(double(intercepts), benchmark::Counter::kAvgIterations);
		level.FreeLevel(true);
	}
	BENCHMARK(BM_Trace2048)->Unit(benchmark::kMicrosecond);

	// 10,000 actors ticking in Spawn-like states (mostly counting down, now and then entering
	// the next one), or as many bare thinkers: per-actor time is the figure divided by 10,000.
	void BM_TickIdleActors(benchmark::State &state)
	{
		const bool actors = state.range(0) != 0;
		FLevelLocals level;
		if (!LoadMap12(state, level)) return;
		Actors_InstallTickService();
		static FState states[2];
		for (FState &s : states)
		{
			s.UseFlags = SUF_ACTOR;
			s.sprite = 10;
		}
		states[0].Tics = 6;
		states[0].NextState = &states[1];
		states[1].Tics = 4;
		states[1].TicRange = 3;
		states[1].NextState = &states[0];
		for (int i = 0; i < ActorCount; i++)
		{
			if (actors)
			{
				auto *a = static_cast<AActor *>(level.NewThinker(RUNTIME_CLASS(AActor)));
				a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
				a->SetState(&states[i % 2]);
			}
			else
			{
				level.NewThinker(RUNTIME_CLASS(DThinker));
			}
		}
		for (auto _ : state)
		{
			level.Thinkers.RunThinkers(&level);
			level.time++;
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * ActorCount);
		level.FreeLevel(true);
	}
	BENCHMARK(BM_TickIdleActors)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
	// 1,000 monsters (radius 20, height 56, speed 8) at free random spots, each choosing a new
	// direction when it was blocked.
	std::vector<AActor *> PlaceWalkers(FLevelLocals &level, FPositions &rng)
	{
		static FState standing;
		standing.Tics = -1;
		standing.UseFlags = SUF_ACTOR;
		standing.sprite = 10;
		const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
		const double x1 = x0 + 128.0 * level.blockmapWidth, y1 = y0 + 128.0 * level.blockmapHeight;
		std::vector<AActor *> walkers;
		while (walkers.size() < 1000)
		{
			auto *a = static_cast<AActor *>(level.NewThinker(RUNTIME_CLASS(AActor)));
			a->radius = 20;
			a->Height = 56;
			a->renderradius = -1;
			a->flags |= AF1_SOLID | AF1_SHOOTABLE;
			a->flags3 |= AF3_ISMONSTER;
			a->MaxStepHeight = a->MaxDropOffHeight = 24;
			a->MaxSlopeSteepness = 46342 / 65536.0;
			a->Gravity = a->Friction = 1;
			a->SetOrigin(rng.Next(x0, x1), rng.Next(y0, y1), 0, false);
			a->SetOrigin(a->pos.X, a->pos.Y, a->floorz, false);
			if (!a->CheckPosition(DVector2(a->pos.X, a->pos.Y)))
			{
				a->Destroy();
				continue;
			}
			a->SetState(&standing);
			a->angle = -1;
			walkers.push_back(a);
		}
		return walkers;
	}

	void Steer(AActor *a, FPositions &rng)
	{
		if (a->angle < 0 || (a->Vel.X == 0 && a->Vel.Y == 0)) a->angle = std::floor(rng.Next(0, 360));
		const uint32_t bam = det_BinaryAngle(a->angle * det_DegToBam);
		a->Vel.X = 8 * FQuarterSineTable::Cos(bam);
		a->Vel.Y = 8 * FQuarterSineTable::Sin(bam);
	}

	void BM_Walkers1000Map12(benchmark::State &state)
	{
		FLevelLocals level;
		if (!LoadMap12(state, level)) return;
		Actors_InstallLinkService();
		Actors_InstallTickService();
		FPositions rng;
		std::vector<AActor *> walkers = PlaceWalkers(level, rng);
		for (auto _ : state)
		{
			for (AActor *a : walkers)
				Steer(a, rng);
			level.Thinkers.RunThinkers(&level);
			level.time++;
			level.maptime++;
		}
		level.FreeLevel(true);
	}
	BENCHMARK(BM_Walkers1000Map12)->Unit(benchmark::kMillisecond);

	void BM_CheckPositionAtWalkers(benchmark::State &state)
	{
		FLevelLocals level;
		if (!LoadMap12(state, level)) return;
		Actors_InstallLinkService();
		FPositions rng;
		std::vector<AActor *> walkers = PlaceWalkers(level, rng);
		FCheckPosition tm;
		size_t i = 0;
		for (auto _ : state)
		{
			AActor *a = walkers[i++ % walkers.size()];
			benchmark::DoNotOptimize(a->CheckPosition(DVector2(a->pos.X + 4, a->pos.Y), tm));
		}
		level.FreeLevel(true);
	}
	BENCHMARK(BM_CheckPositionAtWalkers);
} // namespace
