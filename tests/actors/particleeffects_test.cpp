// The built-in particle effects: sparks and splashes by kind, the trails, fountains and sparkle of
// moving actors, the thinker run's effects pass, and every effect stopping at an empty pool.
#include <gtest/gtest.h>

#include "actor.h"
#include "actortickservice.h"
#include "c_cvars.h"
#include "levellocals.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "particle.h"
#include "particleeffects.h"
#include "particles.h"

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
	P_InitParticles(&level, 1000);
	DrawSplash(&level, 10, DVector3(0, 0, 0), 0, 0);
	EXPECT_EQ(P_CountParticles(&level), 0) << "only kind 1 draws sparks";
	DrawSplash(&level, 10, DVector3(0, 0, 64), 0, 1);
	EXPECT_EQ(P_CountParticles(&level), 10);
	ForEachParticle(level, [](const FParticle &p) { EXPECT_LE(p.Pos.Z, 64); });
	P_ClearParticles(&level);

	struct Case
	{
		uint32_t kind;
		bool drifts;
	};
	for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{0x906030, true}})
	{
		SCOPED_TRACE(c.kind);
		P_ClearParticles(&level);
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
	P_InitParticles(&level, 1000);
	AActor *rocket = Mover(level);
	*cl_rockettrails = 1;
	RunActorEffects(rocket, AEF_ROCKETTRAIL);
	EXPECT_EQ(P_CountParticles(&level), 7); // the flame and six puffs
	// Behind the rocket: it flies towards +x.
	ForEachParticle(level, [](const FParticle &p) { EXPECT_LT(p.Pos.X, 100); });
	P_ClearParticles(&level);
	RunActorEffects(rocket, AEF_GRENADETRAIL);
	EXPECT_EQ(P_CountParticles(&level), 6);
	P_ClearParticles(&level);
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
	P_InitParticles(&level, 100);
	AActor *a = Mover(level);
	a->fountaincolor = 3;
	level.time = 1;
	DrawSplash(&level, 150, DVector3(), 0, 1);
	EXPECT_EQ(P_CountParticles(&level), 100);
	SpawnParticleSplash(&level, 10, DVector3(), 1, 1, 0);
	RunActorEffects(a, AEF_ROCKETTRAIL | AEF_GRENADETRAIL | AEF_RESPAWNINVUL);
	SpawnDisconnectParticles(a);
	EXPECT_EQ(P_CountParticles(&level), 100);
	P_ClearParticles(&level);
	SpawnDisconnectParticles(a);
	EXPECT_EQ(P_CountParticles(&level), 64);
	level.Thinkers.DestroyAllThinkers(true);
}

TEST(ParticleEffects, TheThinkerRunSpraysForActorsWithEffectsUnlessFrozen)
{
	FLevelLocals level;
	P_InitParticles(&level, 1000);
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
