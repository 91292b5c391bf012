// The subsector draw lists (subsectordrawlists.h).
#include "presentation/renderview/subsectordrawlists.h"

#include "simulation/actors/visualthinker.h"
#include "framework/console/cvars.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/linesides.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/particle.h"
#include "presentation/renderview/polyobjpieces.h"

EXTERN_CVAR(Bool, r_particles);

FSubsectorDrawLists SubsectorDrawLists;

namespace
{
	Subsector *RenderSubsectorOf(const FLevelLocals *level, Subsector *known, const DVector3 &pos)
	{
		return known != nullptr ? known : level->FindRenderSubsectorAt(ToFixed(pos.X), ToFixed(pos.Y));
	}
} // namespace

void FSubsectorDrawLists::Link(FLevelLocals *level)
{
	// Clearing first means a null level leaves empty lists behind, not those of the level linked
	// before.
	Forget();
	if (level == nullptr) return;
	Level = level;
	Subsectors = level->subsectors.Data();
	const unsigned count = level->subsectors.Size();
	Thinkers.Resize(count);
	FirstParticles.Resize(count);
	for (unsigned s = 0; s < count; s++)
		FirstParticles[s] = NO_PARTICLE;
	// Past this point the address of subsectors[0] is taken, which needs at least one element.
	if (count == 0) return;
	TThinkerIterator<DVisualThinker> it(level, STAT_VISUALTHINKER);
	while (DVisualThinker *thinker = it.Next())
	{
		Subsector *ss = RenderSubsectorOf(level, thinker->PT.subsector, thinker->PT.Pos);
		if (ss == nullptr) continue;
		// The pointer difference becomes the list index. A subsector in front of the array gives a
		// negative difference, which turns into a huge unsigned number, so the one comparison with
		// count rejects both directions.
		const unsigned s = unsigned(ss - &level->subsectors[0]);
		if (s < count) Thinkers[s].Push(thinker);
	}
	// NextParticles is still empty here and every head is NO_PARTICLE, so the two particle queries
	// answer with NO_PARTICLE.
	if (r_particles != nullptr && !*r_particles) return;
	NextParticles.Resize(level->Particles.Size());
	for (unsigned i = 0; i < NextParticles.Size(); i++)
		NextParticles[i] = NO_PARTICLE;
	// Bounded by the pool's size, so a damaged chain cannot loop.
	unsigned left = level->Particles.Size();
	for (uint16_t i = level->ActiveParticles; i != NO_PARTICLE && i < level->Particles.Size() && left > 0;
	     i = level->Particles[i].TNext, left--)
	{
		const FParticle &p = level->Particles[i];
		Subsector *ss = R_ParticleSubsector(level, p);
		if (ss == nullptr) continue;
		const unsigned s = unsigned(ss - &level->subsectors[0]);
		if (s >= count) continue;
		// Each particle is put at the head, so a subsector lists its particles in the reverse of
		// the active chain's order. If the chain runs 4, 7 and both stand in subsector s,
		// FirstParticles[s] ends as 7, NextParticles[7] is 4 and NextParticles[4] is NO_PARTICLE.
		NextParticles[i] = FirstParticles[s];
		FirstParticles[s] = i;
	}
}

void FSubsectorDrawLists::Forget()
{
	Level = nullptr;
	Subsectors = nullptr;
	FirstParticles.Clear();
	NextParticles.Clear();
	Thinkers.Clear();
}

bool FSubsectorDrawLists::Holds(const FLevelLocals *level) const
{
	return level != nullptr && level == Level && level->subsectors.Data() == Subsectors;
}

unsigned FSubsectorDrawLists::SubsectorCount(const FLevelLocals *level) const
{
	return Holds(level) ? Thinkers.Size() : 0;
}

uint16_t FSubsectorDrawLists::FirstParticle(const FLevelLocals *level, unsigned index) const
{
	return Holds(level) && index < FirstParticles.Size() ? FirstParticles[index] : NO_PARTICLE;
}

uint16_t FSubsectorDrawLists::NextParticle(uint16_t particle) const
{
	// There is no level to check here: the index must come from FirstParticle or an earlier
	// NextParticle of the same Link, because the links are rebuilt each time.
	return particle < NextParticles.Size() ? NextParticles[particle] : NO_PARTICLE;
}

const TDynArray<DVisualThinker *> *FSubsectorDrawLists::VisualThinkers(const FLevelLocals *level,
                                                                       unsigned index) const
{
	// An empty list is answered with null too, so a caller that gets a pointer has at least one
	// thinker. The pointer lasts until the next Link or Forget.
	return Holds(level) && index < Thinkers.Size() && Thinkers[index].Size() > 0 ? &Thinkers[index] : nullptr;
}

Subsector *R_ParticleSubsector(const FLevelLocals *level, const FParticle &particle)
{
	return RenderSubsectorOf(level, particle.subsector, DVector3(particle.Pos));
}

void R_DropMovedPolyobjPieces(FLevelLocals *level)
{
	PolyobjPieces.Update(level, false);
}

void R_PrepareLevelFrame(FLevelLocals *level)
{
	if (level == nullptr) return;
	PolyobjPieces.Update(level, true);
	SubsectorDrawLists.Link(level);
}
