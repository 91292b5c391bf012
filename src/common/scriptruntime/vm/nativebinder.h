// The native binder: a script-callable native is written once, as its direct-call function, and
// its VM wrapper is generated from that function's C++ signature. TNativeValue says how each C++
// type crosses the VM's argument slots and result slots; the DEFINE_NATIVE_METHOD family below
// places the record in the link-time table through DEFINE_NATIVE_RECORD of vmnatives.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/utility/fstring.h"
#include "common/utility/name.h"
#include "common/utility/vectors.h"
#include "common/scriptruntime/vm/vm.h"
#include "common/scriptruntime/vm/vmerrors.h"
#include "common/scriptruntime/vm/vmnatives.h"

// ---------------------------------------------------------------------------------------------
// Declaring a native
//
//   static int String_IndexOf(FString *self, const FString &substring, int start) { ... }
//   DEFINE_NATIVE_METHOD(FStringStruct, IndexOf, String_IndexOf);
//
// Parameters are read in declaration order; a method's first parameter is the implicit self,
// which must not be null ("self" in the null-parameter abort). The result is the return value,
// followed by one more result for each trailing TNativeResult parameter: that is how the direct
// form hands back strings (the spare result-string pointer), vectors and second results.
//
//   DEFINE_NATIVE_METHOD(cls, name, func)          self first, direct form registered
//   DEFINE_NATIVE_STATIC(cls, name, func)          no self, direct form registered
//   DEFINE_NATIVE_METHOD_VM_ONLY(cls, name, func)  as above, without a direct form
//   DEFINE_NATIVE_STATIC_VM_ONLY(cls, name, func)
//
// A type the table below does not know fails to compile; a later library teaches the binder its
// own kinds (a colour, a sound id) by specialising TNativeValue beside the type.
// ---------------------------------------------------------------------------------------------

// A result the direct form writes through a pointer. It is one pointer wide and trivially
// copyable, so the direct form's machine signature is that of a plain T*.
template <class T> class TNativeResult
{
public:
	using ValueType = T;
	explicit TNativeResult(T *location) : Location(location) {}
	T &operator*() const { return *Location; }
	T *operator->() const { return Location; }

private:
	T *Location;
};

// The quoted parameter name a null-parameter abort shows, made at compile time.
template <size_t N> struct TNativeParamName
{
	char Quoted[N + 2] = {};
	constexpr TNativeParamName(const char (&name)[N])
	{
		Quoted[0] = '"';
		for (size_t i = 0; i + 1 < N; i++)
			Quoted[i + 1] = name[i];
		Quoted[N] = '"';
		Quoted[N + 1] = 0;
	}
};

// A pointer argument that must not be null: the wrapper aborts with its name before the call.
// One pointer wide, like TNativeResult, so the direct form takes it as a T*.
template <class T, TNativeParamName Name> class TNotNull
{
public:
	using PointeeType = T;
	static constexpr const char *QuotedName = Name.Quoted;
	explicit TNotNull(T *pointer) : Pointer(pointer) {}
	operator T *() const { return Pointer; }
	T *operator->() const { return Pointer; }
	T &operator*() const { return *Pointer; }
	T *Get() const { return Pointer; }

private:
	T *Pointer;
};

// The variadic tail of a native: the remaining argument slots and the register-type list the
// call emitter appends as the last slot. Only VM wrappers receive it.
struct FNativeVarArgs
{
	VMValue *Params;
	int Count; // every slot of the call, the type list included
	int First; // the first variadic slot
	const uint8_t *Types() const { return static_cast<const uint8_t *>(Params[Count - 1].a); }
};

// ---- how a C++ type crosses the VM: Slots argument slots read by Read, a result stored by Store ----

template <class T, class Enable = void> struct TNativeValue;

// Integers of up to 32 bits and enums travel in the low 32 bits of an int slot; a wider integer
// has no VM kind and fails to compile rather than lose its high bits.
template <class T>
struct TNativeValue<T,
                    std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 4) ||
                                     std::is_enum_v<T>>>
{
	static constexpr int Slots = 1;
	static T Read(const VMValue *slot) { return static_cast<T>(slot->i); }
	static void Store(const VMReturn &ret, T v) { ret.SetInt(static_cast<int>(v)); }
};

template <> struct TNativeValue<bool>
{
	static constexpr int Slots = 1;
	static bool Read(const VMValue *slot) { return slot->i != 0; }
	static void Store(const VMReturn &ret, bool v) { ret.SetInt(v ? 1 : 0); }
};

// A name is its 32-bit index.
template <> struct TNativeValue<FName>
{
	static constexpr int Slots = 1;
	static FName Read(const VMValue *slot) { return FName(ENamedName(slot->i)); }
	static void Store(const VMReturn &ret, FName v) { ret.SetInt(v.GetIndex()); }
};

template <> struct TNativeValue<double>
{
	static constexpr int Slots = 1;
	static double Read(const VMValue *slot) { return slot->f; }
	static void Store(const VMReturn &ret, double v) { ret.SetFloat(v); }
};

template <> struct TNativeValue<float>
{
	static constexpr int Slots = 1;
	static float Read(const VMValue *slot) { return float(slot->f); }
	static void Store(const VMReturn &ret, float v) { ret.SetFloat(double(v)); }
};

// A string argument is the caller's FString; a string result is assigned into the caller's.
template <> struct TNativeValue<FString>
{
	static constexpr int Slots = 1;
	static const FString &Read(const VMValue *slot) { return *slot->sp; }
	static void Store(const VMReturn &ret, const FString &v) { ret.SetString(v); }
};

// A C string would travel as a bare pointer where scripts expect a String: declare FString.
template <> struct TNativeValue<const char *>;
template <> struct TNativeValue<char *>;

// Objects, structs, classes and the addresses of out arguments: one pointer slot.
template <class T> struct TNativeValue<T *>
{
	static constexpr int Slots = 1;
	static T *Read(const VMValue *slot) { return static_cast<T *>(slot->a); }
	static void Store(const VMReturn &ret, T *v)
	{
		ret.SetPointer(const_cast<void *>(static_cast<const void *>(v)));
	}
};

template <class T, TNativeParamName Name> struct TNativeValue<TNotNull<T, Name>>
{
	static constexpr int Slots = 1;
	static TNotNull<T, Name> Read(const VMValue *slot)
	{
		return TNotNull<T, Name>(static_cast<T *>(slot->a));
	}
	static void Check(const VMValue *slot)
	{
		if (slot->a == nullptr) ThrowNullParamError(TNotNull<T, Name>::QuotedName);
	}
};

// Float vectors: one float slot per component as arguments, one multi-register result.
template <> struct TNativeValue<DVector2>
{
	static constexpr int Slots = 2;
	static DVector2 Read(const VMValue *slot) { return DVector2(slot[0].f, slot[1].f); }
	static void Store(const VMReturn &ret, const DVector2 &v)
	{
		const double d[2] = {v.X, v.Y};
		ret.SetVector(d, 2);
	}
};

template <> struct TNativeValue<DVector3>
{
	static constexpr int Slots = 3;
	static DVector3 Read(const VMValue *slot) { return DVector3(slot[0].f, slot[1].f, slot[2].f); }
	static void Store(const VMReturn &ret, const DVector3 &v)
	{
		const double d[3] = {v.X, v.Y, v.Z};
		ret.SetVector(d, 3);
	}
};

// ---- the wrapper generated from a signature ----

namespace NativeBinding
{
	template <class P> using Bare = std::remove_cvref_t<P>;

	template <class P> struct IsResult : std::false_type
	{
	};
	template <class T> struct IsResult<TNativeResult<T>> : std::true_type
	{
	};

	template <class... P> struct TFirst
	{
		using Type = void;
	};
	template <class P0, class... P> struct TFirst<P0, P...>
	{
		using Type = P0;
	};

	template <class P> constexpr bool IsVarArgs = std::is_same_v<Bare<P>, FNativeVarArgs>;

	template <class P> struct IsNotNull : std::false_type
	{
	};
	template <class T, TNativeParamName Name> struct IsNotNull<TNotNull<T, Name>> : std::true_type
	{
	};

	template <class P> constexpr int SlotsOf()
	{
		if constexpr (IsResult<Bare<P>>::value || IsVarArgs<P>)
			return 0;
		else
			return TNativeValue<Bare<P>>::Slots;
	}

	// Where a result parameter's value lives during the call; nothing for the others.
	struct FNoStorage
	{
	};
	template <class P, bool = IsResult<Bare<P>>::value> struct TStorage
	{
		using Type = FNoStorage;
	};
	template <class P> struct TStorage<P, true>
	{
		using Type = typename Bare<P>::ValueType;
	};

	template <class R, bool HasSelf, class... P> struct TSignature
	{
		static constexpr size_t Count = sizeof...(P);
		static constexpr bool Results[Count + 1] = {IsResult<Bare<P>>::value..., false};
		static constexpr bool VarArgs[Count + 1] = {IsVarArgs<P>..., false};
		static constexpr int Slots[Count + 1] = {SlotsOf<P>()..., 0};

		static constexpr int Offset(size_t i)
		{
			int offset = 0;
			for (size_t k = 0; k < i; k++)
				offset += Slots[k];
			return offset;
		}

		static constexpr bool ResultsTrail()
		{
			bool seen = false;
			for (size_t k = 0; k < Count; k++)
			{
				if (Results[k])
					seen = true;
				else if (seen)
					return false;
			}
			return true;
		}

		static constexpr bool VarArgsLast()
		{
			for (size_t k = 0; k < Count; k++)
			{
				if (VarArgs[k] && k + 1 != Count && !Results[k + 1]) return false;
			}
			return true;
		}

		static constexpr bool HasVarArgs()
		{
			for (size_t k = 0; k < Count; k++)
			{
				if (VarArgs[k]) return true;
			}
			return false;
		}

		static_assert(ResultsTrail(), "TNativeResult parameters come after every argument");
		static_assert(VarArgsLast(), "FNativeVarArgs is the last argument");
		static_assert(!HasSelf || (Count > 0 && std::is_pointer_v<Bare<typename TFirst<P...>::Type>>),
		              "a method's first parameter is its self pointer");
		static_assert(!std::is_reference_v<R>, "results are returned by value");
	};

	template <class R, bool HasSelf, class... P> struct TWrapper
	{
		using Sig = TSignature<R, HasSelf, P...>;
		using Params = std::tuple<P...>;
		using Outputs = std::tuple<typename TStorage<P>::Type...>;

		template <size_t I> using Param = std::tuple_element_t<I, Params>;

		template <size_t I> static void Check(VMValue *param)
		{
			if constexpr (IsNotNull<Bare<Param<I>>>::value)
			{
				TNativeValue<Bare<Param<I>>>::Check(param + Sig::Offset(I));
			}
		}

		template <size_t I> static decltype(auto) Arg(VMValue *param, int numparam, Outputs &outputs)
		{
			using PI = Param<I>;
			if constexpr (IsResult<Bare<PI>>::value)
				return Bare<PI>(&std::get<I>(outputs));
			else if constexpr (IsVarArgs<PI>)
				return FNativeVarArgs{param, numparam, Sig::Offset(I)};
			else
				return TNativeValue<Bare<PI>>::Read(param + Sig::Offset(I));
		}

		// Writes results first..last below numret; returns how many were written.
		template <size_t I = 0> static int StoreOutputs(Outputs &outputs, VMReturn *ret, int numret, int next)
		{
			if constexpr (I == sizeof...(P))
			{
				return next;
			}
			else
			{
				if constexpr (IsResult<Bare<Param<I>>>::value)
				{
					using V = typename Bare<Param<I>>::ValueType;
					if (next >= numret) return next;
					TNativeValue<V>::Store(ret[next], std::get<I>(outputs));
					++next;
				}
				return StoreOutputs<I + 1>(outputs, ret, numret, next);
			}
		}

		template <R (*Func)(P...), size_t... I>
		static int Invoke(std::index_sequence<I...>, VMValue *param, int numparam, VMReturn *ret, int numret)
		{
			if constexpr (HasSelf)
			{
				if (param[0].a == nullptr) ThrowNullParamError("\"self\"");
			}
			(Check<I>(param), ...);
			Outputs outputs{};
			if constexpr (std::is_void_v<R>)
			{
				Func(Arg<I>(param, numparam, outputs)...);
				return StoreOutputs(outputs, ret, numret, 0);
			}
			else
			{
				// The value is computed whether or not the caller asked for it.
				const R result = Func(Arg<I>(param, numparam, outputs)...);
				if (numret < 1) return 0;
				TNativeValue<Bare<R>>::Store(ret[0], result);
				return StoreOutputs(outputs, ret, numret, 1);
			}
		}
	};

	// The direct form's machine signature as compiled script code calls it: 'M' (a method, whose
	// self must not be null) or 'S', one letter per argument slot ('i' a 32-bit integer, 'f' a
	// double, 's' a string by reference, 'v' a pointer), ':', then "ri", "rf" or "rv" for a
	// returned 32-bit integer, double or pointer and one letter per TNativeResult ('i', 'f', 's',
	// 'v', '2' and '3' for the vectors), each passed as a pointer. A type whose
	// machine form is not exactly the VM slot's (bool, float, a name, a vector by value, a string
	// by value, a pointer that is checked for null, a narrower integer) has no letter, and then
	// the native has no signature and is always called through its VM wrapper.
	template <class T> constexpr bool IsWordInteger()
	{
		if constexpr (std::is_enum_v<T>)
			return sizeof(T) == 4;
		else
			return std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) == 4;
	}
	template <class P> constexpr char DirectLetter()
	{
		using B = Bare<P>;
		if constexpr (IsResult<B>::value)
		{
			// Results are upper case here, written after the ':' in lower case.
			using V = typename B::ValueType;
			if constexpr (IsWordInteger<V>())
				return 'I';
			else if constexpr (std::is_same_v<V, double>)
				return 'F';
			else if constexpr (std::is_same_v<V, FString>)
				return 'S';
			else if constexpr (std::is_pointer_v<V>)
				return 'V';
			else if constexpr (std::is_same_v<V, DVector2>)
				return '2';
			else if constexpr (std::is_same_v<V, DVector3>)
				return '3';
			else
				return 0;
		}
		else if constexpr (IsWordInteger<B>())
			return 'i';
		else if constexpr (std::is_same_v<B, double>)
			return 'f';
		else if constexpr (std::is_same_v<B, FString>)
			return std::is_reference_v<P> && std::is_const_v<std::remove_reference_t<P>> ? 's' : 0;
		else if constexpr (std::is_same_v<B, FString *> || std::is_same_v<B, const FString *>)
			return 's';
		else if constexpr (std::is_pointer_v<B>)
			return 'v';
		else
			return 0;
	}
	constexpr bool IsResultLetter(char c)
	{
		return c == 'I' || c == 'F' || c == 'S' || c == 'V' || c == '2' || c == '3';
	}
	template <class R> constexpr char DirectReturnLetter()
	{
		if constexpr (std::is_void_v<R>)
			return '-';
		else if constexpr (IsWordInteger<R>())
			return 'i';
		else if constexpr (std::is_same_v<R, double>)
			return 'f';
		else if constexpr (std::is_pointer_v<R>)
			return 'v';
		else
			return 0;
	}
	template <class R, bool HasSelf, class... P> struct TDirectSignature
	{
		static constexpr size_t Length = sizeof...(P) + 4;
		struct FText
		{
			char Chars[Length + 1] = {};
			bool Exact = true;
		};
		static constexpr FText Make()
		{
			FText text;
			const char letters[] = {DirectLetter<P>()..., 0};
			size_t n = 0;
			text.Chars[n++] = HasSelf ? 'M' : 'S';
			for (size_t k = 0; k < sizeof...(P); k++)
			{
				if (letters[k] == 0) text.Exact = false;
				if (letters[k] != 0 && !IsResultLetter(letters[k])) text.Chars[n++] = letters[k];
			}
			text.Chars[n++] = ':';
			const char r = DirectReturnLetter<R>();
			if (r == 0) text.Exact = false;
			if (r != '-')
			{
				text.Chars[n++] = 'r';
				text.Chars[n++] = r;
			}
			for (size_t k = 0; k < sizeof...(P); k++)
			{
				if (IsResultLetter(letters[k]))
					text.Chars[n++] =
					    letters[k] >= 'A' && letters[k] <= 'Z' ? char(letters[k] - 'A' + 'a') : letters[k];
			}
			text.Chars[n] = 0;
			return text;
		}
		static constexpr FText Text = Make();
	};

	template <auto Func, bool HasSelf> struct TBinder;
	template <class R, class... P, R (*Func)(P...), bool HasSelf> struct TBinder<Func, HasSelf>
	{
		using Wrapper = TWrapper<R, HasSelf, P...>;
		static constexpr bool CanCallDirectly = !Wrapper::Sig::HasVarArgs();
		using Direct = TDirectSignature<R, HasSelf, P...>;
		// Null when compiled code must not call the direct form itself.
		static constexpr const char *DirectSignature =
		    CanCallDirectly && Direct::Text.Exact ? Direct::Text.Chars : nullptr;

		static int Call(VMValue *param, int numparam, VMReturn *ret, int numret)
		{
			return Wrapper::template Invoke<Func>(std::index_sequence_for<P...>{}, param, numparam, ret,
			                                      numret);
		}
	};
} // namespace NativeBinding

// The VM wrapper of a method (self first) and of a static native.
template <auto Func> struct TNativeMethod : NativeBinding::TBinder<Func, true>
{
};
template <auto Func> struct TNativeStatic : NativeBinding::TBinder<Func, false>
{
};

template <class Binder, class F> inline void *NativeBoundDirectAddress(F *func)
{
	static_assert(Binder::CanCallDirectly, "a variadic native has no direct-call form");
	return NativeDirectAddress(func);
}

#define DEFINE_NATIVE_METHOD(cls, name, func)                                                                \
	DEFINE_NATIVE_RECORD_SIGNED(cls, name, &TNativeMethod<func>::Call,                                       \
	                            NativeBoundDirectAddress<TNativeMethod<func>>(func),                         \
	                            TNativeMethod<func>::DirectSignature)
#define DEFINE_NATIVE_STATIC(cls, name, func)                                                                \
	DEFINE_NATIVE_RECORD_SIGNED(cls, name, &TNativeStatic<func>::Call,                                       \
	                            NativeBoundDirectAddress<TNativeStatic<func>>(func),                         \
	                            TNativeStatic<func>::DirectSignature)
#define DEFINE_NATIVE_METHOD_VM_ONLY(cls, name, func)                                                        \
	DEFINE_NATIVE_RECORD(cls, name, &TNativeMethod<func>::Call, nullptr)
#define DEFINE_NATIVE_STATIC_VM_ONLY(cls, name, func)                                                        \
	DEFINE_NATIVE_RECORD(cls, name, &TNativeStatic<func>::Call, nullptr)
