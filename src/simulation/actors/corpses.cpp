// Corpses: the landing state of a dead actor, its gib health and what a crusher makes of it.
#include "simulation/actors/corpses.h"

#include <cstdint>
#include <cstdlib>

#include "framework/utility/services/eventhandlerservice.h"

#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/collector.h"
#include "simulation/records/dialoguepages.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actorsound.h"
#include "simulation/actors/lineopening.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/world/playsimservice.h"
#include "simulation/actors/positioncheck.h"
#include "framework/scriptruntime/vm/vm.h"

namespace
{
	// Finds the state whose full label path matches; null when the class lacks it, so callers can
	// try a shorter path next. The array holds three names, so pass at most three labels.
	FState *ExactState(AActor *actor, std::initializer_list<FName> labels)
	{
		FName names[3];
		int count = 0;
		for (FName label : labels)
			names[count++] = label;
		return actor->GetClass()->FindState(count, names, true);
	}

	// Guards against states whose graphics the game lacks: a null state, a sprite index outside
	// the table and a sprite without frames all give false. The sign is tested before the cast, as
	// a negative index would turn into a huge unsigned one.
	bool SpriteHasFrames(const FState *state)
	{
		return state != nullptr && state->sprite >= 0 && unsigned(state->sprite) < SpriteDefTable.Size() &&
		       SpriteDefTable[state->sprite].numframes > 0;
	}

	bool AliveWithSeeState(const AActor *actor)
	{
		return actor->health > 0 && actor->SeeState != nullptr;
	}

	// Leaves a body that takes up no room. AF3_DONTGIB sends a later Grind of the same body into
	// its early branch, so it is not crushed twice; Grind clears AF1_SOLID alongside, which makes
	// that branch return false and lets the crusher pass.
	void Flatten(AActor *actor)
	{
		actor->flags3 |= AF3_DONTGIB;
		actor->Vel = DVector3(0, 0, 0);
		actor->radius = 0;
		actor->Height = 0;
	}

	void CrushedBossDeath(AActor *actor)
	{
		actor->A_BossDeath();
	}

	// Gibs in the corpse's place; false when the game has no usable gibs.
	bool SpawnGibs(AActor *corpse)
	{
		static const FName nameGibs("RealGibs");
		PClassInfo *cls = PClassInfo::FindClass(nameGibs);
		if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor)) || corpse->Level == nullptr)
			return false;
		// The check reads the defaults of the replacement class when there is one, so that a
		// substitute for the gibs is judged by its own spawn state and sprite.
		PClassInfo *replaced = cls->GetReplacement(corpse->Level);
		const AActor *defaults =
		    reinterpret_cast<const AActor *>(replaced != nullptr ? replaced->Defaults : cls->Defaults);
		if (defaults == nullptr || !SpriteHasFrames(defaults->SpawnState)) return false;
		AActor *gibs = AActor::Spawn(corpse->Level, cls, corpse->pos, true);
		// Gibs that fail to spawn or vanish at once still count as done: with true Grind goes on
		// to take the corpse away, while false would leave it lying flat.
		if (gibs == nullptr || gibs->IsDestroyed()) return true;
		gibs->RenderStyle = corpse->RenderStyle;
		gibs->Alpha = corpse->Alpha;
		// The gibs take the corpse's blood colour, not the translation its body was drawn with.
		gibs->Translation = corpse->BloodTranslation;
		gibs->radius = 0;
		gibs->Height = 0;
		ActorStartSound(corpse, CHAN_BODY, "misc/fallingsplat", 1, ATTN_IDLE);
		// Ground into gibs rather than into a state of its own: the event names no state.
		EventHandlerService->WorldThingGround(corpse, nullptr);
		return true;
	}
} // namespace

int NativeGibHealth(AActor *actor)
{
	static const FName nameGibHealth("GibHealth");
	PSymbol *sym = actor->GetClass()->FindSymbol(nameGibHealth, true);
	// The symbol has to be a field; a constant or function of that name is passed over and the
	// spawn health decides.
	if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)))
	{
		// Widened so that the depth of the int range's lowest value is one too.
		const int64_t given = *static_cast<int32_t *>(actor->GetScriptVariable(nameGibHealth, nullptr));
		// Zero counts as not given. Both 50 and -50 come out as -50, and -2147483648 comes out
		// unchanged.
		if (given != 0) return int(-std::abs(given));
	}
	return -actor->SpawnHealth();
}

int AActor::GetGibHealth()
{
	static const FScriptHook hook("GetGibHealth");
	// The native value is worked out before the override is looked up and also seeds the result
	// slot of the script call.
	const int fallback = NativeGibHealth(this);
	if (VMFunction *func = ScriptVirtualOverride(this, hook))
	{
		VMValue self(static_cast<const void *>(this));
		int result = fallback;
		VMReturn ret(&result);
		VMCall(func, &self, 1, &ret, 1);
		return result;
	}
	return fallback;
}

// Picks the landing state from the most to the least specific label. With gib health -50, a Fire
// death at health -80 tries Crash.Extreme.Fire, Crash.Fire, then Crash.Extreme; at health -20 it
// tries Crash.Fire, then Crash.
void AActor::Crash()
{
	if (flags6 & AF6_DONTCORPSE) return;
	if (!(flags & AF1_CORPSE) && !(flags6 & AF6_KILLED)) return;
	// A body that has landed once or is frozen keeps the state it is in.
	if ((flags3 & AF3_CRASHED) || (flags & AF1_ICECORPSE)) return;
	const int gibhealth = GetGibHealth();
	FState *crash = nullptr;
	if (DamageType != NAME_None)
	{
		if (health < gibhealth) crash = ExactState(this, {NAME_Crash, NAME_Extreme, DamageType});
		if (crash == nullptr) crash = ExactState(this, {NAME_Crash, DamageType});
	}
	if (crash == nullptr)
	{
		if (health < gibhealth)
		{
			const FName names[2] = {NAME_Crash, NAME_Extreme};
			crash = GetClass()->FindState(2, names);
		}
		else
		{
			crash = ExactState(this, {NAME_Crash});
		}
	}
	if (crash != nullptr) SetState(crash);
	// Set even when no state was found, so that a later landing does not search again.
	flags3 |= AF3_CRASHED;
}

bool CallGrind(AActor *actor, bool items)
{
	static const FScriptHook hook("Grind");
	if (VMFunction *func = ScriptVirtualOverride(actor, hook))
	{
		VMValue params[2] = {VMValue(static_cast<const void *>(actor)), VMValue(int(items))};
		int result = 1;
		VMReturn ret(&result);
		VMCall(func, params, 2, &ret, 1);
		return result != 0;
	}
	return Grind(actor, items);
}

// Returns true when the actor holds the crusher up. A living or protected actor is settled first;
// a corpse then tries its own Crush state, the flat body, GenericCrush and separate gibs in that
// order, and what is left of it is removed, hidden or shattered.
bool Grind(AActor *actor, bool)
{
	if (!(actor->flags & AF1_CORPSE) || (actor->flags3 & AF3_DONTGIB) || actor->health > 0)
	{
		if ((actor->flags6 & AF6_TOUCHY) && ((actor->flags6 & AF6_ARMED) || AliveWithSeeState(actor)))
		{
			// Disarmed before the damage, so that a Grind reached from within the blast does not
			// find the flag still set. The damage equals the health it has left.
			actor->flags6 &= ~AF6_ARMED;
			PlaySimService->DamageMobj(actor, nullptr, nullptr, actor->health, NAME_Crush,
			                           PlaySimDamage_Forced);
			return true;
		}
		// A solid thing that cannot be shot does not stop the crusher, nor does one with
		// AF1_NOCLIP.
		return (actor->flags & AF1_SOLID) && !(actor->flags & AF1_NOCLIP) && (actor->flags & AF1_SHOOTABLE);
	}
	FState *crush = ExactState(actor, {NAME_Crush});
	bool generic = false;
	if (crush == nullptr)
	{
		// This setting is consulted after the Crush lookup, so a class with its own Crush state is
		// still crushed in a game that otherwise keeps its corpses.
		if (gameinfo.dontcrunchcorpses)
		{
			actor->flags &= ~AF1_SOLID;
			Flatten(actor);
			return false;
		}
		if (!(actor->flags & AF1_NOBLOOD) && actor->player == nullptr)
		{
			static const FName nameGeneric("GenericCrush");
			const FName names[1] = {nameGeneric};
			FState *state = actor->GetClass()->FindState(1, names, true);
			if (SpriteHasFrames(state))
			{
				crush = state;
				// Remembers that the state is the shared one: the splat sound and the blood colour
				// are added below for it, while a class's own Crush state gets neither.
				generic = true;
			}
		}
	}
	if (crush != nullptr && !(actor->flags & AF1_ICECORPSE))
	{
		if (actor->flags4 & AF4_BOSSDEATH) CrushedBossDeath(actor);
		// The boss death action may have destroyed the actor, so this has to be known before
		// anything more is written to it.
		if (actor->IsDestroyed()) return false;
		Flatten(actor);
		actor->flags &= ~AF1_SOLID;
		if (!actor->SetState(crush)) return false;
		if (generic)
		{
			ActorStartSound(actor, CHAN_BODY, "misc/fallingsplat", 1, ATTN_IDLE);
			actor->Translation = actor->BloodTranslation;
		}
		// The handlers see the corpse as the crush left it.
		EventHandlerService->WorldThingGround(actor, crush);
		return false;
	}
	// A crush state gets this far just for frozen corpses. One tic left on the current state makes
	// the ice move on to its next state almost at once.
	if (crush != nullptr && (actor->flags & AF1_NOBLOOD))
	{
		actor->tics = 1;
		actor->Vel = DVector3(0, 0, 0);
		return false;
	}
	if (crush == nullptr && (actor->flags & AF1_NOBLOOD))
	{
		// A bloodless corpse without a crush state is taken away whole.
	}
	else
	{
		// Bleeding corpses come here when they have no usable crush state or are frozen. Without
		// gibs to spawn they end up flat instead.
		if (actor->flags4 & AF4_BOSSDEATH) CrushedBossDeath(actor);
		if (!SpawnGibs(actor))
		{
			actor->flags &= ~AF1_SOLID;
			Flatten(actor);
			return false;
		}
		if (actor->IsDestroyed()) return false;
	}
	if (actor->flags & AF1_ICECORPSE)
	{
		actor->tics = 1;
		actor->Vel = DVector3(0, 0, 0);
	}
	else if (actor->player != nullptr)
	{
		// A player's body is hidden rather than destroyed. Later Grind calls stop at AF3_DONTGIB,
		// and AF1_NOCLIP keeps the unseen body from blocking there.
		actor->flags3 |= AF3_DONTGIB;
		actor->flags |= AF1_NOCLIP;
		actor->renderflags |= ARF1_INVISIBLE;
	}
	else
	{
		actor->Destroy();
	}
	return false;
}

void NightmareRespawn(AActor *corpse)
{
	// Raised before the attempt, so a try that finds the spot taken counts too. The new monster
	// takes the number over.
	corpse->skillrespawncount++;
	PClassInfo *type = corpse->GetClass();
	const AActor *defaults = reinterpret_cast<const AActor *>(type->Defaults);
	if (corpse->Level == nullptr || defaults == nullptr) return;
	const DVector3 &spot = corpse->SpawnPoint;
	double z = ONFLOORZ;
	if (defaults->flags & AF1_SPAWNCEILING)
		z = ONCEILINGZ;
	else if (defaults->flags2 & AF2_SPAWNFLOAT)
		z = FLOATRANDZ;
	AActor *mo = AActor::Spawn(corpse->Level, type, DVector3(spot.X, spot.Y, z), false, true);
	if (mo == nullptr || mo->IsDestroyed()) return;
	// For a hanging monster the spawn height is a distance down from the ceiling: with 16 it ends
	// up 16 units lower than where it was spawned.
	if (z == ONCEILINGZ) mo->pos.Z -= spot.Z;
	mo->health = corpse->SpawnHealth();
	const bool onFloor = z == ONFLOORZ;
	// The floor is applied last and wins in a gap that is too low: floor 0, ceiling 40 and height
	// 56 give -16 first, then 0.
	const auto keepBetweenPlanes = [mo]()
	{
		if (mo->pos.Z + mo->Height > mo->ceilingz) mo->pos.Z = mo->ceilingz - mo->Height;
		if (mo->pos.Z < mo->floorz) mo->pos.Z = mo->floorz;
	};
	if (onFloor)
	{
		// Here the spawn height counts up from the floor: floor 32 and height 24 put the monster
		// at 56.
		mo->pos.Z = std::max(mo->floorz, mo->pos.Z + spot.Z);
		if (mo->pos.Z + mo->Height > mo->ceilingz) mo->pos.Z = mo->ceilingz - mo->Height;
	}
	mo->FindFloorCeiling(int(SameSector) | int(Only3DFloors) | int(Restrict3D));
	// The lookup just made may have changed the floor and ceiling, so the height is fitted between
	// them again before the position test.
	if (onFloor) keepBetweenPlanes();
	if (!mo->CheckPosition(DVector2(mo->pos.X, mo->pos.Y), true))
	{
		// Someone stands on the spot: the monster stays dead, and is not counted again.
		mo->ClearCounters();
		mo->Destroy();
		return;
	}
	mo->SpawnPoint = corpse->SpawnPoint;
	mo->SpawnAngle = corpse->SpawnAngle;
	mo->angle = corpse->SpawnAngle;
	// The dormant bit is dropped before the flags are applied, so a monster the map placed asleep
	// comes back awake.
	mo->SpawnFlags = corpse->SpawnFlags & ~uint32_t(MTF_DORMANT);
	mo->HandleSpawnFlags();
	mo->reactiontime = 18;
	mo->CopyFriendliness(corpse, false, true);
	mo->Translation = corpse->Translation;
	mo->skillrespawncount = corpse->skillrespawncount;
	// Without this the first drawn frame would blend from the height it had before the adjustments
	// above.
	mo->Prev.Z = mo->pos.Z;
	corpse->SpawnTeleportFog(corpse->pos, true, true);
	corpse->SpawnTeleportFog(mo->pos, false, true);
	// Destroyed last, since the copies and both fogs read from the corpse.
	corpse->Destroy();
}

EXTERN_CVAR(Int, sv_corpsequeuesize);

namespace
{
	int CorpseQueueSize()
	{
		return sv_corpsequeuesize != nullptr ? int(sv_corpsequeuesize->GetValue()) : 0;
	}

	// Destroys the oldest corpses until `room` more fit under the limit. The limit is read again
	// after each removal: destroying a corpse may run script code.
	void TrimCorpseQueue(FLevelLocals *level, unsigned room)
	{
		TDynArray<AActor *> &queue = level->CorpseQueue;
		for (int limit = CorpseQueueSize(); limit > 0 && queue.Size() + room > unsigned(limit);
		     limit = CorpseQueueSize())
		{
			AActor *oldest = queue[0];
			// Taken out of the queue before it is destroyed, so script run by Destroy finds the
			// entry gone. With a limit of 64, 64 bodies queued and room 1, one goes; with room 0
			// none does.
			queue.Delete(0);
			if (oldest != nullptr && !oldest->IsDestroyed()) oldest->Destroy();
		}
	}
} // namespace

// A lowered limit takes the oldest corpses off the map at once.
CUSTOM_CVAR(Int, sv_corpsequeuesize, 64, CVF_Archive | CVF_ServerInfo, "corpses kept at most (0: any number)")
{
	if (self > 0 && CurrentLevel != nullptr) TrimCorpseQueue(CurrentLevel, 0);
}

void AActor::A_QueueCorpse()
{
	// With a limit of 0 the corpse is not queued at all, so raising the limit later does not take
	// it away.
	if (Level == nullptr || CorpseQueueSize() <= 0) return;
	TrimCorpseQueue(Level, 1);
	// The collector has to learn of a reference stored in the level's array.
	GC::WriteBarrier(this);
	Level->CorpseQueue.Push(this);
}

void AActor::A_DeQueueCorpse()
{
	if (Level == nullptr) return;
	TDynArray<AActor *> &queue = Level->CorpseQueue;
	for (unsigned i = 0; i < queue.Size(); i++)
	{
		if (queue[i] == this)
		{
			queue.Delete(i);
			return;
		}
		// Dead entries met on the way are blanked, not deleted, so the index stays right;
		// TrimCorpseQueue accepts null entries.
		if (queue[i] != nullptr && queue[i]->IsDestroyed()) queue[i] = nullptr;
	}
}

AActor *AActor::A_DropItem(PClassInfo *type, int amount, int chance)
{
	static const FName name("A_DropItem");
	VMFunction *func = PClassInfo::FindFunction(NAME_Actor, name);
	if (func == nullptr) return nullptr;
	VMValue params[4] = {VMValue(static_cast<void *>(this)), VMValue(static_cast<void *>(type)),
	                     VMValue(amount), VMValue(chance)};
	void *result = nullptr;
	VMReturn ret(&result);
	VMCall(func, params, 4, &ret, 1);
	return static_cast<AActor *>(result);
}

void AActor::A_NoBlocking(bool drop)
{
	if (flags & AF1_STEALTH)
	{
		Alpha = 1;
		visdir = 0;
	}
	flags &= ~AF1_SOLID;
	// A speaker whose current page names a drop item drops that alone.
	if (Conversation != nullptr && Conversation->DropType != nullptr)
	{
		// Read before the conversation is cleared. This comes ahead of the test of `drop`, so the
		// item falls even when the caller asked for no drops.
		PClassInfo *type = Conversation->DropType;
		Conversation = nullptr;
		A_DropItem(type, -1, 256);
		return;
	}
	Conversation = nullptr;
	if (!drop || IsKindOf(NAME_PlayerPawn)) return;
	const ActorInfo *info = GetClass()->GetActorInfo();
	DropBlockAndItems(info != nullptr ? info->DropItems : nullptr);
}

void AActor::DropBlockAndItems(FDropItem *drops)
{
	flags &= ~AF1_SOLID;
	for (FDropItem *item = drops; item != nullptr; item = item->Next)
	{
		PClassInfo *type = PClassInfo::FindClass(item->Name);
		// An unknown name or a class that is no actor is skipped, and the rest of the list still
		// drops.
		if (type == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AActor))) continue;
		A_DropItem(type, item->Amount, item->Probability);
		// A drop's script may have removed the dropper.
		if (IsDestroyed()) return;
	}
}
