// The particle pool works on indices: taking and removing a particle are constant time and
// nothing is allocated per particle.
#include "simulation/actors/particles.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linegeometry.h"
#include "framework/utility/random.h"
#include "framework/textures/palette.h"
#include "simulation/actors/portalqueries.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/programargs.h"
#include "simulation/actors/visualthinker.h"

// Keeps a level's particles in one array threaded by two lists: a free list linked one way through
// TNext, and an active list linked both ways from newest to oldest. Creating a particle moves a
// slot from the free list to the head of the active one, and the tick moves expired slots back.
// Resizing or clearing rebuilds both lists, which discards the live particles. The tick also
// carries particles through portals and records the subsector they are in. Colours are packed with
// a palette index and kept, so repeated requests cost only a look-up.
CUSTOM_CVAR(Int, r_maxparticles, 10000, CVF_Archive | CVF_NoInitCall, "size of the particle pool")
{
	// Each correction sets the CVar again, which runs this once more with the corrected value.
	if (self == 0)
		self = 10000;
	else if (self > 65535)
		self = 65535;
	else if (self < 100)
		self = 100;
	else if (gamestate != GameState_Startup && CurrentLevel != nullptr)
		CurrentLevel->InitParticles();
}

CVAR(Bool, r_particles, true, CVF_Archive, "draw particles");

namespace
{
	// Never saved and never drawn from by the game.
	FNamedRNG pr_particles;

	// The upper limit makes 65534 the highest slot, so slot numbers fit the 16-bit links.
	int ClampPoolSize(int size)
	{
		return size < 100 ? 100 : size > 65535 ? 65535 : size;
	}

	// Joins the neighbours, or moves the list's ends when the slot was first or last. The slot's
	// own links stay stale, so the caller must rewrite them before the slot is used again.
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

	void Remove(FLevelLocals *level, uint16_t index)
	{
		Unlink(level, index);
		FParticle &p = level->Particles[index];
		// The whole record is reset before it joins the free list, so the link has to be written
		// afterwards.
		p = FParticle();
		p.TNext = level->FreeParticles;
		level->FreeParticles = index;
	}

	// New particles go in at the head, which keeps the tail the oldest one, the slot NewParticle
	// takes over when the pool is full.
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
	// Clamped while still 64 bits wide, so a huge number cannot wrap when it becomes an int:
	// 9999999999 turns into 65536 and then 65535. Text that is no number reads as 0 and gives the
	// minimum of 100. The option wins over the configured size.
	if (option != nullptr) return ClampPoolSize(int(std::clamp(strtoll(option, nullptr, 10), -1LL, 65536LL)));
	return ClampPoolSize(configured);
}

void FLevelLocals::InitParticles()
{
	InitParticles(P_ParticlePoolSize(r_maxparticles != nullptr ? int(*r_maxparticles) : 10000));
}

void FLevelLocals::InitParticles(int size)
{
	// Resizing keeps the storage: a smaller pool never gives memory back.
	Particles.Resize(unsigned(ClampPoolSize(size)));
	// Needed after any resize: the old links may name slots that no longer exist, and new slots
	// are on no list yet.
	ClearParticles();
}

void FLevelLocals::ClearParticles()
{
	FLevelLocals *level = this;
	TDynArray<FParticle> &pool = level->Particles;
	const unsigned count = pool.Size();
	for (unsigned i = 0; i < count; i++)
	{
		pool[i] = FParticle();
		pool[i].TNext = i + 1 < count ? uint16_t(i + 1) : NO_PARTICLE;
		pool[i].TPrev = i > 0 ? uint16_t(i - 1) : NO_PARTICLE;
	}
	level->FreeParticles = count > 0 ? 0 : NO_PARTICLE;
	level->ActiveParticles = level->OldestParticle = NO_PARTICLE;
}

// Takes a free slot, or with `replace` the oldest live particle once none is free; otherwise a
// full pool gives null. The record is reset before it is linked, since the reset would wipe the
// links. The pointer refers to a slot in the pool, so it should not be kept beyond the particle's
// life or a resize.
FParticle *FLevelLocals::NewParticle(bool replace)
{
	FLevelLocals *level = this;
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
	level->Particles[index] = FParticle();
	PushActive(level, index);
	return &level->Particles[index];
}

FParticle *FLevelLocals::NewJitteredParticle(int ttl, double drift)
{
	FParticle *p = NewParticle();
	if (p == nullptr) return nullptr;
	// The drift scales the jitter: at 1 the velocity stays within 1/32 and the acceleration within
	// 1/128 on each axis, and at 0 both are zero.
	const float d = float(drift);
	for (int i = 0; i < 3; i++)
		p->Vel[i] = JitterByte() / 4096.f * d;
	for (int i = 0; i < 3; i++)
		p->Acc[i] = JitterByte() / 16384.f * d;
	p->Alpha = 1.f;
	p->TTL = ttl;
	// Opacity falls from 1 to nothing over the lifetime. A lifetime of 0 takes a step of 1, which
	// avoids dividing by zero.
	p->FadeStep = ttl != 0 ? 1.f / float(ttl) : 1.f;
	return p;
}

void FLevelLocals::SpawnParticle(const DVector3 &pos, const DVector3 &vel, const DVector3 &accel,
                                 uint32_t color, int lifetime, double startalpha, double size,
                                 double fadestep, double sizestep, double startroll, double rollvel,
                                 double rollacc, int flags, int texture, int style)
{
	FParticle *p = NewParticle((flags & SPF_REPLACE) != 0);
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
	// A step of -1 or less means fading over the lifetime, so with 35 tics it becomes 1/35. Values
	// between -1 and 0 mean the same unless the flag allows them; then -0.5 is kept, and the
	// particle gains opacity because the tick subtracts the step.
	const bool overLifetime = fadestep <= -1 || (fadestep < 0 && !(flags & SPF_NEGATIVE_FADESTEP));
	p->FadeStep = overLifetime ? (lifetime != 0 ? 1.f / float(lifetime) : 1.f) : float(fadestep);
	// Animation time is counted from the moment of spawning; the tick shifts this start while the
	// particle is frozen.
	if (flags & SPF_LOCAL_ANIM) p->AnimData.StartTime = maptime;
}

namespace
{
	// Only a linked portal that things pass through moves a particle on to its other side.
	bool PassesPlanePortal(const Sector *sector, int plane, FPlanePassage &passage)
	{
		return !sector->PortalBlocksMovement(plane) && PlanePortalPassage(sector, plane, passage);
	}

	// The particles moved this tic with their new points, for the look-up of their subsectors
	// in one batch. Kept between tics, so a tic allocates nothing once the pool was full.
	struct FMovedParticles
	{
		// Parallel arrays: entry m of each one belongs to the same particle, and the tick reads
		// the answers back by that position.
		std::vector<uint16_t> index;
		std::vector<int32_t> x, y;
		std::vector<Subsector *> found;
	};
	FMovedParticles Moved;

	// The particle is in `ss` now; a passable plane portal it went through moves it on to the
	// portal's other side, where its subsector must be looked up again.
	void PlanePortalCheck(FParticle &p, Subsector *ss)
	{
		p.subsector = ss;
		FPlanePassage passage;
		if (ss != nullptr && ss->sector != nullptr)
		{
			// The passage is shared by both tests. If the ceiling test succeeds the floor one is
			// not run, so the displacement used below belongs to the plane that was crossed.
			if ((PassesPlanePortal(ss->sector, SECTOR_CEILING, passage) && p.Pos.Z > passage.planeZ) ||
			    (PassesPlanePortal(ss->sector, SECTOR_FLOOR, passage) && p.Pos.Z < passage.planeZ))
			{
				p.Pos += DVector3(passage.displacement.X, passage.displacement.Y, 0);
				p.subsector = nullptr;
			}
		}
	}
} // namespace

// Ages, moves and places the live particles in one walk, putting off costly subsector searches to
// a batch at the end. Nothing is added to the active list during the walk, and removal affects
// only the slot being visited.
void FLevelLocals::TickParticles()
{
	FLevelLocals *level = this;
	TDynArray<FParticle> &pool = level->Particles;
	const bool findSubsectors = level->subsectors.Size() > 0;
	Moved.index.clear();
	Moved.x.clear();
	Moved.y.clear();
	uint16_t i = level->ActiveParticles;
	while (i != NO_PARTICLE)
	{
		FParticle &p = pool[i];
		// Read first, because Remove points the slot's link into the free list and the walk would
		// follow it there.
		const uint16_t next = p.TNext;
		if (level->frozen && !(p.Flags & SPF_NOTIMEFREEZE))
		{
			// Moving the start on by one tic keeps the animation from advancing while the particle
			// stands still.
			if (p.Flags & SPF_LOCAL_ANIM) p.AnimData.StartTime++;
			i = next;
			continue;
		}
		p.Size += p.SizeStep;
		p.Alpha -= p.FadeStep;
		// Fade, time and size can each end a particle. The time is counted down before the test,
		// so a lifetime of 1 ends on the first tick.
		if (p.Alpha <= 0 || --p.TTL <= 0 || p.Size <= 0)
		{
			Remove(level, i);
			i = next;
			continue;
		}
		const DVector2 xy =
		    OffsetPositionThroughPortals(level, DVector2(p.Pos.X, p.Pos.Y), DVector2(p.Vel.X, p.Vel.Y));
		p.Pos = DVector3(xy.X, xy.Y, p.Pos.Z + p.Vel.Z);
		// Acceleration is applied after the move, so it first shows in the next tic's step.
		p.Vel += p.Acc;
		if (p.Flags & SPF_ROLL)
		{
			p.Roll += p.RollVel;
			p.RollVel += p.RollAcc;
		}
		Subsector *const last = p.subsector;
		p.subsector = nullptr;
		if (findSubsectors)
		{
			const int32_t x = ToFixed(p.Pos.X), y = ToFixed(p.Pos.Y);
			// Most particles stay well inside the subsector they were in; the others are
			// looked up together below.
			if (InRenderLeafBox(level, last, x, y))
				PlanePortalCheck(p, last);
			else
			{
				Moved.index.push_back(i);
				Moved.x.push_back(x);
				Moved.y.push_back(y);
			}
		}
		i = next;
	}
	// Every particle's subsector depends on its own point only, so the look-ups can wait for
	// the end of the walk and run together.
	const unsigned count = unsigned(Moved.index.size());
	if (count == 0) return;
	Moved.found.resize(count);
	FindRenderSubsectorsAt(level, count, Moved.x.data(), Moved.y.data(), Moved.found.data());
	// Removed slots never reach this list, since expired particles leave the loop before they are
	// queued.
	for (unsigned m = 0; m < count; m++)
		PlanePortalCheck(pool[Moved.index[m]], Moved.found[m]);
}

// The palette index goes in the top byte and the colour in the lower 24 bits; without a palette
// 0xff0000 becomes 0x01ff0000. Any top byte in the argument is masked off, so it neither changes
// the result nor splits the cache.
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

namespace
{
	uint32_t FixedColors[PCOLOR_COUNT];
	bool FixedColorsPacked = false;
} // namespace

void InitParticleColors()
{
	// Entries are matched to the enumeration by position, so a new colour must go at the same
	// place in both, before the blood pair.
	static constexpr uint32_t rgb[PCOLOR_BLOOD] = {
	    0x555555, 0xababab, 0x323232, 0xd2d2d2, 0x808080, 0xff0000, 0x00c800, 0x0000ff, 0xffff00,
	    0x000000, 0xff7f7f, 0x7fff7f, 0x7f7fff, 0xffffb4, 0x7800a0, 0xc81eff, 0xffffff, 0x5151ff,
	    0x0000e3, 0x000082, 0x000050, 0xff7800, 0xffaa00, 0x500000, 0x9a3131, 0x7d1818};
	for (int i = 0; i < PCOLOR_BLOOD; i++)
		FixedColors[i] = PackParticleColor(rgb[i]);
	const uint32_t blood = gameinfo.defaultbloodparticlecolor & 0xffffff;
	FixedColors[PCOLOR_BLOOD] = PackParticleColor(blood);
	// Each channel is divided separately, so a remainder cannot run into the one below: 0x680000
	// gives 0x220000.
	FixedColors[PCOLOR_DARKBLOOD] =
	    PackParticleColor((blood >> 16) / 3 << 16 | ((blood >> 8) & 255) / 3 << 8 | (blood & 255) / 3);
	FixedColorsPacked = true;
}

uint32_t ParticleColor(EParticleColor which)
{
	// Packed on first use, so callers need no set-up call; calling InitParticleColors again
	// repacks the table, blood colours included.
	if (!FixedColorsPacked) InitParticleColors();
	return FixedColors[which];
}

int P_CountParticles(const FLevelLocals *level)
{
	int n = 0;
	for (uint16_t i = level->ActiveParticles; i != NO_PARTICLE; i = level->Particles[i].TNext)
		n++;
	return n;
}
