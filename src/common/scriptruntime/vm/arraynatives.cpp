// The natives of the script dynamic arrays: the fourteen methods of every element kind
// (FDynArray_I8 ... FDynArray_String) plus PushV for the int and string kinds, and each kind's
// Size field. An array value is a TDynArray of the kind's element (the layout of
// KSDynArrayValue, containertypes.h), so the operations are TDynArray's own wherever they agree.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "containertypes.h"
#include "dobject.h"
#include "collector.h"
#include "tarray.h"
#include "vmconvert.h"
#include "vmerrors.h"
#include "vmnatives.h"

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
	// type; FromSlot reads it from a VM argument slot; Prepare makes it an element.
	template <class E, class A> struct FPlainKind
	{
		using Elem = E;
		using Arg = A;
		static constexpr bool IsObject = false;
		static Elem Prepare(Arg v) { return Elem(v); }
	};

	struct KindI8 : FPlainKind<int8_t, int>
	{
		static int FromSlot(const VMValue &v) { return v.i; }
	};
	struct KindI16 : FPlainKind<int16_t, int>
	{
		static int FromSlot(const VMValue &v) { return v.i; }
	};
	struct KindI32 : FPlainKind<int32_t, int>
	{
		static int FromSlot(const VMValue &v) { return v.i; }
	};
	// Values are rounded to single precision before they are stored or compared, so Find sees
	// the same float the array holds.
	struct KindF32 : FPlainKind<float, double>
	{
		static double FromSlot(const VMValue &v) { return v.f; }
	};
	struct KindF64 : FPlainKind<double, double>
	{
		static double FromSlot(const VMValue &v) { return v.f; }
	};
	struct KindPtr : FPlainKind<void *, void *>
	{
		static void *FromSlot(const VMValue &v) { return v.a; }
	};
	struct KindObj : FPlainKind<DObject *, DObject *>
	{
		static constexpr bool IsObject = true;
		static DObject *FromSlot(const VMValue &v) { return static_cast<DObject *>(v.a); }
	};
	struct KindString
	{
		using Elem = FString;
		using Arg = const FString &;
		static constexpr bool IsObject = false;
		static const FString &FromSlot(const VMValue &v) { return *v.sp; }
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

		static void Copy(Array *self, Array *other)
		{
			BarrierAll(other);
			*self = *other; // exact size, nothing when other is self
		}

		static void Move(Array *self, Array *other)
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

		static void Append(Array *self, Array *other)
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

		// ---- VM wrappers ----

		static int VMCopy(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			NATIVE_PARAM_POINTER(other, Array);
			Copy(self, other);
			return 0;
		}

		static int VMMove(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			NATIVE_PARAM_POINTER(other, Array);
			Move(self, other);
			return 0;
		}

		static int VMAppend(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			NATIVE_PARAM_POINTER(other, Array);
			Append(self, other);
			return 0;
		}

		static int VMFind(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			NATIVE_RETURN_INT(Find(self, K::FromSlot(param[1])));
		}

		static int VMPush(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			NATIVE_RETURN_INT(Push(self, K::FromSlot(param[1])));
		}

		static int VMPop(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			NATIVE_RETURN_BOOL(Pop(self));
		}

		static int VMDelete(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			NATIVE_PARAM_UINT(index);
			NATIVE_PARAM_INT(count);
			Delete(self, index, count);
			return 0;
		}

		static int VMInsert(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			NATIVE_PARAM_UINT(index);
			Insert(self, index, K::FromSlot(param[2]));
			return 0;
		}

		static int VMShrinkToFit(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			ShrinkToFit(self);
			return 0;
		}

		static int VMGrow(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			NATIVE_PARAM_UINT(amount);
			Grow(self, amount);
			return 0;
		}

		static int VMResize(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			NATIVE_PARAM_UINT(size);
			Resize(self, size);
			return 0;
		}

		static int VMReserve(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			NATIVE_PARAM_UINT(amount);
			NATIVE_RETURN_INT(Reserve(self, amount));
		}

		static int VMMax(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			NATIVE_RETURN_INT(Max(self));
		}

		static int VMClear(NATIVE_ARGS)
		{
			NATIVE_PARAM_SELF_PROLOGUE(Array);
			Clear(self);
			return 0;
		}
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

#define DEFINE_DYNARRAY_METHOD(kind, name)                                                                   \
	DEFINE_NATIVE_FUNCTION_DIRECT(FDynArray_##kind, name, Ops##kind::name)                                   \
	{                                                                                                        \
		return Ops##kind::VM##name(param, numparam, ret, numret);                                            \
	}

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
DEFINE_NATIVE_FUNCTION(FDynArray_I32, PushV)
{
	NATIVE_PARAM_SELF_PROLOGUE(TDynArray<int32_t>);
	NATIVE_PARAM_VA_TYPES(types);
	for (int i = 1; i < numparam - 1; i++)
	{
		switch (types[i])
		{
		case REGT_INT:
			self->Push(param[i].i);
			break;
		case REGT_FLOAT:
			self->Push(VMDoubleToInt(param[i].f));
			break;
		default:
			ThrowAbortException(X_OTHER, "Invalid parameter in pushv, int expected");
		}
	}
	NATIVE_RETURN_INT(int(self->Count) - 1);
}

DEFINE_NATIVE_FUNCTION(FDynArray_String, PushV)
{
	NATIVE_PARAM_SELF_PROLOGUE(TDynArray<FString>);
	NATIVE_PARAM_VA_TYPES(types);
	for (int i = 1; i < numparam - 1; i++)
	{
		if (types[i] != REGT_STRING)
			ThrowAbortException(X_OTHER, "Invalid parameter in pushv, string expected");
		self->Push(*param[i].sp);
	}
	NATIVE_RETURN_INT(int(self->Count) - 1);
}
