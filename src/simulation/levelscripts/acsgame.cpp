// The game operations of ACS that touch actors: selection by thing id, classes by name,
// counting and spawning, the inventory checks and uses, actor kinds and CVar values.
#include "simulation/levelscripts/acsgame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <type_traits>
#include <utility>

#include "simulation/actors/actorspawn.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/fontservice.h"
#include "simulation/gamesound/soundstarts.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamesound/sndinfo.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/utility/services/translationservice.h"
#include "framework/textures/texturemanager.h"
#include "simulation/gamedata/thingnumbers.h"
#include "simulation/levelscripts/acsmodule.h"
#include "simulation/levelscripts/acsscript.h"
#include "simulation/levelscripts/acsstrings.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/actormembers.h"
#include "simulation/records/dmflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/records/player.h"
#include "simulation/records/tagdirectory.h"
#include "simulation/world/flashfader.h"
#include "simulation/world/thingiterator.h"

namespace
{
	// The field `name` of a script class, read from an instance or from the class defaults; null
	// when the class has no such field, or one of another type than `type` (any type when null).
	void *ScriptField(PClassInfo *cls, uint8_t *base, FName name, PType *type = nullptr)
	{
		// A null class or base is turned away here, so callers can pass a class's Defaults pointer
		// without testing it first.
		if (cls == nullptr || base == nullptr) return nullptr;
		PSymbol *sym = cls->FindSymbol(name, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		PField *field = static_cast<PField *>(sym);
		if (type != nullptr && field->Type != type) return nullptr;
		// A meta field lives in the class's own Meta block, shared by its instances, so `base`
		// plays no part in its address.
		if (field->Flags & VARF_Meta) return cls->Meta + field->Offset;
		return base + field->Offset;
	}

	int32_t *IntField(PClassInfo *cls, uint8_t *base, FName name)
	{
		// No type is asked for here, so the name given must be that of a field stored as a 32-bit
		// integer; the pawn helpers further down do pass a type.
		return static_cast<int32_t *>(ScriptField(cls, base, name));
	}

	int32_t *IntField(AActor *actor, FName name)
	{
		return IntField(actor->GetClass(), reinterpret_cast<uint8_t *>(actor), name);
	}

	// Counts living actors that pass the filters: a null filter admits any class, tag -1 any
	// sector, tid 0 any thing id. The class must match exactly, so a subclass is not counted; that
	// is why CountLiveThings makes a second pass for the replacement class.
	int CountOf(DLevelScript *script, PClassInfo *filter, int tid, int tag)
	{
		FLevelLocals *level = script->level;
		int count = 0;
		auto consider = [&](AActor *actor)
		{
			if (actor->health <= 0) return;
			if (filter != nullptr && actor->GetClass() != filter) return;
			if (tag != -1 && !level->tags.SectorHasTag(actor->CurSector, tag)) return;
			if (!actor->IsNotOwnedInventory()) return;
			count++;
		};
		// Tid 0 stands for no restriction, so the level's actors are walked; any other tid walks
		// just the actors that carry it.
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

// Tid 0 means "no id" and finds nothing here. When several actors share a tid, the one the
// iterator gives first is taken.
AActor *FindFirstActorByTid(FLevelLocals *level, int tid)
{
	if (tid == 0 || level == nullptr) return nullptr;
	FActorTidIterator it(level, tid);
	return it.Next();
}

// Tid 0 stands for the script's activator, which can be null, as can the result of the search, so
// callers must test the result.
AActor *ACS_SelectActor(DLevelScript *script, int tid)
{
	return tid == 0 ? script->Activator() : FindFirstActorByTid(script->level, tid);
}

PClassInfo *ACS_ActorClassByName(const char *text, bool addName)
{
	if (text == nullptr) return nullptr;
	// The second argument forbids creating the name. With addName false, a text that is not yet a
	// name yields NAME_None and the name table does not grow.
	const FName name(text, !addName);
	if (name == NAME_None) return nullptr;
	PClassInfo *cls = PClassInfo::FindClass(name);
	// Classes that are not actors are refused, which lets callers read the result's Defaults as an
	// AActor.
	if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor))) return nullptr;
	return cls;
}

const char *ACS_StringText(DLevelScript *script, int32_t number)
{
	FACSModuleSet *set = ACS_FindLevelModules(script->level);
	return set != nullptr ? set->LookupString(uint32_t(number)) : nullptr;
}

int32_t ACS_DoubleToFixed(double value)
{
	// Adding 1.5 * 2^36 leaves x * 65536 rounded to even in the low word of the double's bits.
	double shifted = value + 103079215104.0;
	uint64_t bits;
	memcpy(&bits, &shifted, sizeof(bits));
	return int32_t(uint32_t(bits));
}

// A type above 0 takes precedence over the name. With type 0 or less and a negative string number
// the filter stays null and actors of any class count, whereas a type or name that cannot be
// resolved gives 0.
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
		// The test against the filter itself keeps a class that is its own replacement from being
		// counted twice.
		if (replacement != nullptr && replacement != filter) count += CountOf(this, replacement, tid, tag);
	}
	return count;
}

// Returns 1 for an actor that stays in the level and 0 otherwise, so that the spot functions can
// add the results up.
int32_t DLevelScript::SpawnActorAt(int namestr, const DVector3 &pos, int newtid, bool forced, double angle)
{
	PClassInfo *cls = ACS_ActorClassByName(ACS_StringText(this, namestr));
	if (cls == nullptr) return 0;
	PClassInfo *replacement = cls->GetReplacement(level);
	if (replacement == nullptr) return 0;
	const AActor *defaults = reinterpret_cast<const AActor *>(replacement->Defaults);
	// The replacement's defaults decide whether this is a monster, since the replacement may be
	// one where the named class is not. Refusing before the spawn means there is nothing to take
	// back.
	if (defaults != nullptr && (defaults->flags3 & AF3_ISMONSTER) &&
	    ((uint32_t(GameRuleInt("dmflags")) & DF_NOMONSTERS) || (level->flags2 & LEVEL2_NOMONSTERS)))
		return 0;
	AActor *actor = AActor::Spawn(level, cls, pos, true);
	if (actor == nullptr || actor->IsDestroyed()) return 0;
	// AF2_CANPASS is set just for the position test, so the flags are saved first and put back
	// once the actor is accepted.
	const uint32_t oldflags2 = actor->flags2;
	actor->flags2 |= AF2_CANPASS;
	if (!forced && !actor->TestMobjLocation())
	{
		// The counters are cleared before the actor is destroyed, so that a rejected spawn does
		// not stay in the level's totals.
		actor->ClearCounters();
		actor->Destroy();
		return 0;
	}
	actor->angle = angle;
	// The thing id is given only after the position test, so an actor that is rejected never
	// carries it.
	actor->ChangeTid(newtid);
	if (actor->flags & AF1_SPECIAL) actor->flags |= AF1_DROPPED;
	actor->flags2 = oldflags2;
	return 1;
}

// Converts ACS units: coordinates are 16.16, so 98304 becomes 1.5, and a circle has 256 byte
// angles of 360 / 256 = 1.40625 degrees, so 64 becomes 90 degrees.
int32_t SpawnActorAtFixed(DLevelScript *script, int namestr, int32_t x, int32_t y, int32_t z, int newtid,
                          int32_t byteangle, bool forced)
{
	return script->SpawnActorAt(namestr, DVector3(x / 65536.0, y / 65536.0, z / 65536.0), newtid, forced,
	                            byteangle * 1.40625);
}

// Spot 0 spawns one actor at the activator; any other spot spawns one at each actor with that tid.
// The result is the number that were really placed, so a blocked spot lowers it.
int32_t DLevelScript::SpawnAtSpotActors(int namestr, int spot, int newtid, int byteangle, bool forced)
{
	const double angle = byteangle * 1.40625;
	if (spot == 0)
	{
		AActor *at = Activator();
		return at != nullptr ? SpawnActorAt(namestr, at->pos, newtid, forced, angle) : 0;
	}
	int count = 0;
	FActorTidIterator it(level, spot);
	for (AActor *at; (at = it.Next()) != nullptr;)
		count += SpawnActorAt(namestr, at->pos, newtid, forced, angle);
	return count;
}

// Works like SpawnAtSpotActors, but takes the angle of the spot itself, which is already in
// degrees and needs no conversion.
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

// Builds a bit set. A missing activator gives 1, a tid that nobody carries gives 0, so a script
// can tell the two apart.
int32_t DLevelScript::ActorKindBits(int tid)
{
	AActor *actor = nullptr;
	if (tid == 0)
	{
		actor = Activator();
		if (actor == nullptr) return 1;
	}
	else
	{
		actor = FindFirstActorByTid(level, tid);
		if (actor == nullptr) return 0;
	}
	if (player_t *p = actor->player)
	{
		// Player state 1 gives the 64 that a monster without health also gets, any other state 32.
		// A player's own body in another state is thus 2 + 32 = 34, and a second body linked to
		// the same player 34 + 8 = 42.
		int bits = 2 + (p->playerstate == 1 ? 64 : 32);
		if (actor != p->mo) bits += 8;
		if (p->Bot != nullptr && !p->Bot->IsDestroyed()) bits += 4;
		return bits;
	}
	// A monster with health gives 16 + 32 = 48, one without 16 + 64 = 80. Missiles and other
	// actors get a single bit, with no mark for life or death.
	if (actor->flags3 & AF3_ISMONSTER) return 16 + (actor->health > 0 ? 32 : 64);
	return (actor->flags & AF1_MISSILE) ? 128 : 256;
}

PClassInfo *DLevelScript::ActorClassFromString(int namestr)
{
	return ACS_ActorClassByName(ACS_StringText(this, namestr));
}

// Uses the first item of exactly this class in the actor's inventory chain; an item of a subclass
// does not match. The walk also ends at a destroyed item, whose link is not followed.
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
	// The 0x1000 cheat bit is off while the item is used. Just that bit is remembered and or-ed
	// back, so changes the use makes to the other cheat bits survive: 0x1003 runs as 0x0003 and
	// ends as 0x1003.
	const uint32_t held = p != nullptr ? p->cheats & 0x1000 : 0;
	if (p != nullptr) p->cheats &= ~0x1000u;
	const bool used = actor->CallUseInventory(item);
	if (p != nullptr) p->cheats |= held;
	return used;
}

// With an actor the result is 0 or 1. With a null actor each player in the game who has a body
// tries the item, and the result is how many of them used it.
int32_t UseInventoryByName(FLevelLocals *, AActor *actor, const char *name)
{
	PClassInfo *cls = ACS_ActorClassByName(name, false);
	if (cls == nullptr) return 0;
	if (actor != nullptr) return UseInventoryForScript(actor, cls) ? 1 : 0;
	int32_t count = 0;
	for (int i = 0; i < MAXPLAYERS; i++)
		if (playeringame[i] && players[i].mo != nullptr && UseInventoryForScript(players[i].mo, cls)) count++;
	return count;
}

int32_t CheckInventoryForScript(AActor *actor, const char *name, bool maximum)
{
	if (actor == nullptr || name == nullptr) return 0;
	// Two names are special: "Armor" is looked up as the class BasicArmor, and "Health" is
	// answered from the actor itself, before the class lookup that expects an inventory item.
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
		// An actor that does not carry the item has an amount of 0.
		const int32_t *amount = item != nullptr ? IntField(item, nameAmount) : nullptr;
		return amount != nullptr ? *amount : 0;
	}
	// The maximum is known even when the actor carries no such item: the class defaults then
	// supply it. A carried item answers for itself, because its own limit may differ from the
	// default.
	const int32_t *max =
	    item != nullptr ? IntField(item, nameMaxAmount) : IntField(cls, cls->Defaults, nameMaxAmount);
	return max != nullptr ? *max : 0;
}

// Gives a string number when text is asked for, a 16.16 number for a float CVar (0.5 reads as
// 32768) and a plain integer for the rest. A null CVar reads as 0.
int32_t CVarValueForScript(FBaseCVar *cvar, bool asString)
{
	if (cvar == nullptr) return 0;
	if (asString) return GlobalACSStrings.AddString(cvar->GetValueText(-1));
	if (cvar->GetRealType() == CVAR_Float) return ACS_DoubleToFixed(cvar->GetValueAs(CVAR_Float).Float);
	return cvar->GetValueAs(CVAR_Int).Int;
}

// ---- actor property numbers ----

namespace
{
	enum EPropertyForm : uint8_t
	{
		// This must stay the zero value: MakeProperties starts from a zeroed array, and PropertyOf
		// takes PF_None as the mark of a number without a property.
		PF_None,
		PF_Int,
		PF_Fixed,
		PF_Bool,
		PF_Name,
	};

	// What a member property holds: the form ACS sees says how it converts, this how it is reached.
	enum EPropertyMember : uint8_t
	{
		PM_None,
		PM_Int,
		PM_Fixed,
		PM_Sound,
		PM_Name,
		PM_Tag,
		PM_Tid,        // an actor pointer, read as its thing id
		PM_SoundClass, // the player sound class, a text of no member
		PM_Special,    // reached by its own code below, by number
	};

	struct FPropertyInfo
	{
		EPropertyForm Form;
		const char *Flag; // the flag name of a flag property
		// WriteActorProperty silently ignores writes to a property where this is false.
		bool Writable;
		EPropertyMember Member = PM_None;
		// Stays null for flag, special and sound class properties; MemberOf tests the kind before
		// it calls this.
		void *(*Field)(AActor *) = nullptr; // the member of a member property
	};

	// Valid numbers run from 0 to 49. A property with a higher number needs this raised, or the
	// table fails to build.
	constexpr int PropertyCount = 50;

	// A member table row's property: its form and the address of its member, whose type the
	// access must match.
#define TX_ACS_ENTRY(property, member, type, form, writable, kind)                                           \
	static_assert(std::is_same_v<decltype(std::declval<AActor &>().member), type>);                          \
	Set(p, property, {form, nullptr, writable, kind, [](AActor *a) -> void * { return &a->member; }});
// Expands to nothing, so a member without an ACS property adds no row.
#define TX_ACS_None(property, member)
#define TX_ACS_Int(property, member) TX_ACS_ENTRY(property, member, int32_t, PF_Int, true, PM_Int)
#define TX_ACS_IntReadOnly(property, member) TX_ACS_ENTRY(property, member, int32_t, PF_Int, false, PM_Int)
#define TX_ACS_Fixed(property, member) TX_ACS_ENTRY(property, member, double, PF_Fixed, true, PM_Fixed)
#define TX_ACS_FixedReadOnly(property, member)                                                               \
	TX_ACS_ENTRY(property, member, double, PF_Fixed, false, PM_Fixed)
// Sounds, names and tags share PF_Name because a script sees each of them as a string number; the
// kind tells apart how they are stored.
#define TX_ACS_Sound(property, member) TX_ACS_ENTRY(property, member, FSoundIndex, PF_Name, true, PM_Sound)
#define TX_ACS_Name(property, member) TX_ACS_ENTRY(property, member, FName, PF_Name, true, PM_Name)
#define TX_ACS_Tag(property, member) TX_ACS_ENTRY(property, member, FString *, PF_Name, true, PM_Tag)
// Reads as an integer but is stored as a pointer, so it is not writable: a plain number must not
// be stored over the pointer.
#define TX_ACS_Tid(property, member) TX_ACS_ENTRY(property, member, AActor *, PF_Int, false, PM_Tid)
// The access word of a member table row picks the macro by token pasting, so a new access word
// needs a TX_ACS_ macro of its own.
#define TX_ACS_MEMBER(member, scriptname, visibility, key, save, property, access)                           \
	TX_ACS_##access(property, member)
#define TX_ACS_GROUP(member1, member2, member3, key)

	// A number out of range or given twice stops the table's constant evaluation, and so the build.
	constexpr void Set(std::array<FPropertyInfo, PropertyCount> &p, int property, FPropertyInfo info)
	{
		// The form doubles as the "taken" mark, so a row must give a form other than PF_None or a
		// duplicate of it would go unnoticed.
		if (p.at(property).Form != PF_None) throw "two rows give one ACS actor property number";
		p[property] = info;
	}

	// By property number: the flag properties, the members the member table numbers, and those
	// that are pawn fields, conversions or assignments with side effects.
	constexpr std::array<FPropertyInfo, PropertyCount> MakeProperties()
	{
		std::array<FPropertyInfo, PropertyCount> p{};
		// A PM_Special row has neither a flag name nor a member address. It needs a case in both
		// ReadSpecialProperty and WriteSpecialProperty; without one it reads as 0 and ignores
		// writes.
		Set(p, 4, {PF_Int, nullptr, true, PM_Special});
		Set(p, 10, {PF_Bool, "AMBUSH", true});
		Set(p, 11, {PF_Bool, "INVULNERABLE", true});
		Set(p, 12, {PF_Fixed, nullptr, true, PM_Special});
		// This is a PF_Bool with no flag name, so the PM_Special test has to come before the
		// switch on the form, which would pass the null name on.
		Set(p, 13, {PF_Bool, nullptr, true, PM_Special});
		Set(p, 17, {PF_Int, nullptr, true, PM_Special});
		Set(p, 25, {PF_Int, nullptr, true, PM_Special});
		Set(p, 39, {PF_Fixed, nullptr, true, PM_Special});
		Set(p, 40, {PF_Fixed, nullptr, true, PM_Special});
		Set(p, 41, {PF_Int, nullptr, true, PM_Special});
		Set(p, 47, {PF_Name, nullptr, true, PM_SoundClass});
		Set(p, 14, {PF_Bool, "FRIGHTENED", true});
		Set(p, 16, {PF_Bool, "FRIENDLY", true});
		Set(p, 18, {PF_Bool, "DROPPED", true});
		Set(p, 19, {PF_Bool, "NOTARGET", true});
		Set(p, 23, {PF_Bool, "NOTRIGGER", true});
		Set(p, 31, {PF_Bool, "DORMANT", false});
		TX_ACTOR_MEMBERS(TX_ACS_MEMBER, TX_ACS_GROUP)
		return p;
	}
	constexpr std::array<FPropertyInfo, PropertyCount> Properties = MakeProperties();

	const FPropertyInfo *PropertyOf(int property)
	{
		// The unsigned comparison rejects negative numbers as well: -1 becomes 4294967295. A gap
		// in the numbering gives null just like a number out of range.
		return unsigned(property) < unsigned(PropertyCount) && Properties[property].Form != PF_None
		           ? &Properties[property]
		           : nullptr;
	}

	// The member of `a` behind a property that reaches one of the kind `kind`, else null.
	template <class T> T *MemberOf(AActor *a, const FPropertyInfo *info, EPropertyMember kind)
	{
		// The cast holds because TX_ACS_ENTRY has checked at compile time that the member has the
		// type that belongs to its kind.
		return info->Member == kind ? static_cast<T *>(info->Field(a)) : nullptr;
	}

	// The text of a name property; empty for none.
	FString NameProperty(AActor *a, const FPropertyInfo *info)
	{
		if (FSoundIndex *sound = MemberOf<FSoundIndex>(a, info, PM_Sound))
		{
			const char *name = sound->ID > 0 ? S_SoundName(sound->ID) : nullptr;
			return name != nullptr ? name : "";
		}
		// An actor that was given no species has its class's, as every species test sees it.
		if (FName *name = MemberOf<FName>(a, info, PM_Name))
			return name == &a->Species ? a->GetSpecies().GetChars() : name->GetChars();
		if (info->Member == PM_Tag) return a->GetTag();
		if (info->Member == PM_SoundClass) return S_ActorSoundClass(a);
		return "";
	}

	int32_t TidOf(AActor *a)
	{
		// A pointer to a destroyed actor counts as no actor, so scripts see 0 rather than a stale
		// id.
		return a != nullptr && !a->IsDestroyed() ? a->tid : 0;
	}

	// ACS's render style numbers in the order of the legacy style table's first entries.
	constexpr int32_t LegacyStyleNumbers[] = {0, 1, 2, 3, 4, 5, 64, 65, 66, 67, 68, 69, 6, 7};

	bool IsPawn(const AActor *a)
	{
		return GameBaseClasses.PlayerPawn != nullptr &&
		       a->GetClass()->IsDescendantOf(GameBaseClasses.PlayerPawn);
	}

	// A PlayerPawn field of the actor; null for an actor of another class.
	double *PawnDouble(AActor *a, FName name)
	{
		if (a == nullptr || !IsPawn(a)) return nullptr;
		// Asking for BuiltinFloat64 is what makes the cast to double valid: a field of that name
		// with another type gives null.
		return static_cast<double *>(
		    ScriptField(a->GetClass(), reinterpret_cast<uint8_t *>(a), name, BuiltinFloat64));
	}

	int32_t *PawnInt(AActor *a, FName name)
	{
		if (a == nullptr || !IsPawn(a)) return nullptr;
		return static_cast<int32_t *>(
		    ScriptField(a->GetClass(), reinterpret_cast<uint8_t *>(a), name, BuiltinSInt32));
	}

	const FName nameJumpZ("JumpZ"), nameMaxHealth("MaxHealth"), nameViewHeight("ViewHeight"),
	    nameAttackZOffset("AttackZOffset");

	double ReadPawnDouble(AActor *a, FName name)
	{
		const double *field = PawnDouble(a, name);
		return field != nullptr ? *field : 0;
	}

	int32_t ReadSpecialProperty(AActor *a, int property)
	{
		switch (property)
		{
		case 4:
			// The position in the table is turned into the ACS number at the same position: entry
			// 6 gives 64 and entry 12 gives 6. A style that matches none of them reads as 1.
			for (size_t i = 0; i < std::size(LegacyStyleNumbers); i++)
				if (a->RenderStyle == LegacyRenderStyleTable[i]) return LegacyStyleNumbers[i];
			return 1;
		case 12:
			return ACS_DoubleToFixed(ReadPawnDouble(a, nameJumpZ));
		case 13:
			return (a->flags5 & AF5_CHASEGOAL) ? 1 : 0;
		case 17:
			return a->GetMaxHealth(false);
		case 25:
			// A master takes precedence over a player friend. FriendPlayer counts from 1, so 1
			// means players[0] and 0 means none; the range test guards the array index.
			if (a->master != nullptr) return TidOf(a->master);
			if (a->FriendPlayer > 0 && a->FriendPlayer <= MAXPLAYERS)
				return TidOf(players[a->FriendPlayer - 1].mo);
			return 0;
		case 39:
			// The height is read from the player's own body, which need not be the actor that was
			// asked about. An actor without a player reads as 0.
			return a->player != nullptr ? ACS_DoubleToFixed(ReadPawnDouble(a->player->mo, nameViewHeight))
			                            : 0;
		case 40:
			return ACS_DoubleToFixed(ReadPawnDouble(a, nameAttackZOffset));
		case 41:
			return int32_t(a->fillcolor);
		default:
			return 0;
		}
	}
} // namespace

int32_t DLevelScript::ReadActorProperty(int tid, int property)
{
	AActor *a = ACS_SelectActor(this, tid);
	const FPropertyInfo *info = PropertyOf(property);
	if (a == nullptr || info == nullptr) return 0;
	// This comes before the switch because special rows have no flag name or member for the
	// branches below to use.
	if (info->Member == PM_Special) return ReadSpecialProperty(a, property);
	switch (info->Form)
	{
	case PF_Bool:
		return CheckActorFlagByName(a, info->Flag) ? 1 : 0;
	case PF_Fixed:
		// The special fixed properties have already returned, so the rows left here are PM_Fixed
		// and the pointer is not null.
		return ACS_DoubleToFixed(*MemberOf<double>(a, info, PM_Fixed));
	case PF_Name:
		return GlobalACSStrings.AddString(NameProperty(a, info));
	default:
		break;
	}
	// Tid rows have the form PF_Int, so they must be caught before the integer read at the end,
	// for which MemberOf would give null.
	if (AActor **pointer = MemberOf<AActor *>(a, info, PM_Tid)) return TidOf(*pointer);
	// A damage expression is the actor's damage, not the marker its stored value holds.
	if (property == 2) return a->GetMissileDamage(0, 1);
	return *MemberOf<int32_t>(a, info, PM_Int);
}

// Makes `actor` follow a monster, a player or, with a null master, nobody. Returns false, with
// nothing changed, when the master is neither a monster nor a player.
bool ScriptAssignMaster(DLevelScript *script, AActor *actor, AActor *master)
{
	FLevelLocals *level = script->level;
	// The monster total counts the unfriendly counted monsters, so each change of friendliness
	// moves it by the actor's old and new share.
	auto setFriendly = [&](bool friendly)
	{
		auto counts = [&]
		{ return (actor->flags & AF1_COUNTKILL) && !(actor->flags & AF1_FRIENDLY) ? 1 : 0; };
		// The share is taken before and after the change. A counted monster that turns friendly
		// goes from 1 to 0 and lowers the total by 1; one whose friendliness stays the same adds
		// 0.
		const int before = counts();
		if (friendly)
			actor->flags |= AF1_FRIENDLY;
		else
			actor->flags &= ~AF1_FRIENDLY;
		level->total_monsters += counts() - before;
	};
	auto dropIf = [&](auto &&drop)
	{
		for (AActor **slot : {&actor->target, &actor->lastenemy, &actor->LastHeard})
			if (*slot != nullptr && drop(*slot)) *slot = nullptr;
	};
	if (master == nullptr)
	{
		actor->FriendPlayer = 0;
		actor->master = nullptr;
		const uint8_t *defaults = actor->GetClass()->Defaults;
		// Without a master the actor goes back to the friendliness of its class defaults.
		setFriendly(defaults != nullptr &&
		            (reinterpret_cast<const AActor *>(defaults)->flags & AF1_FRIENDLY));
		// Runs after the friendliness and FriendPlayer are reset, so that isHostile judges the
		// remembered targets by the actor's new allegiance.
		dropIf([&](AActor *other) { return other->IsDestroyed() || !actor->isHostile(other); });
		return true;
	}
	if (master->flags3 & AF3_ISMONSTER)
	{
		actor->FriendPlayer = 0;
		actor->master = master;
		// A follower of a monster takes over its master's side, and then forgets that master as a
		// target.
		setFriendly((master->flags & AF1_FRIENDLY) != 0);
		dropIf([&](AActor *other) { return other == master; });
		return true;
	}
	if (master->player == nullptr) return false;
	player_t *player = master->player;
	actor->master = nullptr;
	setFriendly(true);
	// Stored counting from 1, so players[2] gives 3 and 0 stays free for "no player". A player is
	// recorded here and not in `master`, which was cleared above.
	actor->FriendPlayer = int(player - players) + 1;
	// The actor takes on whoever last hurt its player, unless that is a friend; in deathmatch
	// another player's friend is fair game. The actor is already friendly and has this player's
	// number by now, so it cannot pick itself if it was the attacker.
	if (AActor *attacker = player->attacker)
	{
		if (attacker->IsDestroyed())
			player->attacker = nullptr;
		else if (!(attacker->flags & AF1_FRIENDLY) ||
		         (GameRuleInt("deathmatch") != 0 && attacker->FriendPlayer != 0 &&
		          attacker->FriendPlayer != actor->FriendPlayer))
			actor->target = actor->LastHeard = attacker;
	}
	// This must follow the choice of target: a player who was their own attacker has just been
	// made the target, and is dropped again here.
	dropIf([&](AActor *other) { return other->IsDestroyed() || other == master; });
	return true;
}

static void WriteSpecialProperty(DLevelScript *script, AActor *a, int property, int32_t value)
{
	// The 16.16 value for the cases that need a fraction: 98304 becomes 1.5. The others use the
	// raw integer.
	const double fixed = value / 65536.0;
	auto setPawn = [&](FName name)
	{
		if (double *field = PawnDouble(a, name)) *field = fixed;
	};
	switch (property)
	{
	case 4:
		// A number that is not in the list leaves the render style as it was.
		for (size_t i = 0; i < std::size(LegacyStyleNumbers); i++)
			if (LegacyStyleNumbers[i] == value) a->RenderStyle = LegacyRenderStyleTable[i];
		return;
	case 12:
		setPawn(nameJumpZ);
		return;
	case 13:
		// The monster's own state, no definition flag: the flags by name do not reach it.
		if (value != 0)
			a->flags5 |= AF5_CHASEGOAL;
		else
			a->flags5 &= ~AF5_CHASEGOAL;
		return;
	case 17:
		if (int32_t *field = PawnInt(a, nameMaxHealth)) *field = value;
		return;
	case 25:
		// Only monsters take a master. A value of 0, or a tid that nobody has, finds no actor, and
		// the null then clears the present master.
		if (a->flags3 & AF3_ISMONSTER)
			ScriptAssignMaster(script, a, FindFirstActorByTid(script->level, value));
		return;
	case 39:
		if (!IsPawn(a)) return;
		setPawn(nameViewHeight);
		// The player keeps a view height of its own, so it is set together with the pawn's field.
		if (a->player != nullptr) a->player->viewheight = fixed;
		return;
	case 40:
		setPawn(nameAttackZOffset);
		return;
	case 41:
	{
		const uint32_t rgb = uint32_t(value) & 0xFFFFFF;
		const int index = TranslationService->NearestPaletteIndex(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
		// The top byte holds the palette index and the lower three the colour: 0xFF8000 with index
		// 231 is stored as 0xE7FF8000. Index 1 stands in when no entry is found.
		a->fillcolor = rgb | (uint32_t(index < 0 ? 1 : index) << 24);
		return;
	}
	default:
		return;
	}
}

void DLevelScript::WriteActorProperty(AActor *a, int property, int32_t value)
{
	const FPropertyInfo *info = PropertyOf(property);
	if (a == nullptr || info == nullptr || !info->Writable) return;
	if (info->Member == PM_Special)
	{
		WriteSpecialProperty(this, a, property, value);
		return;
	}
	switch (info->Form)
	{
	case PF_Bool:
		SetActorFlagByName(a, info->Flag, value != 0);
		return;
	case PF_Fixed:
	{
		double v = value / 65536.0;
		// Properties 29 and 30 are rounded to float precision before they are stored. The raw
		// value 16777217, just above 256.0, needs 25 bits and so becomes exactly 256.0.
		if (property == 29 || property == 30) v = double(float(v));
		*MemberOf<double>(a, info, PM_Fixed) = v;
		return;
	}
	case PF_Name:
	{
		// An unknown string number gives a null text, which means "none" below: sound 0, an empty
		// name, no tag or an empty sound class.
		const char *text = ACS_StringText(this, value);
		if (FSoundIndex *sound = MemberOf<FSoundIndex>(a, info, PM_Sound))
			*sound = FSoundIndex(text != nullptr ? S_FindSound(text) : 0);
		else if (FName *name = MemberOf<FName>(a, info, PM_Name))
			*name = FName(text != nullptr ? text : "", true);
		else if (info->Member == PM_Tag)
			a->SetTag(text != nullptr && *text != 0 ? text : nullptr);
		else if (info->Member == PM_SoundClass && a->player != nullptr && IsPawn(a))
			a->player->SoundClass = text != nullptr ? text : "";
		return;
	}
	default:
		// Integer rows go on below. Tid rows, which hold a pointer, are not writable and have
		// already been turned away.
		break;
	}
	if (property == 0)
	{
		// Health cannot bring back the dead: an actor below 1, or a player in state 1, keeps its
		// value.
		if (a->health < 1 || (a->player != nullptr && a->player->playerstate == 1)) return;
		a->health = value;
		// The player has its own copy of the health, which must match the body's.
		if (a->player != nullptr) a->player->health = value;
		if (value < 1)
		{
			// A value below 1 kills the actor through the normal death call, with the activator
			// passed for both actor arguments. Health is stored first, so the death code sees the
			// new value.
			AActor *by = Activator();
			a->CallDie(by, by, 0, NAME_None);
		}
		return;
	}
	// A plain number replaces a damage expression, so the expression is removed before the number
	// is stored.
	if (property == 2) a->DamageFunc = nullptr;
	*MemberOf<int32_t>(a, info, PM_Int) = value;
}

// A write reaches each actor with the tid, while ReadActorProperty reads just the first. Without
// an activator, tid 0 passes a null that WriteActorProperty ignores.
void DLevelScript::WritePropertyOfTid(int tid, int property, int32_t value)
{
	if (tid == 0)
	{
		WriteActorProperty(Activator(), property, value);
		return;
	}
	FActorTidIterator it(level, tid);
	for (AActor *a; (a = it.Next()) != nullptr;)
		WriteActorProperty(a, property, value);
}

int32_t DLevelScript::ActorPropertyEquals(int tid, int property, int32_t value)
{
	AActor *a = ACS_SelectActor(this, tid);
	const FPropertyInfo *info = PropertyOf(property);
	// Properties 42 and 43 compare as unequal whatever the value.
	if (a == nullptr || info == nullptr || property == 42 || property == 43) return 0;
	switch (info->Form)
	{
	case PF_Bool:
		// Flags compare as true or false, so a value of 5 equals a flag that reads as 1.
		return (value != 0) == (ReadActorProperty(tid, property) != 0) ? 1 : 0;
	case PF_Name:
	{
		const char *text = ACS_StringText(this, value);
		// The texts are compared directly and without regard to case. Going through
		// ReadActorProperty would add the property's text to the string pool and give a number,
		// which says nothing about case.
		return strcasecmp(NameProperty(a, info).GetText(), text != nullptr ? text : "") == 0 ? 1 : 0;
	}
	default:
		return ReadActorProperty(tid, property) == value ? 1 : 0;
	}
}

// ---- screen blends ----

void DLevelScript::FadePlayerScreens(int r1, int g1, int b1, int a1, int r2, int g2, int b2, int a2, int time)
{
	// Colours run from 0 to 255, alpha and time are 16.16: an alpha of 32768 is half opaque and a
	// time of 131072 is two seconds.
	const float target[4] = {r2 / 255.f, g2 / 255.f, b2 / 255.f, a2 / 65536.f};
	const float seconds = float(time / 65536.0);
	auto fade = [&](player_t *p)
	{
		// With no time to fade over, the target blend is set at once and no fader is started.
		if (seconds <= 0)
		{
			p->BlendR = target[0], p->BlendG = target[1], p->BlendB = target[2], p->BlendA = target[3];
			return;
		}
		float start[4] = {r1 / 255.f, g1 / 255.f, b1 / 255.f, a1 / 65536.f};
		// A negative start alpha means "from what the player sees now". If no blend is showing,
		// the fade starts from the target colour at alpha 0, so that only the opacity changes and
		// the screen does not pass through another colour.
		if (a1 < 0)
		{
			if (p->BlendA > 0)
				start[0] = p->BlendR, start[1] = p->BlendG, start[2] = p->BlendB, start[3] = p->BlendA;
			else
				start[0] = target[0], start[1] = target[1], start[2] = target[2], start[3] = 0;
		}
		P_StartFlashFader(level, p->mo, false, start[0], start[1], start[2], start[3], target[0], target[1],
		                  target[2], target[3], seconds);
	};
	// An activator limits the fade to its own player, and one without a player fades nothing. Only
	// a script with no activator at all reaches everyone in the game.
	if (AActor *a = Activator())
	{
		if (a->player != nullptr) fade(a->player);
		return;
	}
	for (int i = 0; i < MAXPLAYERS; i++)
		if (playeringame[i]) fade(&players[i]);
}

void DLevelScript::FadeScreensToColour(int r, int g, int b, int a, int time)
{
	auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
	// The start alpha of -1 selects the current blend; the start colour given here is then unused.
	FadePlayerScreens(0, 0, 0, -1, clamp(r, 255), clamp(g, 255), clamp(b, 255), clamp(a, 65536), time);
}

void DLevelScript::SelectHudFont(int namestr)
{
	activefont = FontService->GetFont(ACS_StringText(this, namestr));
}

// ---- user fields ----

namespace
{
	struct FUserField
	{
		uint8_t *Address = nullptr;
		PType *Type = nullptr;
	};

	// Finds the address and type of a field, or of one array element, that a script may access.
	// `out` is filled only when the result is true.
	bool LocateUserField(AActor *actor, FName name, int32_t index, bool reading, FUserField &out)
	{
		PSymbol *sym = actor->GetClass()->FindSymbol(name, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return false;
		PField *field = static_cast<PField *>(sym);
		if (!reading && (field->Flags & VARF_ReadOnly)) return false;
		uint8_t *address = reinterpret_cast<uint8_t *>(actor) + field->Offset;
		PType *type = field->Type;
		if (auto *array = dynamic_cast<PArray *>(type))
		{
			// The unsigned comparison refuses negative indexes too. Index 3 in an array of 4-byte
			// elements moves the address by 12 bytes. A field that is not an array accepts just
			// index 0.
			if (uint32_t(index) >= array->ElementCount) return false;
			type = array->ElementType;
			address += size_t(uint32_t(index)) * array->ElementSize;
		}
		else if (index != 0)
			return false;
		// Integer-like types such as names are kept out of the plain integers, since a raw number
		// from a script could be no valid value for them. A name may still be read, as text.
		const bool plainInt = type->isInt() && !(type->Flags & TypeFlag_IntLike);
		if (!plainInt && !type->isFloat() && type != BuiltinBool && type != BuiltinString &&
		    !(reading && type == BuiltinName))
			return false;
		out = {address, type};
		return true;
	}

	int64_t ReadInt(const FUserField &f)
	{
		const PInt *type = static_cast<const PInt *>(f.Type);
		switch (f.Type->Size)
		{
		case 1:
			// The sign decides how a narrow value widens: the byte 0xFF reads as 255 when unsigned
			// and as -1 when signed.
			return type->Unsigned ? int64_t(*f.Address) : int64_t(int8_t(*f.Address));
		case 2:
		{
			uint16_t v;
			memcpy(&v, f.Address, 2);
			return type->Unsigned ? int64_t(v) : int64_t(int16_t(v));
		}
		default:
		{
			uint32_t v;
			memcpy(&v, f.Address, 4);
			return type->Unsigned ? int64_t(v) : int64_t(int32_t(v));
		}
		}
	}

	void WriteInt(const FUserField &f, int32_t value)
	{
		const uint32_t v = uint32_t(value);
		// Copies the low bytes of the value, which relies on little-endian order. A value too
		// large for the field is cut off: 300 in a one-byte field becomes 44.
		memcpy(f.Address, &v, std::min<size_t>(f.Type->Size, 4));
	}
} // namespace

int32_t ReadUserFieldForScript(AActor *actor, FName name, int32_t index)
{
	FUserField f;
	if (actor == nullptr || !LocateUserField(actor, name, index, true, f)) return 0;
	if (f.Type->isFloat())
	{
		// Script floats come in two sizes, and the type's size tells which one is stored at the
		// address.
		const double v = f.Type->Size == 4 ? double(*reinterpret_cast<float *>(f.Address))
		                                   : *reinterpret_cast<double *>(f.Address);
		return ACS_DoubleToFixed(v);
	}
	if (f.Type == BuiltinName) return GlobalACSStrings.AddString(FName(ENamedName(ReadInt(f))).GetChars());
	if (f.Type == BuiltinString) return GlobalACSStrings.AddString(*reinterpret_cast<FString *>(f.Address));
	return int32_t(ReadInt(f));
}

void DLevelScript::WriteUserField(AActor *actor, FName name, int32_t index, int32_t value)
{
	FUserField f;
	if (actor == nullptr || !LocateUserField(actor, name, index, false, f)) return;
	if (f.Type == BuiltinString)
	{
		// A string number that finds no text stores an empty string; the old text does not stay.
		const char *text = ACS_StringText(this, value);
		*reinterpret_cast<FString *>(f.Address) = text != nullptr ? text : "";
	}
	else if (f.Type->isFloat())
	{
		if (f.Type->Size == 4)
			*reinterpret_cast<float *>(f.Address) = float(value / 65536.0);
		else
			*reinterpret_cast<double *>(f.Address) = value / 65536.0;
	}
	else
		WriteInt(f, value);
}

// ---- flats and wall textures ----

void DLevelScript::SetTaggedPlaneTexture(int tag, int namestr, int plane)
{
	const char *name = ACS_StringText(this, namestr);
	if (name == nullptr) return;
	// Without even a default texture (no textures loaded) the planes keep theirs.
	const int texnum = TexMan.GetTextureID(name, ETextureUse::Flat, 2);
	if (texnum < 0) return;
	const FTexHandle tex(texnum);
	// Plane 0 is the floor; any other value means the ceiling.
	const int pos = plane == 0 ? 0 : 1;
	FSectorTagIterator it(level->tags, tag);
	for (int s; (s = it.Next()) >= 0;)
	{
		Sector &sector = level->sectors[s];
		// A sector that already has the texture is skipped, which saves the clip refresh and the
		// mesh notice.
		if (sector.GetTexture(pos) == tex) continue;
		sector.SetTexture(pos, tex);
		if (pos == 0)
		{
			// The sector's own refresh: only the things that clip into floors, and every thing
			// that overlaps the sector, not only those whose centre lies in it.
			sector.AdjustFloorClip();
			LevelMeshUpdates->NotifyFloorTextureChanged(&sector);
		}
		else
			LevelMeshUpdates->NotifyCeilingTextureChanged(&sector);
	}
}

void DLevelScript::SetLinePartTexture(int lineid, int side, int part, int namestr)
{
	const char *name = ACS_StringText(this, namestr);
	// As an unsigned number a negative part is above 2 as well, so this one test leaves just parts
	// 0 to 2.
	if (name == nullptr || uint32_t(part) > 2) return;
	const int texnum = TexMan.GetTextureID(name, ETextureUse::Wall, 2);
	if (texnum < 0) return;
	const FTexHandle tex(texnum);
	FLineIdIterator it(level->tags, lineid);
	for (int l; (l = it.Next()) >= 0;)
	{
		Side *sd = level->lines[l].sidedef[side == 0 ? 0 : 1];
		// A line without a side there is passed over, and an unchanged texture causes no mesh
		// update.
		if (sd == nullptr || sd->GetTexture(part) == tex) continue;
		sd->SetTexture(part, tex);
		LevelMeshUpdates->NotifySideTextureChanged(sd, part);
	}
}

int32_t DLevelScript::ActorPlaneTextureIs(int tid, AActor *actor, int namestr, bool floor)
{
	// A tid other than 0 takes precedence over the actor passed in, even if nobody carries it; the
	// answer is then 0.
	AActor *a = tid != 0 ? FindFirstActorByTid(level, tid) : actor;
	const char *name = ACS_StringText(this, namestr);
	if (a == nullptr || name == nullptr || a->CurSector == nullptr) return 0;
	const int texnum = TexMan.CheckForTexture(name, ETextureUse::Flat, 0x23);
	if (texnum < 0) return 0;
	Sector *sector = nullptr;
	F3DFloor *ffloor = nullptr;
	FTexHandle found;
	if (floor)
	{
		a->CurSector->NextLowestFloorAt(a->pos.X, a->pos.Y, a->pos.Z, 0, a->MaxStepHeight, &sector, &ffloor);
		// The actor may be standing on a 3D floor, whose top face is then the floor it sees.
		// Otherwise the texture comes from the sector that was found.
		if (ffloor != nullptr && ffloor->top.texture != nullptr)
			found = *ffloor->top.texture;
		else if (sector != nullptr)
			found = sector->GetTexture(0);
	}
	else
	{
		a->CurSector->NextHighestCeilingAt(a->pos.X, a->pos.Y, a->pos.Z, a->pos.Z + a->Height, 0, &sector,
		                                   &ffloor);
		// Seen from below, a 3D floor shows its bottom face, so that is the texture compared for a
		// ceiling.
		if (ffloor != nullptr && ffloor->bottom.texture != nullptr)
			found = *ffloor->bottom.texture;
		else if (sector != nullptr)
			found = sector->GetTexture(1);
	}
	return found.GetIndex() == texnum ? 1 : 0;
}
