// The dynamic-array, map and map-iterator types: their creation and naming, the method overrides
// that give the backing natives the container's own element, key and value types, and the
// construction, destruction and savegame forms of their values. The natives that operate on the
// values between construction and destruction live with the VM.

#include "framework/scriptruntime/objects/containertypes.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "framework/utility/engineerrors.h"
#include "framework/utility/memory.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{

	// ---- method overrides ----

	struct FMethodArg
	{
		FName Name;
		PType *Type;
	};

	// self: passed implicitly (0x1000) and read-only.
	constexpr uint32_t SelfArgFlags = 0x1000 | VARF_ReadOnly;
	constexpr int MethodFlags = VARF_Method | VARF_Native;
	constexpr int ConstMethodFlags = VARF_Method | VARF_Native | VARF_ReadOnly;

	// One native method of a backing struct, typed in the container's own types: self is a pointer
	// to the backing struct, and the implementation is the native registered for that struct under
	// the method's name (none before the native tables are built).
	void AddMethodOverride(TMap<FName, PFunction *> &overrides, PStruct *backing, const char *method,
	                       std::initializer_list<PType *> returns, std::initializer_list<FMethodArg> args,
	                       int flags)
	{
		FName name(method);
		TDynArray<PType *> rettypes(returns);
		TDynArray<PType *> argtypes;
		TDynArray<uint32_t> argflags;
		TDynArray<FName> argnames;

		argtypes.Push(NewPointer(backing, false));
		argflags.Push(SelfArgFlags);
		argnames.Push(NAME_self);
		for (const FMethodArg &arg : args)
		{
			argtypes.Push(arg.Type);
			argflags.Push(0);
			argnames.Push(arg.Name);
		}

		// Before the native tables are built the record has no function object yet.
		AFuncDesc *native = FindNativeFunction(backing, method);
		VMFunction *impl = native != nullptr && native->VMPointer != nullptr ? *native->VMPointer : nullptr;

		PFunction *func = new PFunction(backing, name);
		// The override table owns its functions, as a symbol table owns its symbols: the collector
		// must not free them while the type lives.
		func->Release();
		func->AddVariant(NewPrototype(rettypes, argtypes), argflags, argnames, impl, flags, 15);
		overrides.Insert(name, func);
	}

	void DeleteOverrides(TMap<FName, PFunction *> &overrides)
	{
		TMapIterator<FName, PFunction *> it(overrides);
		TMap<FName, PFunction *>::Pair *pair;
		while (it.Next(pair))
		{
			delete pair->Value;
		}
		overrides.Clear();
	}

	// ---- map values, one template for all sixteen kinds ----

	template <class MapT> void InitMap(void *addr)
	{
		MapT *map = static_cast<MapT *>(addr);
		::new (static_cast<void *>(static_cast<typename MapT::MapType *>(map))) typename MapT::MapType();
		auto *info = new KSMapInfo;
		info->RefCount = 1;
		info->Map = addr;
		map->Info = info;
	}

	template <class MapT> void DestroyMap(void *addr)
	{
		MapT *map = static_cast<MapT *>(addr);
		if (map->Info != nullptr)
		{
			// Iterators still holding the info now see a dead map.
			map->Info->Map = nullptr;
			map->Info->Release();
			map->Info = nullptr;
		}
		// Releases the key and value strings of the used nodes and frees the node array.
		std::destroy_at(static_cast<typename MapT::MapType *>(map));
	}

	// The member name under which an integer key is saved; some key types are saved by what the
	// number stands for.
	FString IntKeyText(PType *keytype, int32_t key)
	{
		FString text;
		if (keytype == BuiltinName)
		{
			text = FName(ENamedName(key)).GetChars();
		}
		else if (keytype == BuiltinSound)
		{
			const char *name = key >= 1 ? SoundService->SoundName(key) : nullptr;
			text = name != nullptr ? name : "";
		}
		else if (keytype == BuiltinTextureID)
		{
			int count = TextureService->Count();
			const char *name = nullptr;
			int usetype = 0;
			if (key & 0x8000000)
			{
				text = "invalid";
			}
			else if (key == 0 || key >= count || (name = TextureService->SaveName(key, &usetype)) == nullptr)
			{
				text = "null";
			}
			else
			{
				text.Format("%s:%u", name, unsigned(usetype));
			}
		}
		else
		{
			text.Format("%u", uint32_t(key));
		}
		return text;
	}

	// The integer key a member name stands for; false when the name cannot be one.
	bool ParseIntKey(PType *keytype, const char *text, int32_t &key)
	{
		if (keytype == BuiltinName)
		{
			key = FName(text).GetIndex();
			return true;
		}
		if (keytype == BuiltinSound)
		{
			key = SoundService->FindSound(text);
			return true;
		}
		if (keytype == BuiltinTextureID)
		{
			if (strcmp(text, "invalid") == 0)
			{
				key = -1;
				return true;
			}
			if (strcmp(text, "null") == 0)
			{
				key = 0;
				return true;
			}
			const char *colon = strchr(text, ':');
			if (colon == nullptr)
			{
				return false;
			}
			FString name(text, size_t(colon - text));
			int usetype = int(strtoul(colon + 1, nullptr, 0));
			key = TextureService->GetTextureID(name.GetText(), usetype);
			return true;
		}
		if (!FString(text).IsIntegerText())
		{
			return false;
		}
		// Base by prefix; a negative text wraps, and the number is cut to 32 bits.
		uint32_t value = uint32_t(strtoull(text, nullptr, 0));
		if (keytype == BuiltinTranslationID)
		{
			value = uint32_t(TranslationService->RemapSavedTranslation(int32_t(value)));
		}
		key = int32_t(value);
		return true;
	}

	// One entry's value under its key's text. The key alone holds the entry, so it is written even
	// for an object reference that writes nothing inside an object (a null, destroyed or
	// transient object): as null, which reads back as an entry whose value is null.
	void WriteMapValue(const PMap *type, FSerializer &ar, const char *name, const void *value)
	{
		if (type->ValueType->isObjectPointer() && !IsSavedReference(*static_cast<DObject *const *>(value)))
		{
			const char *none = nullptr;
			Serialize(ar, name, none);
			return;
		}
		type->ValueType->WriteValue(ar, name, value);
	}

	template <class MapT> void WriteMap(const PMap *type, FSerializer &ar, const char *key, const void *addr)
	{
		using KT = typename MapT::KeyType;
		auto *map = static_cast<MapT *>(const_cast<void *>(addr));
		if (!ar.BeginObject(key))
		{
			return;
		}
		TMapIterator<KT, typename MapT::ValueType> it(*map);
		typename MapT::MapType::Pair *pair;
		while (it.Next(pair))
		{
			if constexpr (std::is_same_v<KT, FString>)
			{
				WriteMapValue(type, ar, pair->Key.GetText(), &pair->Value);
			}
			else
			{
				FString name = IntKeyText(type->KeyType, pair->Key);
				WriteMapValue(type, ar, name.GetText(), &pair->Value);
			}
		}
		ar.EndObject();
	}

	// Reads the members of the object under `key` into an empty map; stops at the first member
	// whose name is no key or whose value cannot be read (the entries before it stay).
	template <class MapT> bool ReadMap(const PMap *type, FSerializer &ar, const char *key, void *addr)
	{
		using KT = typename MapT::KeyType;
		using VT = typename MapT::ValueType;
		auto *map = static_cast<MapT *>(addr);
		if (!ar.BeginObject(key))
		{
			return false;
		}
		const char *name;
		while ((name = ar.GetKey()) != nullptr)
		{
			typename MapT::MapType::Node *node;
			if constexpr (std::is_same_v<KT, FString>)
			{
				node = map->GetNode(FString(name));
			}
			else
			{
				int32_t intkey;
				if (!ParseIntKey(type->KeyType, name, intkey))
				{
					ar.EndObject();
					return false;
				}
				node = map->GetNode(intkey);
			}
			if constexpr (std::is_same_v<VT, FString>)
			{
				node->Value = FString();
			}
			if (!type->ValueType->ReadValue(ar, nullptr, &node->Value))
			{
				ar.EndObject();
				return false;
			}
		}
		ar.EndObject();
		return true;
	}

	// Maps and map iterators own memory, so their defaults must be on the special list, which is
	// checked before constructing: a refused default leaks nothing.
	void SetSpecialDefault(PType *type, void *base, unsigned offset, FSpecialInitList *special)
	{
		if (special == nullptr)
		{
			ThrowRecoverableError("null special");
		}
		if (base != nullptr)
		{
			type->InitializeValue(static_cast<uint8_t *>(base) + offset, nullptr);
		}
		special->Push(FTypeAndOffset(type, int(offset)));
	}

	[[noreturn]] void UnsupportedMap()
	{
		ThrowRecoverableError("Unsupported map requested");
	}

	[[noreturn]] void UnsupportedDynArray()
	{
		ThrowRecoverableError("Unsupported dynamic array requested");
	}

} // namespace

// ---------------------------------------------------------------------------------------------
// PDynArray

PDynArray::PDynArray(PType *etype, PStruct *backing)
    : PCompoundType(1, 1), ElementType(etype), BackingType(backing)
{
	mDescriptiveName.Format("DynArray<%s>", etype->DescriptiveName());
	Size = sizeof(KSDynArrayValue);
	Align = alignof(KSDynArrayValue);

	AddMethodOverride(MethodOverrides, backing, "Find", {BuiltinSInt32}, {{NAME_Item, etype}},
	                  ConstMethodFlags);
	AddMethodOverride(MethodOverrides, backing, "Push", {BuiltinSInt32}, {{NAME_Item, etype}}, MethodFlags);
	AddMethodOverride(MethodOverrides, backing, "Insert", {},
	                  {{NAME_Index, BuiltinSInt32}, {NAME_Item, etype}}, MethodFlags);
}

PDynArray::~PDynArray()
{
	DeleteOverrides(MethodOverrides);
}

bool PDynArray::MatchesTypeIds(intptr_t id1, intptr_t) const
{
	return id1 == intptr_t(ElementType);
}

void PDynArray::GetTypeIds(intptr_t &id1, intptr_t &id2) const
{
	id1 = intptr_t(ElementType);
	id2 = 0;
}

void PDynArray::InitializeValue(void *addr, const void *def) const
{
	auto *array = static_cast<KSDynArrayValue *>(addr);
	auto *source = static_cast<const KSDynArrayValue *>(def);
	if (source != nullptr && source->Count > 0)
	{
		const unsigned esize = ElementType->Size;
		array->Array = M_CheckedCalloc(esize, source->Count);
		array->Count = array->Most = source->Count;
		if (ElementType->RegType == REGT_STRING)
		{
			auto *from = static_cast<const FString *>(source->Array);
			auto *to = static_cast<FString *>(array->Array);
			for (uint32_t i = 0; i < source->Count; i++)
			{
				::new (static_cast<void *>(to + i)) FString(from[i]);
			}
		}
		else
		{
			memcpy(array->Array, source->Array, size_t(esize) * source->Count);
		}
	}
	else
	{
		array->Array = nullptr;
		array->Count = array->Most = 0;
	}
}

void PDynArray::DestroyValue(void *addr) const
{
	auto *array = static_cast<KSDynArrayValue *>(addr);
	if (array->Array != nullptr)
	{
		if (ElementType->RegType == REGT_STRING)
		{
			auto *strings = static_cast<FString *>(array->Array);
			for (uint32_t i = 0; i < array->Count; i++)
			{
				strings[i].~FString();
			}
		}
		M_CheckedFree(array->Array);
	}
	array->Array = nullptr;
	array->Count = array->Most = 0;
}

void PDynArray::SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special)
{
	if (base != nullptr)
	{
		memset(static_cast<uint8_t *>(base) + offset, 0, sizeof(KSDynArrayValue));
	}
	if (special != nullptr)
	{
		special->Push(FTypeAndOffset(this, int(offset)));
	}
}

void PDynArray::CollectPointerArrays(const void *, unsigned offset, FClassPointerList *list) const
{
	if (ElementType->Flags & TypeFlag_ObjectPointer)
	{
		list->Push(FClassPointerEntry(offset, const_cast<PDynArray *>(this)));
	}
}

void PDynArray::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	auto *array = static_cast<const KSDynArrayValue *>(addr);
	// An empty field is left out (reading a missing key leaves the array empty). Inside an array
	// the element must still be there, or every later element would shift.
	if (array->Count == 0 && key != nullptr && ar.InObjectScope())
	{
		return;
	}
	if (ar.BeginArray(key))
	{
		const uint8_t *element = static_cast<const uint8_t *>(array->Array);
		for (uint32_t i = 0; i < array->Count; i++, element += ElementType->Size)
		{
			ElementType->WriteValue(ar, nullptr, element);
		}
		ar.EndArray();
	}
}

bool PDynArray::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	auto *array = static_cast<KSDynArrayValue *>(addr);
	DestroyValue(addr);
	if (!ar.BeginArray(key))
	{
		return false;
	}
	// The count is that of an array held in memory by the parser, so it is bounded by the
	// document; the allocation checks its own product.
	const unsigned count = ar.ArraySize();
	bool result = false;
	if (count > 0)
	{
		array->Array = M_CheckedCalloc(ElementType->Size, count);
		array->Count = array->Most = count;
		uint8_t *element = static_cast<uint8_t *>(array->Array);
		for (unsigned i = 0; i < count; i++, element += ElementType->Size)
		{
			if (ElementType->RegType == REGT_STRING)
			{
				::new (static_cast<void *>(element)) FString();
			}
			result |= ElementType->ReadValue(ar, nullptr, element);
		}
	}
	ar.EndArray();
	return result;
}

// ---------------------------------------------------------------------------------------------
// PMap

PMap::PMap(PType *keytype, PType *valtype, PStruct *backing, int kind)
    : PCompoundType(1, 1), KeyType(keytype), ValueType(valtype), BackingType(backing), MapKind(kind)
{
	mDescriptiveName.Format("Map<%s, %s>", keytype->DescriptiveName(), valtype->DescriptiveName());
	Size = sizeof(KSMapI32_I8);
	Align = alignof(KSMapI32_I8);

	AddMethodOverride(MethodOverrides, backing, "Get", {valtype}, {{NAME_Key, keytype}}, MethodFlags);
	AddMethodOverride(MethodOverrides, backing, "GetIfExists", {valtype}, {{NAME_Key, keytype}},
	                  ConstMethodFlags);
	AddMethodOverride(MethodOverrides, backing, "CheckKey", {BuiltinBool}, {{NAME_Key, keytype}},
	                  ConstMethodFlags);
	AddMethodOverride(MethodOverrides, backing, "CheckValue", {valtype, BuiltinBool}, {{NAME_Key, keytype}},
	                  ConstMethodFlags);
	AddMethodOverride(MethodOverrides, backing, "Insert", {}, {{NAME_Key, keytype}, {NAME_Value, valtype}},
	                  MethodFlags);
	AddMethodOverride(MethodOverrides, backing, "InsertNew", {}, {{NAME_Key, keytype}}, MethodFlags);
	AddMethodOverride(MethodOverrides, backing, "Remove", {}, {{NAME_Key, keytype}}, MethodFlags);
}

PMap::~PMap()
{
	DeleteOverrides(MethodOverrides);
}

bool PMap::MatchesTypeIds(intptr_t id1, intptr_t id2) const
{
	return id1 == intptr_t(KeyType) && id2 == intptr_t(ValueType);
}

void PMap::GetTypeIds(intptr_t &id1, intptr_t &id2) const
{
	id1 = intptr_t(KeyType);
	id2 = intptr_t(ValueType);
}

void PMap::InitializeValue(void *addr, const void *) const
{
	DispatchMapKind(MapKind, [addr](auto *kind) { InitMap<std::remove_pointer_t<decltype(kind)>>(addr); });
}

void PMap::DestroyValue(void *addr) const
{
	DispatchMapKind(MapKind, [addr](auto *kind) { DestroyMap<std::remove_pointer_t<decltype(kind)>>(addr); });
}

void PMap::SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special)
{
	SetSpecialDefault(this, base, offset, special);
}

void PMap::CollectPointerMaps(const void *, unsigned offset, FClassPointerList *list) const
{
	if (ValueType->Flags & TypeFlag_ObjectPointer)
	{
		list->Push(FClassPointerEntry(offset, const_cast<PMap *>(this)));
	}
}

void PMap::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	DispatchMapKind(MapKind, [&](auto *kind)
	                { WriteMap<std::remove_pointer_t<decltype(kind)>>(this, ar, key, addr); });
}

bool PMap::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	// Whatever follows, the map is a new empty one first.
	DestroyValue(addr);
	InitializeValue(addr, nullptr);
	return DispatchMapKind(MapKind, [&](auto *kind)
	                       { return ReadMap<std::remove_pointer_t<decltype(kind)>>(this, ar, key, addr); });
}

// ---------------------------------------------------------------------------------------------
// PMapIterator

PMapIterator::PMapIterator(PType *keytype, PType *valtype, PStruct *backing, int kind)
    : PCompoundType(1, 1), KeyType(keytype), ValueType(valtype), BackingType(backing), MapKind(kind)
{
	mDescriptiveName.Format("MapIterator<%s, %s>", keytype->DescriptiveName(), valtype->DescriptiveName());
	Size = sizeof(KSMapIterator<int32_t, int8_t>);
	Align = alignof(KSMapIterator<int32_t, int8_t>);

	AddMethodOverride(MethodOverrides, backing, "GetKey", {keytype}, {}, MethodFlags);
	AddMethodOverride(MethodOverrides, backing, "GetValue", {valtype}, {}, MethodFlags);
	AddMethodOverride(MethodOverrides, backing, "SetValue", {}, {{NAME_Value, valtype}}, MethodFlags);
}

PMapIterator::~PMapIterator()
{
	DeleteOverrides(MethodOverrides);
}

bool PMapIterator::MatchesTypeIds(intptr_t id1, intptr_t id2) const
{
	return id1 == intptr_t(KeyType) && id2 == intptr_t(ValueType);
}

void PMapIterator::GetTypeIds(intptr_t &id1, intptr_t &id2) const
{
	id1 = intptr_t(KeyType);
	id2 = intptr_t(ValueType);
}

void PMapIterator::InitializeValue(void *addr, const void *) const
{
	// All kinds share one layout; the walker and entry pointers are the only kind-typed parts.
	memset(addr, 0, sizeof(KSMapIterator<int32_t, int8_t>));
}

void PMapIterator::DestroyValue(void *addr) const
{
	auto *it = static_cast<KSMapIterator<int32_t, int8_t> *>(addr);
	if (it->Walker != nullptr)
	{
		M_CheckedFree(it->Walker);
		it->Walker = nullptr;
	}
	if (it->Info != nullptr)
	{
		it->Info->Release();
		it->Info = nullptr;
	}
	it->Entry = nullptr;
}

void PMapIterator::SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special)
{
	SetSpecialDefault(this, base, offset, special);
}

void PMapIterator::WriteValue(FSerializer &ar, const char *key, const void *) const
{
	if (ar.BeginObject(key))
	{
		ar.EndObject();
	}
}

bool PMapIterator::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	DestroyValue(addr);
	InitializeValue(addr, nullptr);
	if (ar.BeginObject(key))
	{
		ar.EndObject();
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// Creation

int MapKindFor(PType *keytype, PType *valuetype, FString *suffix)
{
	FString name;
	int base;
	if (keytype->RegType == REGT_INT && keytype->Size == 4)
	{
		name = "I32_";
		base = 0;
	}
	else if (keytype->RegType == REGT_STRING)
	{
		name = "Str_";
		base = 8;
	}
	else
	{
		UnsupportedMap();
	}

	int kind;
	switch (valuetype->RegType)
	{
	case REGT_INT:
		// Only these widths have natives (an 8-byte value would collide with the kind of F64).
		if (valuetype->Size != 1 && valuetype->Size != 2 && valuetype->Size != 4)
		{
			UnsupportedMap();
		}
		name.AppendFormat("I%u", valuetype->Size * 8);
		kind = base + int(valuetype->Size / 2);
		break;
	case REGT_FLOAT:
		if (valuetype->Size != 4 && valuetype->Size != 8)
		{
			UnsupportedMap();
		}
		name.AppendFormat("F%u", valuetype->Size * 8);
		kind = base + 3 + (valuetype->Size == 8 ? 1 : 0);
		break;
	case REGT_STRING:
		name += "Str";
		kind = base + 7;
		break;
	case REGT_POINTER:
		if (valuetype->Flags & TypeFlag_ObjectPointer)
		{
			name += "Obj";
			kind = base + 5;
		}
		else
		{
			name += "Ptr";
			kind = base + 6;
		}
		break;
	default:
		UnsupportedMap();
	}
	if (suffix != nullptr)
	{
		*suffix = name;
	}
	return kind;
}

// Only a new container type gets a backing struct: the native methods live on that.
static PStruct *NewDynArrayBacking(PType *type)
{
	FString backingname;
	switch (type->RegType)
	{
	case REGT_STRING:
		backingname = "DynArray_String";
		break;
	case REGT_POINTER:
		backingname = (type->Flags & TypeFlag_ObjectPointer) ? "DynArray_Obj" : "DynArray_Ptr";
		break;
	case REGT_FLOAT:
		if (type->Size != 4 && type->Size != 8)
		{
			UnsupportedDynArray();
		}
		backingname.Format("DynArray_F%u", type->Size * 8);
		break;
	case REGT_INT:
		if (type->Size != 1 && type->Size != 2 && type->Size != 4)
		{
			UnsupportedDynArray();
		}
		backingname.Format("DynArray_I%u", type->Size * 8);
		break;
	default:
		UnsupportedDynArray();
	}

	return NewStruct(FName(backingname.GetText()), nullptr, true, 0);
}

PDynArray *NewDynArray(PType *type)
{
	return TypeTable.FindOrAdd<PDynArray>(NAME_DynArray, intptr_t(type), 0,
	                                      [&]
	                                      {
		                                      // An unsupported element type throws before anything is made.
		                                      PStruct *backing = NewDynArrayBacking(type);
		                                      return new PDynArray(type, backing);
	                                      });
}

// Maps and their iterators share the kind and the backing name's suffix; `prefix` tells them apart.
static PStruct *NewMapBacking(const char *prefix, PType *keytype, PType *valuetype, int *kind)
{
	FString suffix;
	*kind = MapKindFor(keytype, valuetype, &suffix);
	FString backingname;
	backingname.Format("%s_%s", prefix, suffix.GetText());
	return NewStruct(FName(backingname.GetText()), nullptr, true, 0);
}

template <class T> static T *NewMapType(FName typekind, const char *prefix, PType *keytype, PType *valuetype)
{
	return TypeTable.FindOrAdd<T>(typekind, intptr_t(keytype), intptr_t(valuetype),
	                              [&]
	                              {
		                              int kind;
		                              PStruct *backing = NewMapBacking(prefix, keytype, valuetype, &kind);
		                              return new T(keytype, valuetype, backing, kind);
	                              });
}

PMap *NewMap(PType *keytype, PType *valuetype)
{
	return NewMapType<PMap>(NAME_Map, "Map", keytype, valuetype);
}

PMapIterator *NewMapIterator(PType *keytype, PType *valuetype)
{
	return NewMapType<PMapIterator>(NAME_MapIterator, "MapIterator", keytype, valuetype);
}
