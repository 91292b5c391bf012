// The base classes of every thinker that changes a sector over time: DSectorEffect (the sector
// it works on), DMover (a plane mover with its render interpolation) and DMovingFloor and
// DMovingCeiling, which claim the sector's floor or ceiling slot while they run. The plane moves
// they call every tic are Sector::MoveFloor and Sector::MoveCeiling, with the crush rules.
#pragma once

#include "simulation/records/levellocals.h"

// What Sector::MoveFloor and Sector::MoveCeiling return.
enum EPlaneMoveResult
{
	MOVE_Moved = 0,           // one step made, destination not reached (or no direction)
	MOVE_Crushed = 1,         // blocked: put back or kept, by the crush settings
	MOVE_PastDestination = 2, // the destination was reached this step (or its step undone)
};

class DSectorEffect : public DThinker
{
	DECLARE_CLASS(DSectorEffect, DThinker)
public:
	DSectorEffect() = default;
	// The part of every effect's construction: the sector it works on. Claims no slot.
	void InitEffect(Sector *sector) { m_Sector = sector; }

	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	// An effect that a damaged save put into the static or travelling list, which outlive the
	// level its sector belongs to, destroys itself.
	void PostSerialize() override;

	Sector *GetSector() const { return m_Sector; }

	Sector *m_Sector = nullptr;
};

class DMover : public DSectorEffect
{
	DECLARE_CLASS(DMover, DSectorEffect)
	DECLARE_POINTERS
public:
	DMover() = default;

	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	// Drops the mover's reference to its render interpolation; forced, an interpolation no one
	// else holds goes at once instead of at rest.
	void ReleaseInterpolation(bool force = false);

	DInterpolation *interpolation = nullptr;
};

class DMovingFloor : public DMover
{
	DECLARE_CLASS(DMovingFloor, DMover)
public:
	DMovingFloor() = default;
	// Sets the sector and claims its floor.
	void InitMovingFloor(Sector *sector);
	// A loaded mover claims its plane again; one saved without its sector destroys itself.
	void PostSerialize() override;
};

class DMovingCeiling : public DMover
{
	DECLARE_CLASS(DMovingCeiling, DMover)
public:
	DMovingCeiling() = default;
	// Sets the sector and claims its ceiling; `interpolate` is false for the animated door.
	void InitMovingCeiling(Sector *sector, bool interpolate);
	void PostSerialize() override;
};

// A loaded mover claims the named planes again unless another live effect holds them; one saved
// without its sector destroys itself and answers false, as does one already destroyed.
bool ReclaimPlaneSlots(DMover *mover, bool floor, bool ceiling);

// What follows every kept plane move of `change` map units: the plane's texture height (the
// level mesh hears when it changed), the stale height lists of the vertices that depend on it,
// and the overlap mark.
void FollowPlaneMove(Sector *sector, int part, double change);
// What a plane's height change means besides the plane: the vertices of the sector, of the
// sectors taking their heights from it and of those its 3D floors are attached to rebuild their
// height lists, and the overlap mark is checked again.
void PlaneGeometryChanged(Sector *sector);

// Makes a thinker of class T in the level's plane-mover list and runs `init` on it, which
// claims the plane before anything else can see the thinker.
template <class T, class Init> T *CreateSectorEffect(FLevelLocals *level, Init &&init)
{
	return static_cast<T *>(level->NewThinker(RUNTIME_CLASS(T), STAT_SECTOREFFECT,
	                                          [&](DThinker *thinker) { init(static_cast<T *>(thinker)); }));
}

// Calls `visit` for every sector a mover special addresses: the sectors with the tag, or with
// tag 0 the line's back sector only (none without a line or a back sector).
template <class Visit> void ForEachAddressedSector(FLevelLocals *level, int tag, Line *line, Visit &&visit)
{
	if (tag == 0)
	{
		if (line != nullptr && line->backsector != nullptr) visit(line->backsector);
		return;
	}
	FSectorTagIterator it(level->tags, tag);
	for (int secnum; (secnum = it.Next()) >= 0;)
		visit(&level->sectors[secnum]);
}

// Destroys the live effect on the floor (0) or ceiling (1) of every addressed sector, whatever
// its class, and clears the slot.
void RemovePlaneEffects(FLevelLocals *level, int tag, Line *line, int pos);
