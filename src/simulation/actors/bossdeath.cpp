// The boss-death rules: when the last boss of a kind dies, the map's MAPINFO actions run, and the
// classic boss levels lower a floor, open a door, exit or kill every monster. Called by the death
// scripts' A_BossDeath and by crushers that gib a boss corpse.
#include <vector>

#include "simulation/records/compatflags.h"
#include "simulation/actors/actorspawn.h"
#include "simulation/world/doors.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/dthinker.h"
#include "simulation/world/floors.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/linespecials.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/actors/monsterai.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/records/dmflags.h"

namespace
{
	// MAPINFO actions given as a Doom-format line type carry this bit over the line type.
	constexpr int DOOM_FORMAT_ACTION = 0x40000000;

	// A_BossDeath masks the dying actor's flags8, and those of the class it replaces, with this
	// set, so that unrelated flags8 bits never reach the boss match.
	constexpr uint32_t BOSS_FLAGS = AF8_MAP07BOSS1 | AF8_MAP07BOSS2 | AF8_E1M8BOSS | AF8_E2M8BOSS |
	                                AF8_E3M8BOSS | AF8_E4M8BOSS | AF8_E4M6BOSS;

	// Bosses are compared by the class they stand in for, so a replacement monster counts as the
	// original. Without a replacee the actor's own class name is the answer.
	FName ReplaceeName(AActor *actor)
	{
		PClassInfo *replacee = actor->GetClass()->GetReplacee(actor->Level);
		return replacee != nullptr ? replacee->TypeName : actor->GetClass()->TypeName;
	}

	// Runs one MAPINFO action; a Doom-format one goes through the map's line translator first,
	// and is skipped on a map that has none.
	void RunSpecialAction(AActor *activator, const SpecialAction &action)
	{
		FLevelLocals *level = activator->Level;
		int special = action.Action;
		int32_t args[5] = {action.Args[0], action.Args[1], action.Args[2], action.Args[3], action.Args[4]};
		if (special & DOOM_FORMAT_ACTION)
		{
			// Only this action is dropped; the loop in A_BossDeath goes on with the next one.
			if (level->translator == nullptr) return;
			DoomLineRecord record;
			// The low 16 bits are the line type, so 0x40000017 gives type 0x17. Only the first
			// argument goes in, as the tag cut to 16 bits; the translator's result replaces all
			// five arguments.
			record.special = uint16_t(special & 0xffff);
			record.tag = int16_t(args[0]);
			// The translator writes to a throwaway, zeroed line, so no line of the map is changed.
			Line scratch{};
			level->TranslateLineDef(&scratch, &record);
			special = scratch.special;
			for (int i = 0; i < 5; i++)
				args[i] = scratch.args[i];
		}
		ExecuteSpecial(level, special, nullptr, activator, false, args[0], args[1], args[2], args[3],
		               args[4]);
	}

	// The direction comes from `kind`, not from the name: the MAP07 rule passes
	// floorRaiseByTexture here for tag 667.
	void LowerFloor(FLevelLocals *level, int kind, int tag)
	{
		EV_StartFloor(level, kind, nullptr, tag, -1, 0, 1, 0, false, false);
	}

	// A class of that name which is not an actor counts as missing; DefaultsOf does not check this
	// itself, so Map07BossesMerged asks here before it reads actor flags.
	bool ClassExists(FName name)
	{
		PClassInfo *cls = PClassInfo::FindClass(name);
		return cls != nullptr && cls->IsDescendantOf(RUNTIME_CLASS(AActor));
	}

	const AActor *DefaultsOf(FName name)
	{
		PClassInfo *cls = PClassInfo::FindClass(name);
		return cls != nullptr ? reinterpret_cast<const AActor *>(cls->Defaults) : nullptr;
	}

	// The MAP07 rule lowers both tags at once when the two bosses are one class in disguise.
	bool Map07BossesMerged(FLevelLocals *level, FName replacee)
	{
		static const FName fatso("Fatso"), arachnotron("Arachnotron");
		if (replacee != fatso && replacee != arachnotron) return false;
		if (!ClassExists(fatso) || !ClassExists(arachnotron)) return false;
		const AActor *f = DefaultsOf(fatso), *a = DefaultsOf(arachnotron);
		if (f == nullptr || a == nullptr || !(f->flags8 & AF8_MAP07BOSS1) || !(a->flags8 & AF8_MAP07BOSS2))
			return false;
		// If one class replaces both Fatso and Arachnotron, its replacee can name only one of the
		// two, and its death might move only one tag. Equal replacements reveal that case, and the
		// caller then moves 666 and 667 together.
		return PClassInfo::FindClass(fatso)->GetReplacement(level) ==
		       PClassInfo::FindClass(arachnotron)->GetReplacement(level);
	}

	// The tests on level->flags compare the replaced class by name, except MAP07, which like the
	// flags3 tests goes by the boss bits. One matching pair is enough, and a level may have
	// several set.
	bool MatchesLevelBoss(FLevelLocals *level, uint32_t bossflags, FName replacee)
	{
		static const FName baron("BaronOfHell"), cyber("Cyberdemon"), spider("SpiderMastermind"),
		    lich("Ironlich"), minotaur("Minotaur"), sorcerer("Sorcerer2");
		const uint32_t f1 = level->flags, f3 = level->flags3;
		return ((f1 & LEVEL_MAP07SPECIAL) && (bossflags & (AF8_MAP07BOSS1 | AF8_MAP07BOSS2))) ||
		       ((f1 & LEVEL_BRUISERSPECIAL) && replacee == baron) ||
		       ((f1 & LEVEL_CYBORGSPECIAL) && replacee == cyber) ||
		       ((f1 & LEVEL_SPIDERSPECIAL) && replacee == spider) ||
		       ((f1 & LEVEL_HEADSPECIAL) && replacee == lich) ||
		       ((f1 & LEVEL_MINOTAURSPECIAL) && replacee == minotaur) ||
		       ((f1 & LEVEL_SORCERER2SPECIAL) && replacee == sorcerer) ||
		       ((f3 & LEVEL3_E1M8SPECIAL) && (bossflags & AF8_E1M8BOSS)) ||
		       ((f3 & LEVEL3_E2M8SPECIAL) && (bossflags & AF8_E2M8BOSS)) ||
		       ((f3 & LEVEL3_E3M8SPECIAL) && (bossflags & AF8_E3M8BOSS)) ||
		       ((f3 & LEVEL3_E4M8SPECIAL) && (bossflags & AF8_E4M8BOSS)) ||
		       ((f3 & LEVEL3_E4M6SPECIAL) && (bossflags & AF8_E4M6BOSS));
	}
} // namespace

// True when some player lives and no other actor of this kind does. The caller itself is skipped
// whatever its health, so the answer does not depend on its health having reached zero.
bool AActor::CheckBossDeath()
{
	if (Level == nullptr) return false;
	bool anyoneAlive = false;
	// With all players dead no boss rule fires; the loop stops at the first living one.
	for (int i = 0; i < MAXPLAYERS && !anyoneAlive; i++)
		anyoneAlive = GameSessionService->PlayerInGame(i) && players[i].health > 0;
	if (!anyoneAlive) return false;

	PClassInfo *mine = GetClass();
	const FName myReplacee = ReplaceeName(this);
	FThinkerIterator it(Level, RUNTIME_CLASS(AActor));
	while (DThinker *t = it.Next())
	{
		AActor *other = static_cast<AActor *>(t);
		if (other == this || other->IsDestroyed()) continue;
		// A frozen corpse can still be thawed, so its boss is not yet gone.
		if (other->health <= 0 && !(other->flags & AF1_ICECORPSE)) continue;
		// Two different classes that replace the same monster are one kind here, so a living one
		// of either holds the event back.
		if (other->GetClass() == mine || ReplaceeName(other) == myReplacee) return false;
	}
	return true;
}

// Two stages: first the MAPINFO actions whose type matches this actor, then the classic rule set
// by the level flags. One death can run both.
void AActor::A_BossDeath()
{
	FLevelLocals *level = Level;
	if (level == nullptr) return;
	const FName ownName = GetClass()->TypeName;
	const FName replacee = ReplaceeName(this);
	uint32_t bossflags = flags8 & BOSS_FLAGS;
	// A replacement also takes the boss bits of the class it replaces, so it still counts when its
	// own definition leaves them out. Bits are only added, never removed.
	if (ownName != replacee)
	{
		PClassInfo *rc = PClassInfo::FindClass(replacee);
		const AActor *def = rc != nullptr ? reinterpret_cast<const AActor *>(rc->Defaults) : nullptr;
		if (def != nullptr) bossflags |= def->flags8 & BOSS_FLAGS;
	}

	// The actions are copied first: a special may end the level or change what the list holds.
	if (level->info != nullptr && level->info->SpecialActions.Size() > 0)
	{
		std::vector<SpecialAction> actions(level->info->SpecialActions.begin(),
		                                   level->info->SpecialActions.end());
		// CheckBossDeath walks every actor, so it runs at the first matching action only and its
		// yes holds for the rest of the list. A no leaves the whole function.
		bool checked = false;
		for (const SpecialAction &action : actions)
		{
			if (action.Type != ownName && action.Type != replacee) continue;
			if (!checked)
			{
				if (!CheckBossDeath()) return;
				checked = true;
			}
			RunSpecialAction(this, action);
			// The special may have destroyed this actor, and everything below still reads its
			// level, flags and class.
			if (IsDestroyed()) return;
		}
	}

	const uint32_t levelBossFlags = LEVEL_MAP07SPECIAL | LEVEL_BRUISERSPECIAL | LEVEL_CYBORGSPECIAL |
	                                LEVEL_SPIDERSPECIAL | LEVEL_HEADSPECIAL | LEVEL_MINOTAURSPECIAL |
	                                LEVEL_SORCERER2SPECIAL;
	const uint32_t levelBossFlags3 = LEVEL3_E1M8SPECIAL | LEVEL3_E2M8SPECIAL | LEVEL3_E3M8SPECIAL |
	                                 LEVEL3_E4M8SPECIAL | LEVEL3_E4M6SPECIAL;
	if (!(level->flags & levelBossFlags) && !(level->flags3 & levelBossFlags3)) return;
	// COMPATF_ANYBOSSDEATH waives the match of boss to level, but the last-of-its-kind check below
	// still applies.
	if (!(level->compatflags & COMPATF_ANYBOSSDEATH) && !MatchesLevelBoss(level, bossflags, replacee)) return;
	// Asked again even if it passed above, because the actions just run may have changed who is
	// alive.
	if (!CheckBossDeath()) return;

	// The massacre comes on top of the level's action and does not replace it.
	if (level->flags & LEVEL_SPECKILLMONSTERS) P_Massacre(level, false, NAME_None);

	if (level->flags & LEVEL_MAP07SPECIAL)
	{
		// Unless merged, each boss kind moves its own tag: MAP07BOSS1 lowers 666, MAP07BOSS2
		// raises 667. The return then keeps MAP07 from reaching the exit in the switch below.
		const bool both = Map07BossesMerged(level, replacee);
		if (both || (bossflags & AF8_MAP07BOSS1)) LowerFloor(level, DFloor::floorLowerToLowest, 666);
		if (both || (bossflags & AF8_MAP07BOSS2)) LowerFloor(level, DFloor::floorRaiseByTexture, 667);
		return;
	}
	switch (level->flags & LEVEL_SPECIALACTIONSMASK)
	{
	case LEVEL_SPECOPENDOOR:
		EV_DoDoor(level, DDoor::doorOpen, nullptr, nullptr, 666, 8, 0, 0, 0, false, 0);
		break;
	case LEVEL_SPECLOWERFLOOR:
		LowerFloor(level, DFloor::floorLowerToLowest, 666);
		break;
	case LEVEL_SPECLOWERFLOORTOHIGHEST:
		LowerFloor(level, DFloor::floorLowerToHighest, 666);
		break;
	// A boss level that names none of the three actions ends here, with the exit. DF_NOEXIT blocks
	// it only in deathmatch or when alwaysapplydmflags is set; otherwise the flag is ignored.
	default:
	{
		const bool dmRules = GameRuleInt("deathmatch") != 0 || GameRuleInt("alwaysapplydmflags") != 0;
		if (!(dmRules && (uint32_t(GameRuleInt("dmflags")) & DF_NOEXIT)))
			LevelFlowService->ExitLevel(level, 0, false);
		break;
	}
	}
}

// The native binder is given plain functions that take the actor as their first argument, hence
// these two wrappers.
static bool Actor_CheckBossDeath(AActor *self)
{
	return self->CheckBossDeath();
}
static void Actor_A_BossDeath(AActor *self)
{
	self->A_BossDeath();
}

DEFINE_NATIVE_METHOD(AActor, CheckBossDeath, Actor_CheckBossDeath);
DEFINE_NATIVE_METHOD(AActor, A_BossDeath, Actor_A_BossDeath);
