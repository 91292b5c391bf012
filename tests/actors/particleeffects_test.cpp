// The built-in particle effects: sparks and splashes by kind, the trails, fountains and sparkle of
// moving actors, the thinker run's effects pass (which also clears the marks for new lights),
// and every effect stopping at an empty pool.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/actortickservice.h"
#include "simulation/actors/hitscan.h"
#include "framework/console/cvars.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/lightservice.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "simulation/records/particle.h"
#include "simulation/actors/particleeffects.h"
#include "simulation/actors/particles.h"

EXTERN_CVAR(Int, cl_rockettrails);

namespace
{
	template <class F> void ForEachParticle(FLevelLocals &level, F f)
	{
		for (uint16_t i = level.ActiveParticles; i != NO_PARTICLE; i = level.Particles[i].TNext)
			f(level.Particles[i]);
	}

	AActor *Mover(FLevelLocals &level)
	{
		ObjTest::EnsureObjectModel();
		auto *a = static_cast<AActor *>(level.NewThinker(RUNTIME_CLASS(AActor)));
		a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		a->pos = DVector3(100, 50, 10);
		a->radius = 8;
		a->Height = 16;
		a->Vel = DVector3(10, 0, 0);
		a->effects = 0;
		a->fountaincolor = 0;
		return a;
	}
} // namespace

TEST(ParticleEffects, SparksAndSplashesByKind)
{
	FLevelLocals level;
	level.InitParticles(1000);
	DrawSplash(&level, 10, DVector3(0, 0, 0), 0, 0);
	EXPECT_EQ(P_CountParticles(&level), 0) << "only kind 1 draws sparks";
	DrawSplash(&level, 10, DVector3(0, 0, 64), 0, 1);
	EXPECT_EQ(P_CountParticles(&level), 10);
	ForEachParticle(level, [](const FParticle &p) { EXPECT_LE(p.Pos.Z, 64); });
	level.ClearParticles();

	struct Case
	{
		uint32_t kind;
		bool drifts;
	};
	for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{0x906030, true}})
	{
		SCOPED_TRACE(c.kind);
		level.ClearParticles();
		SpawnParticleSplash(&level, 40, DVector3(0, 0, 0), 0, c.kind, 90);
		ASSERT_EQ(P_CountParticles(&level), 40);
		bool anyDrift = false;
		ForEachParticle(level,
		                [&](const FParticle &p)
		                {
			                EXPECT_EQ(p.TTL, 12);
			                EXPECT_EQ(p.Size, 4);
			                if (p.Vel.X != 0 || p.Vel.Y != 0) anyDrift = true;
		                });
		EXPECT_EQ(anyDrift, c.drifts);
	}
	// A colour kind pairs the colour with a third of it.
	bool sawDark = false;
	ForEachParticle(level, [&](const FParticle &p) { sawDark |= (p.Color & 0xffffff) == 0x302010; });
	EXPECT_TRUE(sawDark);
}

TEST(ParticleEffects, TrailsFollowTheSettingAndFountainsTheTime)
{
	maptest::EnsureCVars();
	FLevelLocals level;
	level.InitParticles(1000);
	AActor *rocket = Mover(level);
	*cl_rockettrails = 1;
	RunActorEffects(rocket, AEF_ROCKETTRAIL);
	EXPECT_EQ(P_CountParticles(&level), 7); // the flame and six puffs
	// Behind the rocket: it flies towards +x.
	ForEachParticle(level, [](const FParticle &p) { EXPECT_LT(p.Pos.X, 100); });
	level.ClearParticles();
	RunActorEffects(rocket, AEF_GRENADETRAIL);
	EXPECT_EQ(P_CountParticles(&level), 6);
	level.ClearParticles();
	*cl_rockettrails = 2; // bit 0 clear
	RunActorEffects(rocket, AEF_ROCKETTRAIL | AEF_GRENADETRAIL);
	EXPECT_EQ(P_CountParticles(&level), 0);
	*cl_rockettrails = 1;

	rocket->fountaincolor = 9; // past the table: black
	level.time = 2;
	RunActorEffects(rocket, 0);
	EXPECT_EQ(P_CountParticles(&level), 0) << "fountains spray on odd tics";
	level.time = 3;
	for (int i = 0; i < 20; i++)
		RunActorEffects(rocket, 0);
	EXPECT_EQ(P_CountParticles(&level), 20);
	ForEachParticle(level,
	                [](const FParticle &p)
	                {
		                EXPECT_EQ(p.Color & 0xffffff, 0u);
		                EXPECT_EQ(p.Pos.Z, 10 + 16 + 1);
	                });
	level.Thinkers.DestroyAllThinkers(true);
}

TEST(ParticleEffects, EveryEffectStopsAtAnEmptyPool)
{
	FLevelLocals level;
	level.InitParticles(100);
	AActor *a = Mover(level);
	a->fountaincolor = 3;
	level.time = 1;
	DrawSplash(&level, 150, DVector3(), 0, 1);
	EXPECT_EQ(P_CountParticles(&level), 100);
	SpawnParticleSplash(&level, 10, DVector3(), 1, 1, 0);
	RunActorEffects(a, AEF_ROCKETTRAIL | AEF_GRENADETRAIL | AEF_RESPAWNINVUL);
	SpawnDisconnectParticles(a);
	EXPECT_EQ(P_CountParticles(&level), 100);
	level.ClearParticles();
	SpawnDisconnectParticles(a);
	EXPECT_EQ(P_CountParticles(&level), 64);
	level.Thinkers.DestroyAllThinkers(true);
}

TEST(ParticleEffects, TheThinkerRunSpraysForActorsWithEffectsUnlessFrozen)
{
	FLevelLocals level;
	level.InitParticles(1000);
	AActor *a = Mover(level);
	Mover(level); // no effects: nothing
	a->effects = AEF_GRENADETRAIL;
	P_RunActorEffectsPass(&level);
	EXPECT_EQ(P_CountParticles(&level), 6);
	level.frozen = 1;
	P_RunActorEffectsPass(&level);
	EXPECT_EQ(P_CountParticles(&level), 6);
	level.frozen = 0;
	level.Thinkers.DestroyAllThinkers(true);
	// The thinker run hands the level to the tick service once every thinker has ticked.
	struct FCounting : FNullActorTickService
	{
		int Calls = 0;
		void AfterThinkers(FLevelLocals *) override { Calls++; }
	} counting;
	FActorTickService *old = &*ActorTickService;
	ActorTickService.Install(&counting);
	level.Thinkers.RunThinkers(&level);
	ActorTickService.Install(old);
	EXPECT_EQ(counting.Calls, 1);
}

namespace
{
	// The lights of the actors asked to update them, in the order asked.
	struct FRecordingLights : FLightService
	{
		std::vector<AActor *> Updated;
		bool LightsUpdated(FLevelLocals *) override { return true; }
		void UpdateAttachedLights(AActor *actor) override { Updated.push_back(actor); }
	};
} // namespace

// The effects pass clears the marks for new lights in its walk: the marked actors' lights are
// updated in the order of the lists (a later statnum after an earlier one), each once, and the
// effects are sprayed as without marks. A frozen level leaves both to the thinker run, which
// clears the marks in the same order itself.
TEST(ParticleEffects, TheEffectsPassUpdatesTheMarkedActorsLightsInListOrder)
{
	FLevelLocals level;
	level.InitParticles(1000);
	AActor *late = Mover(level);
	late->ChangeStatNum(STAT_DEFAULT + 1);
	AActor *first = Mover(level);
	AActor *unmarked = Mover(level);
	AActor *second = Mover(level);
	first->effects = AEF_GRENADETRAIL;
	FRecordingLights lights;
	FLightService *oldLights = &*LightService;
	LightService.Install(&lights);
	const auto mark = [&]
	{
		for (AActor *a : {late, first, second})
			a->flags8 |= AF8_LIGHTSDIRTY;
	};
	mark();
	EXPECT_TRUE(P_RunActorEffectsPassClearingLightMarks(&level, true));
	EXPECT_EQ(lights.Updated, (std::vector<AActor *>{first, second, late}));
	EXPECT_EQ(P_CountParticles(&level), 6);
	for (AActor *a : {late, first, unmarked, second})
		EXPECT_FALSE(a->flags8 & AF8_LIGHTSDIRTY);

	// Lights not kept this tic: the marks go all the same.
	lights.Updated.clear();
	mark();
	EXPECT_TRUE(P_RunActorEffectsPassClearingLightMarks(&level, false));
	EXPECT_TRUE(lights.Updated.empty());
	EXPECT_FALSE(late->flags8 & AF8_LIGHTSDIRTY);

	mark();
	level.ClearParticles();
	level.frozen = 1;
	EXPECT_FALSE(P_RunActorEffectsPassClearingLightMarks(&level, true));
	EXPECT_TRUE(lights.Updated.empty());
	EXPECT_TRUE(first->flags8 & AF8_LIGHTSDIRTY);
	EXPECT_EQ(P_CountParticles(&level), 0);
	// The thinker run with a tick service that leaves the marks to it (the null one ticks no
	// actor).
	FActorTickService *oldTick = &*ActorTickService;
	ActorTickService.Install(&NullActorTickService);
	level.Thinkers.ActorLightsPending = true;
	level.Thinkers.RunThinkers(&level);
	ActorTickService.Install(oldTick);
	EXPECT_EQ(lights.Updated, (std::vector<AActor *>{first, second, late}));
	EXPECT_FALSE(second->flags8 & AF8_LIGHTSDIRTY);
	LightService.Install(oldLights);
	level.frozen = 0;
	level.Thinkers.DestroyAllThinkers(true);
}

namespace
{
	// A straight rail from (0, 0, 0) along +x of `length`, or, with `portalAt`, one that crosses a
	// portal there and carries on from (1000, 0, 0).
	TDynArray<FRailSegment> Rail(double length, double portalAt = 0)
	{
		TDynArray<FRailSegment> trail;
		const DVector3 dir(1, 0, 0);
		trail.Push({DVector3(0, 0, 0), DVector3(0, 0, 0), dir});
		if (portalAt > 0)
		{
			trail.Push({DVector3(portalAt, 0, 0), DVector3(1000, 0, 0), dir});
			trail.Push(
			    {DVector3(1000 + length - portalAt, 0, 0), DVector3(1000 + length - portalAt, 0, 0), dir});
		}
		else
			trail.Push({DVector3(length, 0, 0), DVector3(length, 0, 0), dir});
		return trail;
	}

	struct FRailCount
	{
		int spiral = 0, core = 0;
	};
	// Spiral particles are size 3, core particles size 2.
	FRailCount CountRail(FLevelLocals &level)
	{
		FRailCount c;
		ForEachParticle(level,
		                [&](const FParticle &p)
		                {
			                if (p.Size == 3) c.spiral++;
			                if (p.Size == 2) c.core++;
		                });
		return c;
	}
} // namespace

EXTERN_CVAR(Bool, r_rail_smartspiral);
EXTERN_CVAR(Int, r_rail_spiralsparsity);
EXTERN_CVAR(Int, r_rail_trailsparsity);

TEST(ParticleEffects, RailTrailsDrawASpiralAndACoreAlongTheirPieces)
{
	maptest::EnsureCVars();
	FLevelLocals level;
	level.InitParticles(5000);
	AActor *shooter = Mover(level);
	struct Case
	{
		const char *what;
		double length;
		int color1, color2;
		bool smart;
		int spiralSparsity;
		int spiral, core;
	} cases[] = {
	    {"shorter than one step: nothing", 2.9, 0, 0, false, 1, 0, 0},
	    {"300 units: a particle each 3 units of both", 300, 0, 0, false, 1, 100, 100},
	    {"no spiral colour", 300, -1, 0, false, 1, 0, 100},
	    {"no core colour", 300, 0, -1, false, 1, 100, 0},
	    {"smart spiral with a core: only the core", 300, 0x0000ff, 0xffffff, true, 1, 0, 100},
	    {"smart spiral without a core", 300, 0x0000ff, -1, true, 1, 100, 0},
	    {"spiral sparsity 2: every other step, to the end", 300, 0, -1, false, 2, 51, 0},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		level.ClearParticles();
		*r_rail_smartspiral = c.smart;
		*r_rail_spiralsparsity = c.spiralSparsity;
		DrawRailTrail(shooter, Rail(c.length), c.color1, c.color2, 0, 0, nullptr, 0, 1, 1, 0, 0, 270);
		const FRailCount n = CountRail(level);
		EXPECT_EQ(n.spiral, c.spiral);
		EXPECT_EQ(n.core, c.core);
	}
	*r_rail_smartspiral = false;
	*r_rail_spiralsparsity = 1;

	// The spiral circles the line at radius 3; the core stays on it without a deviation and
	// lasts 33 tics, the spiral 35; given colours are used as they are.
	level.ClearParticles();
	DrawRailTrail(shooter, Rail(90), 0x00ff00, 0xff0000, 0, 8, nullptr, 0, 1, 0, 0, 0, 270);
	ForEachParticle(level,
	                [](const FParticle &p)
	                {
		                const double r = std::sqrt(p.Pos.Y * p.Pos.Y + p.Pos.Z * p.Pos.Z);
		                EXPECT_TRUE(p.Flags & SPF_FULLBRIGHT);
		                if (p.Size == 3)
		                {
			                EXPECT_NEAR(r, 3, 1e-6);
			                EXPECT_EQ(p.TTL, 35);
			                EXPECT_EQ(p.Color & 0xffffff, 0x00ff00u);
		                }
		                else
		                {
			                EXPECT_EQ(r, 0);
			                EXPECT_EQ(p.TTL, 33);
			                EXPECT_EQ(p.Color & 0xffffff, 0xff0000u);
		                }
	                });

	// Across a portal the trail jumps to the piece's other side and covers both pieces.
	level.ClearParticles();
	DrawRailTrail(shooter, Rail(300, 150), -1, 0, 0, 0, nullptr, 0, 1, 0, 0, 0, 270);
	int before = 0, after = 0;
	ForEachParticle(level,
	                [&](const FParticle &p)
	                {
		                EXPECT_TRUE((p.Pos.X >= 0 && p.Pos.X <= 150) || (p.Pos.X >= 1000 && p.Pos.X <= 1150))
		                    << p.Pos.X;
		                (p.Pos.X < 500 ? before : after)++;
	                });
	EXPECT_EQ(before + after, 100);
	EXPECT_GT(before, 45);
	EXPECT_GT(after, 45);

	// A core with a maximum deviation wanders, within it.
	level.ClearParticles();
	DrawRailTrail(shooter, Rail(600), -1, 0, 2, 0, nullptr, 0, 1, 0, 0, 0, 270);
	bool wandered = false;
	ForEachParticle(level,
	                [&](const FParticle &p)
	                {
		                EXPECT_LE(std::fabs(p.Pos.Y), 2);
		                EXPECT_LE(std::fabs(p.Pos.Z), 2);
		                wandered |= p.Pos.Y != 0 || p.Pos.Z != 0;
	                });
	EXPECT_TRUE(wandered);

	// A script's sparsity that is not a number, or not positive, draws nothing; one so small that
	// the counts pass any int fills the pool and stops: never an undefined count.
	for (const double sparsity : {std::nan(""), 1e-300, -1.0, 1e-3})
	{
		level.ClearParticles();
		DrawRailTrail(shooter, Rail(300), 0, 0, 0, 0, nullptr, 0, sparsity, 1, 0, 0, 270);
		const FRailCount n = CountRail(level);
		EXPECT_EQ(n.spiral + n.core, sparsity > 0 ? P_CountParticles(&level) : 0) << sparsity;
	}

	// An empty pool stops the trail at once.
	level.InitParticles(100);
	DrawRailTrail(shooter, Rail(3000), 0, 0, 0, 0, nullptr, 0, 1, 1, 0, 0, 270);
	EXPECT_EQ(P_CountParticles(&level), 100);
	level.Thinkers.DestroyAllThinkers(true);
}

TEST(ParticleEffects, FountainsUseTheFixedColourPairs)
{
	FLevelLocals level;
	level.InitParticles(1000);
	InitParticleColors();
	AActor *a = Mover(level);
	level.time = 1;
	struct Case
	{
		int fountain;
		uint32_t main, second;
	} cases[] = {{1, 0xff0000, 0xff7f7f}, {2, 0x00c800, 0x7fff7f}, {4, 0xffff00, 0xffffb4},
	             {5, 0x7800a0, 0xc81eff}, {7, 0xd2d2d2, 0xffffff}, {8, 0, 0}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.fountain);
		level.ClearParticles();
		a->fountaincolor = uint8_t(c.fountain);
		for (int i = 0; i < 200; i++)
			RunActorEffects(a, 0);
		ForEachParticle(level,
		                [&](const FParticle &p)
		                {
			                const uint32_t rgb = p.Color & 0xffffff;
			                EXPECT_TRUE(rgb == (p.Size == 6 ? c.main : c.second)) << std::hex << rgb;
		                });
	}
	level.Thinkers.DestroyAllThinkers(true);
}
