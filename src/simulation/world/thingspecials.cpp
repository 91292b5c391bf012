// The thing and player specials: stopping, thrusting, damaging and healing things, their ids,
// specials, activation, translations, hatred and goals, the player's camera and the Strife force
// field. Things are found by thing id (FActorTidIterator); id 0 is the activator.

#include <algorithm>
#include <vector>

#include "simulation/records/actor.h"
#include "framework/utility/detmath.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "simulation/records/rendererservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "simulation/world/specialhandlers.h"
#include "simulation/world/thingiterator.h"
#include "simulation/world/thingworkers.h"

namespace
{
	constexpr int ACTIVATION_Activatable = 0x100, ACTIVATION_Deactivatable = 0x200, ACTIVATION_Switch = 0x400;
	constexpr int InstantDeath = 1000000;

	// Calls `visit` for each actor with `tid`, or for the activator when tid is 0. The number of
	// actors visited.
	template <class Visit> int ForEachThing(FLevelLocals *level, int tid, AActor *activator, Visit &&visit)
	{
		// Id 0 skips the hash chain altogether. Without an activator nothing is visited and the
		// count is 0, which lets handlers report failure.
		if (tid == 0)
		{
			if (activator == nullptr) return 0;
			visit(activator);
			return 1;
		}
		int count = 0;
		// The iterator has looked up the following match before visit runs, so a visitor may re-id
		// or remove its own actor. A visitor that can affect other things should gather them
		// first, as P_DamageThingsByTid does.
		FActorTidIterator it(level, tid);
		while (AActor *actor = it.Next())
		{
			visit(actor);
			count++;
		}
		return count;
	}

	// The result of a handler that walks things: whether any matched for a thing id, 1 for the
	// activator (0 without one).
	int MatchResult(int tid, int count)
	{
		// Three matches for an id give 1, not 3. For id 0 the count is already 0 or 1.
		return tid != 0 ? count > 0 : count;
	}

	// Turns a byte angle into degrees, with 256 steps to the full circle: 64 gives 90 and 128
	// gives 180.
	double ByteAngle(int32_t arg)
	{
		return arg * 1.40625;
	}

	// Accepts null, so callers can pass a target that may have gone.
	bool IsAlive(const AActor *actor)
	{
		return actor != nullptr && !actor->IsDestroyed() && actor->health > 0;
	}

	// The class's default actor, holding the values a fresh one starts from. It may be null, and
	// it is shared by the whole class, hence const.
	const AActor *DefaultsOf(const AActor *actor)
	{
		return reinterpret_cast<const AActor *>(actor->GetClass()->Defaults);
	}

	// The sum is taken in 64 bits and then limited, so INT32_MAX plus 1 stays INT32_MAX where a
	// 32-bit sum would overflow.
	int32_t ClampedSum(int64_t a, int64_t b)
	{
		return int32_t(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
	}
} // namespace

LINE_SPECIAL_HANDLER(Thing_Stop)
{
	const int count = ForEachThing(level, arg0, it,
	                               [](AActor *actor)
	                               {
		                               actor->Vel = DVector3(0, 0, 0);
		                               // The player's own velocity drives the view bob: a
		                               // stopped player stops bobbing too.
		                               if (actor->player != nullptr) actor->player->Vel = DVector2(0, 0);
	                               });
	return MatchResult(arg0, count);
}

LINE_SPECIAL_HANDLER(ThrustThing)
{
	// The byte angle goes through degrees to a binary angle for the sine table. With arg0 at 64
	// and arg1 at 10 the push is about 0 in X and 10 in Y.
	const double angle = ByteAngle(arg0) * det_DegToBam;
	const uint32_t bam = det_BinaryAngle(angle);
	const double dx = arg1 * FQuarterSineTable::Cos(bam), dy = arg1 * FQuarterSineTable::Sin(bam);
	auto thrust = [&](AActor *actor)
	{
		actor->Vel.X += dx;
		actor->Vel.Y += dy;
		// The limit applies to the summed velocity and to each axis alone, so a thing already
		// faster than 30 is slowed, while a diagonal can still reach about 42. A non-zero arg2
		// lifts the limit.
		if (arg2 == 0)
		{
			actor->Vel.X = std::clamp(actor->Vel.X, -30.0, 30.0);
			actor->Vel.Y = std::clamp(actor->Vel.Y, -30.0, 30.0);
		}
	};
	// Here the thing id is the fourth argument. With an id the result is 1 even when nothing
	// carries it, and the back side test below does not apply.
	if (arg3 != 0)
	{
		ForEachThing(level, arg3, it, thrust);
		return 1;
	}
	// On levels with LEVEL2_HEXENHACK, the activator is not pushed when the special is triggered
	// from the back side.
	if (it == nullptr || (backSide && (level->flags2 & LEVEL2_HEXENHACK))) return 0;
	thrust(it);
	return 1;
}

LINE_SPECIAL_HANDLER(ThrustThingZ)
{
	// The speed is given in quarters and arg2 turns it downwards: 10 gives 2.5, or -2.5 with arg2
	// set. The conversion to double comes before the negation, so the lowest argument does not
	// overflow.
	const double speed = (arg2 != 0 ? -double(arg1) : double(arg1)) / 4;
	const int count = ForEachThing(level, arg0, it,
	                               [&](AActor *actor)
	                               {
		                               // arg3 chooses between adding to the vertical speed and
		                               // replacing it.
		                               if (arg3 != 0)
			                               actor->Vel.Z += speed;
		                               else
			                               actor->Vel.Z = speed;
	                               });
	// Fails only when the activator was asked for and there is none; an id without matches still
	// succeeds.
	return arg0 == 0 && count == 0 ? 0 : 1;
}

LINE_SPECIAL_HANDLER(DamageThing)
{
	if (it == nullptr) return 0;
	// The sign picks the work: a positive amount hurts, 0 deals InstantDeath, and a negative one
	// heals by its size.
	if (arg0 >= 0)
	{
		PlaySimService->DamageMobj(it, nullptr, nullptr, arg0 != 0 ? arg0 : InstantDeath,
		                           SpecialDamageType(arg1), 0);
		return 1;
	}
	// Negated in 64 bits: the lowest argument has no 32-bit negation.
	const int32_t heal = int32_t(std::min<int64_t>(-int64_t(arg0), INT32_MAX));
	// Players are healed through GiveBody with INT32_MAX as its last argument, whereas other
	// things are held to their spawn health.
	if (it->player != nullptr)
		PlaySimService->GiveBody(it, heal, INT32_MAX);
	else
	{
		const int spawnHealth = PlaySimService->SpawnHealth(it);
		// A thing above its spawn health is left alone, since the cap would otherwise lower it.
		// Healing 20 at health 50 with a spawn health of 60 gives 60.
		if (it->health < spawnHealth) it->health = std::min(ClampedSum(it->health, heal), spawnHealth);
	}
	return 1;
}

LINE_SPECIAL_HANDLER(HealThing)
{
	if (it == nullptr) return 0;
	// A limit of its own applies to players only; anything else, or an arg1 of 0, takes the plain
	// GiveBody path at the end.
	if (arg1 != 0 && it->player != nullptr)
	{
		// 1 asks for the soulsphere's maximum, which DeHackEd patches may change.
		const int limit = arg1 == 1 ? deh.MaxSoulsphere : arg1;
		// A player already at or over the limit keeps that health and the special still succeeds.
		if (it->health >= limit) return 1;
		int32_t health = ClampedSum(it->health, arg0);
		if (limit > 0 && health > limit) health = limit;
		// Health is held both in the body and in the player record, and the two must be written
		// together or they drift apart.
		it->health = it->player->health = health;
		return 1;
	}
	PlaySimService->GiveBody(it, arg0, 0);
	return 1;
}

int P_DamageThingsByTid(FLevelLocals *level, int tid, AActor *activator, int amount, FName type)
{
	// Gathered first: hurting one thing may kill, remove or re-id the next one of the chain.
	std::vector<AActor *> things;
	ForEachThing(level, tid, activator, [&](AActor *actor) { things.push_back(actor); });
	int affected = 0;
	for (AActor *actor : things)
	{
		// A thing destroyed by an earlier hit is still in the list, so it is tested again just
		// before its turn. Neither it nor an unshootable thing is counted.
		if (actor->IsDestroyed() || !(actor->flags & AF1_SHOOTABLE)) continue;
		affected++;
		// Damage goes through DamageMobj with the activator as source; an amount of 0 or less
		// falls through to the healing below.
		if (amount > 0)
		{
			PlaySimService->DamageMobj(actor, nullptr, activator, amount, type, 0);
			continue;
		}
		const int spawnHealth = PlaySimService->SpawnHealth(actor);
		// Already counted as affected, but left unchanged so that the cap cannot lower a health
		// above the spawn value.
		if (actor->health >= spawnHealth) continue;
		// Negated in 64 bits: the lowest amount has no 32-bit negation.
		actor->health = int32_t(std::min<int64_t>(int64_t(actor->health) - amount, spawnHealth));
		// An amount of -25 at health 90 with a spawn health of 100 gives 100, and the player
		// record has to follow the body.
		if (actor->player != nullptr) actor->player->health = actor->health;
	}
	return affected;
}

LINE_SPECIAL_HANDLER(Thing_Damage)
{
	// The count is dropped here: the special succeeds even when nothing was hurt.
	P_DamageThingsByTid(level, arg0, it, arg1, SpecialDamageType(arg2));
	return 1;
}

LINE_SPECIAL_HANDLER(Thing_Destroy)
{
	// With neither an id nor a sector tag the whole level is meant, and Massacre does the work. Id
	// 0 therefore does not mean the activator in this special.
	if (arg0 == 0 && arg2 == 0)
	{
		PlaySimService->Massacre(level, false);
		return 1;
	}
	auto destroy = [&](AActor *actor)
	{
		if (!(actor->flags & AF1_SHOOTABLE)) return;
		// A non-zero arg2 narrows the choice to things standing in a sector with that tag; a thing
		// without a sector is passed over.
		if (arg2 != 0 &&
		    (actor->CurSector == nullptr || !level->tags.SectorHasTag(actor->CurSector->Index(), arg2)))
			return;
		// Without arg1 the damage is exactly the thing's current health; with it, InstantDeath is
		// dealt. The activator is passed as the source in both cases.
		PlaySimService->DamageMobj(actor, nullptr, it, arg1 != 0 ? InstantDeath : actor->health, NAME_None,
		                           0);
	};
	if (arg0 != 0)
		ForEachThing(level, arg0, it, destroy);
	else
	{
		// A tag without an id has no hash chain to follow, so the level's actors are walked and
		// the tag test picks among them.
		TThinkerIterator<AActor> actors(level);
		while (AActor *actor = actors.Next())
			destroy(actor);
	}
	return 1;
}

LINE_SPECIAL_HANDLER(Thing_Raise)
{
	bool raised = false;
	ForEachThing(level, arg0, it,
	             [&](AActor *actor)
	             {
		             // One success is enough for the result, but the walk goes on so that the
		             // remaining matches are raised too.
		             if (PlaySimService->RaiseActor(actor, actor, arg1)) raised = true;
	             });
	return raised;
}

LINE_SPECIAL_HANDLER(NoiseAlert)
{
	// Only the first match of an id is used. Id 0 gives the activator, which may be null.
	auto firstWithTid = [&](int tid) -> AActor *
	{
		if (tid == 0) return it;
		FActorTidIterator search(level, tid);
		return search.Next();
	};
	AActor *target = firstWithTid(arg0);
	// Equal ids share one lookup, so target and emitter are then the same actor.
	AActor *emitter = arg1 == arg0 ? target : firstWithTid(arg1);
	// Only the emitter is required; the target is passed on even when it is null.
	if (emitter != nullptr) PlaySimService->SoundAlert(emitter, target, false, 0);
	return 1;
}

LINE_SPECIAL_HANDLER(Thing_ChangeTID)
{
	ForEachThing(level, arg0, it, [&](AActor *actor) { actor->ChangeTid(arg1); });
	return 1;
}

LINE_SPECIAL_HANDLER(Thing_Remove)
{
	ForEachThing(level, arg0, it, P_RemoveThing);
	return 1;
}

LINE_SPECIAL_HANDLER(Thing_SetSpecial)
{
	ForEachThing(level, arg0, it,
	             [&](AActor *actor)
	             {
		             // The id and the special take two of the five arguments, so only the first
		             // three args of the thing are set; any later ones keep their values.
		             actor->special = arg1;
		             actor->args[0] = arg2;
		             actor->args[1] = arg3;
		             actor->args[2] = arg4;
	             });
	return 1;
}

namespace
{
	// Spends the actor's `used` activation bit, giving it the other one when it switches, then
	// calls `call` whether or not the bit was set.
	template <class Call> void UseActivationBit(AActor *actor, int used, int other, Call &&call)
	{
		// With 0x500 (switch and activatable), activating clears 0x100 and adds 0x200, giving
		// 0x600, so the next deactivation finds its bit. Without the switch bit, 0x100 just
		// becomes 0.
		if (actor->activationtype & used)
		{
			actor->activationtype &= ~used;
			if (actor->activationtype & ACTIVATION_Switch) actor->activationtype |= other;
		}
		call(actor);
	}
} // namespace

LINE_SPECIAL_HANDLER(Thing_Activate)
{
	const int count =
	    ForEachThing(level, arg0, it,
	                 [&](AActor *actor)
	                 {
		                 // The activated thing is the visited actor; the special's activator is
		                 // passed along as the one who caused it.
		                 UseActivationBit(actor, ACTIVATION_Activatable, ACTIVATION_Deactivatable,
		                                  [&](AActor *a) { PlaySimService->ActivateActor(a, it); });
	                 });
	return MatchResult(arg0, count);
}

LINE_SPECIAL_HANDLER(Thing_Deactivate)
{
	const int count =
	    ForEachThing(level, arg0, it,
	                 [&](AActor *actor)
	                 {
		                 // The mirror of Thing_Activate: the same two bits with their roles
		                 // exchanged.
		                 UseActivationBit(actor, ACTIVATION_Deactivatable, ACTIVATION_Activatable,
		                                  [&](AActor *a) { a->CallDeactivate(it); });
	                 });
	return MatchResult(arg0, count);
}

LINE_SPECIAL_HANDLER(Thing_SetTranslation)
{
	// A value of 0 stands for the class's own translation and is what remains when no case below
	// matches, or when -1 is given without an activator.
	int32_t translation = 0;
	// Numbers from 1 upwards are shifted to a table index from 0: 1 gives 0x40000 and 5 gives
	// 0x40004.
	if (arg1 == -1 && it != nullptr)
		translation = it->Translation.index();
	else if (arg1 >= 1 && arg1 < 65535)
		translation = 0x40000 + arg1 - 1; // table 4, the level's translations
	else if (arg1 == 0x100007)
		translation = 0x30007;
	const int count = ForEachThing(level, arg0, it,
	                               [&](AActor *actor)
	                               {
		                               const AActor *defaults = DefaultsOf(actor);
		                               // A translation of 0 restores the default of each actor's
		                               // own class, so things sharing an id may end up with
		                               // different ones.
		                               actor->Translation = translation != 0 ? FTranslationHandle(translation)
		                                                    : defaults != nullptr ? defaults->Translation
		                                                                          : FTranslationHandle();
	                               });
	return MatchResult(arg0, count);
}

LINE_SPECIAL_HANDLER(Thing_Hate)
{
	std::vector<AActor *> candidates, haters;
	if (arg1 != 0)
	{
		// Only shootable, living and awake things can be hated. An id that matches none leaves the
		// list empty, yet the haters below still get their flags and state changed.
		FActorTidIterator hatees(level, arg1);
		while (AActor *actor = hatees.Next())
			if ((actor->flags & AF1_SHOOTABLE) && actor->health > 0 && !(actor->flags2 & AF2_DORMANT))
				candidates.push_back(actor);
	}
	if (arg0 != 0)
	{
		FActorTidIterator found(level, arg0);
		// Dormant haters are accepted here, unlike hatees: they take the new hatred but are not
		// woken at the end.
		while (AActor *actor = found.Next())
			if ((actor->flags & AF1_SHOOTABLE) && actor->health > 0) haters.push_back(actor);
		if (haters.empty()) return 1;
	}
	else
	{
		if (it == nullptr) return 1;
		// A player as activator cannot be made a hater, and this is the one case that reports
		// failure.
		if (it->player != nullptr) return 0;
		haters.push_back(it);
	}

	static constexpr uint8_t typeFlags[7] = {0, 0, 1, 2, 3, 4, 5}; // 1 no sight check, 2 hunt, 4 no players
	// Mode 4 maps to 3, which sets both the no-sight-check and the hunt bit; mode 6 maps to 5, no
	// sight check and no players. A mode outside 0 to 6 gets no bits.
	const uint8_t bits = arg2 >= 0 && arg2 < 7 ? typeFlags[arg2] : 0;
	// Candidates are dealt out in chain order from the second on.
	size_t deal = candidates.empty() ? 0 : 1 % candidates.size();
	for (AActor *hater : haters)
	{
		// An actor without a see state has nothing to enter for the chase, so it is skipped before
		// any field is touched.
		if (hater->SeeState == nullptr) continue;
		// Other modes store the hated id itself, so the hatred is not tied to one actor. Mode 0
		// only picks a target and leaves the stored id alone.
		if (arg2 != 0)
		{
			hater->TIDtoHate = arg1;
			hater->LastLookActor = nullptr;
			if (arg1 != 0)
			{
				// A target or last enemy that does not carry the new id is forgotten, so that an
				// old quarrel does not outlive the new order.
				if (hater->target != nullptr && (hater->target->IsDestroyed() || hater->target->tid != arg1))
					hater->target = nullptr;
				if (hater->lastenemy != nullptr &&
				    (hater->lastenemy->IsDestroyed() || hater->lastenemy->tid != arg1))
					hater->lastenemy = nullptr;
			}
		}
		// The three flags are cleared before the mode's bits are set, otherwise those of an
		// earlier call would linger.
		hater->flags3 &= ~uint32_t(AF3_NOSIGHTCHECK | AF3_HUNTPLAYERS);
		hater->flags4 &= ~uint32_t(AF4_NOHATEPLAYERS);
		if (bits & 1) hater->flags3 |= AF3_NOSIGHTCHECK;
		if (bits & 2) hater->flags3 |= AF3_HUNTPLAYERS;
		if (bits & 4) hater->flags4 |= AF4_NOHATEPLAYERS;

		AActor *hatee = nullptr;
		// Without a hatee id the activator is hated, though never by itself. In mode 0 the haters
		// share the first candidate.
		if (arg1 == 0)
			hatee = it != hater ? it : nullptr;
		else if (!candidates.empty() && arg2 == 0)
			hatee = candidates[0] != hater ? candidates[0] : nullptr;
		else if (!candidates.empty())
		{
			// The next candidate that is not the hater itself; a hater that is the only one takes
			// none.
			for (size_t tried = 0; tried < candidates.size(); tried++)
			{
				// With three candidates and haters outside the list, the first hater gets index 1,
				// the next 2, then 0, because deal moves to just past the one taken.
				const size_t at = (deal + tried) % candidates.size();
				if (candidates[at] == hater) continue;
				hatee = candidates[at];
				deal = (at + 1) % candidates.size();
				break;
			}
		}
		if (hatee != nullptr)
		{
			// Mode 0 switches the target at once. In the other modes that happens only for a hater
			// with a goal that it is not currently targeting; the rest rely on the stored id.
			bool retarget = arg2 == 0;
			if (!retarget)
			{
				if (AActor::Checked(hater->goal) != nullptr) retarget = hater->target != hater->goal;
			}
			if (retarget)
			{
				// The living target being replaced is kept as the last enemy, and this has to
				// happen before the target is overwritten.
				if (IsAlive(AActor::Checked(hater->target))) hater->lastenemy = hater->target;
				hater->target = hatee;
			}
		}
		if (hater->health > 0 && !(hater->flags2 & AF2_DORMANT))
			PlaySimService->SetActorState(hater, hater->SeeState);
	}
	return 1;
}

LINE_SPECIAL_HANDLER(Thing_SetGoal)
{
	// Stays null for id 0 or when no patrol point has the id, and a null goal then clears the goal
	// of the things below.
	AActor *goal = nullptr;
	if (arg1 != 0)
	{
		static const FName namePatrolPoint("PatrolPoint");
		FActorTidIterator spots(level, arg1);
		// Other things may share the id with the patrol point, so the search goes on past them to
		// the first of the right kind.
		while (AActor *spot = spots.Next())
			if (spot->IsKindOf(namePatrolPoint))
			{
				goal = spot;
				break;
			}
	}
	// Id 0 does not stand for the activator in this special; it does nothing and fails.
	if (arg0 == 0) return 0;
	bool any = false;
	FActorTidIterator found(level, arg0);
	while (AActor *actor = found.Next())
	{
		// Set before the shootable test, so a match that is then skipped still makes the special
		// succeed.
		any = true;
		if (!(actor->flags & AF1_SHOOTABLE)) continue;
		AActor *oldgoal = actor->goal;
		// An actor heading for its old goal has it as target; this must be dropped while the old
		// goal is still known, or the actor would keep going there.
		if (actor->target != nullptr && actor->target == oldgoal) actor->target = nullptr;
		actor->goal = goal;
		if (arg3 != 0)
			actor->flags5 |= AF5_CHASEGOAL;
		else
			actor->flags5 &= ~AF5_CHASEGOAL;
		// The delay is set only for an actor left without a target: an arg2 of 2 gives 70. The
		// product is taken in 64 bits and limited to the field's range.
		if (AActor::Checked(actor->target) == nullptr)
			actor->reactiontime = int32_t(std::clamp<int64_t>(int64_t(arg2) * 35, INT32_MIN, INT32_MAX));
	}
	return any;
}

LINE_SPECIAL_HANDLER(ChangeCamera)
{
	AActor *camera = nullptr;
	// An id without a match leaves the camera null just as id 0 does, and both return the view to
	// the player's own body.
	if (arg0 != 0)
	{
		FActorTidIterator found(level, arg0);
		camera = found.Next();
	}
	auto change = [&](player_t *player)
	{
		// A destroyed camera counts as none, so the comparison below sees a real change of view.
		AActor *old = player->camera != nullptr && !player->camera->IsDestroyed() ? player->camera : nullptr;
		if (camera != nullptr)
		{
			player->camera = camera;
			// Marks the view as one that can be given up; going back to the own body clears the
			// mark again.
			if (arg2 != 0) player->cheats |= CF_REVERTPLEASE;
		}
		else
		{
			player->cheats &= ~CF_REVERTPLEASE;
			player->camera = player->mo;
		}
		// The chosen view may itself be a destroyed actor, and the player must not be left
		// pointing at it.
		if (player->camera != nullptr && player->camera->IsDestroyed())
		{
			player->camera = nullptr;
			if (old != nullptr) R_ClearViewInterpolationFor(nullptr);
		}
		else if (player->camera != old)
			R_ClearViewInterpolationFor(player->camera);
	};
	// A non-zero arg1 asks for everyone in the game. The same happens when the activator is
	// missing or is not a player.
	if (arg1 == 0 && it != nullptr && it->player != nullptr)
		change(it->player);
	else
		for (int i = 0; i < MAXPLAYERS; i++)
			if (GameSessionService->PlayerInGame(i)) change(&players[i]);
	return 1;
}

LINE_SPECIAL_HANDLER(ForceField)
{
	if (it == nullptr) return 1;
	PlaySimService->DamageMobj(it, nullptr, nullptr, 16, NAME_None, 0);
	// The push goes opposite to the way the actor faces: at angle 0 the direction is 180, so Vel.X
	// drops by 7.8125 and Vel.Y stays about the same.
	const uint32_t bam = det_BinaryAngle((it->angle + 180) * det_DegToBam);
	it->Vel.X += 7.8125 * FQuarterSineTable::Cos(bam);
	it->Vel.Y += 7.8125 * FQuarterSineTable::Sin(bam);
	return 1;
}

LINE_SPECIAL_HANDLER(ClearForceField)
{
	bool any = false;
	FSectorTagIterator sectors(level->tags, arg0);
	// Sector numbers start at 0 and a negative one ends the walk. The result tells whether a
	// sector had the tag, not whether it held a force field.
	for (int secnum; (secnum = sectors.Next()) >= 0;)
	{
		level->sectors[secnum].RemoveForceField();
		any = true;
	}
	return any;
}

namespace
{
	constexpr uint32_t InvulnerabilityBlend = 0x00B60000;

	// The powerup class of a property number 5 to 15; null for the automap (9) and the unused 13
	// and 14.
	const char *PowerupOfProperty(int which)
	{
		switch (which)
		{
		case 5:
			return "PowerInvulnerable";
		case 6:
			return "PowerStrength";
		case 7:
			return "PowerInvisibility";
		case 8:
			return "PowerIronFeet";
		case 10:
			return "PowerLightAmp";
		case 11:
			return "PowerWeaponLevel2";
		case 12:
			return "PowerFlight";
		case 15:
			return "PowerSpeed";
		default:
			return nullptr;
		}
	}

	uint32_t CheatOfProperty(int which)
	{
		static constexpr uint32_t bits[23] = {0x40,      0x8,       0x800, 0,   0x1000,     0,   0,        0,
		                                      0,         0,         0,     0,   0,          0,   0,        0,
		                                      0x8000000, 0x1000000, 0x400, 0x1, 0x40000001, 0x2, 0x2000000};
		// The property number is the index. An entry of 0, like a number out of range, means no
		// cheat bit; property 3 is such an entry and works through body flags instead.
		return which >= 0 && which < 23 ? bits[which] : 0;
	}

	// A 32-bit script field of an object's class, null when the class has none of that name.
	int32_t *IntScriptField(DObject *object, const char *name)
	{
		// The pointer leads into the object itself, so writing through it changes that object. The
		// caller must name a field that really is 32 bits wide.
		return static_cast<int32_t *>(object->GetScriptVariable(FName(name), nullptr));
	}
} // namespace

LINE_SPECIAL_HANDLER(SetPlayerProperty)
{
	std::vector<player_t *> affected;
	// The players are collected first, so both halves below treat the lone activator and everyone
	// in the game alike.
	if (arg0 == 0)
	{
		if (it == nullptr || it->player == nullptr) return 0;
		affected.push_back(it->player);
	}
	else
		for (int i = 0; i < MAXPLAYERS; i++)
			if (GameSessionService->PlayerInGame(i)) affected.push_back(&players[i]);

	// Properties 5 to 15 are handled as powers and return from this block; the others are cheat
	// bits, set further down.
	if (arg2 >= 5 && arg2 <= 15)
	{
		if (arg2 == 13 || arg2 == 14) return 0;
		PClassInfo *type = nullptr;
		// The map reveal has no class name, so its type stays null and the loop skips the
		// inventory work for it.
		if (const char *name = PowerupOfProperty(arg2))
		{
			type = PClassInfo::FindClass(name);
			if (type != nullptr && !type->IsDescendantOf(RUNTIME_CLASS(AActor))) type = nullptr;
		}
		for (player_t *player : affected)
		{
			// The map reveal is the console player's own view of the level.
			if (arg2 == 9 && player - players == GameSessionService->ConsolePlayer())
				level->allmap = arg1 != 0;
			AActor *body = player->mo;
			// A player without a body has nowhere to hold the item; the others are still served.
			if (body == nullptr || type == nullptr) continue;
			if (arg1 != 0)
			{
				AActor *item = PlaySimService->GiveInventoryType(body, type);
				// Only an arg1 of exactly 1 recolours the invulnerability blend; other non-zero
				// values leave the item's own colour. Giving may yield no item, hence the null
				// test.
				if (item != nullptr && arg2 == 5 && arg1 == 1)
					if (int32_t *blend = IntScriptField(item, "BlendColor"))
						*blend = int32_t(InvulnerabilityBlend);
			}
			else if (AActor *item = body->FindInventory(type, arg0 == 0))
			{
				// Every player loses only an item of exactly that class.
				if (arg0 == 0 || item->GetClass() == type) item->Destroy();
			}
		}
		return 1;
	}

	uint32_t bits = CheatOfProperty(arg2);
	// With this map fix, a change for all players to either frozen bit is widened to both, so they
	// are set and cleared together.
	if (arg0 != 0 && (level->ForcedMapFixFlags & MAPFIX_LINKFROZENPROPS) &&
	    (bits & (CF_FROZEN | CF_TOTALLYFROZEN)))
		bits |= CF_FROZEN | CF_TOTALLYFROZEN;
	for (player_t *player : affected)
	{
		if (arg1 != 0)
			player->cheats |= bits;
		else
			player->cheats &= ~bits;
		AActor *body = player->mo;
		// The cheat bits are done by now; only property 3 goes on to the body, and it needs one.
		if (arg2 != 3 || body == nullptr) continue;
		// Flight: the body floats, and the activator's own body also takes the fly cheat.
		if (arg1 != 0)
		{
			body->flags |= AF1_NOGRAVITY;
			body->flags2 |= AF2_FLY;
			if (arg0 == 0) body->flags7 |= AF7_FLYCHEAT;
		}
		else
		{
			// Taking flight away undoes the same flags that granting it sets, the fly cheat again
			// only for the activator's own call.
			body->flags &= ~uint32_t(AF1_NOGRAVITY);
			body->flags2 &= ~uint32_t(AF2_FLY);
			if (arg0 == 0) body->flags7 &= ~uint32_t(AF7_FLYCHEAT);
		}
	}
	return bits != 0;
}

LINE_SPECIAL_HANDLER(UsePuzzleItem)
{
	if (it == nullptr) return 0;
	static const FName namePuzzleItem("PuzzleItem");
	// A damaged chain that loops back on itself ends the walk once it is longer than any could be.
	int steps = 0;
	// Inv links each carried item to the next, starting at the user. A destroyed item ends the
	// walk.
	for (AActor *item = it->Inv; item != nullptr && !item->IsDestroyed() && steps < 65536;
	     item = item->Inv, steps++)
	{
		if (!item->IsKindOf(namePuzzleItem)) continue;
		const int32_t *number = IntScriptField(item, "PuzzleItemNumber");
		// Both the kind and the number must match; an item without the number field is passed
		// over.
		if (number == nullptr || *number != arg0) continue;
		// Only the first matching item is tried. If its use is refused, the walk stops and the
		// failure sound plays, just as when no item matched.
		if (it->CallUseInventory(item)) return 1;
		break;
	}
	SoundService->StartLockSound(it, "*puzzfail");
	return 0;
}
