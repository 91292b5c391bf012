// One record of a level's particle pool: a coloured dot or small textured quad that moves, grows,
// fades and dies on its own without being a thinker. Records link by 16-bit indices, so the
// index is the particle's identity and 0xFFFF is never a valid one.
#pragma once

#include <cstdint>

#include "framework/utility/vectors.h"

struct Subsector;

inline constexpr uint16_t NO_PARTICLE = 0xffff;

enum EParticleFlags : uint16_t
{
	SPF_FULLBRIGHT = 0x0001,
	SPF_NOTIMEFREEZE = 0x0020,
	SPF_ROLL = 0x0040,
	SPF_REPLACE = 0x0080,
	SPF_LOCAL_ANIM = 0x0200,
	SPF_NEGATIVE_FADESTEP = 0x0400,
};

// Where a particle's own texture animation stands: the map time it counts from, started when
// the particle asks to animate by itself and held back while the level is frozen.
struct FParticleAnimState
{
	int32_t StartTime = 0;
};

struct FParticle
{
	Subsector *subsector = nullptr; // cached render subsector of Pos; null: look it up again
	DVector3 Pos;
	FVector3 Vel;
	FVector3 Acc;
	float Size = 0, SizeStep = 0;
	float FadeStep = 0, Alpha = 0;
	int32_t TTL = 0;
	uint32_t Color = 0; // nearest palette index in the top byte, 0xRRGGBB below
	int32_t Texture = 0;
	int32_t Style = 0; // legacy render style number
	float Roll = 0, RollVel = 0, RollAcc = 0;
	uint16_t TNext = NO_PARTICLE, TPrev = NO_PARTICLE;
	uint16_t Flags = 0;
	FParticleAnimState AnimData;
};
