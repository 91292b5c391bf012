// The particle pool: its size from the command line or the CVar, taking and reusing records,
// lifetimes and fading, frozen levels.
#include <gtest/gtest.h>

#include "framework/console/cvars.h"

#include "simulation/records/levellocals.h"
#include "maptest_helpers.h"
#include "simulation/actors/particles.h"
#include "framework/utility/programargs.h"

// Drives a real pool inside a local FLevelLocals: InitParticles sizes it, Spawn fills it,
// TickParticles ages it, and the checks read the records back through the level's indices. Active
// records form a chain through TNext from the newest, ActiveParticles, to the oldest,
// OldestParticle, whose TNext is NO_PARTICLE.
EXTERN_CVAR(Int, r_maxparticles);

namespace
{
	// Velocity is 1 along x from the origin, so Pos.X counts the tics a particle has moved. The
	// result is the head of the active chain: on a full pool without SPF_REPLACE that is the
	// earlier newest particle, not null.
	FParticle *Spawn(FLevelLocals &level, int lifetime, double fadestep = -1, int flags = 0, double alpha = 1)
	{
		level.SpawnParticle(DVector3(0, 0, 0), DVector3(1, 0, 0), DVector3(0, 0, 0), 0xff0000, lifetime,
		                    alpha, 4, fadestep, 0, 0, 0, 0, flags, 0, 1);
		return level.ActiveParticles != NO_PARTICLE ? &level.Particles[level.ActiveParticles] : nullptr;
	}
} // namespace

TEST(Particles, PoolSizeComesFromTheOptionOrTheSettingAndIsClamped)
{
	// The arguments are global, so they are put back before the pools below are sized.
	const FProgramArgs saved = ProgramArgs;
	ProgramArgs.ClearArgs();
	ProgramArgs.AppendArg("tarvex");
	const struct
	{
		int configured, size;
	} cases[] = {{10000, 10000}, {50, 100}, {100000, 65535}, {-5, 100}};
	for (const auto &c : cases)
		EXPECT_EQ(P_ParticlePoolSize(c.configured), c.size) << c.configured;
	// The option wins over the configured 10000, and its 50 is then raised to the minimum of 100.
	ProgramArgs.AppendArg("-numparticles");
	ProgramArgs.AppendArg("50");
	EXPECT_EQ(P_ParticlePoolSize(10000), 100);
	ProgramArgs = saved;

	FLevelLocals level;
	level.InitParticles(70000);
	EXPECT_EQ(level.Particles.Size(), 65535u);
	EXPECT_EQ(level.FreeParticles, 0);
	EXPECT_EQ(level.Particles[65534].TNext, NO_PARTICLE);

	// A pool without a given size takes the setting's.
	maptest::EnsureCVars();
	const int was = *r_maxparticles;
	*r_maxparticles = 2000;
	level.InitParticles();
	EXPECT_EQ(level.Particles.Size(), 2000u);
	*r_maxparticles = was;
}

TEST(Particles, AFullPoolSpawnsOnlyWhenAskedToReuseTheOldest)
{
	FLevelLocals level;
	level.InitParticles(100);
	// Lifetimes run from 50 to 149, so a TTL tells which spawn a record came from.
	for (int i = 0; i < 100; i++)
		Spawn(level, 50 + i);
	EXPECT_EQ(P_CountParticles(&level), 100);
	const uint16_t oldest = level.OldestParticle;
	EXPECT_EQ(level.Particles[oldest].TTL, 50);
	const uint16_t newest = level.ActiveParticles;
	Spawn(level, 7);
	EXPECT_EQ(level.ActiveParticles, newest) << "no reuse without the flag";
	Spawn(level, 7, -1, SPF_REPLACE);
	EXPECT_EQ(level.ActiveParticles, oldest);
	EXPECT_EQ(level.Particles[oldest].TTL, 7);
	EXPECT_EQ(level.Particles[level.OldestParticle].TTL, 51) << "its predecessor is the oldest now";
	EXPECT_EQ(level.Particles[level.OldestParticle].TNext, NO_PARTICLE);
	EXPECT_EQ(P_CountParticles(&level), 100);
}

TEST(Particles, LifetimesAndFadeSteps)
{
	FLevelLocals level;
	level.InitParticles(100);
	Spawn(level, 1);
	level.TickParticles();
	EXPECT_EQ(P_CountParticles(&level), 0) << "alpha 1 over a lifetime of 1 is gone on the first tic";

	// A fade step of 0 keeps alpha at 1, leaving the lifetime alone to end the particle.
	Spawn(level, 10, 0);
	level.TickParticles();
	EXPECT_EQ(level.Particles[level.ActiveParticles].Pos.X, 1.0);
	for (int tic = 2; tic < 10; tic++)
		level.TickParticles();
	EXPECT_EQ(P_CountParticles(&level), 1);
	level.TickParticles();
	EXPECT_EQ(P_CountParticles(&level), 0) << "removed on its tenth tic";

	// Without the flag a negative step means an even fade over the lifetime: 1 / 4 = 0.25. With it
	// the step is kept, and subtracting -0.5 lifts alpha from 0.5 to 1.
	EXPECT_FLOAT_EQ(Spawn(level, 4, -0.5)->FadeStep, 0.25f);
	FParticle *growing = Spawn(level, 4, -0.5, SPF_NEGATIVE_FADESTEP, 0.5);
	EXPECT_FLOAT_EQ(growing->FadeStep, -0.5f);
	level.TickParticles();
	EXPECT_FLOAT_EQ(growing->Alpha, 1.0f);
}

TEST(Particles, FrozenLevelsHoldAllButTheFreezeResistant)
{
	FLevelLocals level;
	level.InitParticles(100);
	FParticle *held = Spawn(level, 10, 0);
	FParticle *moving = Spawn(level, 10, 0, SPF_NOTIMEFREEZE);
	level.frozen = 1;
	level.TickParticles();
	EXPECT_EQ(held->Pos.X, 0.0);
	EXPECT_EQ(held->TTL, 10);
	EXPECT_EQ(moving->Pos.X, 1.0);
	EXPECT_EQ(moving->TTL, 9);
}
