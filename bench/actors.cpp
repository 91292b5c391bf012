// The play simulation's actor core on freedoom2 MAP12, the largest Freedoom map: SetOrigin of
// linked actors (unlink, move, link into sector and blocks), traces of 2048 units through the
// blockmap, the tic of 10,000 actors idling in their states (off the map, or standing on its
// floors) beside the bare thinker walk of the same number of plain thinkers, and 1,000 walkers
// moving through the map with the position checks they make.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actortic.h"
#include "simulation/records/blocklink.h"
#include "simulation/actors/pathtraverse.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/actors/linetrace.h"
#include "simulation/actors/sight.h"
#include "framework/utility/detmath.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "levelbench.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/playsimservice.h"
#include "simulation/records/secnode.h"
#include "simulation/world/teleporters.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/actors/worldlinks.h"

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
		// The spots are drawn before the clock starts, so the figure holds the move alone.
		std::vector<DVector2> spots(1 << 13);
		for (DVector2 &spot : spots)
		{
			spot.X = rng.Next(x0, x1);
			spot.Y = rng.Next(y0, y1);
		}
		size_t actor = 0, next = 0;
		for (auto _ : state)
		{
			const DVector2 &spot = spots[next];
			actors[actor]->SetOrigin(spot.X, spot.Y, 0, true);
			// Wrapping by compare: a division per move would show in the figure.
			if (++actor == actors.size()) actor = 0;
			if (++next == spots.size()) next = 0;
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
	// the next one), or as many bare thinkers: per-actor time is the figure divided by 10,000,
	// and the counter time_an_actor. Argument 0: the bare thinkers; 1: actors outside the map (no
	// sector, no blocks); 2: actors standing on MAP12's floors at spots spread over the map,
	// linked into their sectors and blocks, every second one solid (the decorations) and the
	// others not (the items).
	void BM_TickIdleActors(benchmark::State &state)
	{
		const int kind = int(state.range(0));
		FLevelLocals level;
		if (!LoadMap12(state, level)) return;
		Actors_InstallTickService();
		if (kind == 2) Actors_InstallLinkService();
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
		FPositions rng;
		const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
		const double x1 = x0 + 128.0 * level.blockmapWidth, y1 = y0 + 128.0 * level.blockmapHeight;
		for (int i = 0; i < ActorCount; i++)
		{
			if (kind == 0)
			{
				level.NewThinker(RUNTIME_CLASS(DThinker));
				continue;
			}
			auto *a = static_cast<AActor *>(level.NewThinker(RUNTIME_CLASS(AActor)));
			if (kind == 1)
			{
				a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			}
			else
			{
				a->radius = 20;
				a->Height = 56;
				a->renderradius = -1;
				if (i % 2 == 0) a->flags |= AF1_SOLID;
				a->MaxStepHeight = a->MaxDropOffHeight = 24;
				a->MaxSlopeSteepness = 46342 / 65536.0;
				a->Gravity = a->Friction = 1;
				a->SetOrigin(rng.Next(x0, x1), rng.Next(y0, y1), 0, false);
				a->SetOrigin(a->pos.X, a->pos.Y, a->floorz, false);
			}
			a->SetState(&states[i % 2]);
		}
		// The first tics start the actors and settle those placed off the map's sectors.
		for (int i = 0; i < 2; i++)
			level.Thinkers.RunThinkers(&level);
		for (auto _ : state)
		{
			level.Thinkers.RunThinkers(&level);
			level.time++;
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * ActorCount);
		state.counters["time_an_actor"] =
		    benchmark::Counter(double(state.iterations()) * ActorCount,
		                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
		level.FreeLevel(true);
	}
	BENCHMARK(BM_TickIdleActors)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);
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
			AActor *a = walkers[i];
			benchmark::DoNotOptimize(a->CheckPosition(DVector2(a->pos.X + 4, a->pos.Y), tm));
			if (++i == walkers.size()) i = 0;
		}
		level.FreeLevel(true);
	}
	BENCHMARK(BM_CheckPositionAtWalkers);
	// A seeded point of the blockmap's area inside a sector with room for a 56-unit actor, on
	// its floor.
	struct FSectorSpot
	{
		DVector3 pos;
		Sector *sector;
	};
	FSectorSpot RandomSectorSpot(FLevelLocals &level, FPositions &rng)
	{
		const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
		const double x1 = x0 + 128.0 * level.blockmapWidth, y1 = y0 + 128.0 * level.blockmapHeight;
		for (;;)
		{
			const double x = rng.Next(x0, x1), y = rng.Next(y0, y1);
			Sector *s = level.PointInSector(x, y);
			const double floor = s->floorplane.ZatPoint(x, y);
			if (s->ceilingplane.ZatPoint(x, y) - floor >= 56) return FSectorSpot{DVector3(x, y, floor), s};
		}
	}

	// Sight checks between seeded pairs of points inside sectors with room for a 56-unit actor
	// (eye at 42): all pairs, or pairs at most 1,024 apart, with the REJECT table emptied or
	// the map's own. Two actors are moved from pair to pair; the figure is per check.
	void SightBench(benchmark::State &state, bool nearOnly, bool withReject)
	{
		FLevelLocals level;
		if (!LoadMap12(state, level)) return;
		FPositions rng;
		using FSpot = FSectorSpot;
		auto spot = [&]() { return RandomSectorSpot(level, rng); };
		std::vector<std::pair<FSpot, FSpot>> pairs;
		while (pairs.size() < 200000)
		{
			const FSpot a = spot(), b = spot();
			if (nearOnly && std::hypot(a.pos.X - b.pos.X, a.pos.Y - b.pos.Y) > 1024) continue;
			pairs.push_back({a, b});
		}
		if (!withReject) level.rejectMatrix.Clear();
		AActor *actors[2];
		for (AActor *&a : actors)
		{
			a = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
			a->Level = &level;
			a->Height = 56;
			a->radius = 20;
			a->RenderStyle = LegacyRenderStyleTable[1];
			a->Alpha = 1;
		}
		size_t i = 0;
		int64_t seen = 0;
		for (auto _ : state)
		{
			const auto &[from, to] = pairs[i++ % pairs.size()];
			actors[0]->pos = from.pos;
			actors[0]->CurSector = from.sector;
			actors[1]->pos = to.pos;
			actors[1]->CurSector = to.sector;
			seen += CheckSight(actors[0], actors[1]);
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		state.counters["seen"] = benchmark::Counter(double(seen), benchmark::Counter::kAvgIterations);
		for (AActor *a : actors)
			a->Destroy();
		level.FreeLevel(true);
	}
	void BM_SightMap12(benchmark::State &state)
	{
		SightBench(state, false, false);
	}
	BENCHMARK(BM_SightMap12);
	void BM_SightMap12Near(benchmark::State &state)
	{
		SightBench(state, true, false);
	}
	BENCHMARK(BM_SightMap12Near);
	void BM_SightMap12Reject(benchmark::State &state)
	{
		SightBench(state, false, true);
	}
	BENCHMARK(BM_SightMap12Reject);

	// A noise alert from a spot of MAP12 among 1,000 actors: the flood through every sector it
	// reaches, each one's thing list told who made the noise.
	void BM_SoundAlertMap12(benchmark::State &state)
	{
		FLevelLocals level;
		if (!LoadMap12(state, level)) return;
		Actors_InstallLinkService();
		FPositions rng;
		LinkActorsAtRandom(level, rng, 1000);
		std::vector<AActor *> emitters = LinkActorsAtRandom(level, rng, 64);
		size_t i = 0, reached = 0;
		for (auto _ : state)
		{
			AActor *emitter = emitters[i++ % emitters.size()];
			emitter->SoundAlert(emitter);
			reached += emitter->CurSector->SoundTarget == emitter;
		}
		benchmark::DoNotOptimize(reached);
		state.SetItemsProcessed(int64_t(state.iterations()));
		level.FreeLevel(true);
	}
	BENCHMARK(BM_SoundAlertMap12)->Unit(benchmark::kMicrosecond);
	// Line traces of 2048 units from points inside sectors, random angle, pitch within 10
	// degrees: lines only, or with 1,000 shootable actors linked at random. Per trace.
	void LineTraceBench(benchmark::State &state, bool withActors)
	{
		FLevelLocals level;
		if (!LoadMap12(state, level)) return;
		Actors_InstallLinkService();
		FPositions rng;
		if (withActors)
		{
			for (AActor *a : LinkActorsAtRandom(level, rng, 1000))
				a->flags |= AF1_SHOOTABLE;
		}
		struct FShot
		{
			DVector3 start, dir;
			Sector *sector;
		};
		std::vector<FShot> shots;
		while (shots.size() < 10000)
		{
			const FSectorSpot spot = RandomSectorSpot(level, rng);
			const double angle = rng.Next(0, 6.283185307179586),
			             pitch = rng.Next(-0.17453292519943295, 0.17453292519943295);
			shots.push_back({spot.pos + DVector3(0, 0, 41),
			                 DVector3(std::cos(angle) * std::cos(pitch), std::sin(angle) * std::cos(pitch),
			                          std::sin(pitch)),
			                 spot.sector});
		}
		size_t i = 0;
		int64_t hits = 0;
		FTraceResults res;
		const uint32_t mask = withActors ? uint32_t(AF1_SHOOTABLE) : 0;
		for (auto _ : state)
		{
			const FShot &shot = shots[i++ % shots.size()];
			hits += Trace(shot.start, shot.sector, shot.dir, 2048, mask, 0, nullptr, res);
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		state.counters["hit"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
		level.FreeLevel(true);
	}
	void BM_LineTraceMap12(benchmark::State &state)
	{
		LineTraceBench(state, false);
	}
	BENCHMARK(BM_LineTraceMap12);
	void BM_LineTraceMap12Actors(benchmark::State &state)
	{
		LineTraceBench(state, true);
	}
	BENCHMARK(BM_LineTraceMap12Actors);

	// One touching-sector rebuild of radius 32 for linked actors standing all over the map, as
	// every moving actor makes each tic: the nodes it reaches again are reused, so nothing is
	// allocated once the first rebuilds ran.
	void BM_BuildTouchingSectorList(benchmark::State &state)
	{
		FLevelLocals level;
		if (!LoadMap12(state, level)) return;
		Actors_InstallLinkService();
		FPositions rng;
		std::vector<AActor *> actors = LinkActorsAtRandom(level, rng, 1000);
		for (AActor *a : actors)
			a->radius = 32;
		size_t i = 0;
		for (auto _ : state)
		{
			AActor *a = actors[i++ % actors.size()];
			a->touchingSectors =
			    a->BuildTouchingSectorList(a->touchingSectors, &Sector::touching_thinglist, 32);
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		level.FreeLevel(true);
	}
	BENCHMARK(BM_BuildTouchingSectorList);

	// Lands every teleport, relinking the actor as the actors' placement will.
	class FRelinkingPlaySim : public FNullPlaySimService
	{
	public:
		Sector *SectorAt(FLevelLocals *level, const DVector2 &pos) override
		{
			const Subsector *sub = level->FindSubsectorAt(pos.X, pos.Y);
			return sub != nullptr ? sub->sector : nullptr;
		}
		bool TeleportMove(AActor *actor, const DVector3 &pos, bool, bool) override
		{
			FLinkContext ctx;
			actor->UnlinkFromWorld(&ctx);
			actor->pos = pos;
			actor->LinkToWorld(&ctx);
			return true;
		}
	};

	// EV_Teleport of one actor to a spot with a thing ID in turn between two spots of MAP12, the
	// destination choice, the height rule and the relink included.
	void BM_EVTeleport(benchmark::State &state)
	{
		FLevelLocals level;
		if (!LoadMap12(state, level)) return;
		Actors_InstallLinkService();
		FRelinkingPlaySim placer;
		PlaySimService.Install(&placer);
		PClassInfo *dest = PClassInfo::FindClass("TeleportDest");
		if (dest == nullptr)
			dest =
			    RUNTIME_CLASS(AActor)->CreateDerivedClass(FName("TeleportDest"), RUNTIME_CLASS(AActor)->Size);
		FPositions rng;
		std::vector<AActor *> spots = LinkActorsAtRandom(level, rng, 2);
		std::vector<AActor *> spotsOfClass;
		for (int i = 0; i < 2; i++)
		{
			auto *spot = static_cast<AActor *>(level.NewThinker(dest));
			spot->radius = 20;
			spot->Height = 56;
			spot->renderradius = -1;
			spot->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			spot->SetOrigin(spots[i]->pos.X, spots[i]->pos.Y, 0, false);
			spot->ChangeTid(100 + i);
			spotsOfClass.push_back(spot);
		}
		AActor *traveller = LinkActorsAtRandom(level, rng, 1)[0];
		traveller->player = nullptr;
		int i = 0;
		for (auto _ : state)
		{
			if (!EV_Teleport(&level, 100 + (i++ & 1), 0, nullptr, 0, traveller, 0))
			{
				state.SkipWithError("the teleport failed");
				break;
			}
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		PlaySimService.Install(nullptr);
		level.FreeLevel(true);
	}
	BENCHMARK(BM_EVTeleport);
} // namespace
