// The level's particle pool: taking records for new particles, ticking them once per tic and
// sorting them into per-subsector lists before a frame. Particles never touch the game: their
// randomness comes from a generator of their own that is never saved.
#pragma once

#include <cstdint>

#include "vectors.h"

struct FLevelLocals;
struct FParticle;

// The scripts' particle description (their struct FSpawnParticleParams, laid out alike).
struct FSpawnParticleParams
{
	int32_t color1 = 0;
	int32_t texture = 0;
	int32_t style = 0;
	int32_t flags = 0;
	int32_t lifetime = 0;
	double size = 0;
	double sizestep = 0;
	DVector3 pos, vel, accel;
	double startalpha = 0;
	double fadestep = 0;
	double startroll = 0;
	double rollvel = 0;
	double rollacc = 0;
};

// The pool size the command line's "-numparticles" or else `configured` asks for, clamped to
// 100..65535.
int P_ParticlePoolSize(int configured);
// Sets the pool to `size` records (clamped as above; storage never shrinks) and clears it.
void P_InitParticles(FLevelLocals *level, int size);
// Every record zeroed and on the free list.
void P_ClearParticles(FLevelLocals *level);
// A new particle at the head of the active list, or null with the pool empty; with `replace`
// a full pool gives up its oldest particle instead.
FParticle *P_NewParticle(FLevelLocals *level, bool replace = false);
// A new particle drifting at random, fading out over its `ttl` tics.
FParticle *P_NewJitteredParticle(FLevelLocals *level, int ttl, double drift);
// The scripts' spawner; a negative fade step without SPF_NEGATIVE_FADESTEP (or -1 and below)
// fades out over the lifetime.
void P_SpawnParticle(FLevelLocals *level, const DVector3 &pos, const DVector3 &vel, const DVector3 &accel,
                     uint32_t color, int lifetime, double startalpha, double size, double fadestep,
                     double sizestep, double startroll, double rollvel, double rollacc, int flags,
                     int texture, int style);
// One tic of every particle.
void P_TickParticles(FLevelLocals *level);
// Rebuilds the subsector lists; with `enabled` false every list stays empty.
void P_LinkParticlesToSubsectors(FLevelLocals *level, bool enabled);
// 0x00RRGGBB with the nearest palette index in the top byte; cached for the whole run.
uint32_t PackParticleColor(uint32_t color);
// The live particles, newest first.
int P_CountParticles(const FLevelLocals *level);
