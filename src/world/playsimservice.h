// FPlaySimService: what plane movement, the switch reach test and the sector specials need of
// the play simulation, which is built above the world. A moved plane asks it to re-fit every
// thing in the sector; until the actors install their implementation FNullPlaySimService answers
// as a level without things: nothing blocks and nothing is hurt.
#pragma once

#include "mapgeometry.h"
#include "services/serviceslot.h"

class FPlaySimService
{
public:
	virtual ~FPlaySimService() = default;

	// Re-fits the things of `sector` after its floor (part 0) or ceiling (part 1) moved by
	// `amount`; `isreset` marks the undo of a blocked move. A crush of 0 or more damages what
	// does not fit by that amount. True when something blocked the move.
	virtual bool ChangeSectorHeight(Sector *sector, int crush, int part, bool isreset, bool instant,
	                                double amount) = 0;
	// Recomputes the floor clip of the things standing on the sector's floor.
	virtual void AdjustFloorClip(Sector *sector) = 0;
	// P_LineOpening of `line` at `pos`: the opening's top and bottom; returns the range, 0 for a
	// one-sided line.
	virtual double LineOpening(AActor *actor, const Line *line, const DVector2 &pos, double *top,
	                           double *bottom) = 0;
	// The sector of the subsector at `pos` (FLevelLocals::FindSubsectorAt), null when unknown.
	virtual Sector *SectorAt(FLevelLocals *level, const DVector2 &pos) = 0;
	// Damages `target` by `damage` of type `mod` (EPlaySimDamageFlags in `flags`); the damage
	// done, 0 when none was.
	virtual int DamageMobj(AActor *target, AActor *inflictor, AActor *source, int damage, FName mod,
	                       int flags) = 0;
	// Heals `actor` by `amount`, not above `max`; true when health was given.
	virtual bool GiveBody(AActor *actor, int amount, int max) = 0;
};

enum EPlaySimDamageFlags : int
{
	PlaySimDamage_NoArmor = 1,    // the damage ignores armour
	PlaySimDamage_Forced = 2,     // nothing protects against it
	PlaySimDamage_NoKickback = 4, // it does not push the victim
};

class FNullPlaySimService : public FPlaySimService
{
public:
	bool ChangeSectorHeight(Sector *, int, int, bool, bool, double) override { return false; }
	void AdjustFloorClip(Sector *) override {}
	// Without the line opening every switch counts as on a one-sided wall.
	double LineOpening(AActor *, const Line *, const DVector2 &, double *, double *) override { return 0; }
	Sector *SectorAt(FLevelLocals *, const DVector2 &) override { return nullptr; }
	// Without damage nothing is hurt or healed.
	int DamageMobj(AActor *, AActor *, AActor *, int, FName, int) override { return 0; }
	bool GiveBody(AActor *, int, int) override { return false; }
};

inline constinit FNullPlaySimService NullPlaySimService;
inline constinit TServiceSlot<FPlaySimService> PlaySimService{NullPlaySimService};
