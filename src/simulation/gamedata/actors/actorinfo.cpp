// ActorInfo and its type PActorInfo, the metadata field "*" of the class named Actor, and the
// creation of an actor class's defaults and metadata from its parent's.
#include "simulation/gamedata/actors/actorinfo.h"

#include <cstring>
#include <new>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/memory.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/symbols.h"

ActorInfo::ActorInfo(const ActorInfo &parent)
    : DamageFactors(parent.DamageFactors), PainChances(parent.PainChances),
      VisibleToPlayerClass(parent.VisibleToPlayerClass), DropItems(parent.DropItems),
      DistanceCheck(parent.DistanceCheck), DisplayName(parent.DisplayName),
      DefaultStateUsage(parent.DefaultStateUsage)
{
}

ActorInfo::~ActorInfo()
{
	FStateLabelList::Free(StateList);
}

PActorInfo::PActorInfo() : PCompoundType(sizeof(ActorInfo), alignof(ActorInfo))
{
	mDescriptiveName = "ActorInfo";
}

void PActorInfo::SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special)
{
	if (base != nullptr) new (static_cast<uint8_t *>(base) + offset) ActorInfo;
	if (special != nullptr) special->Push(FTypeAndOffset(this, int(offset)));
}

void PActorInfo::InitializeValue(void *addr, const void *def) const
{
	// The bytes at addr are a raw copy of the parent's block (or zero), never a live record.
	if (def != nullptr)
		new (addr) ActorInfo(*static_cast<const ActorInfo *>(def));
	else
		new (addr) ActorInfo;
}

void PActorInfo::DestroyValue(void *addr) const
{
	static_cast<ActorInfo *>(addr)->~ActorInfo();
}

PClassInfo *GetActorBaseClass()
{
	return PClassInfo::FindClass(NAME_Actor);
}

ActorInfo *PClassInfo::GetActorInfo() const
{
	// The field "*" is the first metadata field of Actor, so every actor class has its record at
	// the start of its metadata block.
	if (Meta == nullptr || MetaSize < sizeof(ActorInfo) || !IsDescendantOf(GetActorBaseClass()))
		return nullptr;
	return reinterpret_cast<ActorInfo *>(Meta);
}

bool AddActorInfoField(PClassInfo *actorclass)
{
	if (actorclass == nullptr || actorclass->VMType == nullptr) return false;
	const FName name(ActorInfoFieldName);
	if (actorclass->FindSymbol(name, false) != nullptr) return false;
	// Only at the very start of the metadata can every class find its record without a look-up.
	if (actorclass->MetaSize != 0) return false;
	// The type lives with the class data, so each game start makes its own.
	auto *type = new PActorInfo;
	TypeTable.AddType(type, name);
	PField *field = actorclass->AddField(name, type, VARF_Meta);
	return field != nullptr && field->Offset == 0;
}

void InitializeActorDefaults(PClassInfo *cls)
{
	PClassInfo *actorbase = GetActorBaseClass();
	if (actorbase == nullptr || !cls->IsDescendantOf(actorbase) || cls->IsPlaceholder())
	{
		cls->BuildSpecialInits();
		return;
	}
	PClassInfo *parent = cls->ParentClass;
	const uint8_t *parentdefaults = parent != nullptr ? parent->Defaults : nullptr;

	if (cls->Defaults != nullptr) M_CheckedFree(cls->Defaults);
	auto *mem = static_cast<uint8_t *>(M_CheckedMalloc(cls->Size));
	memset(mem, 0, cls->Size);
	if (cls->ConstructNative != nullptr) cls->ConstructNative(mem);
	auto *obj = reinterpret_cast<DObject *>(mem);
	obj->SetClass(cls);
	// Defaults are never collected.
	obj->Release();

	// The header (class pointer and collector links) stays the new object's own.
	const size_t header = sizeof(DObject);
	if (parentdefaults != nullptr && cls->Size > header)
	{
		const size_t parentsize = parent->Size < cls->Size ? parent->Size : cls->Size;
		if (parentsize > header) memcpy(mem + header, parentdefaults + header, parentsize - header);
		if (cls->Size > parentsize && parentsize >= header)
			memset(mem + parentsize, 0, cls->Size - parentsize);
		// Only the never-saved mark is inherited; the released mark is what Release just set.
		obj->ObjectFlags =
		    (reinterpret_cast<const DObject *>(parentdefaults)->ObjectFlags & OF_Transient) | OF_Released;
	}
	else if (cls->Size > header)
	{
		memset(mem + header, 0, cls->Size - header);
	}
	cls->Defaults = mem;

	if (cls->MetaSize > 0)
	{
		if (cls->Meta != nullptr) M_CheckedFree(cls->Meta);
		cls->Meta = static_cast<uint8_t *>(M_CheckedMalloc(cls->MetaSize));
		memset(cls->Meta, 0, cls->MetaSize);
		if (parent != nullptr && parent->Meta != nullptr)
		{
			const size_t size = parent->MetaSize < cls->MetaSize ? parent->MetaSize : cls->MetaSize;
			memcpy(cls->Meta, parent->Meta, size);
		}
	}
	cls->BuildSpecialInits();
}
