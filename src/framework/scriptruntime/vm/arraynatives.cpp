// The natives of the script dynamic arrays: the fourteen methods of every element kind
// (FDynArray_I8 ... FDynArray_String) plus PushV for the int and string kinds, and each kind's
// Size field. An array value is a TDynArray of the kind's element (the layout of
// KSDynArrayValue, containertypes.h), so the operations are TDynArray's own wherever they agree.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/dynarray.h"
#include "framework/scriptruntime/vm/vmconvert.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	// Element counts the arrays accept from scripts. A negative amount or size arrives as a huge
	// unsigned number; beyond this it is an error of the script rather than a wrapped count.
	constexpr uint64_t MaxArrayElements = 0x7FFFFFFF;

	void CheckArraySize(uint64_t needed)
	{
		if (needed > MaxArrayElements)
		{
			ThrowAbortException(X_OTHER, "Requested array size %llu is too large.",
			                    (unsigned long long)needed);
		}
	}

	// How one kind stores, receives and compares its elements. Arg is the direct-call parameter
	// type, which also tells the binder how the VM passes it; Prepare makes it an element.
	template <class E, class A> struct FPlainKind
	{
		using Elem = E;
		using Arg = A;
		static constexpr bool IsObject = false;
		static Elem Prepare(Arg v) { return Elem(v); }
	};

	struct KindI8 : FPlainKind<int8_t, int>
	{
	};
	struct KindI16 : FPlainKind<int16_t, int>
	{
	};
	struct KindI32 : FPlainKind<int32_t, int>
	{
	};
	// Values are rounded to single precision before they are stored or compared, so Find sees
	// the same float the array holds.
	struct KindF32 : FPlainKind<float, double>
	{
	};
	struct KindF64 : FPlainKind<double, double>
	{
	};
	struct KindPtr : FPlainKind<void *, void *>
	{
	};
	struct KindObj : FPlainKind<DObject *, DObject *>
	{
		static constexpr bool IsObject = true;
	};
	struct KindString
	{
		using Elem = FString;
		using Arg = const FString &;
		static constexpr bool IsObject = false;
		// The caller's string itself: TDynArray copies it safely even when it is an element.
		static const FString &Prepare(const FString &v) { return v; }
	};

	template <class K> struct DynArrayOps
	{
		using Elem = typename K::Elem;
		using Arg = typename K::Arg;
		using Array = TDynArray<Elem>;

		static_assert(sizeof(Array) == sizeof(KSDynArrayValue));
		static_assert(offsetof(Array, Array) == offsetof(KSDynArrayValue, Array));
		static_assert(offsetof(Array, Count) == offsetof(KSDynArrayValue, Count));
		static_assert(offsetof(Array, Most) == offsetof(KSDynArrayValue, Most));

		// An object entering the array while the collector propagates must not stay white.
		static void Barrier(Arg value)
		{
			if constexpr (K::IsObject)
			{
				GC::WriteBarrier(value);
			}
		}

		static void BarrierAll(const Array *source)
		{
			if constexpr (K::IsObject)
			{
				// Outside propagation the barrier does nothing, and a Move should not walk the array.
				if (GC::State != GC::GCS_Propagate) return;
				for (DObject *obj : *source)
				{
					GC::WriteBarrier(obj);
				}
			}
		}

		// ---- direct-call forms ----

		static void Copy(Array *self, TNotNull<Array, "other"> other)
		{
			BarrierAll(other);
			*self = *other; // exact size, nothing when other is self
		}

		static void Move(Array *self, TNotNull<Array, "other"> other)
		{
			BarrierAll(other);
			if (self == other)
			{
				// Moving an array into itself hands its storage to nobody: it ends empty.
				self->Clear();
				M_CheckedFree(self->Array);
				self->Array = nullptr;
				self->Most = 0;
				return;
			}
			*self = static_cast<Array &&>(*other);
		}

		static void Append(Array *self, TNotNull<Array, "other"> other)
		{
			BarrierAll(other);
			CheckArraySize(uint64_t(self->Count) + other->Count);
			self->Append(*other);
		}

		static unsigned Find(Array *self, Arg value) { return self->Find(K::Prepare(value)); }

		static unsigned Push(Array *self, Arg value)
		{
			Barrier(value);
			return self->Push(K::Prepare(value));
		}

		static bool Pop(Array *self) { return self->Pop(); }

		// A count whose sum with index wraps past Count deletes to the end; one that is 0 or
		// negative after that deletes nothing.
		static void Delete(Array *self, unsigned index, int count)
		{
			if (index >= self->Count) return;
			if (self->Count < index + unsigned(count)) count = int(self->Count - index);
			if (count <= 0) return;
			self->Delete(index, unsigned(count));
		}

		static void Insert(Array *self, unsigned index, Arg value)
		{
			Barrier(value);
			CheckArraySize(index < self->Count ? uint64_t(self->Count) + 1 : uint64_t(index) + 1);
			self->Insert(index, K::Prepare(value));
		}

		static void ShrinkToFit(Array *self) { self->ShrinkToFit(); }

		static void Grow(Array *self, unsigned amount)
		{
			CheckArraySize(uint64_t(self->Count) + amount);
			self->Grow(amount);
		}

		static void Resize(Array *self, unsigned size)
		{
			CheckArraySize(size);
			self->Resize(size);
		}

		static unsigned Reserve(Array *self, unsigned amount)
		{
			CheckArraySize(uint64_t(self->Count) + amount);
			unsigned first = self->Reserve(amount);
			if constexpr (K::IsObject)
			{
				for (unsigned i = first; i < self->Count; i++)
					(*self)[i] = nullptr;
			}
			return first;
		}

		static unsigned Max(Array *self) { return self->Most; }

		static void Clear(Array *self) { self->Clear(); }
	};

	using OpsI8 = DynArrayOps<KindI8>;
	using OpsI16 = DynArrayOps<KindI16>;
	using OpsI32 = DynArrayOps<KindI32>;
	using OpsF32 = DynArrayOps<KindF32>;
	using OpsF64 = DynArrayOps<KindF64>;
	using OpsPtr = DynArrayOps<KindPtr>;
	using OpsObj = DynArrayOps<KindObj>;
	using OpsString = DynArrayOps<KindString>;
} // namespace

#define DEFINE_DYNARRAY_METHOD(kind, name) DEFINE_NATIVE_METHOD(FDynArray_##kind, name, Ops##kind::name);

#define DEFINE_DYNARRAY_NATIVES(kind)                                                                        \
	DEFINE_DYNARRAY_METHOD(kind, Copy)                                                                       \
	DEFINE_DYNARRAY_METHOD(kind, Move)                                                                       \
	DEFINE_DYNARRAY_METHOD(kind, Append)                                                                     \
	DEFINE_DYNARRAY_METHOD(kind, Find)                                                                       \
	DEFINE_DYNARRAY_METHOD(kind, Push)                                                                       \
	DEFINE_DYNARRAY_METHOD(kind, Pop)                                                                        \
	DEFINE_DYNARRAY_METHOD(kind, Delete)                                                                     \
	DEFINE_DYNARRAY_METHOD(kind, Insert)                                                                     \
	DEFINE_DYNARRAY_METHOD(kind, ShrinkToFit)                                                                \
	DEFINE_DYNARRAY_METHOD(kind, Grow)                                                                       \
	DEFINE_DYNARRAY_METHOD(kind, Resize)                                                                     \
	DEFINE_DYNARRAY_METHOD(kind, Reserve)                                                                    \
	DEFINE_DYNARRAY_METHOD(kind, Max)                                                                        \
	DEFINE_DYNARRAY_METHOD(kind, Clear)                                                                      \
	DEFINE_NATIVE_FIELD_NAMED_X(ADynArray_##kind, KSDynArrayValue, Count, Size);

DEFINE_DYNARRAY_NATIVES(I8)
DEFINE_DYNARRAY_NATIVES(I16)
DEFINE_DYNARRAY_NATIVES(I32)
DEFINE_DYNARRAY_NATIVES(F32)
DEFINE_DYNARRAY_NATIVES(F64)
DEFINE_DYNARRAY_NATIVES(Ptr)
DEFINE_DYNARRAY_NATIVES(Obj)
DEFINE_DYNARRAY_NATIVES(String)

// PushV(values..., type list): each value appended in turn; a value of the wrong register type
// aborts, leaving the ones before it appended. The result is the index of the last element.
static int DynArrayI32_PushV(TDynArray<int32_t> *self, FNativeVarArgs values)
{
	const uint8_t *types = values.Types();
	for (int i = values.First; i < values.Count - 1; i++)
	{
		switch (types[i])
		{
		case REGT_INT:
			self->Push(values.Params[i].i);
			break;
		case REGT_FLOAT:
			self->Push(VMDoubleToInt(values.Params[i].f));
			break;
		default:
			ThrowAbortException(X_OTHER, "Invalid parameter in pushv, int expected");
		}
	}
	return int(self->Count) - 1;
}

static int DynArrayString_PushV(TDynArray<FString> *self, FNativeVarArgs values)
{
	const uint8_t *types = values.Types();
	for (int i = values.First; i < values.Count - 1; i++)
	{
		if (types[i] != REGT_STRING)
			ThrowAbortException(X_OTHER, "Invalid parameter in pushv, string expected");
		self->Push(*values.Params[i].sp);
	}
	return int(self->Count) - 1;
}

DEFINE_NATIVE_METHOD_VM_ONLY(FDynArray_I32, PushV, DynArrayI32_PushV);
DEFINE_NATIVE_METHOD_VM_ONLY(FDynArray_String, PushV, DynArrayString_PushV);
