// Raising corpses: the raise state and revival of a corpse, the script hook that may forbid a
// raise, the resurrecting monster's search of the spot in front of it (A_VileChase), and the
// raise workers that level specials and action functions share.
#include <cmath>

#include "simulation/records/compatflags.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actorsound.h"
#include "simulation/actors/ffloorqueries.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/actors/mapiterators.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/actors/monsterai.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/actors/sight.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/services/eventhandlerservice.h"

namespace
{
	// The translation kind whose tables are made for one corpse (bits 16 to 23 of the value).
	constexpr int TRANSLATION_KIND_CORPSE = 8;

	// The class's default actor, which holds the living size, flags and translation. Callers allow
	// for null.
	const AActor *Defaults(const AActor *actor)
	{
		return reinterpret_cast<const AActor *>(actor->GetClass()->Defaults);
	}

	bool IsPlayerPawn(const AActor *actor)
	{
		static const FName pawn("PlayerPawn");
		return actor->GetClass()->IsDescendantOf(pawn);
	}

	// The script virtual CanResurrect of `self` when its class overrides it; `fallback` else.
	bool AskCanResurrect(AActor *self, AActor *other, bool passive, bool fallback)
	{
		static const FScriptHook hook("CanResurrect");
		VMFunction *func = ScriptVirtualOverride(self, hook);
		if (func == nullptr) return fallback;
		VMValue params[3] = {VMValue(static_cast<const void *>(self)),
		                     VMValue(static_cast<const void *>(other)), VMValue(int(passive))};
		// Starts at 1, so an override that returns nothing counts as consent.
		int result = 1;
		VMReturn ret(&result);
		VMCall(func, params, 3, &ret, 1);
		return result != 0;
	}

	bool Has3DFloors(const Sector *sector)
	{
		return sector->e != nullptr && sector->e->ffloors.Size() > 0;
	}

	// Gives the corpse its living size and solidity for a position check, and puts back what it
	// had when it goes out of scope.
	struct FRaiseProbe
	{
		AActor *corpse;
		uint32_t flags;
		double radius, height;
		// With `withRadius` false only the height and solidity are those of the living actor, and
		// the corpse keeps its present radius.
		FRaiseProbe(AActor *c, bool withRadius)
		    : corpse(c), flags(c->flags), radius(c->radius), height(c->Height)
		{
			const AActor *def = Defaults(c);
			corpse->flags |= AF1_SOLID;
			if (def != nullptr)
			{
				corpse->Height = def->Height;
				if (withRadius) corpse->radius = def->radius;
			}
		}
		// The saved flags go back whole, so any flag changed during the probe is lost. That is why
		// Revive is called only after the probe's scope has closed.
		~FRaiseProbe()
		{
			corpse->flags = flags;
			corpse->radius = radius;
			corpse->Height = height;
		}
	};
} // namespace

// Null means the corpse cannot be raised: it is no corpse, is a player pawn, or has no Raise
// state.
FState *AActor::GetRaiseState()
{
	if (!(flags & AF1_CORPSE)) return nullptr;
	// Tics of -1 mark a state that never ends, a corpse at rest. One still playing its death
	// frames can be raised only if the current state has STF_CANRAISE.
	if (tics != -1 && (curstate == nullptr || !(curstate->StateFlags & STF_CANRAISE))) return nullptr;
	if (IsPlayerPawn(this)) return nullptr;
	static const FName raise("Raise");
	return GetClass()->FindState(1, &raise, true);
}

// Restores flags, damage type and health and forgets old enemies. Size, friendliness to the raiser
// and the raise state are left to the callers.
void AActor::Revive()
{
	const AActor *def = Defaults(this);
	if (def == nullptr) return;
	const uint32_t linkBits = AF1_NOBLOCKMAP | AF1_NOSECTOR;
	// These two bits decide whether the actor is in the blockmap and sector lists. If either
	// changes, it must be unlinked under its old flags and linked again under the new ones, or the
	// lists would no longer match.
	const bool relink = ((flags ^ def->flags) & linkBits) != 0;
	if (relink) UnlinkFromWorld();
	flags = def->flags;
	if (relink) LinkToWorld(nullptr);
	flags2 = def->flags2;
	flags3 = def->flags3;
	flags4 = def->flags4;
	flags5 = def->flags5;
	flags6 = def->flags6;
	flags7 = def->flags7;
	flags8 = def->flags8;
	// Must follow the reset of flags above, which would wipe it, and precede the kill count below,
	// which reads it.
	if (SpawnFlags & MTF_FRIENDLY) flags |= AF1_FRIENDLY;
	DamageType = def->DamageType;
	health = SpawnHealth();
	target = nullptr;
	lastenemy = nullptr;
	// The revived monster can be killed again, so a level total of 20 becomes 21.
	if (Level != nullptr && (flags & AF1_COUNTKILL) && !(flags & AF1_FRIENDLY)) Level->total_monsters++;
	EventHandlerService->WorldThingRevived(this);
}

// Either side may veto, the raiser first. Without a raiser only the corpse is asked; without a
// corpse, or when both are the same actor, only the raiser is. The `passive` argument tells an
// override that it is the one being raised.
bool AActor::CallCanResurrect(AActor *raiser, AActor *corpse)
{
	if (raiser != nullptr && !AskCanResurrect(raiser, corpse, false, true)) return false;
	if (corpse == nullptr || corpse == raiser) return true;
	return AskCanResurrect(corpse, raiser, true, true);
}

// A dry run: it tests state and room at living size, changes nothing for good and does not ask the
// script hooks.
bool AActor::CanRaise()
{
	if (GetRaiseState() == nullptr) return false;
	FRaiseProbe probe(this, true);
	return CheckPosition(DVector2(pos.X, pos.Y));
}

// On a false result only the horizontal velocity has changed.
bool AActor::RaiseActor(AActor *raiser, int raiseFlags)
{
	FState *raise = GetRaiseState();
	if (raise == nullptr) return false;
	Vel.X = Vel.Y = 0;
	{
		FRaiseProbe probe(this, true);
		// Bit 0x2 skips the test for room, so the actor may rise inside another; the scripts are
		// asked regardless.
		if (!(raiseFlags & 0x2) && !CheckPosition(DVector2(pos.X, pos.Y))) return false;
		if (!CallCanResurrect(raiser, this)) return false;
	}
	// The probe's size is the raised actor's own from here on.
	if (const AActor *def = Defaults(this))
	{
		radius = def->radius;
		Height = def->Height;
	}
	ActorStartSound(this, CHAN_BODY, "vile/raise", 1, ATTN_IDLE);
	Revive();
	// Has to follow Revive, which resets the friendly flag this may set.
	if ((raiseFlags & 0x1) && raiser != nullptr) CopyFriendliness(raiser, false, true);
	// The state was looked up at the top, while AF1_CORPSE was still set; after Revive,
	// GetRaiseState would no longer see a corpse.
	SetState(raise);
	return true;
}

// Raises at most one corpse near the spot one step ahead in the move direction, and returns true
// if it did. A corpse that fails a test is passed over and the search goes on.
bool AActor::A_CheckForResurrection(bool usevilestates, FState *state, FSoundIndex sound)
{
	FLevelLocals *level = Level;
	// Directions 0 to 7 are the eight compass moves; from 8 up there is no direction to look in.
	if (movedir >= 8 || level == nullptr) return false;
	const DVector2 factor = MoveDirFactor(movedir);
	const double speed = std::fabs(Speed);
	const DVector2 probe(pos.X + speed * factor.X, pos.Y + speed * factor.Y);

	FPortalGroupArray groups(FPortalGroupArray::PGA_Full3d);
	// The search reaches from 64 below the raiser's feet to 64 above its head: a Height of 56
	// gives a span of 184.
	FPortalBlockThingsIterator it(groups, level, probe.X, probe.Y, pos.Z - 64, Height + 128, 32, nullptr);
	FPortalThingResult cres;
	const int myGroup = CurSector != nullptr ? CurSector->PortalGroup : 0;
	while (it.Next(&cres))
	{
		AActor *corpse = cres.thing;
		if (corpse == this || corpse->IsDestroyed()) continue;
		FState *raise = corpse->GetRaiseState();
		if (raise == nullptr) continue;
		const AActor *def = Defaults(corpse);
		// Uses the corpse's living radius, as its present one may differ. The limit holds for each
		// axis separately: two radii of 20 allow 40 in X and 40 in Y.
		const double reach = (def != nullptr ? def->radius : corpse->radius) + radius;
		if (std::fabs(corpse->pos.X - cres.Position.X) > reach ||
		    std::fabs(corpse->pos.Y - cres.Position.Y) > reach)
			continue;

		const int corpseGroup = corpse->CurSector != nullptr ? corpse->CurSector->PortalGroup : 0;
		if (corpseGroup != myGroup)
		{
			// Across portal groups the floors are not compared; a line of sight decides instead.
			if (!CheckSight(this, corpse, 0)) continue;
		}
		else if (CurSector != nullptr && corpse->CurSector != nullptr &&
		         (Has3DFloors(CurSector) ||
		          (corpse->CurSector != CurSector && Has3DFloors(corpse->CurSector))))
		{
			// Both must stand on the same 3D floor (or under all of them); across sectors a
			// floor within the raiser's height will do.
			const Sector *tested = Has3DFloors(CurSector) ? CurSector : corpse->CurSector;
			double height = 0;
			const int corpseFloor = Find3DFloorIndex(tested, corpse->pos, false, true, height);
			const int ownFloor = Find3DFloorIndex(tested, pos, false, true, height);
			if (corpseFloor != ownFloor &&
			    (corpse->CurSector == CurSector || std::fabs(corpse->floorz - pos.Z) > Height))
				continue;
		}

		corpse->Vel.X = corpse->Vel.Y = 0;
		bool fits;
		{
			// The room is tested with the corpse's present radius. The probe ends before the
			// script hooks are asked, so here they see the corpse as it lies.
			FRaiseProbe room(corpse, false);
			fits = corpse->CheckPosition(DVector2(corpse->pos.X, corpse->pos.Y));
		}
		if (!fits || !CallCanResurrect(this, corpse)) continue;

		// FaceTarget turns toward `target`, so the corpse is put there for one call and the old
		// target restored afterwards.
		AActor *oldTarget = target;
		target = corpse;
		FaceTarget();
		if (flags & AF1_FRIENDLY)
		{
			// The corpse is about to become an ally, so a friendly raiser must not keep it as an
			// enemy. If it was the target as well, the raiser ends with none.
			if (lastenemy == oldTarget || lastenemy == corpse) lastenemy = nullptr;
			if (oldTarget == corpse) oldTarget = nullptr;
		}
		target = oldTarget;

		static const FName heal("Heal");
		// The given state comes first, then the raiser's own Heal state, then Archvile's if
		// `usevilestates` allows. With none of them the raiser keeps its current state.
		FState *healState = state != nullptr ? state : GetClass()->FindState(1, &heal, true);
		bool enter = healState != nullptr;
		if (!enter && usevilestates)
		{
			static const FName archvile("Archvile");
			if (PClassInfo *vile = PClassInfo::FindClass(archvile);
			    vile != nullptr && vile->IsDescendantOf(RUNTIME_CLASS(AActor)))
			{
				healState = vile->FindState(1, &heal, true);
				enter = true;
			}
		}
		// A raiser that enters no state is removed, and the corpse still rises.
		if (enter) SetState(healState);

		if (sound.isvalid())
			ActorStartSound(corpse, CHAN_BODY, sound, 1, ATTN_IDLE);
		else
			ActorStartSound(corpse, CHAN_BODY, "vile/raise", 1, ATTN_IDLE);

		// Only a translation made for a corpse is replaced by the class default; any other
		// recolouring stays.
		if (def != nullptr && ((corpse->Translation.ID >> 16) & 0xff) == TRANSLATION_KIND_CORPSE)
			corpse->Translation = def->Translation;
		if (level->compatflags & COMPATF_VILEGHOSTS)
		{
			// This mode scales the corpse's height instead of restoring it, and leaves the radius
			// alone. A height of 14 becomes 56, but a crushed corpse of height 0 stays at 0 and
			// rises as a ghost, with an Alpha of 1 halved to 0.5.
			corpse->Height *= 4;
			if (corpse->Height == 0)
			{
				if (corpse->Alpha > 0.5) corpse->Alpha /= 2;
				if (corpse->RenderStyle == LegacyRenderStyleTable[1])
					corpse->RenderStyle = LegacyRenderStyleTable[6];
			}
		}
		else if (def != nullptr)
		{
			corpse->radius = def->radius;
			corpse->Height = def->Height;
		}
		// The order counts: Revive resets the flags, CopyFriendliness then takes the raiser's
		// side, and the raise state starts last with both in place.
		corpse->Revive();
		corpse->CopyFriendliness(this, false, true);
		corpse->SetState(raise);
		return true;
	}
	return false;
}

// A tic that raises a corpse does not chase; the ordinary chase runs only when none was found.
void AActor::A_VileChase()
{
	if (A_CheckForResurrection(true, nullptr, FSoundIndex())) return;
	DoChase(false, MeleeState, MissileState, true, gameinfo.nightmarefast, false, 0);
}

namespace
{
	// Passes false for `usevilestates`, so a script caller without a given state or a Heal state
	// of its own does not borrow Archvile's.
	bool Actor_A_CheckForResurrection(AActor *self, FState *state, int sound)
	{
		return self->A_CheckForResurrection(false, state, FSoundIndex(sound));
	}
	void Actor_A_VileChase(AActor *self)
	{
		self->A_VileChase();
	}
	bool Actor_CanRaise(AActor *self)
	{
		return self->CanRaise();
	}
	// The roles are swapped from the native method: here `self` is the raiser and `other` the
	// corpse. A null corpse gives false.
	bool Actor_RaiseActor(AActor *self, AActor *other, int flags)
	{
		return other != nullptr && other->RaiseActor(self, flags);
	}
	void Actor_Revive(AActor *self)
	{
		self->Revive();
	}
	FState *Actor_GetRaiseState(AActor *self)
	{
		return self->GetRaiseState();
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, A_CheckForResurrection, Actor_A_CheckForResurrection);
DEFINE_NATIVE_METHOD(AActor, A_VileChase, Actor_A_VileChase);
DEFINE_NATIVE_METHOD(AActor, CanRaise, Actor_CanRaise);
DEFINE_NATIVE_METHOD(AActor, RaiseActor, Actor_RaiseActor);
DEFINE_NATIVE_METHOD(AActor, Revive, Actor_Revive);
DEFINE_NATIVE_METHOD(AActor, GetRaiseState, Actor_GetRaiseState);
