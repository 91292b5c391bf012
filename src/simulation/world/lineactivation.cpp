// Line activation and sector friction (lineactivation.h).
//
// The level's event handlers hear of an activation before its special runs and may cancel it.
#include "simulation/world/lineactivation.h"

#include <algorithm>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "framework/console/cvars.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/linespecials.h"
#include "simulation/gamedata/locks.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/eventhandlerservice.h"
#include "simulation/world/switches.h"

// Decides whether an actor's touch, use, push or shot may trigger a line, and runs the line's
// special if so. TestActivation adjusts a copy of the line's activation bits and passes the
// decision down through the type, actor and monster rules. Activate then asks the event handlers,
// checks the lock, executes the special and updates the line, in that order. PredictActivation
// shares the test but executes a few specials without events, switch changes or clearing the line.
// The last functions turn a friction amount into the friction and move factor of tagged sectors.
CVAR(Bool, cl_predict_specials, true, CVF_Archive, "predict teleport lines in network games");

namespace
{
	bool IsPlayer(const AActor *actor)
	{
		return actor != nullptr && actor->player != nullptr;
	}

	// A line without a front sector or level counts as not lax.
	bool LaxMonsterActivation(const Line &line)
	{
		return line.frontsector != nullptr && line.frontsector->Level != nullptr &&
		       (line.frontsector->Level->flags2 & LEVEL2_LAXMONSTERACTIVATION);
	}

	// Monsters crossing player-cross lines: only teleporters, lifts and slow doors, and only on
	// levels with lax rules.
	bool CrossingListAllows(const Line &line)
	{
		if (!LaxMonsterActivation(line)) return false;
		switch (line.special)
		{
		case 62:
		case 206:
		case 215:
		case 70:
		case 71:
			return true;
		case 12:
			// The second argument decides: 63 passes, 64 does not.
			return line.args[1] <= 63;
		default:
			return false;
		}
	}

	// What a non-player activator may trigger.
	bool MonsterRule(const Line &line, const AActor *activator, uint32_t lineActivation, int type)
	{
		const bool monsterFlag = (line.flags & ML_MONSTERSCANACTIVATE) != 0;
		// Missiles, and anyone on a line with the monster flag, pass for every type but a monster
		// crossing, which also needs its own bit or that flag.
		if ((activator != nullptr && (activator->flags & AF1_MISSILE)) || monsterFlag)
		{
			if (type != SPAC_MCross) return true;
			return (lineActivation & SPAC_MCross) || monsterFlag;
		}
		if (type == SPAC_MCross) return (lineActivation & SPAC_MCross) || CrossingListAllows(line);
		// From here on the activator is neither a missile nor helped by the line's flag, so a
		// level without lax rules refuses it.
		if (!LaxMonsterActivation(line)) return false;
		if (type == SPAC_Push || type == SPAC_Use)
		{
			// Pushing or using is refused on secret lines, and special 12 counts only with a first
			// argument of 0.
			if (line.flags & ML_SECRET) return false;
			return (line.special == 12 && line.args[0] == 0 && line.args[1] <= 63) || line.special == 70 ||
			       line.special == 71;
		}
		return true;
	}

	// The rule once the type is known to be in the activation (or reached from the teleport
	// projectile test): players pass, others go to the monster rule.
	bool ActorRule(const Line &line, const AActor *activator, uint32_t lineActivation, int type)
	{
		// A missing activator is not sent to the monster rule; it is judged as a player would be.
		if (activator != nullptr && !IsPlayer(activator))
			return MonsterRule(line, activator, lineActivation, type);
		if (type == SPAC_MCross)
			return (lineActivation & SPAC_MCross) || (line.flags & ML_MONSTERSCANACTIVATE);
		return true;
	}

	bool TypeRule(const Line &line, const AActor *activator, uint32_t lineActivation, int type)
	{
		if (lineActivation & uint32_t(type))
		{
			if (type == SPAC_AnyCross) return true;
			return ActorRule(line, activator, lineActivation, type);
		}
		// An exact comparison, not a bit test: a monster crossing may fall back on a line whose
		// sole activation is SPAC_Cross, but any further bit rules this out.
		if (type != SPAC_MCross || lineActivation != SPAC_Cross) return false;
		const bool monsterFlag = (line.flags & ML_MONSTERSCANACTIVATE) != 0;
		if (activator == nullptr || IsPlayer(activator)) return monsterFlag;
		if (activator->flags & AF1_MISSILE) return monsterFlag;
		return monsterFlag || CrossingListAllows(line);
	}
} // namespace

bool Line::TestActivation(AActor *activator, int side, int type, const DVector3 *optpos)
{
	// A copy, so the bits added below widen this one test and leave the line as it is.
	uint32_t lineActivation = activation;
	if ((flags & ML_FIRSTSIDEONLY) && side == 1) return false;
	if (special == 0) return false;
	// Walking lines ignore an activator above the floor unless it stands on another actor.
	if ((type == SPAC_Cross || type == SPAC_MCross) && (lineActivation & SPAC_Walking) &&
	    activator != nullptr && activator->pos.Z > activator->floorz && !(activator->flags2 & AF2_ONMOBJ))
		return false;

	if (lineActivation & SPAC_UseThrough)
	{
		lineActivation |= SPAC_Use;
	}
	else if (special == 70 && (lineActivation & SPAC_Cross) && type == SPAC_PCross && activator != nullptr)
	{
		// Teleport lines let projectiles through that they would teleport.
		if (activator->flags & AF1_MISSILE) lineActivation |= SPAC_PCross;
		if (lineActivation & SPAC_AnyCross)
			return TypeRule(*this, activator, lineActivation | SPAC_Cross | SPAC_MCross, type);
		// A missile has just been given the bit and passes the monster rule; another actor gets
		// here only if the line itself has SPAC_PCross.
		if (lineActivation & SPAC_PCross) return ActorRule(*this, activator, lineActivation, type);
		return false;
	}
	// Lets both crossing types match in TypeRule, which looks for the exact bit of the type.
	if (lineActivation & SPAC_AnyCross) lineActivation |= SPAC_Cross | SPAC_MCross;

	// SPAC_UseBack shares the range check but then falls through to TypeRule at the end.
	if (type == SPAC_Use || type == SPAC_UseBack)
	{
		if (!CheckSwitchRange(activator, this, side, optpos)) return false;
		if (type == SPAC_Use)
		{
			const bool canUse = (lineActivation & SPAC_Use) != 0;
			if (lineActivation & SPAC_MUse)
			{
				if (activator == nullptr || IsPlayer(activator)) return canUse;
				// This actor flag is enough by itself: neither SPAC_Use nor the monster rule is
				// asked.
				if (activator->flags4 & AF4_CANUSEWALLS) return true;
				return canUse && MonsterRule(*this, activator, lineActivation, type);
			}
			if (!canUse) return false;
			if (activator == nullptr) return true;
			return ActorRule(*this, activator, lineActivation, type);
		}
	}
	else if (type == SPAC_Push)
	{
		const bool canPush = (lineActivation & SPAC_Push) != 0;
		if (lineActivation & SPAC_MPush)
		{
			if (activator == nullptr || IsPlayer(activator)) return canPush;
			if (activator->flags2 & AF2_CANPUSHWALLS) return true;
			if (!canPush) return false;
			// Pushing follows the same pattern as using, except that a missile passes as soon as
			// the line has SPAC_Push.
			if (activator->flags & AF1_MISSILE) return true;
			return MonsterRule(*this, activator, lineActivation, type);
		}
		if (!canPush) return false;
		if (activator == nullptr) return true;
		return ActorRule(*this, activator, lineActivation, type);
	}
	return TypeRule(*this, activator, lineActivation, type);
}

bool Line::Activate(AActor *activator, int side, int type, const DVector3 *optpos)
{
	if (!TestActivation(activator, side, type, optpos)) return false;
	// The handlers hear of the attempt before the lock is tried: one that cancels it spares
	// the player the locked message.
	FLevelLocals *level = frontsector != nullptr ? frontsector->Level : nullptr;
	bool shouldActivate = true;
	EventHandlerService->WorldLinePreActivated(level, this, activator, type, &shouldActivate);
	if (!shouldActivate) return false;
	// Doors (7, 8 and 11 to 14) are opened where one stands; anything else is a remote lock.
	if (locknumber > 0)
	{
		const bool remote = !(special == 7 || special == 8 || (special >= 11 && special <= 14));
		if (!CheckKeys(activator, locknumber, remote, false)) return false;
	}
	const bool repeat = (flags & ML_REPEAT_SPECIAL) != 0;
	// Kept because special may be 0 by the time the switch texture and the debug message need the
	// number.
	const int number = special;
	const int result = ExecuteSpecial(level, number, this, activator, side == 1, args[0], args[1], args[2],
	                                  args[3], args[4]);
	if (result != 0)
	{
		// The handlers see the line as it was activated: its special and switch not yet changed.
		EventHandlerService->WorldLineActivated(level, this, activator, type);
		// A one-time line is used up only on success; after a result of 0 it keeps its special,
		// apart from the switch case below.
		if (!repeat) special = 0;
		if (type == SPAC_Use || type == SPAC_Impact || type == SPAC_Push)
			ChangeSwitchTexture(sidedef[0], repeat, uint8_t(number));
		DebugPrintf(4, "Line special %d activated on line %i\n", number, Index());
		return true;
	}
	// A shot switch of a Doom-format map flips even when its tag finds no sector.
	if (type == SPAC_Impact && level != nullptr && (level->flags2 & LEVEL2_DUMMYSWITCHES) && !repeat &&
	    (number & 255) != 0 && !((number & 255) >= 200 && (number & 255) <= 205) && args[0] != 0 &&
	    level->tags.LineHasID(this, args[0]) && FSectorTagIterator(level->tags, args[0]).Next() < 0)
	{
		ChangeSwitchTexture(sidedef[0], false, uint8_t(number));
		special = 0;
	}
	return false;
}

bool Line::PredictActivation(AActor *activator, int side, int type)
{
	if (special != 215 && special != 154 && special != 70 && special != 71) return false;
	if (!TestActivation(activator, side, type)) return false;
	// A missing variable counts as switched on. Locked lines are left out, so no key check is
	// needed here.
	const bool predict = cl_predict_specials == nullptr || *cl_predict_specials;
	if (!predict || locknumber > 0) return false;
	FLevelLocals *level = frontsector != nullptr ? frontsector->Level : nullptr;
	const int result = ExecuteSpecial(level, special, this, activator, side == 1, args[0], args[1], args[2],
	                                  args[3], args[4]);
	if (result != 0) DebugPrintf(4, "Line special %d predicted on line %i\n", special, Index());
	// True means that the special was tried, whatever its result.
	return true;
}

// The integer division truncates, and callers depend on it: amount 100 gives 6143 + 53249 = 59392,
// and 59392 / 65536 is exactly 0.90625, the value SetSectorFriction compares against.
double FrictionFromAmount(int amount)
{
	// 64 bits: the product overflows 32 for amounts past about 273,000.
	return double(int64_t(amount) * 7864 / 128 + 53249) / 65536;
}

double FrictionToMoveFactor(double friction)
{
	// At 0.90625 the first formula gives (6290 * 1024 / 4352 + 568) / 65536 = 2048 / 65536 =
	// 0.03125. The second turns negative below 56116 / 65536, which the lower bound of 1/2048
	// catches.
	const double factor = friction >= 0.90625 ? ((65682 - 65536 * friction) * 1024 / 4352 + 568) / 65536
	                                          : ((65536 * friction - 56116) * 10 / 128) / 65536;
	return std::max(factor, 1.0 / 2048);
}

void SetSectorFriction(FLevelLocals *level, int tag, int amount, bool setflag)
{
	double friction = FrictionFromAmount(amount);
	double movefactor;
	// Reached from amount -867 downwards; the factor is the same lower bound that
	// FrictionToMoveFactor uses.
	if (friction < 0)
	{
		friction = 0;
		movefactor = 1.0 / 2048;
	}
	else if (friction > 1)
	{
		friction = 1;
		// Equals what FrictionToMoveFactor gives for a friction of 1. Amount 200 yields exactly 1
		// and takes the branch below; 201 is the first to be cut here.
		movefactor = 0.009191176470588236;
	}
	else
	{
		movefactor = FrictionToMoveFactor(friction);
	}
	FSectorTagIterator it(level->tags, tag);
	for (int s = it.Next(); s >= 0; s = it.Next())
	{
		Sector &sector = level->sectors[s];
		sector.friction = friction;
		sector.movefactor = movefactor;
		if (setflag)
		{
			// The exact comparison works because 0.90625 has an exact binary form. Amount 100 thus
			// clears the flag, while any other friction sets it.
			if (friction == 0.90625)
				sector.Flags &= ~SECF_FRICTION;
			else
				sector.Flags |= SECF_FRICTION;
		}
	}
}
