// FPlaySimService: what plane movement, the switch reach test and the sector specials need of
// the play simulation, which is built above the world. A moved plane asks it to re-fit every
// thing in the sector; until the actors install their implementation FNullPlaySimService answers
// as a level without things: nothing blocks and nothing is hurt.
#pragma once

#include "simulation/records/mapgeometry.h"
#include "framework/utility/services/serviceslot.h"
#include "framework/utility/dynarray.h"

struct FState;
struct player_t;
class PClassInfo;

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
	// AActor::SetState; false when the actor did not survive it or nothing was entered.
	virtual bool SetActorState(AActor *actor, FState *state) = 0;
	// AActor::CallActivate with `activator` (may be null).
	virtual bool ActivateActor(AActor *actor, AActor *activator) = 0;
	// AActor::SpawnHealth: the health the actor's class starts with; 0 when unknown.
	virtual int SpawnHealth(const AActor *actor) = 0;
	// The actor that `actor` would hit aiming as a player's hitscan does; null when none.
	virtual AActor *AimTarget(AActor *actor) = 0;
	// AActor::GiveInventoryType: an item of `type` spawned and offered to `actor`; null when
	// refused.
	virtual AActor *GiveInventoryType(AActor *actor, PClassInfo *type) = 0;
	// The line-of-sight check from `looker` to `target` with the check's `flags`.
	virtual bool CheckSight(AActor *looker, AActor *target, int flags) = 0;
	// Hands `visit` every thing in the blocks within `radius` of `center` (the portal-aware
	// blockmap search), each once, with `center`'s x and y as seen from where it was found.
	using ThingVisitor = void (*)(void *context, AActor *thing, const DVector2 &centerPos);
	virtual void ThingsAround(AActor *center, double radius, ThingVisitor visit, void *context) = 0;
	// AActor::TeleportMove: puts `actor` at `pos` if it fits there (telefragging what it
	// overlaps when asked), relinked, with `modify` letting the move change its floor and
	// ceiling; false when it stays where it was.
	virtual bool TeleportMove(AActor *actor, const DVector3 &pos, bool telefrag, bool modify) = 0;
	// `pos` moved by `offset`, carried on through the line portals the way crosses (the actors'
	// OffsetPositionThroughPortals).
	virtual DVector2 OffsetThroughPortals(FLevelLocals *level, const DVector2 &pos,
	                                      const DVector2 &offset) = 0;
	// AActor::Spawn of `type` at `pos`; null when nothing was spawned.
	virtual AActor *SpawnActor(FLevelLocals *level, PClassInfo *type, const DVector3 &pos,
	                           bool allowReplacement) = 0;
	// AActor::TestMobjLocation: whether `actor` fits where it stands.
	virtual bool TestMobjLocation(AActor *actor) = 0; // AActor::CheckMissileSpawn: nudges a new missile
	                                                  // `maxdist` ahead and explodes it when
	// blocked; false when it exploded.
	virtual bool CheckMissileSpawn(AActor *missile, double maxdist) = 0;
	// AActor::PlaySpawnSound: a new projectile's see sound, from `spawner` when the projectile
	// asks for it (SPAWNSOUNDSOURCE).
	virtual void PlaySpawnSound(AActor *missile, AActor *spawner) = 0;
	// AActor::SoundAlert: the monsters that hear `emitter` go after `target`.
	virtual void SoundAlert(AActor *emitter, AActor *target, bool splash, double maxdist) = 0;
	// AActor::RaiseActor: brings a corpse back; false when it stays dead.
	virtual bool RaiseActor(AActor *corpse, AActor *raiser, int flags) = 0;
	// P_Massacre over every class: the number of monsters killed.
	virtual int Massacre(FLevelLocals *level, bool nofriends) = 0;
	// player_t::SetLogNumber: the player's log text becomes that of log `number`.
	virtual void SetLogNumber(player_t *player, int number) = 0;
	// player_t::SetSubtitleNumber: the player shows subtitle `number`, as long as `sound` lasts.
	virtual void SetSubtitleNumber(player_t *player, int number, int sound) = 0;
	// AActor::CheckLocalView: whether this machine's player looks through `actor`.
	virtual bool CheckLocalView(AActor *actor) = 0;
	// AActor::HitWater: the terrain's hit effect (splash, sound) of `sector` at `pos`; true
	// when the spot is liquid.
	virtual bool HitWater(AActor *actor, Sector *sector, const DVector3 &pos, bool checkabove, bool alert,
	                      bool force) = 0;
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
	// Without the state machine nothing changes state or wakes; without classes an actor's
	// present health is as much as it may be healed to.
	bool SetActorState(AActor *, FState *) override { return false; }
	bool ActivateActor(AActor *, AActor *) override { return false; }
	int SpawnHealth(const AActor *) override { return 0; }
	// Without the hitscan attacks nothing is aimed at.
	AActor *AimTarget(AActor *) override { return nullptr; }
	// Without spawning no item is given.
	AActor *GiveInventoryType(AActor *, PClassInfo *) override { return nullptr; }
	// Without the sight check everything is in sight.
	bool CheckSight(AActor *, AActor *, int) override { return true; }
	void ThingsAround(AActor *, double, ThingVisitor, void *) override {}
	// Without the actors' placement no teleport can land.
	bool TeleportMove(AActor *, const DVector3 &, bool, bool) override { return false; }
	// Without the portal walk a way ends where its offset points.
	DVector2 OffsetThroughPortals(FLevelLocals *, const DVector2 &pos, const DVector2 &offset) override
	{
		return DVector2(pos.X + offset.X, pos.Y + offset.Y);
	}
	AActor *SpawnActor(FLevelLocals *, PClassInfo *, const DVector3 &, bool) override { return nullptr; }
	// Without the position check nothing is in the way.
	bool TestMobjLocation(AActor *) override { return true; }
	bool CheckMissileSpawn(AActor *, double) override { return true; }
	// Without the sound starts a projectile flies silently.
	void PlaySpawnSound(AActor *, AActor *) override {}
	// Without the terrain effects nothing splashes.
	bool HitWater(AActor *, Sector *, const DVector3 &, bool, bool, bool) override { return false; }
	// Without the monster AI no noise is heard, no corpse rises and nothing is massacred.
	void SoundAlert(AActor *, AActor *, bool, double) override {}
	bool RaiseActor(AActor *, AActor *, int) override { return false; }
	int Massacre(FLevelLocals *, bool) override { return 0; }
	void SetLogNumber(player_t *, int) override {}
	void SetSubtitleNumber(player_t *, int, int) override {}
	bool CheckLocalView(AActor *) override { return false; }
};

inline constinit FNullPlaySimService NullPlaySimService;
inline constinit TServiceSlot<FPlaySimService> PlaySimService{NullPlaySimService};
