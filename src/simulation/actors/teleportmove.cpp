// Teleport moves: an actor placed at a new spot without a walk. Walls do not matter there, only
// the actors at the destination, which are telefragged or make the move fail.
#include <cmath>

#include "simulation/records/compatflags.h"
#include "simulation/records/actor.h"
#include "simulation/records/boundingbox.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/actors/hitscan.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/mapiterators.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "simulation/actors/positioncheck.h"

namespace
{

	FName SpeciesOf(const AActor *actor)
	{
		// The species is worked out once and kept in the actor, which is why it is not const.
		return const_cast<AActor *>(actor)->GetSpecies();
	}

	// False for an actor that points to a player without being that player's current body.
	bool IsPawn(const AActor *actor)
	{
		return actor->player != nullptr && actor->player->mo == actor;
	}

	bool IsInventory(const AActor *actor)
	{
		PClassInfo *inventory = GameBaseClasses.Inventory;
		return inventory != nullptr && actor->GetClass()->IsDescendantOf(inventory);
	}

	// Boxes that only touch do not overlap: radii 16 and 20 at 36 units apart on either axis are
	// clear of each other.
	bool BoxesOverlap(const AActor *a, const DVector2 &at, const AActor *b, const DVector2 &bpos)
	{
		const double blockdist = a->radius + b->radius;
		return std::fabs(bpos.X - at.X) < blockdist && std::fabs(bpos.Y - at.Y) < blockdist;
	}

	void Telefrag(AActor *victim, AActor *teleporter, int flags)
	{
		PlaySimService->DamageMobj(victim, teleporter, teleporter, 1000000, NAME_Telefrag, flags);
	}
} // namespace

// Gathers floor and ceiling at `to`, deals with each actor there, and only then moves. A blocker
// that can't be telefragged returns false with this actor unmoved, though others met earlier may
// already have been hit. Without `modifyactor` the blockers are still telefragged but the actor
// stays where it is.
bool AActor::TeleportMove(const DVector3 &to, bool telefrag, bool modifyactor)
{
	if (Level == nullptr) return false;
	FCheckPosition tm;
	tm.thing = this;
	tm.pos = to;
	FindPlanesAtPosition(tm, 0);
	CrossedSpecialLines.SpecHit().clear();

	// AF7_NOTELESTOMP overrides every other permission, including the caller's `telefrag`.
	const bool canStomp = !(flags7 & AF7_NOTELESTOMP) &&
	                      ((flags2 & AF2_TELESTOMP) || telefrag || (Level->flags & LEVEL_MONSTERSTELEFRAG));

	{
		// The line check should see the actor at the destination height. The old height comes back
		// afterwards, since the move may yet fail.
		const double savedz = pos.Z;
		pos.Z = to.Z;
		FPortalGroupArray groups;
		FPortalBlockLinesIterator it(groups, Level, to.X, to.Y, to.Z, Height, radius, nullptr);
		FPortalLineResult result;
		while (it.Next(&result))
			FindFloorCeilingLine(result, FBoundingBox(result.Position.X, result.Position.Y, radius), tm, 0,
			                     &it);
		pos.Z = savedz;
	}
	// On a middle texture the drop-off equals the floor, so no ledge is recorded there.
	if (tm.touchmidtex) tm.dropoffz = tm.floorz;

	const bool nopassover = (Level->compatflags & COMPATF_NOPASSOVER) != 0;
	const bool predicting = player != nullptr && (player->cheats & CF_PREDICTING);
	FPortalGroupArray groups;
	FPortalBlockThingsIterator it(groups, Level, to.X, to.Y, to.Z, Height, radius, nullptr);
	FPortalThingResult result;
	while (it.Next(&result))
	{
		AActor *th = result.thing;
		if (!(th->flags & AF1_SHOOTABLE) || th == this) continue;
		if ((th->flags2 & AF2_THRUACTORS) || (flags2 & AF2_THRUACTORS)) continue;
		// Sharing a bit is not enough: one of the two must also carry AF8_ALLOWTHRUBITS.
		if ((th->ThruBits & ThruBits) && ((th->flags8 & AF8_ALLOWTHRUBITS) || (flags8 & AF8_ALLOWTHRUBITS)))
			continue;
		if (!BoxesOverlap(this, DVector2(result.Position.X, result.Position.Y), th,
		                  DVector2(th->pos.X, th->pos.Y)))
			continue;
		if ((flags6 & AF6_THRUSPECIES) && SpeciesOf(this) == SpeciesOf(th)) continue;
		if (((flags2 & AF2_CANPASS) || (th->flags4 & AF4_ACTLIKEBRIDGE)) && !nopassover &&
		    !((flags3 & AF3_DONTOVERLAP) && (th->flags3 & AF3_DONTOVERLAP)))
		{
			// Height counts only for actors allowed to pass over each other; otherwise a thing
			// blocks at any height. Touching still blocks: over a thing at 0 with Height 56,
			// arriving at 56 collides and at 57 does not.
			if (to.Z > th->pos.Z + th->Height || th->pos.Z > to.Z + Height) continue;
		}
		if (!CallCanCollideWith(this, th)) continue;
		if ((IsInventory(this) || (flags2 & AF2_TELESTOMP)) && !(flags & AF1_SOLID) &&
		    ((th->flags3 & AF3_ISMONSTER) || IsPawn(th)))
			continue;
		if (player != nullptr && IsNoClipFriend(this, th)) continue;
		// AF7_ALWAYSTELEFRAG wins over both a mover that can't stomp and the victim's own
		// AF6_NOTELEFRAG.
		if ((!canStomp || (th->flags6 & AF6_NOTELEFRAG)) && !(th->flags7 & AF7_ALWAYSTELEFRAG)) return false;
		// A predicted move passes through as if the victim were gone, but deals no damage.
		if (!predicting) Telefrag(th, this, PlaySimDamage_NoKickback);
	}

	if (modifyactor)
	{
		// Taken before SetOrigin changes the sector, because the transition actions below need the
		// one that was left.
		Sector *oldsec = CurSector;
		SetOrigin(to.X, to.Y, to.Z, false);
		BlockingLine = nullptr;
		// Written after SetOrigin so that the results of the destination check are the ones that
		// stay.
		floorz = tm.floorz;
		ceilingz = tm.ceilingz;
		dropoffz = tm.dropoffz;
		floorpic = tm.floorpic;
		floorterrain = tm.floorterrain;
		floorsector = tm.floorsector;
		ceilingpic = tm.ceilingpic;
		ceilingsector = tm.ceilingsector;
		if (flags2 & AF2_FLOORCLIP) AdjustFloorClipUnlessSpecial();
		// Keeps the renderer from drawing a glide between the old spot and the new one.
		renderflags |= ARF1_NOINTERPOLATE;
		if (!(flags6 & AF6_INTRYMOVE) && !(Level->compatflags2 & COMPATF2_TELEPORT))
			RunSectorTransitionActions(oldsec);
	}
	return true;
}

// Telefrags what overlaps the actor where it already stands. Only players and monsters are hit;
// other shootable things are left alone.
void AActor::TelefragBlockers(bool sparePlayers)
{
	if (Level == nullptr) return;
	FPortalGroupArray groups;
	FPortalBlockThingsIterator it(groups, this);
	FPortalThingResult result;
	while (it.Next(&result))
	{
		AActor *th = result.thing;
		if (!(th->flags & AF1_SHOOTABLE) || th == this) continue;
		// Spares other bodies of the same player.
		if (player != nullptr && th->player == player) continue;
		if (!BoxesOverlap(this, DVector2(result.Position.X, result.Position.Y), th,
		                  DVector2(th->pos.X, th->pos.Y)))
			continue;
		const bool alwaysFrag = (th->flags7 & AF7_ALWAYSTELEFRAG) != 0;
		if (th->player != nullptr)
		{
			if (((th->flags6 & AF6_NOTELEFRAG) && !alwaysFrag) || sparePlayers) continue;
		}
		else if (!(th->flags3 & AF3_ISMONSTER) || ((th->flags6 & AF6_NOTELEFRAG) && !alwaysFrag))
		{
			continue;
		}
		// Bodies that just touch in height count as overlapping, and here the damage carries no
		// flags, so kickback is not turned off.
		if (pos.Z <= th->pos.Z + th->Height && th->pos.Z <= pos.Z + Height) Telefrag(th, this, 0);
	}
}
