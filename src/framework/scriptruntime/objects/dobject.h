// DObject: the root of every collected, script-visible object (thinkers, actors, menus, symbols,
// script objects). The header ties each object to its class descriptor (dobjtype.h) and to the
// incremental collector (collector.h); this file also holds the network id table and the macros
// with which native classes declare themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/name.h"

class PClassInfo;
class PType;
class FSerializer;
struct ClassReg;

// The word of object flags in every header. The collector owns the colour bits; no other bits
// than these are used.
enum EObjectFlags : uint32_t
{
	OF_White0 = 0x1,        // white A
	OF_White1 = 0x2,        // white B; which white is current alternates every cycle
	OF_Black = 0x4,         // scanned in this cycle; no colour bit at all means gray
	OF_Fixed = 0x8,         // never freed by the sweep; Destroy clears it
	OF_Pinned = 0x10,       // soft root (GC::PinObject)
	OF_Destroyed = 0x20,    // Destroy has run; the memory goes at a later sweep
	OF_Sweeping = 0x40,     // being freed by the sweep
	OF_FreeAllowed = 0x80,  // may be deleted outside the collector without a warning
	OF_JustSpawned = 0x100, // saved as "justspawned"
	OF_Serialized = 0x200,  // DObject::Serialize ran for this object
	OF_Sentinel = 0x400,    // ring-list sentinel: thinker iteration stops here
	OF_Transient = 0x800,   // never written to a savegame
	OF_Spawned = 0x1000,    // saved as "spawned"
	OF_Released = 0x2000,   // out of the collector's lists; its holder frees it
	OF_Networked = 0x4000,  // holds an entry in the network entity table

	OF_WhiteBits = OF_White0 | OF_White1,
	OF_MarkBits = OF_White0 | OF_White1 | OF_Black,
};

// Per-class boilerplate of a native class. The class names its parent as `Super`, gets its
// registration record and overrides StaticClass so that messages can name the native class even
// for an object of a script class derived from it.
#define DECLARE_CLASS(cls, parent)                                                                           \
public:                                                                                                      \
	using Super = parent;                                                                                    \
	using ThisClass = cls;                                                                                   \
	static ClassReg RegistrationInfo;                                                                        \
	PClassInfo *StaticClass() const override;                                                                \
                                                                                                             \
private:

// A class that lists native object-pointer fields for the collector (IMPLEMENT_POINTERS_START).
#define DECLARE_POINTERS                                                                                     \
public:                                                                                                      \
	static const size_t PointerOffsets[];                                                                    \
                                                                                                             \
private:

// The descriptor of a native class; null before PClassInfo::StaticInit has registered it.
#define RUNTIME_CLASS(cls) (cls::RegistrationInfo.MyClass)

class DObject
{
public:
	// The root declares what DECLARE_CLASS gives every other class.
	using ThisClass = DObject;
	static ClassReg RegistrationInfo;

	// Born white at the head of the collector's object list, with no class yet (GetClass fills
	// it in from StaticClass on first use; PClassInfo::CreateNew sets the script class).
	DObject();
	// The same with the descriptor already set.
	explicit DObject(PClassInfo *inClass);

	DObject(const DObject &) = delete;
	DObject &operator=(const DObject &) = delete;

	// Virtual slots, in this order; native subclasses keep it and append their own.
	virtual PClassInfo *StaticClass() const;
	virtual ~DObject();
	virtual void Serialize(FSerializer &arc);
	virtual void OnDestroy() {}
	virtual size_t PointerSubstitution(DObject *oldObject, DObject *newObject, bool nullOnFail);
	virtual size_t PropagateMark();
	virtual void EnableNetworking(bool enable);

	// Objects live in zero-filled memory from the counted allocator.
	static void *operator new(size_t size);
	static void *operator new(size_t, void *mem) noexcept { return mem; }
	static void operator delete(void *mem);
	static void operator delete(void *, void *) noexcept {}

	// The public end of an object's life: runs the script and native OnDestroy hooks and marks
	// the object destroyed; the memory goes at a later sweep. Has no guard against a second call.
	void Destroy();
	// Takes the object out of the collector for good (symbols, the sample object): its holder
	// must delete it.
	void Release();

	void SerializeScriptFields(FSerializer &arc);
	// Raises the recoverable error naming the native class when an override of Serialize did
	// not call its base.
	void CheckSerialized();

	// The address of a script field of this object (or of its class metadata for a metadata
	// field); throws "Variable %s not found in %s\n" when there is none of that name and type.
	void *GetScriptVariable(FName field, PType *type);

	PClassInfo *GetClass() const;
	void SetClass(PClassInfo *inClass) { Class = inClass; }
	bool IsKindOf(const PClassInfo *base) const;
	bool IsA(const PClassInfo *type) const { return GetClass() == type; }
	bool IsKindOf(FName baseName) const;
	bool IsDestroyed() const { return (ObjectFlags & OF_Destroyed) != 0; }

	// ---- network ids ----
	static void ResetNetworkTable();
	void AddToNetwork();
	void RemoveFromNetwork();
	// Gives the object the id of player slot `number` (0..7), swapping with its holder.
	void SetNetworkID(int32_t number);
	uint32_t GetNetworkID() const { return NetworkID; }
	static DObject *LookupNetworkEntity(uint32_t id);
	// Set or clear the id and OF_Networked without touching the table.
	void SetNetworkIDAndFlag(uint32_t id);
	void ClearNetworkIDAndFlag();

	// The reserved part of the network table (player slots and id 0); the engine start-up sets it.
	static uint32_t ReservedNetworkIDs;

	// Header, in order after the vtable pointer.
	PClassInfo *Class = nullptr; // actual class; the script class for objects from CreateNew
	DObject *ObjNext;            // collector's list of all objects, newest first
	DObject *GCNext = nullptr;   // gray list; the to-destroy list during the destroy phase
	uint32_t ObjectFlags;
	uint32_t NetworkID; // 0 = none; not initialised here (zero memory or class defaults)

private:
	void Link();
};

// The direct-call forms of the root class's script natives (GetNetworkID, GetNetworkEntity,
// EnableNetworking, MSTimef); the VM wrappers are in dobject.cpp.
int32_t DObject_GetNetworkID(DObject *self);
DObject *DObject_GetNetworkEntity(uint32_t id);
void DObject_EnableNetworking(DObject *self, bool enable);
double DObject_MSTimef();

// The in-place constructor a registration record points to; none for abstract classes.
template <class T, bool Abstract> struct TNativeConstructor
{
	static void Construct(void *mem) { ::new (mem) T; }
	static constexpr void (*Get())(void *) { return &Construct; }
};
template <class T> struct TNativeConstructor<T, true>
{
	static constexpr void (*Get())(void *) { return nullptr; }
};

// The definition side of a native class, used once in its .cpp:
//   IMPLEMENT_CLASS(DFoo, false, true)  - abstract?, lists native pointers (IMPLEMENT_POINTERS_*)
#define TX_IMPLEMENT_CLASS_COMMON(cls, isabstract, ptrs)                                                     \
	ClassReg cls::RegistrationInfo = {nullptr,                                                               \
	                                  #cls,                                                                  \
	                                  &cls::Super::RegistrationInfo,                                         \
	                                  nullptr,                                                               \
	                                  ptrs,                                                                  \
	                                  TNativeConstructor<cls, isabstract>::Get(),                            \
	                                  nullptr,                                                               \
	                                  (uint32_t)sizeof(cls)};                                                \
	TX_REGISTER_IN(creg, &cls::RegistrationInfo);                                                            \
	PClassInfo *cls::StaticClass() const                                                                     \
	{                                                                                                        \
		return RegistrationInfo.MyClass;                                                                     \
	}

#define IMPLEMENT_CLASS(cls, isabstract, hasptrs)                                                            \
	TX_IMPLEMENT_CLASS_COMMON(cls, isabstract, TX_CLASS_POINTERS_##hasptrs(cls))
#define TX_CLASS_POINTERS_true(cls) cls::PointerOffsets
#define TX_CLASS_POINTERS_false(cls) nullptr

// The native object-pointer fields of a class (its own only, not its parent's):
//   IMPLEMENT_POINTERS_START(DFoo)
//   IMPLEMENT_POINTER(Target)
//   IMPLEMENT_POINTERS_END
// Native classes are polymorphic, so offsetof is only conditionally supported for them; g++
// gives exact offsets for classes without virtual bases, which native classes never have.
#define IMPLEMENT_POINTERS_START(cls)                                                                        \
	_Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                  \
	    const size_t cls::PointerOffsets[] = {
#define IMPLEMENT_POINTER(field) offsetof(ThisClass, field),
#define IMPLEMENT_POINTERS_END                                                                               \
	~(size_t)0                                                                                               \
	}                                                                                                        \
	;                                                                                                        \
	_Pragma("GCC diagnostic pop")

inline PClassInfo *DObject::GetClass() const
{
	// Natively created objects learn their class on first use; the collector asks before it
	// visits an object, so every listed object has one by then.
	if (Class == nullptr) const_cast<DObject *>(this)->Class = StaticClass();
	return Class;
}

inline bool DObject::IsKindOf(const PClassInfo *base) const
{
	const PClassInfo *cls = GetClass();
	return base != nullptr && cls != nullptr && cls->IsDescendantOf(base);
}

#include "framework/scriptruntime/objects/collector.h"
