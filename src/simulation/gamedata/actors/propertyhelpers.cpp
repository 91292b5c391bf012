// The helpers the property handlers share (propertyhelpers.h).
#include "simulation/gamedata/actors/propertyhelpers.h"

#include <algorithm>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/memarena.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/utility/services/textureservice.h"
#include "framework/scriptruntime/objects/types.h"

// The address points into the live block, so writing through it changes the class at once.
// Inherited variables are found too.
FScriptVariable FindScriptVariable(AActor *defaults, PClassInfo *info, const char *name)
{
	PSymbol *sym = info->FindSymbol(FName(name), true);
	PField *field =
	    sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)) ? static_cast<PField *>(sym) : nullptr;
	// A symbol that is not a field, such as a function or constant of that name, counts as no
	// variable.
	if (field == nullptr || field->Type == nullptr)
	{
		ThrowRecoverableError("'%s' has no variable '%s'", info->TypeName.GetChars(), name);
	}
	// The field's offset counts from the start of the block it belongs to, so the wrong base would
	// overwrite unrelated data. A class without that block gets the same error as a missing
	// variable.
	uint8_t *base = (field->Flags & VARF_Meta) ? info->Meta : reinterpret_cast<uint8_t *>(defaults);
	if (base == nullptr) ThrowRecoverableError("'%s' has no variable '%s'", info->TypeName.GetChars(), name);
	return {base + field->Offset, field->Type};
}

namespace
{
	// Element `index` of an array variable, or the variable itself for index 0 of a plain one.
	FScriptVariable Element(FScriptVariable var, const char *name, int index)
	{
		if (var.Type->isArray())
		{
			auto *array = static_cast<PArray *>(var.Type);
			// The sign is tested before the unsigned comparison. For an array of 8-byte elements,
			// index 3 gives the address 24 bytes in, with the element's own type so that one
			// element is written.
			if (index < 0 || unsigned(index) >= array->ElementCount)
			{
				ThrowRecoverableError("Index %d is outside the variable '%s'", index, name);
			}
			return {var.Address + size_t(index) * array->ElementSize, array->ElementType};
		}
		if (index != 0) ThrowRecoverableError("Index %d is outside the variable '%s'", index, name);
		return var;
	}
} // namespace

void SetScriptInt(AActor *defaults, PClassInfo *info, const char *name, int value, int index)
{
	FScriptVariable var = Element(FindScriptVariable(defaults, info, name), name, index);
	var.Type->SetValueInt(var.Address, value);
}

void SetScriptFloat(AActor *defaults, PClassInfo *info, const char *name, double value, int index)
{
	FScriptVariable var = Element(FindScriptVariable(defaults, info, name), name, index);
	var.Type->SetValueFloat(var.Address, value);
}

void SetScriptName(AActor *defaults, PClassInfo *info, const char *name, const char *value, int index)
{
	FScriptVariable var = Element(FindScriptVariable(defaults, info, name), name, index);
	// A name variable is written as its index in the name table, hence the integer setter.
	var.Type->SetValueInt(var.Address, value == nullptr ? int(NAME_None) : FName(value).GetIndex());
}

void SetScriptClass(AActor *defaults, PClassInfo *info, const char *name, PClassInfo *value)
{
	FScriptVariable var = FindScriptVariable(defaults, info, name);
	// The write below is a raw pointer store, so the type must be checked first.
	if (!var.Type->isClassPointer()) ThrowRecoverableError("'%s' is not a class variable", name);
	*reinterpret_cast<PClassInfo **>(var.Address) = value;
}

// Returns the variable itself, not a copy: what the caller adds or clears is changed in the class
// directly.
TDynArray<PClassInfo *> &ScriptClassList(AActor *defaults, PClassInfo *info, const char *name)
{
	FScriptVariable var = FindScriptVariable(defaults, info, name);
	if (dynamic_cast<PDynArray *>(var.Type) == nullptr)
		ThrowRecoverableError("'%s' is not an array variable", name);
	return *reinterpret_cast<TDynArray<PClassInfo *> *>(var.Address);
}

FName DamageTypeName(const char *text)
{
	return strcasecmp(text, "Normal") == 0 ? FName(NAME_None) : FName(text);
}

// Slot `slot` holds the kind and the next one the value. Both forms lose their top byte, so
// callers can put an alpha there with a plain OR.
uint32_t PropertyColor(const PropertyParams &params, int slot)
{
	if (params.Int(slot) == 0) return uint32_t(params.Int(slot + 1)) & 0xFFFFFF;
	return uint32_t(V_ColorFromString(params.String(slot + 1))) & 0xFFFFFF;
}

// Equal texts give the same pointer. The string belongs to the arena, so callers must neither free
// nor change it.
FString *SharedActorString(const char *text)
{
	// The serializer's store when the game has one, so that saved tags compare by address.
	static FStringArena own;
	return (SerializerSharedStrings != nullptr ? SerializerSharedStrings : &own)->Intern(text);
}

void AddDropItem(FDefinitionBag &bag, const char *name, int probability, int amount)
{
	// Only the link to the inherited list is dropped; its items stay in place for the parent class
	// that still uses them.
	if (!bag.DropItemSet)
	{
		bag.DropItemList = nullptr;
		bag.DropItemSet = true;
	}
	// The items live as long as the classes that share them.
	auto *item = static_cast<FDropItem *>(ClassDataAllocator.Alloc(sizeof(FDropItem)));
	// Adding at the head reverses the order: A and then B gives the list B, A.
	item->Next = bag.DropItemList;
	item->Name = FName(name);
	item->Probability = probability;
	item->Amount = amount;
	bag.DropItemList = item;
}

// Old entries go even when no usable name follows, so a single "" empties the list. Duplicates are
// kept, in the order given.
void FillClassList(TDynArray<PClassInfo *> &list, const PropertyParams &params)
{
	list.Clear();
	PClassInfo *actorclass = PClassInfo::FindClass(NAME_Actor);
	for (int i = 1; i <= params.Count(); i++)
	{
		const char *name = params.String(i);
		if (name == nullptr || *name == 0) continue;
		PClassInfo *cls = FindClassTentative(name, actorclass);
		if (cls != nullptr) list.Push(cls);
	}
}

// With the drop-item flag down, the next AddDropItem begins a new list. Members not set here, such
// as the script position, keep their values.
void ResetDefinitionBag(FDefinitionBag &bag, PClassInfo *actorclass)
{
	bag.DropItemList = nullptr;
	bag.DropItemSet = false;
	bag.StateSet = false;
	bag.CurrentState = 0;
	bag.fromDecorate = true;
	bag.statedef.MakeStateDefines(actorclass);
}

bool HasAncestorNamed(PClassInfo *info, const char *name)
{
	// The second argument looks the name up without creating it. A name never registered comes
	// back as None, and no class can carry it, so the answer is false.
	FName n(name, true);
	return n != NAME_None && info->IsDescendantOf(n);
}
