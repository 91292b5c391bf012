// What the renderers draw per render subsector beyond the map's own records: the particles and
// the visual thinkers standing in each. The presentation's own state: the frame rebuilds it from
// the level as it stands before drawing, and the simulation neither writes nor reads it.
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"

class DVisualThinker;
struct FLevelLocals;

class FSubsectorDrawLists
{
public:
	// Rebuilds the lists from the level: with r_particles off no particle is listed, while the
	// visual thinkers (sprites of their own) always are.
	void Link(FLevelLocals *level);
	// Lists of no level: what the renderers find until the next Link.
	void Forget();

	// The first particle of the level's subsector `index`; NO_PARTICLE for none, for an index
	// out of range or for a level the lists were not built from.
	uint16_t FirstParticle(const FLevelLocals *level, unsigned index) const;
	// The particle after `particle` in its subsector; NO_PARTICLE at the end.
	uint16_t NextParticle(uint16_t particle) const;
	// The visual thinkers of the level's subsector `index`; null for none.
	const TDynArray<DVisualThinker *> *VisualThinkers(const FLevelLocals *level, unsigned index) const;
	// The number of subsectors the lists hold for the level (0 for another level).
	unsigned SubsectorCount(const FLevelLocals *level) const;

private:
	bool Holds(const FLevelLocals *level) const;

	// The level the lists were built from and its subsector array then, so that a new level at
	// the same address finds nothing before its own first Link.
	const FLevelLocals *Level = nullptr;
	const void *Subsectors = nullptr;
	TDynArray<uint16_t> FirstParticles;
	TDynArray<uint16_t> NextParticles;
	TDynArray<TDynArray<DVisualThinker *>> Thinkers;
};

extern FSubsectorDrawLists SubsectorDrawLists;

struct FParticle;
struct Subsector;
// The render subsector a particle stands in: the one its last tic found, else looked up at its
// point (null when the level has none).
Subsector *R_ParticleSubsector(const FLevelLocals *level, const FParticle &particle);

// Before a frame of the level: the polyobjects' render pieces (polyobjpieces.h) cut for each
// whose shape changed and the subsector draw lists rebuilt.
void R_PrepareLevelFrame(FLevelLocals *level);
// Once the frame's interpolations are applied: the pieces of the polyobjects they moved are
// dropped until the next cut, the way the view draws a polyobject in motion.
void R_DropMovedPolyobjPieces(FLevelLocals *level);
