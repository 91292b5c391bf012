// DObject itself: construction into the collector's list, the two-level end of life (Destroy,
// then the sweep's delete), header serialization, marking and pointer substitution through the
// class descriptor's lists (classmembers.cpp), the network id table and the script variables.
#include "framework/scriptruntime/objects/dobject.h"

#include <cstring>
#include <type_traits>

#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"
#include "framework/utility/recordheap.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/utility/dynarray.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/nativebinder.h"
// The root's registration record; DECLARE_CLASS cannot be used for it, as it has no parent.
ClassReg DObject::RegistrationInfo = {nullptr, "DObject",
                                      nullptr, nullptr,
                                      nullptr, TNativeConstructor<DObject, false>::Get(),
                                      nullptr, (uint32_t)sizeof(DObject)};
TX_REGISTER_IN(creg, &DObject::RegistrationInfo);

uint32_t DObject::ReservedNetworkIDs = 0;

// The network entity table: objects by id, and the ids handed back for reuse.
static TDynArray<DObject *> NetworkEntities;
static TDynArray<uint32_t> FreeNetworkIDs;

PClassInfo *DObject::StaticClass() const
{
	return RegistrationInfo.MyClass;
}

void *DObject::operator new(size_t size)
{
	void *mem = M_RecordAlloc(size);
	memset(mem, 0, size);
	return mem;
}

void DObject::operator delete(void *mem)
{
	M_RecordFree(mem);
}

void DObject::Link()
{
	ObjectFlags = GC::CurrentWhite & OF_WhiteBits;
	ObjNext = GC::Root;
	GC::Root = this;
}

DObject::DObject() : Class(nullptr), GCNext(nullptr)
{
	Link();
}

DObject::DObject(PClassInfo *inClass) : Class(inClass), GCNext(nullptr)
{
	Link();
}

DObject::~DObject()
{
	if (PClassInfo::bShutdown) return;
	if (!(ObjectFlags & OF_Sweeping))
	{
		if (!(ObjectFlags & (OF_FreeAllowed | OF_Released)))
		{
			Printf("Warning: '%s' is freed outside the GC process.\n",
			       Class != nullptr ? Class->TypeName.GetChars() : "==some object==");
		}
		// A networked object deleted directly would leave its table entry dangling.
		RemoveFromNetwork();
		if (!(ObjectFlags & OF_Released)) Release();
	}
	if (Class != nullptr) Class->DestroySpecialFields(this);
}

void DObject::Release()
{
	GC::Unlink(this);
	// Gray objects and objects queued for the destroy phase are chained through GCNext; a
	// released object must leave whichever of the two lists holds it.
	DObject **glink = GC::IsGray(this) ? &GC::Gray : &GC::ToDestroy;
	while (*glink != nullptr && *glink != this)
	{
		glink = &(*glink)->GCNext;
	}
	if (*glink == this) *glink = GCNext;
	ObjectFlags |= OF_Released;
	ObjNext = nullptr;
	GCNext = nullptr;
}

void DObject::Destroy()
{
	const bool wasWhite = (ObjectFlags & OF_WhiteBits) != 0;
	RemoveFromNetwork();
	if (PClassInfo::bVMOperational)
	{
		static int onDestroyIndex = -1;
		if (onDestroyIndex < 0) onDestroyIndex = GetVirtualIndex(RUNTIME_CLASS(DObject), "OnDestroy");
		PClassInfo *cls = GetClass();
		if (onDestroyIndex >= 0 && cls != nullptr && unsigned(onDestroyIndex) < cls->Virtuals.Count)
		{
			// The root's own hook is empty: calling it for every puff and blood drop would cost a
			// script call each.
			PClassInfo *root = RUNTIME_CLASS(DObject);
			VMFunction *empty = unsigned(onDestroyIndex) < root->Virtuals.Count
			                        ? root->Virtuals.Array[onDestroyIndex]
			                        : nullptr;
			VMFunction *func = cls->Virtuals.Array[onDestroyIndex];
			if (func != nullptr && func != empty)
			{
				VMValue params[1] = {VMValue(static_cast<const void *>(this))};
				VMCall(func, params, 1, nullptr, 0);
			}
		}
	}
	OnDestroy();
	ObjectFlags = (ObjectFlags & ~OF_Fixed) | OF_Destroyed;
	if (GC::State == GC::GCS_Propagate && wasWhite) GC::WriteBarrier(this);
}

void DObject::Serialize(FSerializer &arc)
{
	static const struct
	{
		const char *Key;
		uint32_t Bit;
	} saved[] = {{"justspawned", OF_JustSpawned}, {"spawned", OF_Spawned}, {"networked", OF_Networked}};
	for (const auto &s : saved)
	{
		uint32_t value = ObjectFlags & s.Bit;
		uint32_t def = 0;
		::Serialize(arc, s.Key, value, &def);
		if (arc.isReading()) ObjectFlags |= value;
	}
	if (arc.isReading() && (ObjectFlags & OF_Networked))
	{
		// Ids are never saved: a loaded networked object joins the table afresh.
		ObjectFlags &= ~OF_Networked;
		NetworkID = 0;
		ObjectFlags |= OF_Serialized;
		EnableNetworking(true);
	}
	else
	{
		ObjectFlags |= OF_Serialized;
	}
}

void DObject::CheckSerialized()
{
	if (!(ObjectFlags & OF_Serialized))
	{
		PClassInfo *native = StaticClass();
		ThrowRecoverableError(
		    "BUG: %s::Serialize\n(or one of its superclasses) needs to call\nSuper::Serialize\n",
		    native != nullptr ? native->TypeName.GetChars() : "Object");
	}
}

void DObject::SerializeScriptFields(FSerializer &arc)
{
	PClassInfo *cls = GetClass();
	if (cls == nullptr) return;
	if (arc.isWriting())
		cls->WriteScriptFields(arc, this);
	else if (arc.isReading())
		cls->ReadScriptFields(arc, this);
}

bool DObject::IsKindOf(FName baseName) const
{
	const PClassInfo *cls = GetClass();
	return cls != nullptr && cls->IsDescendantOf(baseName);
}

// Calls `fn` with the value slot of every used entry of a script map whose values are objects.
template <class Func> static void ForEachMapObjectValue(const PMap *type, void *map, Func &&fn)
{
	DispatchMapKind(type->MapKind,
	                [&](auto *kind)
	                {
		                using MapT = std::remove_pointer_t<decltype(kind)>;
		                if constexpr (std::is_same_v<typename MapT::ValueType, DObject *>)
		                {
			                TMapIterator<typename MapT::KeyType, DObject *> it(*static_cast<MapT *>(map));
			                typename TMapIterator<typename MapT::KeyType, DObject *>::Pair *pair;
			                while (it.Next(pair))
			                {
				                fn(&pair->Value);
			                }
		                }
	                });
}

// Whether `obj` may be stored where `type` (a PObjectPointer, or a container's element or value
// type) is declared. A null object fits every declared pointer type.
static bool FitsPointerType(DObject *obj, PType *type)
{
	if (obj == nullptr || type == nullptr) return true;
	if (!(type->Flags & TypeFlag_ObjectPointer)) return false;
	PClassInfo *pointed = static_cast<PObjectPointer *>(type)->PointedClass();
	PClassInfo *cls = obj->GetClass();
	return pointed == nullptr || (cls != nullptr && cls->IsDescendantOf(pointed));
}

// `declared` is the slot's declared type; whether the new object fits it is asked only of the
// rare slot that holds the old object.
static size_t SubstituteSlot(DObject **slot, DObject *oldObject, DObject *newObject, PType *declared,
                             bool nullOnFail)
{
	if (*slot != oldObject) return 0;
	if (FitsPointerType(newObject, declared))
	{
		*slot = newObject;
		return 1;
	}
	if (oldObject != nullptr && nullOnFail)
	{
		*slot = nullptr;
		return 1;
	}
	return 0;
}

size_t DObject::PointerSubstitution(DObject *oldObject, DObject *newObject, bool nullOnFail)
{
	PClassInfo *cls = GetClass();
	if (cls == nullptr) return 0;
	cls->EnsurePointerLists();

	uint8_t *base = reinterpret_cast<uint8_t *>(this);
	size_t changed = 0;
	for (size_t i = 0; i < cls->FlatPointersSize; i++)
	{
		const FClassPointerEntry &e = cls->FlatPointers[i];
		changed += SubstituteSlot(reinterpret_cast<DObject **>(base + e.first), oldObject, newObject,
		                          e.second, nullOnFail);
	}
	for (size_t i = 0; i < cls->ArrayPointersSize; i++)
	{
		const FClassPointerEntry &e = cls->ArrayPointers[i];
		auto *arr = reinterpret_cast<TDynArray<DObject *> *>(base + e.first);
		PType *declared = static_cast<PDynArray *>(e.second)->ElementType;
		for (unsigned j = 0; j < arr->Count; j++)
		{
			changed += SubstituteSlot(&arr->Array[j], oldObject, newObject, declared, nullOnFail);
		}
	}
	for (size_t i = 0; i < cls->MapPointersSize; i++)
	{
		const FClassPointerEntry &e = cls->MapPointers[i];
		const PMap *type = static_cast<PMap *>(e.second);
		ForEachMapObjectValue(type, base + e.first,
		                      [&](DObject **slot) {
			                      changed +=
			                          SubstituteSlot(slot, oldObject, newObject, type->ValueType, nullOnFail);
		                      });
	}
	return changed;
}

size_t DObject::PropagateMark()
{
	if (PClassInfo::bShutdown) return 0;
	PClassInfo *cls = GetClass();
	if (cls == nullptr) return sizeof(DObject);
	cls->EnsurePointerLists();

	uint8_t *base = reinterpret_cast<uint8_t *>(this);
	for (size_t i = 0; i < cls->FlatPointersSize; i++)
	{
		GC::Mark(reinterpret_cast<DObject **>(base + cls->FlatPointers[i].first));
	}
	for (size_t i = 0; i < cls->ArrayPointersSize; i++)
	{
		auto *arr = reinterpret_cast<TDynArray<DObject *> *>(base + cls->ArrayPointers[i].first);
		GC::MarkSlots(arr->Array, arr->Count);
	}
	for (size_t i = 0; i < cls->MapPointersSize; i++)
	{
		const FClassPointerEntry &e = cls->MapPointers[i];
		ForEachMapObjectValue(static_cast<PMap *>(e.second), base + e.first,
		                      [](DObject **slot) { GC::Mark(slot); });
	}
	return cls->Size;
}

void DObject::EnableNetworking(bool enable)
{
	if (enable)
		AddToNetwork();
	else
		RemoveFromNetwork();
}

// ---- network ids ----

void DObject::ResetNetworkTable()
{
	if (NetworkEntities.Count != 0) return;
	for (uint32_t i = 0; i < ReservedNetworkIDs; i++)
	{
		NetworkEntities.Push(nullptr);
	}
}

void DObject::SetNetworkIDAndFlag(uint32_t id)
{
	if (ObjectFlags & OF_Networked) return;
	NetworkID = id;
	ObjectFlags |= OF_Networked;
}

void DObject::ClearNetworkIDAndFlag()
{
	NetworkID = 0;
	ObjectFlags &= ~OF_Networked;
}

void DObject::AddToNetwork()
{
	if (ObjectFlags & OF_Networked) return;
	uint32_t id;
	if (FreeNetworkIDs.Count > 0)
	{
		id = FreeNetworkIDs.Array[FreeNetworkIDs.Count - 1];
		FreeNetworkIDs.Pop();
		NetworkEntities.Array[id] = this;
	}
	else
	{
		id = NetworkEntities.Push(this);
	}
	NetworkID = id;
	ObjectFlags |= OF_Networked;
}

void DObject::RemoveFromNetwork()
{
	if (!(ObjectFlags & OF_Networked) || NetworkID == 0) return;
	if (NetworkID >= ReservedNetworkIDs) FreeNetworkIDs.Push(NetworkID);
	if (NetworkID < NetworkEntities.Count) NetworkEntities.Array[NetworkID] = nullptr;
	ObjectFlags &= ~OF_Networked;
	NetworkID = 0;
}

void DObject::SetNetworkID(int32_t number)
{
	uint32_t target = uint32_t(number) + 1;
	// The caller keeps the number in the reserved range; a table that was never reset is grown
	// rather than written past its end.
	while (NetworkEntities.Count <= target)
	{
		NetworkEntities.Push(nullptr);
	}
	DObject *holder = NetworkEntities.Array[target];
	if (holder == this) return;
	uint32_t mine = (ObjectFlags & OF_Networked) ? NetworkID : 0;
	if (holder == nullptr) RemoveFromNetwork();
	NetworkEntities.Array[target] = this;
	NetworkID = target;
	ObjectFlags |= OF_Networked;
	if (holder != nullptr)
	{
		if (mine != 0 && mine < NetworkEntities.Count)
		{
			NetworkEntities.Array[mine] = holder;
			holder->NetworkID = mine;
			holder->ObjectFlags |= OF_Networked;
		}
		else
		{
			// This object had no id to give in exchange: the displaced one gets a fresh id
			// instead of an unusable id 0.
			holder->ClearNetworkIDAndFlag();
			holder->AddToNetwork();
		}
	}
}

DObject *DObject::LookupNetworkEntity(uint32_t id)
{
	if (id == 0 || id >= NetworkEntities.Count) return nullptr;
	return NetworkEntities.Array[id];
}

// ---- script variables ----

void *DObject::GetScriptVariable(FName field, PType *type)
{
	PClassInfo *cls = GetClass();
	PSymbol *sym = cls != nullptr ? cls->FindSymbol(field, true) : nullptr;
	PField *f = sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)) ? static_cast<PField *>(sym) : nullptr;
	if (f == nullptr || (type != nullptr && f->Type != type))
	{
		ThrowRecoverableError("Variable %s not found in %s\n", field.GetChars(),
		                      cls != nullptr ? cls->TypeName.GetChars() : "Object");
	}
	if (f->Flags & VARF_Meta) return cls->Meta + f->Offset;
	return reinterpret_cast<uint8_t *>(this) + f->Offset;
}

// ---- natives ----

int32_t DObject_GetNetworkID(DObject *self)
{
	return int32_t(self->GetNetworkID());
}

DObject *DObject_GetNetworkEntity(uint32_t id)
{
	return DObject::LookupNetworkEntity(id);
}

void DObject_EnableNetworking(DObject *self, bool enable)
{
	self->EnableNetworking(enable);
}

double DObject_MSTimef()
{
	return I_ClockMillisecondsF();
}

static int DObject_MSTime()
{
	return int(I_ClockMilliseconds());
}

static void DObject_Destroy(DObject *self)
{
	self->Destroy();
}

DEFINE_NATIVE_METHOD(DObject, GetNetworkID, DObject_GetNetworkID);
DEFINE_NATIVE_STATIC(DObject, GetNetworkEntity, DObject_GetNetworkEntity);
DEFINE_NATIVE_METHOD(DObject, EnableNetworking, DObject_EnableNetworking);
DEFINE_NATIVE_STATIC_VM_ONLY(DObject, MSTime, DObject_MSTime);
DEFINE_NATIVE_STATIC(DObject, MSTimef, DObject_MSTimef);
DEFINE_NATIVE_METHOD_VM_ONLY(DObject, Destroy, DObject_Destroy);
// Scripts that keep references across tics test this before they touch what the reference holds.
DEFINE_NATIVE_FIELD_BIT(DObject, DObject, ObjectFlags, bDestroyed, OF_Destroyed);
