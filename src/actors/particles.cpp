// The particle pool works on indices: taking and removing a particle are constant time and
// nothing is allocated per particle.
#include "particles.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>

#include "levellocals.h"
#include "linegeometry.h"
#include "m_random.h"
#include "palette.h"
#include "portalqueries.h"
#include "programargs.h"
#include "visualthinker.h"

namespace
{
	// Never saved and never drawn from by the game.
	FNamedRNG pr_particles;

	// Indices are 16-bit. At most 65535 entries use 0 to 65534, which leaves one value free to
	// mean no particle.
	int ClampPoolSize(int size)
	{
		return size < 100 ? 100 : size > 65535 ? 65535 : size;
	}

	// Takes the particle out of the active list, where ActiveParticles is the newest end and
	// OldestParticle the other. A missing neighbour means the particle was at that end, so the
	// level's own index moves instead. The particle's own links stay as they were, and the caller
	// must overwrite them.
	void Unlink(FLevelLocals *level, uint16_t index)
	{
		TDynArray<FParticle> &pool = level->Particles;
		const uint16_t prev = pool[index].TPrev, next = pool[index].TNext;
		if (prev != NO_PARTICLE)
			pool[prev].TNext = next;
		else
			level->ActiveParticles = next;
		if (next != NO_PARTICLE)
			pool[next].TPrev = prev;
		else
			level->OldestParticle = prev;
	}

	// Unlinking has to come first, because the reset wipes the links it reads. The slot then
	// becomes the head of the free list, which is chained through TNext alone.
	void Remove(FLevelLocals *level, uint16_t index)
	{
		Unlink(level, index);
		FParticle &p = level->Particles[index];
		p = FParticle();
		p.TNext = level->FreeParticles;
		level->FreeParticles = index;
	}

	// New particles always enter at the front, so the list stays ordered by age and the tail is
	// the one to replace. In an empty list the particle becomes both ends.
	void PushActive(FLevelLocals *level, uint16_t index)
	{
		FParticle &p = level->Particles[index];
		p.TNext = level->ActiveParticles;
		p.TPrev = NO_PARTICLE;
		if (level->ActiveParticles != NO_PARTICLE)
			level->Particles[level->ActiveParticles].TPrev = index;
		else
			level->OldestParticle = index;
		level->ActiveParticles = index;
	}

	float JitterByte()
	{
		return float(int(pr_particles.GenRand32() & 255) - 128);
	}
} // namespace

int P_ParticlePoolSize(int configured)
{
	const char *option = ProgramArgs.OptionValue("-numparticles");
	// Clamping while the value is still 64 bits wide keeps the cast to int from wrapping. An
	// option of 70000 becomes 65536 and then 65535; text without a number reads as 0 and gives
	// 100.
	if (option != nullptr) return ClampPoolSize(int(std::clamp(strtoll(option, nullptr, 10), -1LL, 65536LL)));
	return ClampPoolSize(configured);
}

void P_InitParticles(FLevelLocals *level, int size)
{
	// Resizing may move the pool, so particle pointers held from before are not valid afterwards.
	// The clear then rebuilds every link for the new size.
	level->Particles.Resize(unsigned(ClampPoolSize(size)));
	P_ClearParticles(level);
}

void P_ClearParticles(FLevelLocals *level)
{
	TDynArray<FParticle> &pool = level->Particles;
	const unsigned count = pool.Size();
	for (unsigned i = 0; i < count; i++)
	{
		pool[i] = FParticle();
		// Chains all slots into the free list: with three slots TNext reads 1, 2, NO_PARTICLE.
		pool[i].TNext = i + 1 < count ? uint16_t(i + 1) : NO_PARTICLE;
		pool[i].TPrev = i > 0 ? uint16_t(i - 1) : NO_PARTICLE;
	}
	level->FreeParticles = count > 0 ? 0 : NO_PARTICLE;
	level->ActiveParticles = level->OldestParticle = NO_PARTICLE;
}

// Takes a free slot, or with `replace` the oldest live particle when none is free. Returns null
// otherwise, so every caller must check.
FParticle *P_NewParticle(FLevelLocals *level, bool replace)
{
	uint16_t index = level->FreeParticles;
	if (index != NO_PARTICLE)
	{
		level->FreeParticles = level->Particles[index].TNext;
	}
	else
	{
		if (!replace || level->OldestParticle == NO_PARTICLE) return nullptr;
		index = level->OldestParticle;
		Unlink(level, index);
	}
	// The reset must come before PushActive, which writes the links, and after the free list's
	// TNext has been read.
	level->Particles[index] = FParticle();
	PushActive(level, index);
	return &level->Particles[index];
}

FParticle *P_NewJitteredParticle(FLevelLocals *level, int ttl, double drift)
{
	FParticle *p = P_NewParticle(level);
	if (p == nullptr) return nullptr;
	const float d = float(drift);
	// The draws run from -128 to 127, so with drift 1 each speed lies within 0.03125 of zero and
	// each acceleration within about 0.0078.
	for (int i = 0; i < 3; i++)
		p->Vel[i] = JitterByte() / 4096.f * d;
	for (int i = 0; i < 3; i++)
		p->Acc[i] = JitterByte() / 16384.f * d;
	p->Alpha = 1.f;
	p->TTL = ttl;
	p->FadeStep = ttl != 0 ? 1.f / float(ttl) : 1.f;
	return p;
}

void P_SpawnParticle(FLevelLocals *level, const DVector3 &pos, const DVector3 &vel, const DVector3 &accel,
                     uint32_t color, int lifetime, double startalpha, double size, double fadestep,
                     double sizestep, double startroll, double rollvel, double rollacc, int flags,
                     int texture, int style)
{
	FParticle *p = P_NewParticle(level, (flags & SPF_REPLACE) != 0);
	if (p == nullptr) return;
	p->Pos = pos;
	p->Vel = FVector3(float(vel.X), float(vel.Y), float(vel.Z));
	p->Acc = FVector3(float(accel.X), float(accel.Y), float(accel.Z));
	p->Color = PackParticleColor(color);
	p->Alpha = float(startalpha);
	p->TTL = lifetime;
	p->Flags = uint16_t(flags);
	p->Texture = texture;
	p->Style = style;
	p->Size = float(size);
	p->SizeStep = float(sizestep);
	p->Roll = float(startroll);
	p->RollVel = float(rollvel);
	p->RollAcc = float(rollacc);
	// A fade step of -1 or less always means fading over the lifetime; one between -1 and 0 does
	// so unless SPF_NEGATIVE_FADESTEP asks for it literally, which makes alpha grow. So -0.5 with
	// a lifetime of 20 gives 0.05 per tic without the flag and -0.5 with it.
	const bool overLifetime = fadestep <= -1 || (fadestep < 0 && !(flags & SPF_NEGATIVE_FADESTEP));
	p->FadeStep = overLifetime ? (lifetime != 0 ? 1.f / float(lifetime) : 1.f) : float(fadestep);
	if (flags & SPF_LOCAL_ANIM) p->AnimStart = level->maptime;
}

void P_TickParticles(FLevelLocals *level)
{
	TDynArray<FParticle> &pool = level->Particles;
	uint16_t i = level->ActiveParticles;
	while (i != NO_PARTICLE)
	{
		FParticle &p = pool[i];
		// Read before anything else, because Remove points TNext into the free list and the walk
		// would follow it there.
		const uint16_t next = p.TNext;
		if (level->frozen && !(p.Flags & SPF_NOTIMEFREEZE))
		{
			if (p.Flags & SPF_LOCAL_ANIM) p.AnimStart++;
			i = next;
			continue;
		}
		p.Size += p.SizeStep;
		p.Alpha -= p.FadeStep;
		// TTL is decremented before the test, so a particle with TTL 1 goes on its first tic.
		// Fading out or shrinking to nothing ends it earlier.
		if (p.Alpha <= 0 || --p.TTL <= 0 || p.Size <= 0)
		{
			Remove(level, i);
			i = next;
			continue;
		}
		const DVector2 xy =
		    OffsetPositionThroughPortals(level, DVector2(p.Pos.X, p.Pos.Y), DVector2(p.Vel.X, p.Vel.Y));
		p.Pos = DVector3(xy.X, xy.Y, p.Pos.Z + p.Vel.Z);
		// Added after the move, so a new acceleration first shows in the next tic's step.
		p.Vel += p.Acc;
		if (p.Flags & SPF_ROLL)
		{
			p.Roll += p.RollVel;
			p.RollVel += p.RollAcc;
		}
		p.subsector = nullptr;
		if (level->subsectors.Size() > 0)
		{
			Subsector *ss = level->FindRenderSubsectorAt(ToFixed(p.Pos.X), ToFixed(p.Pos.Y));
			p.subsector = ss;
			FPlanePassage passage;
			if (ss != nullptr && ss->sector != nullptr)
			{
				// The second call reuses `passage`, but the short circuit leaves it describing the
				// plane that was crossed, ceiling or floor, when the displacement is applied.
				if ((PlanePortalPassage(ss->sector, SECTOR_CEILING, passage) && p.Pos.Z > passage.planeZ) ||
				    (PlanePortalPassage(ss->sector, SECTOR_FLOOR, passage) && p.Pos.Z < passage.planeZ))
				{
					p.Pos += DVector3(passage.displacement.X, passage.displacement.Y, 0);
					// The subsector found above belongs to the place before the jump; null makes
					// the linking pass look it up again.
					p.subsector = nullptr;
				}
			}
		}
		i = next;
	}
}

void P_LinkParticlesToSubsectors(FLevelLocals *level, bool enabled)
{
	const unsigned count = level->subsectors.Size();
	level->SubsectorParticles.Resize(count);
	for (unsigned s = 0; s < count; s++)
		level->SubsectorParticles[s] = NO_PARTICLE;
	// Visual thinkers are sprites of their own, drawn whatever the particle switch says.
	P_LinkVisualThinkersToSubsectors(level);
	if (!enabled || count == 0) return;
	// Walking from newest to oldest while pushing at the front leaves the oldest particle first in
	// each subsector's chain. The chains are rebuilt on every call.
	for (uint16_t i = level->ActiveParticles; i != NO_PARTICLE; i = level->Particles[i].TNext)
	{
		FParticle &p = level->Particles[i];
		// Null here means the particle has not ticked since it spawned, or was just moved by a
		// portal.
		if (p.subsector == nullptr)
			p.subsector = level->FindRenderSubsectorAt(ToFixed(p.Pos.X), ToFixed(p.Pos.Y));
		if (p.subsector == nullptr) continue;
		// The pointer difference is the index into SubsectorParticles. A pointer below the array
		// wraps to a huge unsigned value, which the range test also skips.
		const unsigned s = unsigned(p.subsector - &level->subsectors[0]);
		if (s >= count) continue;
		p.SNext = level->SubsectorParticles[s];
		level->SubsectorParticles[s] = i;
	}
}

// Puts a palette index in the top byte and keeps the RGB below it; without a loaded palette,
// 0xff0000 becomes 0x01ff0000. The input's top byte is ignored, and the nearest-colour search runs
// once per distinct colour.
uint32_t PackParticleColor(uint32_t color)
{
	static std::map<uint32_t, uint32_t> cache;
	color &= 0xffffff;
	auto it = cache.find(color);
	if (it != cache.end()) return it->second;
	const int index = GamePalette.Loaded ? FindNearestColor(GamePalette.BaseColors, int(color >> 16),
	                                                        int((color >> 8) & 255), int(color & 255), 1, 256)
	                                     : 1;
	const uint32_t packed = uint32_t(index) << 24 | color;
	cache.emplace(color, packed);
	return packed;
}

// Walks the active list, so the cost grows with the number of live particles.
int P_CountParticles(const FLevelLocals *level)
{
	int n = 0;
	for (uint16_t i = level->ActiveParticles; i != NO_PARTICLE; i = level->Particles[i].TNext)
		n++;
	return n;
}
