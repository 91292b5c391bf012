// The container types of the script type system: dynamic arrays (PDynArray), hash maps (PMap)
// and map iterators (PMapIterator), built on the compound types of types.h, and the layouts of
// their values that the VM and the container natives work on. Their savegame forms go through
// FSerializer (serializer.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/memory.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"
#include "framework/scriptruntime/objects/types.h"

class DObject;

// ---- container values as the VM and the container natives see them ----

// Shared by a map value and the iterators initialised on it. The map clears Map when it dies, so
// an iterator that still holds the info sees a dead map instead of a dangling pointer; Version
// changes whenever the map's nodes may have moved. The count is not atomic: main thread only.
struct KSMapInfo
{
	virtual ~KSMapInfo() = default;

	int32_t RefCount = 0;
	void *Map = nullptr;
	uint32_t Version = 0;
	// The collector cycle in which the object-map natives last turned every stored object gray
	// (0: never). Within one propagation phase a gray object stays non-white, so the whole-map
	// barrier walk is needed once per cycle, not once per insertion.
	uint32_t BarrierCycle = 0;

	void AddRef() { RefCount++; }
	// Drops one reference; the info deletes itself when none is left.
	void Release()
	{
		if (--RefCount <= 0)
		{
			delete this;
		}
	}
};

// A dynamic-array value: exactly the layout of TDynArray, so the natives work on the TDynArray of
// their element type. The storage comes from M_CheckedMalloc.
struct KSDynArrayValue
{
	void *Array;
	uint32_t Count;
	uint32_t Most;
};
static_assert(sizeof(KSDynArrayValue) == 16);

// A map value: the engine's TMap of the kind's key and value (node array, LastFree, node count,
// used count), then the counted pointer to the map's KSMapInfo.
template <class KT, class VT> struct KSMap : TMap<KT, VT>
{
	using MapType = TMap<KT, VT>;
	using KeyType = KT;
	using ValueType = VT;

	KSMapInfo *Info;
};

// A map iterator value. The walker is a TMapIterator over the map, allocated with
// M_CheckedMalloc (it is plain data, so the iterator type frees it without knowing its kind).
// Entry points at the current node's key and value; it is valid only while Info is alive, its
// Map is not null and its Version equals this Version.
template <class KT, class VT> struct KSMapIterator
{
	using Walker_t = TMapIterator<KT, VT>;

	// A walker at the start of a map, in storage that the iterator type can free.
	static Walker_t *NewWalker(TMap<KT, VT> &map)
	{
		return ::new (M_CheckedMalloc(sizeof(Walker_t))) Walker_t(map);
	}

	KSMapInfo *Info;
	TMapIterator<KT, VT> *Walker;
	typename TMap<KT, VT>::Node *Entry;
	uint32_t Version;
};

// The node types of the sixteen map kinds (kind = key base 0 or 8, plus the value's index).
using KSMapI32_I8 = KSMap<int32_t, int8_t>;
using KSMapI32_I16 = KSMap<int32_t, int16_t>;
using KSMapI32_I32 = KSMap<int32_t, int32_t>;
using KSMapI32_F32 = KSMap<int32_t, float>;
using KSMapI32_F64 = KSMap<int32_t, double>;
using KSMapI32_Obj = KSMap<int32_t, DObject *>;
using KSMapI32_Ptr = KSMap<int32_t, void *>;
using KSMapI32_Str = KSMap<int32_t, FString>;
using KSMapStr_I8 = KSMap<FString, int8_t>;
using KSMapStr_I16 = KSMap<FString, int16_t>;
using KSMapStr_I32 = KSMap<FString, int32_t>;
using KSMapStr_F32 = KSMap<FString, float>;
using KSMapStr_F64 = KSMap<FString, double>;
using KSMapStr_Obj = KSMap<FString, DObject *>;
using KSMapStr_Ptr = KSMap<FString, void *>;
using KSMapStr_Str = KSMap<FString, FString>;

static_assert(sizeof(KSMapI32_I8) == 32 && sizeof(KSMapStr_Str) == 32);
static_assert(sizeof(KSMapI32_F32::Node) == 16 && sizeof(KSMapI32_F64::Node) == 24);
static_assert(sizeof(KSMapStr_I8::Node) == 24 && sizeof(KSMapI32_Str::Node) == 24);
static_assert(sizeof(KSMapIterator<int32_t, int8_t>) == 32);
static_assert(sizeof(TMapIterator<int32_t, int8_t>) == 16);

// Calls f with a null pointer of the map value type of a kind (KSMapI32_I8 * for 0 ...
// KSMapStr_Str * for 15), so that one template serves all sixteen kinds.
template <class F> decltype(auto) DispatchMapKind(int kind, F &&f)
{
	switch (kind)
	{
	case 0:
		return f(static_cast<KSMapI32_I8 *>(nullptr));
	case 1:
		return f(static_cast<KSMapI32_I16 *>(nullptr));
	case 2:
		return f(static_cast<KSMapI32_I32 *>(nullptr));
	case 3:
		return f(static_cast<KSMapI32_F32 *>(nullptr));
	case 4:
		return f(static_cast<KSMapI32_F64 *>(nullptr));
	case 5:
		return f(static_cast<KSMapI32_Obj *>(nullptr));
	case 6:
		return f(static_cast<KSMapI32_Ptr *>(nullptr));
	case 7:
		return f(static_cast<KSMapI32_Str *>(nullptr));
	case 8:
		return f(static_cast<KSMapStr_I8 *>(nullptr));
	case 9:
		return f(static_cast<KSMapStr_I16 *>(nullptr));
	case 10:
		return f(static_cast<KSMapStr_I32 *>(nullptr));
	case 11:
		return f(static_cast<KSMapStr_F32 *>(nullptr));
	case 12:
		return f(static_cast<KSMapStr_F64 *>(nullptr));
	case 13:
		return f(static_cast<KSMapStr_Obj *>(nullptr));
	case 14:
		return f(static_cast<KSMapStr_Ptr *>(nullptr));
	default:
		return f(static_cast<KSMapStr_Str *>(nullptr));
	}
}

// ---- the type objects ----

class PDynArray : public PCompoundType
{
public:
	PType *ElementType;
	PStruct *BackingType;                     // the native struct whose natives implement the methods
	TMap<FName, PFunction *> MethodOverrides; // Find, Push, Insert in the element's own type

	PDynArray(PType *etype, PStruct *backing);
	~PDynArray() override;

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
	void SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special = nullptr) override;
	void CollectPointerArrays(const void *base, unsigned offset, FClassPointerList *list) const override;
	void InitializeValue(void *addr, const void *def) const override;
	void DestroyValue(void *addr) const override;
	bool MatchesTypeIds(intptr_t id1, intptr_t id2) const override;
	void GetTypeIds(intptr_t &id1, intptr_t &id2) const override;
};

class PMap : public PCompoundType
{
public:
	PType *KeyType;
	PType *ValueType;
	TMap<FName, PFunction *> MethodOverrides; // Get ... Remove in the key and value types
	PStruct *BackingType;
	int MapKind; // 0-15: the KSMap instantiation (DispatchMapKind)

	PMap(PType *keytype, PType *valtype, PStruct *backing, int kind);
	~PMap() override;

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
	void SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special = nullptr) override;
	void CollectPointerMaps(const void *base, unsigned offset, FClassPointerList *list) const override;
	void InitializeValue(void *addr, const void *def) const override;
	void DestroyValue(void *addr) const override;
	bool MatchesTypeIds(intptr_t id1, intptr_t id2) const override;
	void GetTypeIds(intptr_t &id1, intptr_t &id2) const override;
};

class PMapIterator : public PCompoundType
{
public:
	PType *KeyType;
	PType *ValueType;
	TMap<FName, PFunction *> MethodOverrides; // GetKey, GetValue, SetValue
	PStruct *BackingType;
	int MapKind;

	PMapIterator(PType *keytype, PType *valtype, PStruct *backing, int kind);
	~PMapIterator() override;

	// Saved as an empty object: an iterator always comes back reset.
	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
	void SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special = nullptr) override;
	void InitializeValue(void *addr, const void *def) const override;
	void DestroyValue(void *addr) const override;
	bool MatchesTypeIds(intptr_t id1, intptr_t id2) const override;
	void GetTypeIds(intptr_t &id1, intptr_t &id2) const override;
};

// Find-or-create, so equal requests give the same type. Element, key and value types without
// backing natives are refused with "Unsupported dynamic array requested" or "Unsupported map
// requested" (CRecoverableError).
PDynArray *NewDynArray(PType *type);
PMap *NewMap(PType *keytype, PType *valuetype);
PMapIterator *NewMapIterator(PType *keytype, PType *valuetype);

// The map kind (0-15) of a key and value type and the backing-struct suffix ("I32_Str" ...);
// throws "Unsupported map requested" for a pair no natives serve.
int MapKindFor(PType *keytype, PType *valuetype, FString *suffix = nullptr);
