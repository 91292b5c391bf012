// FDamageAdjusterService: the bodies of the actor's damage adjusters (virtual slots 16 and 17),
// whose rules read the class's state labels and the players, which belong to the layers above
// the records. The play simulation installs its implementation at start-up
// (Actors_InstallDamageAdjusterService); until then FNullDamageAdjusterService lets every
// damage through unchanged.
#pragma once

#include "simulation/records/actor.h"
#include "framework/utility/services/serviceslot.h"

class FDamageAdjusterService
{
public:
	virtual ~FDamageAdjusterService() = default;

	// AActor::DoSpecialDamage: the damage `actor` deals to `target`, -1 for none.
	virtual int DoSpecialDamage(AActor *actor, AActor *target, int damage, FName damagetype) = 0;
	// AActor::TakeSpecialDamage: the damage `actor` takes, -1 when it has no way to die of it.
	virtual int TakeSpecialDamage(AActor *actor, AActor *inflictor, AActor *source, int damage,
	                              FName damagetype) = 0;
};

class FNullDamageAdjusterService : public FDamageAdjusterService
{
public:
	int DoSpecialDamage(AActor *, AActor *, int damage, FName) override { return damage; }
	int TakeSpecialDamage(AActor *, AActor *, AActor *, int damage, FName) override { return damage; }
};

inline constinit FNullDamageAdjusterService NullDamageAdjusterService;
inline constinit TServiceSlot<FDamageAdjusterService> DamageAdjusterService{NullDamageAdjusterService};
