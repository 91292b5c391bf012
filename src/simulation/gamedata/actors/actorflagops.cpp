// Setting, clearing and testing actor flags on default objects and live actors, the retired
// flags mapped onto the values that replaced them, the "b" + flag script fields of the actor
// class and the natives scripts reach them through.
#include <cmath>
#include <cstring>
#include <utility>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/records/actorlinkservice.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
	// Lets SetActorFlagByName recognise a definition that lies in the first flag word. A bit mask
	// alone does not identify a flag, because the same mask stands for another flag in another
	// word.
	const int FirstFlagWordOffset = FLAG_OFFSET(AActor, flags);
#pragma GCC diagnostic pop

	// Valid only for a definition with storage: an offset of -1 would point before the object.
	// Callers test structoffset first. The object must also be of the class the offset was taken
	// from, since nothing here checks it.
	uint8_t *FlagWord(DObject *actor, const ActorFlagDef *def)
	{
		return reinterpret_cast<uint8_t *>(actor) + def->structoffset;
	}

	// The level's kill, item and secret totals move by `delta` for each counter the actor's
	// flags say it takes part in.
	void AdjustLevelTotals(AActor *actor, int delta)
	{
		// Called in pairs, with -1 before a flag change and +1 after it, so the totals move by the
		// difference between the two states. An actor without a level has no totals to adjust.
		FLevelLocals *level = actor->Level;
		if (level == nullptr) return;
		// A kill counts only while the actor is alive and not friendly, so a change of FRIENDLY
		// moves total_monsters just as a change of COUNTKILL does.
		if ((actor->flags & AF1_COUNTKILL) && !(actor->flags & AF1_FRIENDLY) && actor->health > 0)
			level->total_monsters += delta;
		if (actor->flags & AF1_COUNTITEM) level->total_items += delta;
		if (actor->flags5 & AF5_COUNTSECRET) level->total_secrets += delta;
	}

	// A name with a dot is "Class.FLAG"; never strict.
	const ActorFlagDef *LookupRuntimeFlag(AActor *actor, const char *name)
	{
		const char *dot = strchr(name, '.');
		if (dot == nullptr) return LookupActorFlag(actor->GetClass(), name, nullptr);
		// The split is at the first dot: for "Actor.SOLID" the distance is 5, which gives part1
		// "Actor" and leaves "SOLID" at dot + 1.
		FString part1(name, size_t(dot - name));
		return LookupActorFlag(actor->GetClass(), part1.GetText(), dot + 1);
	}

	// The address of a script variable whose type passes `wanted`; the error of
	// DObject::GetScriptVariable otherwise.
	template <class Wanted> void *ScriptVariable(AActor *actor, FName name, Wanted wanted)
	{
		PClassInfo *cls = actor->GetClass();
		PSymbol *sym = cls != nullptr ? cls->FindSymbol(name, true) : nullptr;
		PField *field =
		    sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)) ? static_cast<PField *>(sym) : nullptr;
		// A missing symbol, a symbol that is not a field and a field of the wrong type all end in
		// the same error, so callers get a usable address or no return at all.
		if (field == nullptr || field->Type == nullptr || !wanted(field->Type))
		{
			ThrowRecoverableError("Variable %s not found in %s\n", name.GetChars(),
			                      cls != nullptr ? cls->TypeName.GetChars() : "Object");
		}
		// The field's own type is passed on because `wanted` may accept a whole family of types,
		// as the class pointer test does.
		return actor->GetScriptVariable(name, field->Type);
	}

	// The two script variables of inventory items that retired flags stood for.
	PClassInfo **PickupFlashVariable(AActor *actor)
	{
		return static_cast<PClassInfo **>(
		    ScriptVariable(actor, FName("PickupFlash"), [](PType *t) { return t->isClassPointer(); }));
	}
	int32_t *InterHubAmountVariable(AActor *actor)
	{
		return static_cast<int32_t *>(
		    ScriptVariable(actor, FName("InterHubAmount"), [](PType *t) { return t == BuiltinSInt32; }));
	}

	// FIRERESIST stood for the class's own damage factor for "Fire": the first such entry of the
	// class's list, added when there is none. It changes the class, as the property does.
	void SetClassFireFactor(AActor *actor, double factor)
	{
		ActorInfo *info = actor->GetClass()->GetActorInfo();
		if (info == nullptr) return;
		for (auto &entry : info->DamageFactors)
		{
			// Only the first Fire entry is changed, the same one ClassFireFactorIs reads. Clearing
			// the flag stores 1.0 here and does not remove the entry.
			if (entry.first == NAME_Fire)
			{
				entry.second = factor;
				return;
			}
		}
		info->DamageFactors.Push(std::pair<FName, double>(NAME_Fire, factor));
	}
	bool ClassFireFactorIs(AActor *actor, double factor)
	{
		const ActorInfo *info = actor->GetClass()->GetActorInfo();
		if (info == nullptr) return false;
		for (const auto &entry : info->DamageFactors)
		{
			// The first Fire entry decides, and later duplicates are not looked at. The exact
			// comparison works because 0.5 has an exact binary form.
			if (entry.first == NAME_Fire) return entry.second == factor;
		}
		return false;
	}

	bool IsActor(DObject *object)
	{
		// Guards the casts to AActor: flags without storage live in actor members, which other
		// objects do not have.
		return object != nullptr && object->IsKindOf(NAME_Actor);
	}
} // namespace

// Writes the bits and nothing more: level totals and links are not touched. Code that changes a
// live actor and needs those kept in step goes through SetActorFlagByName.
void SetActorFlagBit(DObject *actor, const ActorFlagDef *def, bool set)
{
	if (def->structoffset < 0)
	{
		if (IsActor(actor)) HandleDeprecatedFlags(static_cast<AActor *>(actor), set, int(def->flagbit));
		return;
	}
	uint8_t *word = FlagWord(actor, def);
	// The effects word is a single byte, so a four-byte read and write here would also cover the
	// three bytes of whatever members follow it.
	if (def->fieldsize == 1)
	{
		if (set)
			*word |= uint8_t(def->flagbit);
		else
			*word &= uint8_t(~def->flagbit);
		return;
	}
	uint32_t value;
	// Copying through memcpy avoids reading the word through a cast byte pointer, with its
	// aliasing and alignment rules.
	memcpy(&value, word, sizeof(value));
	value = set ? value | def->flagbit : value & ~def->flagbit;
	memcpy(word, &value, sizeof(value));
}

uint32_t TestActorFlagBit(DObject *actor, const ActorFlagDef *def)
{
	if (def->structoffset < 0)
	{
		return IsActor(actor) && CheckDeprecatedFlags(static_cast<AActor *>(actor), int(def->flagbit));
	}
	// The result is the masked word and not 0 or 1, and for a mask of several bits one set bit is
	// enough to make it nonzero.
	const uint8_t *word = FlagWord(actor, def);
	if (def->fieldsize == 1) return *word & def->flagbit;
	uint32_t value;
	memcpy(&value, word, sizeof(value));
	return value & def->flagbit;
}

bool SetActorFlagByName(AActor *actor, const char *name, bool set, bool report)
{
	if (actor == nullptr || name == nullptr) return false;
	const ActorFlagDef *def = LookupRuntimeFlag(actor, name);
	if (def == nullptr)
	{
		if (report)
			DebugPrintf(1, "ACS/DECORATE: '%s' is not a flag in '%s'\n", name,
			            actor->GetClass()->GetTypeName());
		return false;
	}
	// The old state is taken out before the change and the new one added after it. Clearing
	// COUNTKILL on a living hostile monster gives -1, then 0, so total_monsters drops by one; for
	// a flag no counter looks at, the two calls cancel out.
	AdjustLevelTotals(actor, -1);
	if (def->structoffset < 0)
	{
		HandleDeprecatedFlags(actor, set, int(def->flagbit));
	}
	else if (def->structoffset == FirstFlagWordOffset && (def->flagbit & (AF1_NOSECTOR | AF1_NOBLOCKMAP)))
	{
		// SetActorFlagBit would change the bit without relinking the actor, so these two flags go
		// through the link service, which gets the mask and the new state.
		ActorLinkService->ChangeLinkFlags(actor, def->flagbit, set);
	}
	else
	{
		SetActorFlagBit(actor, def, set);
	}
	AdjustLevelTotals(actor, +1);
	return true;
}

int CheckActorFlagByName(AActor *actor, const char *name, bool report)
{
	if (actor == nullptr || name == nullptr) return 0;
	const ActorFlagDef *def = LookupRuntimeFlag(actor, name);
	if (def == nullptr)
	{
		if (report) Printf("Unknown flag '%s' in '%s'\n", name, actor->GetClass()->GetTypeName());
		return 0;
	}
	// Reduced to 0 or 1, since a mask using the top bit would otherwise come out as a negative
	// int.
	return TestActorFlagBit(actor, def) != 0;
}

void HandleDeprecatedFlags(AActor *actor, bool set, int number)
{
	switch (number)
	{
	case DEPF_FIREDAMAGE:
		// FIREDAMAGE and ICEDAMAGE share this one value, so setting either replaces the other, and
		// clearing either leaves NAME_None.
		actor->DamageType = set ? FName(NAME_Fire) : FName(NAME_None);
		break;
	case DEPF_ICEDAMAGE:
		actor->DamageType = set ? FName(NAME_Ice) : FName(NAME_None);
		break;
	case DEPF_LOWGRAVITY:
		// Shared with QUARTERGRAVITY, so the last one set wins. Both fractions are powers of two
		// and thus exact, which the equality tests in CheckDeprecatedFlags rely on.
		actor->Gravity = set ? 1. / 8 : 1.;
		break;
	case DEPF_LONGMELEERANGE:
		actor->meleethreshold = set ? 196 : 0;
		break;
	case DEPF_SHORTMISSILERANGE:
		actor->maxtargetrange = set ? 896 : 0;
		break;
	case DEPF_PICKUPFLASH:
	{
		PClassInfo **flash = PickupFlashVariable(actor);
		// Without an actor class there is nothing to ask for the placeholder, and the variable
		// becomes null just as when the flag is cleared.
		PClassInfo *actorclass = PClassInfo::FindClass(NAME_Actor);
		*flash = set && actorclass != nullptr ? actorclass->FindOrCreatePlaceholder(FName("PickupFlash"))
		                                      : nullptr;
		break;
	}
	case DEPF_QUARTERGRAVITY:
		actor->Gravity = set ? 1. / 4 : 1.;
		break;
	case DEPF_FIRERESIST:
		SetClassFireFactor(actor, set ? 0.5 : 1.);
		break;
	case DEPF_HERETICBOUNCE:
	case DEPF_HEXENBOUNCE:
	case DEPF_DOOMBOUNCE:
	{
		const uint32_t style = number == DEPF_HERETICBOUNCE ? ABF_HERETICSTYLE
		                       : number == DEPF_HEXENBOUNCE ? ABF_HEXENSTYLE
		                                                    : ABF_DOOMSTYLE;
		// The old style bits are removed before the new ones go in, because the three styles
		// exclude each other; bounce flags outside the mask are kept.
		actor->BounceFlags = (actor->BounceFlags & ~ABF_STYLEMASK) | (set ? style : 0);
		break;
	}
	// The sense is inverted: the flag is on when the amount is 0. Clearing stores 1, not an
	// earlier amount.
	case DEPF_INTERHUBSTRIP:
		*InterHubAmountVariable(actor) = set ? 0 : 1;
		break;
	case DEPF_HIGHERMPROB:
		actor->MinMissileChance = set ? 160 : 200;
		break;
	// The two flags share one factor: both set is 1/16, MISSILEMORE alone 1/2, MISSILEEVENMORE
	// alone 1/8, and clearing one of both set leaves the other's value.
	case DEPF_MISSILEMORE:
		// Starting from 1, setting MISSILEMORE gives 0.5, setting MISSILEEVENMORE then gives
		// 0.0625, clearing MISSILEMORE leaves 0.125, and clearing the other returns to 1.
		if (set)
			actor->missilechancemult = actor->missilechancemult == 0.125 ? 0.0625 : 0.5;
		else
			actor->missilechancemult = actor->missilechancemult == 0.0625 ? 0.125 : 1.;
		break;
	case DEPF_MISSILEEVENMORE:
		if (set)
			actor->missilechancemult = actor->missilechancemult == 0.5 ? 0.0625 : 0.125;
		else
			actor->missilechancemult = actor->missilechancemult == 0.0625 ? 0.5 : 1.;
		break;
	default:
		break;
	}
}

bool CheckDeprecatedFlags(AActor *actor, int number)
{
	switch (number)
	{
	case DEPF_FIREDAMAGE:
		return actor->DamageType == NAME_Fire;
	case DEPF_ICEDAMAGE:
		return actor->DamageType == NAME_Ice;
	case DEPF_LOWGRAVITY:
		return actor->Gravity == 1. / 8;
	case DEPF_LONGMELEERANGE:
		return actor->meleethreshold == 196;
	case DEPF_SHORTMISSILERANGE:
		return actor->maxtargetrange == 896;
	case DEPF_PICKUPFLASH:
	{
		// Even this read raises the script error when the actor has no matching variable. Another
		// flash class than PickupFlash itself does not count as the flag being set.
		PClassInfo *flash = *PickupFlashVariable(actor);
		return flash != nullptr && flash == PClassInfo::FindClass(FName("PickupFlash"));
	}
	case DEPF_QUARTERGRAVITY:
		return actor->Gravity == 1. / 4;
	case DEPF_FIRERESIST:
		return ClassFireFactorIs(actor, 0.5);
	case DEPF_HERETICBOUNCE:
		return (actor->BounceFlags & ABF_STYLEMASK) == ABF_HERETICSTYLE;
	case DEPF_HEXENBOUNCE:
		return (actor->BounceFlags & ABF_STYLEMASK) == ABF_HEXENSTYLE;
	case DEPF_DOOMBOUNCE:
		return (actor->BounceFlags & ABF_STYLEMASK) == ABF_DOOMSTYLE;
	case DEPF_INTERHUBSTRIP:
		return *InterHubAmountVariable(actor) == 0;
	case DEPF_HIGHERMPROB:
		// A range and not an equality, so an actor given 100 through the property also reads as
		// having the flag.
		return actor->MinMissileChance <= 160;
	case DEPF_MISSILEMORE:
		return actor->missilechancemult == 0.0625 || actor->missilechancemult == 0.5;
	case DEPF_MISSILEEVENMORE:
		return actor->missilechancemult == 0.0625 || actor->missilechancemult == 0.125;
	default:
		return false;
	}
}

void DeclareFlagFields()
{
	PClassInfo *actorclass = PClassInfo::FindClass(NAME_Actor);
	if (actorclass == nullptr || actorclass->VMType == nullptr) return;
	PClassType *type = actorclass->VMType;
	for (const FFlagList &list : FlagLists)
	{
		// Lists without this use bit take part in name look-ups at most and get no script fields.
		if (!(list.Use & FLAGLIST_Fields)) continue;
		for (int i = 0; i < list.NumDefs; i++)
		{
			const ActorFlagDef &def = list.Defs[i];
			FString name;
			// A flag named COUNTKILL becomes the field bCOUNTKILL. Of the flags without storage,
			// only the two missile ones get a field below.
			name.Format("b%s", def.name);
			if (def.structoffset >= 0)
			{
				// The one-byte effects word gets the 16-bit type: its bits all sit in the low
				// byte, which is the byte the bit field addresses.
				PType *wordtype = def.fieldsize == 4 ? static_cast<PType *>(BuiltinSInt32) : BuiltinSInt16;
				type->AddNativeField(FName(name.GetText()), wordtype, size_t(def.structoffset), def.varflags,
				                     int(def.flagbit));
			}
			else if (def.flagbit == DEPF_MISSILEMORE || def.flagbit == DEPF_MISSILEEVENMORE)
			{
				// The field has no address of its own, so offset and bit are 0 until the bit value
				// is replaced: number 14 is stored as 78 and 15 as 79, out of reach of real bit
				// numbers.
				PField *field = type->AddNativeField(FName(name.GetText()), BuiltinSInt32, 0, VARF_Native, 0);
				if (field == nullptr) continue;
				field->DeprecationMessage = "Use missilechancemult property instead";
				field->mVersion = {4, 13, 0};
				field->Flags |= VARF_Deprecated;
				// Reads and writes of a bit value of 64 and above become calls of the two
				// deprecated-flag natives with the number.
				field->BitValue = int(def.flagbit) + 64;
			}
		}
	}
}

uint32_t BAM(double angle)
{
	// 90 degrees becomes 1073741824 (0x40000000), and 360 becomes 4294967296, which the remainder
	// below wraps to 0.
	const double turns = std::nearbyint(angle * (4294967296.0 / 360.0));
	// Infinity and NaN have no angle, and converting them to an integer would be undefined.
	if (!std::isfinite(turns)) return 0;
	// The rounded value is an integer, so the remainder is exact however large it is.
	double low = std::fmod(turns, 4294967296.0);
	// fmod keeps the sign of its first argument: -90 degrees leaves -1073741824, and adding a full
	// turn gives 3221225472, which fits the cast.
	if (low < 0) low += 4294967296.0;
	return uint32_t(low);
}

// ---- natives ----

static void Object_HandleDeprecatedFlags(DObject *self, bool set, int number)
{
	if (IsActor(self)) HandleDeprecatedFlags(static_cast<AActor *>(self), set, number);
}

static bool Object_CheckDeprecatedFlags(DObject *self, int number)
{
	return IsActor(self) && CheckDeprecatedFlags(static_cast<AActor *>(self), number);
}

static int Object_BAM(double angle)
{
	// The same 32 bits read as signed, so 180 degrees reaches scripts as -2147483648.
	return int32_t(BAM(angle));
}

// Registered on DObject, so self may be an object that is no actor; the wrappers then do nothing
// or answer false.
DEFINE_NATIVE_METHOD_VM_ONLY(DObject, HandleDeprecatedFlags, Object_HandleDeprecatedFlags);
DEFINE_NATIVE_METHOD_VM_ONLY(DObject, CheckDeprecatedFlags, Object_CheckDeprecatedFlags);
DEFINE_NATIVE_STATIC_VM_ONLY(DObject, BAM, Object_BAM);
