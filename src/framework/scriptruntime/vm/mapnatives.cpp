// The natives of the script map values and their iterators: one template over the sixteen
// key/value kinds of containertypes.h (KSMapI32_I8 ... KSMapStr_Str), registered as FMap_<kind>
// and FMapIterator_<kind>, so each native works on concrete types. The hash map itself is TMap;
// the types (containertypes.cpp) construct, destroy and save the values.
#include <cstdint>
#include <type_traits>

#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	// ---- how keys and values cross the VM interface ----

	// Integer keys travel as integers, string keys as pointers to FString.
	template <class KT> struct TMapKey;
	template <> struct TMapKey<int32_t>
	{
		using Arg = int;
		static int32_t Ref(Arg a) { return a; }
		static int Load(int32_t key) { return key; }
	};
	template <> struct TMapKey<FString>
	{
		using Arg = const FString *;
		static const FString &Ref(Arg a) { return *a; }
		static FString Load(const FString &key) { return key; }
	};

	// Values: what a direct call passes (Arg), what a read hands out (Loaded) and the
	// conversions between them and the stored form. Small integers are stored truncated and read
	// back zero-extended whatever the script type's sign; single floats are narrowed.
	template <class VT> struct TMapValue;
	template <> struct TMapValue<int8_t>
	{
		using Arg = int;
		using Loaded = int;
		static int8_t Store(Arg a) { return int8_t(uint8_t(a)); }
		static Loaded Load(int8_t s) { return uint8_t(s); }
	};
	template <> struct TMapValue<int16_t>
	{
		using Arg = int;
		using Loaded = int;
		static int16_t Store(Arg a) { return int16_t(uint16_t(a)); }
		static Loaded Load(int16_t s) { return uint16_t(s); }
	};
	template <> struct TMapValue<int32_t>
	{
		using Arg = int;
		using Loaded = int;
		static int32_t Store(Arg a) { return a; }
		static Loaded Load(int32_t s) { return s; }
	};
	template <> struct TMapValue<float>
	{
		using Arg = double;
		using Loaded = double;
		static float Store(Arg a) { return float(a); }
		static Loaded Load(float s) { return s; }
	};
	template <> struct TMapValue<double>
	{
		using Arg = double;
		using Loaded = double;
		static double Store(Arg a) { return a; }
		static Loaded Load(double s) { return s; }
	};
	template <> struct TMapValue<DObject *>
	{
		using Arg = DObject *;
		using Loaded = DObject *;
		static DObject *Store(Arg a) { return a; }
		static Loaded Load(DObject *s) { return s; }
	};
	template <> struct TMapValue<void *>
	{
		using Arg = void *;
		using Loaded = void *;
		static void *Store(Arg a) { return a; }
		static Loaded Load(void *s) { return s; }
	};
	template <> struct TMapValue<FString>
	{
		using Arg = const FString *;
		using Loaded = FString;
		static const FString &Store(Arg a) { return *a; }
		static Loaded Load(const FString &s) { return s; }
	};

	// ---- collector barriers of object maps ----

	// Counts collector cycles: the marker callbacks run once at the start of each one.
	uint32_t CurrentBarrierCycle = 1;
	void CountBarrierCycle()
	{
		CurrentBarrierCycle++;
	}

	// Turns every white object stored in the map gray while the collector propagates. Outside
	// propagation the barrier does nothing, and once a map has been walked in a cycle its objects
	// stay non-white until that cycle's end (each new value gets its own barrier), so the walk
	// runs at most once per map and cycle: inserting n objects stays linear.
	template <class MapT> void BarrierAll(MapT *map)
	{
		if constexpr (std::is_same_v<typename MapT::ValueType, DObject *>)
		{
			if (GC::State != GC::GCS_Propagate)
			{
				return;
			}
			// Registered on first need: the collector's callback list has no start-up order
			// with respect to this unit's static initialisers.
			[[maybe_unused]] static const bool registered = (GC::AddMarkerFunc(&CountBarrierCycle), true);
			if (map->Info->BarrierCycle == CurrentBarrierCycle)
			{
				return;
			}
			for (uint32_t i = 0; i < map->NodeCount; i++)
			{
				auto &node = map->NodeArray[i];
				if (!node.IsNil() && node.Value != nullptr)
				{
					GC::WriteBarrier(node.Value);
				}
			}
			map->Info->BarrierCycle = CurrentBarrierCycle;
		}
	}

	template <class VT> void BarrierOne(const VT &value)
	{
		if constexpr (std::is_same_v<VT, DObject *>)
		{
			if (value != nullptr && GC::State == GC::GCS_Propagate)
			{
				GC::WriteBarrier(value);
			}
		}
	}

	// A destroyed object reads as null, and the entry forgets it (the collector may free it).
	template <class VT> const VT &ReadBarrier(VT &value)
	{
		if constexpr (std::is_same_v<VT, DObject *>)
		{
			if (value != nullptr && value->IsDestroyed())
			{
				value = nullptr;
			}
		}
		return value;
	}

	// ---- the map natives ----

	template <class MapT> struct TMapNatives
	{
		using KT = typename MapT::KeyType;
		using VT = typename MapT::ValueType;
		using Base = typename MapT::MapType;
		using Key = TMapKey<KT>;
		using Val = TMapValue<VT>;
		using KeyArg = typename Key::Arg;
		using ValArg = typename Val::Arg;
		using Loaded = typename Val::Loaded;
		using KeyRef = decltype(Key::Ref(std::declval<KeyArg>()));

		static void Bump(MapT *map) { map->Info->Version++; }

		// The operations, on references to keys.
		static Loaded DoGet(MapT *self, KeyRef key)
		{
			auto *node = self->FindNode(key);
			if (node == nullptr)
			{
				node = self->GetNode(key);
				Bump(self);
			}
			return Val::Load(ReadBarrier(node->Value));
		}
		static Loaded DoGetIfExists(MapT *self, KeyRef key, int *found)
		{
			auto *node = self->FindNode(key);
			if (found != nullptr)
			{
				*found = node != nullptr;
			}
			return node != nullptr ? Val::Load(ReadBarrier(node->Value)) : Val::Load(VT());
		}
		static void DoInsert(MapT *self, KeyRef key, ValArg value)
		{
			BarrierAll(self);
			BarrierOne(Val::Store(value));
			self->Base::Insert(key, Val::Store(value));
			Bump(self);
		}
		static void DoInsertNew(MapT *self, KeyRef key)
		{
			BarrierAll(self);
			self->Base::Insert(key, VT());
			Bump(self);
		}
		static void DoRemove(MapT *self, KeyRef key)
		{
			self->Base::Remove(key);
			Bump(self);
		}

		// Direct-call forms: the map first, string keys and values as pointers to FString, string
		// results through a pointer that follows the key.
		static int CountUsed(MapT *self) { return int(self->UsedCount); }
		static Loaded Get(MapT *self, KeyArg key) { return DoGet(self, Key::Ref(key)); }
		static void GetStr(MapT *self, KeyArg key, TNativeResult<FString> result)
		{
			*result = DoGet(self, Key::Ref(key));
		}
		static Loaded GetIfExists(MapT *self, KeyArg key)
		{
			return DoGetIfExists(self, Key::Ref(key), nullptr);
		}
		static void GetIfExistsStr(MapT *self, KeyArg key, TNativeResult<FString> result)
		{
			*result = DoGetIfExists(self, Key::Ref(key), nullptr);
		}
		static int CheckKey(MapT *self, KeyArg key) { return self->FindNode(Key::Ref(key)) != nullptr; }
		static Loaded CheckValue(MapT *self, KeyArg key, TNativeResult<int> found)
		{
			return DoGetIfExists(self, Key::Ref(key), &*found);
		}
		static void CheckValueStr(MapT *self, KeyArg key, TNativeResult<FString> result,
		                          TNativeResult<int> found)
		{
			*result = DoGetIfExists(self, Key::Ref(key), &*found);
		}
		static void Insert(MapT *self, KeyArg key, ValArg value) { DoInsert(self, Key::Ref(key), value); }
		static void InsertNew(MapT *self, KeyArg key) { DoInsertNew(self, Key::Ref(key)); }
		static void Remove(MapT *self, KeyArg key) { DoRemove(self, Key::Ref(key)); }
		static void Clear(MapT *self)
		{
			BarrierAll(self);
			self->Base::Clear();
			Bump(self);
		}
		// Copying a map onto itself leaves it as it is (TMap's assignment checks for that).
		static void Copy(MapT *self, TNotNull<MapT, "other"> other)
		{
			BarrierAll(other.Get());
			static_cast<Base &>(*self) = static_cast<const Base &>(*other);
			self->Info->BarrierCycle = other->Info->BarrierCycle;
			Bump(self);
		}
		static void Move(MapT *self, TNotNull<MapT, "other"> other)
		{
			BarrierAll(other.Get());
			if (self != other)
			{
				static_cast<Base &>(*self) = std::move(static_cast<Base &>(*other));
				self->Info->BarrierCycle = other->Info->BarrierCycle;
			}
			Bump(self);
			Bump(other);
		}
		static void Swap(MapT *self, TNotNull<MapT, "other"> other)
		{
			BarrierAll(other.Get());
			self->Base::Swap(*other);
			std::swap(self->Info->BarrierCycle, other->Info->BarrierCycle);
			Bump(self);
			Bump(other);
		}

		static constexpr bool StrValue = std::is_same_v<VT, FString>;
		// The string-valued forms hand their value back through a result pointer.
		static constexpr auto GetForm()
		{
			if constexpr (StrValue)
				return &GetStr;
			else
				return &Get;
		}
		static constexpr auto GetIfExistsForm()
		{
			if constexpr (StrValue)
				return &GetIfExistsStr;
			else
				return &GetIfExists;
		}
		static constexpr auto CheckValueForm()
		{
			if constexpr (StrValue)
				return &CheckValueStr;
			else
				return &CheckValue;
		}
	};

	// ---- the iterator natives ----

	[[noreturn]] void IteratorAbort(const char *message)
	{
		ThrowAbortException(X_FORMAT_ERROR, "%s", message);
	}

	template <class MapT> struct TMapIteratorNatives
	{
		using KT = typename MapT::KeyType;
		using VT = typename MapT::ValueType;
		using It = KSMapIterator<KT, VT>;
		using Key = TMapKey<KT>;
		using Val = TMapValue<VT>;
		using ValArg = typename Val::Arg;
		using KeyLoaded = decltype(Key::Load(std::declval<const KT &>()));
		using Loaded = typename Val::Loaded;

		// Entry may be used only while this holds: the map is alive and has not changed since
		// the walk began, so its node array is the one Entry points into.
		static bool IsCurrent(const It *self)
		{
			return self->Info != nullptr && self->Info->Map != nullptr &&
			       self->Version == self->Info->Version;
		}

		static int Start(It *self)
		{
			if (self->Info == nullptr || self->Info->Map == nullptr)
			{
				return 0;
			}
			M_CheckedFree(self->Walker);
			self->Walker = It::NewWalker(*static_cast<MapT *>(self->Info->Map));
			self->Entry = nullptr;
			self->Version = self->Info->Version;
			return 1;
		}

		// The map whose node the iterator stands on, checked in the order the messages give.
		static auto *CheckedEntry(It *self, const char *position, const char *iterator)
		{
			if (self->Entry == nullptr)
			{
				IteratorAbort(position);
			}
			if (!IsCurrent(self))
			{
				IteratorAbort(iterator);
			}
			return self->Entry;
		}

		// Direct-call forms.
		static int Init(It *self, TNotNull<MapT, "other"> map)
		{
			KSMapInfo *info = map->Info;
			if (info != nullptr)
			{
				info->AddRef();
			}
			if (self->Info != nullptr)
			{
				self->Info->Release();
			}
			self->Info = info;
			return Start(self);
		}
		static int ReInit(It *self) { return Start(self); }
		static int Valid(It *self)
		{
			return self->Walker != nullptr && self->Entry != nullptr && IsCurrent(self);
		}
		static int Next(It *self)
		{
			if (self->Walker == nullptr || !IsCurrent(self))
			{
				IteratorAbort("MapIterator::Next called from invalid iterator");
			}
			self->Entry = nullptr;
			typename It::Walker_t::Pair *pair;
			if (self->Walker->Next(pair))
			{
				self->Entry = pair;
				return 1;
			}
			return 0;
		}
		static KeyLoaded DoGetKey(It *self)
		{
			auto *entry = CheckedEntry(self, "MapIterator::GetKey called from invalid position",
			                           "MapIterator::GetKey called from invalid iterator");
			return Key::Load(entry->Key);
		}
		static Loaded DoGetValue(It *self)
		{
			auto *entry = CheckedEntry(self, "MapIterator::GetValue called from invalid position",
			                           "MapIterator::GetValue called from invalid iterator");
			return Val::Load(ReadBarrier(entry->Value));
		}
		static void SetValue(It *self, ValArg value)
		{
			auto *entry = CheckedEntry(self, "MapIterator::GetValue called from invalid position",
			                           "MapIterator::GetValue called from invalid iterator");
			BarrierOne(entry->Value);
			BarrierOne(Val::Store(value));
			entry->Value = Val::Store(value);
		}
		static KeyLoaded GetKey(It *self) { return DoGetKey(self); }
		static void GetKeyStr(It *self, TNativeResult<FString> result) { *result = DoGetKey(self); }
		static Loaded GetValue(It *self) { return DoGetValue(self); }
		static void GetValueStr(It *self, TNativeResult<FString> result) { *result = DoGetValue(self); }

		static constexpr auto GetKeyForm()
		{
			if constexpr (std::is_same_v<KT, FString>)
				return &GetKeyStr;
			else
				return &GetKey;
		}
		static constexpr auto GetValueForm()
		{
			if constexpr (std::is_same_v<VT, FString>)
				return &GetValueStr;
			else
				return &GetValue;
		}
	};

	// ---- registration: twelve map and seven iterator records per kind ----

	template <class MapT> struct TMapRecords
	{
		using M = TMapNatives<MapT>;
		using I = TMapIteratorNatives<MapT>;

		VMFunction *MapPointers[12] = {};
		VMFunction *IteratorPointers[7] = {};
		AFuncDesc Map[12];
		AFuncDesc Iterator[7];

		// The VM wrapper the binder makes from a direct form, and the record holding both.
		template <auto Func> static AFuncDesc Bound(const char *cls, const char *name, VMFunction **pointer)
		{
			return {cls, name, &TNativeMethod<Func>::Call, pointer, NativeDirectAddress(Func)};
		}

		TMapRecords(const char *mapclass, const char *iteratorclass)
			: Map{
				  Bound<&M::CountUsed>(mapclass, "CountUsed", &MapPointers[0]),
				  Bound<M::GetForm()>(mapclass, "Get", &MapPointers[1]),
				  Bound<M::GetIfExistsForm()>(mapclass, "GetIfExists", &MapPointers[2]),
				  Bound<&M::CheckKey>(mapclass, "CheckKey", &MapPointers[3]),
				  Bound<M::CheckValueForm()>(mapclass, "CheckValue", &MapPointers[4]),
				  Bound<&M::Insert>(mapclass, "Insert", &MapPointers[5]),
				  Bound<&M::InsertNew>(mapclass, "InsertNew", &MapPointers[6]),
				  Bound<&M::Remove>(mapclass, "Remove", &MapPointers[7]),
				  Bound<&M::Clear>(mapclass, "Clear", &MapPointers[8]),
				  Bound<&M::Copy>(mapclass, "Copy", &MapPointers[9]),
				  Bound<&M::Move>(mapclass, "Move", &MapPointers[10]),
				  Bound<&M::Swap>(mapclass, "Swap", &MapPointers[11]),
			  },
			  Iterator{
				  Bound<&I::Init>(iteratorclass, "Init", &IteratorPointers[0]),
				  Bound<&I::ReInit>(iteratorclass, "ReInit", &IteratorPointers[1]),
				  Bound<&I::Valid>(iteratorclass, "Valid", &IteratorPointers[2]),
				  Bound<&I::Next>(iteratorclass, "Next", &IteratorPointers[3]),
				  Bound<I::GetKeyForm()>(iteratorclass, "GetKey", &IteratorPointers[4]),
				  Bound<I::GetValueForm()>(iteratorclass, "GetValue", &IteratorPointers[5]),
				  Bound<&I::SetValue>(iteratorclass, "SetValue", &IteratorPointers[6]),
			  }
		{
		}
	};
} // namespace

// The link-time table takes one pointer per record.
#define TX_MAP_KIND_RECORDS(kind)                                                                            \
	static TMapRecords<KSMap##kind> MapRecords_##kind("FMap_" #kind, "FMapIterator_" #kind);                 \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Map[0]);                                                         \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Map[1]);                                                         \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Map[2]);                                                         \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Map[3]);                                                         \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Map[4]);                                                         \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Map[5]);                                                         \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Map[6]);                                                         \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Map[7]);                                                         \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Map[8]);                                                         \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Map[9]);                                                         \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Map[10]);                                                        \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Map[11]);                                                        \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Iterator[0]);                                                    \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Iterator[1]);                                                    \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Iterator[2]);                                                    \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Iterator[3]);                                                    \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Iterator[4]);                                                    \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Iterator[5]);                                                    \
	TX_REGISTER_IN(areg, &MapRecords_##kind.Iterator[6])

TX_MAP_KIND_RECORDS(I32_I8);
TX_MAP_KIND_RECORDS(I32_I16);
TX_MAP_KIND_RECORDS(I32_I32);
TX_MAP_KIND_RECORDS(I32_F32);
TX_MAP_KIND_RECORDS(I32_F64);
TX_MAP_KIND_RECORDS(I32_Obj);
TX_MAP_KIND_RECORDS(I32_Ptr);
TX_MAP_KIND_RECORDS(I32_Str);
TX_MAP_KIND_RECORDS(Str_I8);
TX_MAP_KIND_RECORDS(Str_I16);
TX_MAP_KIND_RECORDS(Str_I32);
TX_MAP_KIND_RECORDS(Str_F32);
TX_MAP_KIND_RECORDS(Str_F64);
TX_MAP_KIND_RECORDS(Str_Obj);
TX_MAP_KIND_RECORDS(Str_Ptr);
TX_MAP_KIND_RECORDS(Str_Str);
