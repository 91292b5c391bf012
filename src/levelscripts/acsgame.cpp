// The game operations of ACS that touch actors: selection by thing id, classes by name,
// counting and spawning, the inventory checks and uses, actor kinds and CVar values.
#include "levelscripts/acsgame.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "actors/actorspawn.h"
#include "common/console/c_cvars.h"
#include "common/scriptruntime/objects/dobjtype.h"
#include "common/scriptruntime/objects/symbols.h"
#include "common/utility/printf.h"
#include "gamedata/thingnumbers.h"
#include "levelscripts/acsmodule.h"
#include "levelscripts/acsscript.h"
#include "levelscripts/acsstrings.h"
#include "records/actor.h"
#include "records/actorflags.h"
#include "records/dmflags.h"
#include "records/gameglobals.h"
#include "records/levellocals.h"
#include "records/player.h"
#include "records/tagdirectory.h"
#include "world/thingiterator.h"

namespace
{
	// The int field `name` of a script class, read from an instance or from the class defaults;
	// null when the class has no such field.
	int32_t *IntField(PClassInfo *cls, uint8_t *base, FName name)
	{
		if (cls == nullptr || base == nullptr) return nullptr;
		PSymbol *sym = cls->FindSymbol(name, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		PField *field = static_cast<PField *>(sym);
		// Meta fields are stored once for the class, so their offset counts from the class's meta
		// block and not from the instance or the defaults.
		if (field->Flags & VARF_Meta) return reinterpret_cast<int32_t *>(cls->Meta + field->Offset);
		return reinterpret_cast<int32_t *>(base + field->Offset);
	}

	int32_t *IntField(AActor *actor, FName name)
	{
		return IntField(actor->GetClass(), reinterpret_cast<uint8_t *>(actor), name);
	}

	// Counts the living actors that pass all the filters. A null class, a tid of 0 and a tag of -1
	// each switch their filter off.
	int CountOf(DLevelScript *script, PClassInfo *filter, int tid, int tag)
	{
		FLevelLocals *level = script->level;
		int count = 0;
		auto consider = [&](AActor *actor)
		{
			if (actor->health <= 0) return;
			// The class must match exactly; an actor of a derived class is not counted.
			if (filter != nullptr && actor->GetClass() != filter) return;
			if (tag != -1 && !level->tags.SectorHasTag(actor->CurSector, tag)) return;
			// An item that someone carries is not counted as a thing in the level.
			if (!actor->IsNotOwnedInventory()) return;
			count++;
		};
		if (tid == 0)
		{
			TThinkerIterator<AActor> it(level, MAX_STATNUM + 1);
			for (AActor *actor; (actor = it.Next()) != nullptr;)
				consider(actor);
		}
		else
		{
			FActorTidIterator it(level, tid);
			for (AActor *actor; (actor = it.Next()) != nullptr;)
				consider(actor);
		}
		return count;
	}
} // namespace

// A tid of 0 means no id, so it finds nothing here. ACS_SelectActor gives 0 its other meaning, the
// script's activator.
AActor *FindFirstActorByTid(FLevelLocals *level, int tid)
{
	if (tid == 0 || level == nullptr) return nullptr;
	FActorTidIterator it(level, tid);
	return it.Next();
}

AActor *ACS_SelectActor(DLevelScript *script, int tid)
{
	return tid == 0 ? script->Activator() : FindFirstActorByTid(script->level, tid);
}

// Finds an actor class by name, or null if the name is unknown or belongs to a class that is not
// an actor. With addName false the name is only looked up, so text from a script does not enlarge
// the name table.
PClassInfo *ACS_ActorClassByName(const char *text, bool addName)
{
	if (text == nullptr) return nullptr;
	const FName name(text, !addName);
	if (name == NAME_None) return nullptr;
	PClassInfo *cls = PClassInfo::FindClass(name);
	if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor))) return nullptr;
	return cls;
}

const char *ACS_StringText(DLevelScript *script, int32_t number)
{
	FACSModuleSet *set = ACS_FindLevelModules(script->level);
	return set != nullptr ? set->LookupString(uint32_t(number)) : nullptr;
}

// Converts to 16.16 fixed point without a range check: 1.5 becomes 98304, and a value outside
// -32768 to 32768 keeps only the low 32 bits.
int32_t ACS_DoubleToFixed(double value)
{
	// Adding 1.5 * 2^36 leaves x * 65536 rounded to even in the low word of the double's bits.
	double shifted = value + 103079215104.0;
	uint64_t bits;
	memcpy(&bits, &shifted, sizeof(bits));
	return int32_t(uint32_t(bits));
}

// Picks the class filter from a positive spawn number first, then from a class name, and counts
// every class if neither is given. A number or name that leads to no class gives 0 rather than an
// unfiltered count.
int32_t DLevelScript::CountLiveThings(int type, int namestr, int tid, int tag)
{
	PClassInfo *filter = nullptr;
	if (type > 0)
	{
		filter = GetSpawnableType(type);
		if (filter == nullptr) return 0;
	}
	else if (namestr >= 0)
	{
		filter = ACS_ActorClassByName(ACS_StringText(this, namestr));
		if (filter == nullptr) return 0;
	}
	int count = CountOf(this, filter, tid, tag);
	if (filter != nullptr)
	{
		PClassInfo *replacement = filter->GetReplacement(level);
		// Actors may have been spawned as the replacement class, which the exact match in CountOf
		// would miss. The inequality keeps a class without a replacement from being counted twice.
		if (replacement != nullptr && replacement != filter) count += CountOf(this, replacement, tid, tag);
	}
	return count;
}

// Returns 1 if the actor was spawned and kept, otherwise 0, so that callers can add up the
// results.
int32_t DLevelScript::SpawnActorAt(int namestr, const DVector3 &pos, int newtid, bool forced, double angle)
{
	PClassInfo *cls = ACS_ActorClassByName(ACS_StringText(this, namestr));
	if (cls == nullptr) return 0;
	PClassInfo *replacement = cls->GetReplacement(level);
	if (replacement == nullptr) return 0;
	// The monster test looks at the replacement's defaults, because that is the class that would
	// appear in the level. It comes before the spawn, so a refused monster is never created.
	const AActor *defaults = reinterpret_cast<const AActor *>(replacement->Defaults);
	if (defaults != nullptr && (defaults->flags3 & AF3_ISMONSTER) &&
	    ((uint32_t(GameRuleInt("dmflags")) & DF_NOMONSTERS) || level->nomonsters))
		return 0;
	AActor *actor = AActor::Spawn(level, cls, pos, true);
	if (actor == nullptr || actor->IsDestroyed()) return 0;
	const uint32_t oldflags2 = actor->flags2;
	// The flag is raised only for the location test and the steps after it; the saved flags go
	// back once the actor is accepted.
	actor->flags2 |= AF2_CANPASS;
	if (!forced && !actor->TestMobjLocation())
	{
		// The actor was counted when it spawned, so its share of the level's counters is taken
		// back before it is destroyed.
		actor->ClearCounters();
		actor->Destroy();
		return 0;
	}
	actor->angle = angle;
	actor->ChangeTid(newtid);
	if (actor->flags & AF1_SPECIAL) actor->flags |= AF1_DROPPED;
	actor->flags2 = oldflags2;
	return 1;
}

int32_t DLevelScript::SpawnAtSpotActors(int namestr, int spot, int newtid, int byteangle, bool forced)
{
	// A byte angle has 256 steps to the turn, so 64 becomes 90 degrees.
	const double angle = byteangle * 1.40625;
	if (spot == 0)
	{
		// Spot 0 stands for the activator, and without one nothing is spawned.
		AActor *at = Activator();
		return at != nullptr ? SpawnActorAt(namestr, at->pos, newtid, forced, angle) : 0;
	}
	int count = 0;
	FActorTidIterator it(level, spot);
	for (AActor *at; (at = it.Next()) != nullptr;)
		count += SpawnActorAt(namestr, at->pos, newtid, forced, angle);
	return count;
}

// Like SpawnAtSpotActors, but each new actor takes the angle of the spot it appears at.
int32_t DLevelScript::SpawnAtSpotActorsFacing(int namestr, int spot, int newtid, bool forced)
{
	if (spot == 0)
	{
		AActor *at = Activator();
		return at != nullptr ? SpawnActorAt(namestr, at->pos, newtid, forced, at->angle) : 0;
	}
	int count = 0;
	FActorTidIterator it(level, spot);
	for (AActor *at; (at = it.Next()) != nullptr;)
		count += SpawnActorAt(namestr, at->pos, newtid, forced, at->angle);
	return count;
}

int32_t DLevelScript::ActorKindBits(int tid)
{
	AActor *actor = nullptr;
	if (tid == 0)
	{
		actor = Activator();
		// A script without an activator answers 1, while a tid that finds no actor answers 0.
		if (actor == nullptr) return 1;
	}
	else
	{
		actor = FindFirstActorByTid(level, tid);
		if (actor == nullptr) return 0;
	}
	if (player_t *p = actor->player)
	{
		// A player in state 1 gets 64 and in other states 32, so a plain player in state 0 gives
		// 34. An actor that points to the player without being the player's pawn adds 8, and a bot
		// adds 4.
		int bits = 2 + (p->playerstate == 1 ? 64 : 32);
		if (actor != p->mo) bits += 8;
		if (p->Bot != nullptr && !p->Bot->IsDestroyed()) bits += 4;
		return bits;
	}
	// A living monster gives 48 and a dead one 80. This test comes before the missile test, so a
	// monster with the missile flag still counts as a monster.
	if (actor->flags3 & AF3_ISMONSTER) return 16 + (actor->health > 0 ? 32 : 64);
	return (actor->flags & AF1_MISSILE) ? 128 : 256;
}

PClassInfo *DLevelScript::ActorClassFromString(int namestr)
{
	return ACS_ActorClassByName(ACS_StringText(this, namestr));
}

bool UseInventoryForScript(AActor *actor, PClassInfo *type)
{
	AActor *item = nullptr;
	for (AActor *it = actor->Inv; it != nullptr && !it->IsDestroyed(); it = it->Inv)
		if (it->GetClass() == type)
		{
			item = it;
			break;
		}
	if (item == nullptr) return false;
	player_t *p = actor->player;
	// This cheat bit is masked out while the item is used, then put back only if it was set
	// before. The other bits keep any change made by the use itself.
	const uint32_t held = p != nullptr ? p->cheats & 0x1000 : 0;
	if (p != nullptr) p->cheats &= ~0x1000u;
	const bool used = actor->CallUseInventory(item);
	if (p != nullptr) p->cheats |= held;
	return used;
}

int32_t UseInventoryByName(FLevelLocals *, AActor *actor, const char *name)
{
	PClassInfo *cls = ACS_ActorClassByName(name, false);
	if (cls == nullptr) return 0;
	// With an actor the answer is 0 or 1. With a null actor each player in the game tries the
	// item, and the answer is how many succeeded.
	if (actor != nullptr) return UseInventoryForScript(actor, cls) ? 1 : 0;
	int32_t count = 0;
	for (int i = 0; i < MAXPLAYERS; i++)
		if (playeringame[i] && players[i].mo != nullptr && UseInventoryForScript(players[i].mo, cls)) count++;
	return count;
}

int32_t CheckInventoryForScript(AActor *actor, const char *name, bool maximum)
{
	if (actor == nullptr || name == nullptr) return 0;
	if (strcasecmp(name, "Armor") == 0)
		name = "BasicArmor";
	else if (strcasecmp(name, "Health") == 0)
		return maximum ? actor->SpawnHealth() : actor->health;
	PClassInfo *cls = ACS_ActorClassByName(name, false);
	if (cls == nullptr)
	{
		DebugPrintf(1, "ACS: '%s': Unknown actor class.\n", name);
		return 0;
	}
	if (!cls->IsDescendantOf(FName("Inventory")))
	{
		DebugPrintf(1, "ACS: '%s' is not an inventory item.\n", name);
		return 0;
	}
	AActor *item = nullptr;
	for (AActor *it = actor->Inv; it != nullptr && !it->IsDestroyed(); it = it->Inv)
		if (it->GetClass() == cls)
		{
			item = it;
			break;
		}
	static const FName nameAmount("Amount"), nameMaxAmount("MaxAmount");
	if (!maximum)
	{
		// An item that is not carried counts as an amount of 0.
		const int32_t *amount = item != nullptr ? IntField(item, nameAmount) : nullptr;
		return amount != nullptr ? *amount : 0;
	}
	// The carried item's own limit is used because it may differ from the class's; without an item
	// the class defaults supply it.
	const int32_t *max =
	    item != nullptr ? IntField(item, nameMaxAmount) : IntField(cls, cls->Defaults, nameMaxAmount);
	return max != nullptr ? *max : 0;
}

// Text comes back as a string number and a float as 16.16 fixed point, so 0.5 gives 32768. Other
// types are read as an int, and a missing variable gives 0.
int32_t CVarValueForScript(FBaseCVar *cvar, bool asString)
{
	if (cvar == nullptr) return 0;
	if (asString) return GlobalACSStrings.AddString(cvar->GetValueText(-1));
	if (cvar->GetRealType() == CVAR_Float) return ACS_DoubleToFixed(cvar->GetValueAs(CVAR_Float).Float);
	return cvar->GetValueAs(CVAR_Int).Int;
}
