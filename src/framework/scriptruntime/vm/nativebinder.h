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

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/vectors.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"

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
	// by value, a pointer that is checked for null, a narrower integer) has no letter: such a
	// native is called through the converting thunk below, whose signature it then has, or, for
	// the types no thunk converts, always through its VM wrapper.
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

	// ---- the converting thunk: a native whose parameters are not all slot-exact ----
	//
	// Compiled code passes each argument in its VM slot's machine form (a 32-bit integer, a
	// double, a pointer; a vector as one double a component). A native taking a bool, a float, a
	// name, a narrower integer, a string or a vector by value or a not-null pointer gets a thunk
	// of exact machine forms that converts each argument as the wrapper's Read does, checks the
	// not-null pointers in order as the wrapper does, and gives its result back as the wrapper's
	// Store would: so both paths answer alike, and the thunk is what compiled code calls.
	enum class EMachineKind
	{
		Unknown,
		Exact,
		Bool,
		Integer, // a narrower integer or an enum not 32 bits wide
		Name,
		Float,
		StringByValue,
		NotNull,
		Vector2,
		Vector3,
	};
	template <class P> constexpr EMachineKind MachineKindOf()
	{
		using B = Bare<P>;
		if constexpr (DirectLetter<P>() != 0)
			return EMachineKind::Exact;
		else if constexpr (IsResult<B>::value || IsVarArgs<P>)
			return EMachineKind::Unknown;
		else if constexpr (std::is_same_v<B, bool>)
			return EMachineKind::Bool;
		else if constexpr ((std::is_integral_v<B> && sizeof(B) <= 4) || std::is_enum_v<B>)
			return EMachineKind::Integer;
		else if constexpr (std::is_same_v<B, FName>)
			return EMachineKind::Name;
		else if constexpr (std::is_same_v<B, float>)
			return EMachineKind::Float;
		else if constexpr (std::is_same_v<B, FString> &&
		                   (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>))
			return EMachineKind::StringByValue;
		else if constexpr (IsNotNull<B>::value)
			return EMachineKind::NotNull;
		else if constexpr (std::is_same_v<B, DVector2> &&
		                   (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>))
			return EMachineKind::Vector2;
		else if constexpr (std::is_same_v<B, DVector3> &&
		                   (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>))
			return EMachineKind::Vector3;
		else
			return EMachineKind::Unknown;
	}

	// The machine forms one parameter takes, as a tuple of types.
	template <class P, EMachineKind K = MachineKindOf<P>()> struct TMachineForms
	{
		using Type = std::tuple<>;
	};
	template <class P> struct TMachineForms<P, EMachineKind::Exact>
	{
		using Type = std::tuple<P>;
	};
	template <class P> struct TMachineForms<P, EMachineKind::Bool>
	{
		using Type = std::tuple<int>;
	};
	template <class P> struct TMachineForms<P, EMachineKind::Integer>
	{
		using Type = std::tuple<int>;
	};
	template <class P> struct TMachineForms<P, EMachineKind::Name>
	{
		using Type = std::tuple<int>;
	};
	template <class P> struct TMachineForms<P, EMachineKind::Float>
	{
		using Type = std::tuple<double>;
	};
	template <class P> struct TMachineForms<P, EMachineKind::StringByValue>
	{
		using Type = std::tuple<const FString *>;
	};
	template <class P> struct TMachineForms<P, EMachineKind::NotNull>
	{
		using Type = std::tuple<void *>;
	};
	template <class P> struct TMachineForms<P, EMachineKind::Vector2>
	{
		using Type = std::tuple<double, double>;
	};
	template <class P> struct TMachineForms<P, EMachineKind::Vector3>
	{
		using Type = std::tuple<double, double, double>;
	};

	// How a result comes back: in the machine return register (converted if need be), or, for a
	// string or a vector, through one more pointer before the other results, as compiled code
	// passes a first result it cannot take in a register.
	template <class R> constexpr bool ReturnsThroughPointer()
	{
		return std::is_same_v<R, FString> || std::is_same_v<R, DVector2> || std::is_same_v<R, DVector3>;
	}
	template <class R> constexpr bool ReturnConvertible()
	{
		if constexpr (std::is_void_v<R>)
			return true;
		else if constexpr (std::is_integral_v<R>)
			return sizeof(R) <= 4;
		else
			return DirectReturnLetter<R>() != 0 || ReturnsThroughPointer<R>() || std::is_same_v<R, float> ||
			       std::is_same_v<R, FName> || std::is_enum_v<R>;
	}
	template <class R> struct TMachineReturn
	{
		using Type =
		    std::conditional_t<ReturnsThroughPointer<R>() || std::is_void_v<R>, void,
		                       std::conditional_t<std::is_same_v<R, float>, double,
		                                          std::conditional_t<DirectReturnLetter<R>() != 0, R, int>>>;
	};

	template <class MR, bool HasSelf, class Forms> struct TSignatureOfForms;
	template <class MR, bool HasSelf, class... M> struct TSignatureOfForms<MR, HasSelf, std::tuple<M...>>
	{
		using Type = TDirectSignature<MR, HasSelf, M...>;
	};

	template <class Impl, class MR, class Forms> struct TThunkEntry;
	template <class Impl, class MR, class... M> struct TThunkEntry<Impl, MR, std::tuple<M...>>
	{
		static MR Call(M... m) { return Impl::Run(std::forward_as_tuple(m...)); }
	};

	template <class R, bool HasSelf, class... P> struct TThunk
	{
		static constexpr size_t Count = sizeof...(P);
		static constexpr bool Results[Count + 1] = {IsResult<Bare<P>>::value..., false};
		static constexpr size_t Widths[Count + 1] = {std::tuple_size_v<typename TMachineForms<P>::Type>...,
		                                             0};
		static constexpr bool Convertible =
		    ((MachineKindOf<P>() != EMachineKind::Unknown) && ... && true) && ReturnConvertible<R>();
		static constexpr bool ThroughPointer = ReturnsThroughPointer<R>();

		// Where parameter I's machine forms start: after those before it, and after the
		// returned result's pointer for a result parameter.
		static constexpr size_t Offset(size_t i)
		{
			size_t offset = ThroughPointer && Results[i] ? 1 : 0;
			for (size_t k = 0; k < i; k++)
				offset += Widths[k];
			return offset;
		}
		static constexpr size_t ArgumentWidth()
		{
			size_t width = 0;
			for (size_t k = 0; k < Count; k++)
				width += Results[k] ? 0 : Widths[k];
			return width;
		}

		using AllForms = decltype(std::tuple_cat(std::declval<typename TMachineForms<P>::Type>()...));
		template <size_t... Before, size_t... After>
		static auto Spliced(std::index_sequence<Before...>, std::index_sequence<After...>)
		    -> std::tuple<std::tuple_element_t<Before, AllForms>..., TNativeResult<R>,
		                  std::tuple_element_t<ArgumentWidth() + After, AllForms>...>;
		using Forms = std::conditional_t<
		    ThroughPointer,
		    decltype(Spliced(std::make_index_sequence<ArgumentWidth()>{},
		                     std::make_index_sequence<std::tuple_size_v<AllForms> - ArgumentWidth()>{})),
		    AllForms>;
		using MR = typename TMachineReturn<R>::Type;
		using Signature = typename TSignatureOfForms<MR, HasSelf, Forms>::Type;

		// Parameter I from its machine forms: the value itself when exact, else what the
		// wrapper's Read makes of the same slots.
		template <size_t I, class T> static decltype(auto) Arg(T &m)
		{
			using PI = std::tuple_element_t<I, std::tuple<P...>>;
			constexpr size_t at = Offset(I);
			if constexpr (MachineKindOf<PI>() == EMachineKind::Exact)
			{
				return std::get<at>(m);
			}
			else if constexpr (MachineKindOf<PI>() == EMachineKind::Vector2)
			{
				const VMValue slots[2] = {VMValue(std::get<at>(m)), VMValue(std::get<at + 1>(m))};
				return TNativeValue<Bare<PI>>::Read(slots);
			}
			else if constexpr (MachineKindOf<PI>() == EMachineKind::Vector3)
			{
				const VMValue slots[3] = {VMValue(std::get<at>(m)), VMValue(std::get<at + 1>(m)),
				                          VMValue(std::get<at + 2>(m))};
				return TNativeValue<Bare<PI>>::Read(slots);
			}
			else
			{
				const VMValue slot(std::get<at>(m));
				return TNativeValue<Bare<PI>>::Read(&slot);
			}
		}
		// The wrapper's own check of a not-null parameter, on the same slot.
		template <size_t I, class T> static void Check(T &m)
		{
			using PI = std::tuple_element_t<I, std::tuple<P...>>;
			if constexpr (MachineKindOf<PI>() == EMachineKind::NotNull)
			{
				const VMValue slot(static_cast<const void *>(std::get<Offset(I)>(m)));
				TNativeValue<Bare<PI>>::Check(&slot);
			}
		}
		template <class V> static MR Returned(V v)
		{
			if constexpr (std::is_same_v<V, bool>)
				return v ? 1 : 0;
			else if constexpr (std::is_same_v<V, FName>)
				return v.GetIndex();
			else if constexpr (std::is_same_v<V, float>)
				return double(v);
			else
				return static_cast<MR>(v);
		}

		template <R (*Func)(P...)> struct TImpl
		{
			template <class T, size_t... I> static MR Invoke(T &m, std::index_sequence<I...>)
			{
				(Check<I>(m), ...);
				if constexpr (ThroughPointer)
					*std::get<ArgumentWidth()>(m) = Func(Arg<I>(m)...);
				else if constexpr (std::is_void_v<R>)
					Func(Arg<I>(m)...);
				else
					return Returned(Func(Arg<I>(m)...));
			}
			template <class T> static MR Run(T &&m) { return Invoke(m, std::index_sequence_for<P...>{}); }
		};
		template <R (*Func)(P...)> static void *Entry()
		{
			return reinterpret_cast<void *>(&TThunkEntry<TImpl<Func>, MR, Forms>::Call);
		}
	};

	template <auto Func, bool HasSelf> struct TBinder;
	template <class R, class... P, R (*Func)(P...), bool HasSelf> struct TBinder<Func, HasSelf>
	{
		using Wrapper = TWrapper<R, HasSelf, P...>;
		static constexpr bool CanCallDirectly = !Wrapper::Sig::HasVarArgs();
		using Direct = TDirectSignature<R, HasSelf, P...>;
		using Thunk = TThunk<R, HasSelf, P...>;
		static constexpr bool Exact = CanCallDirectly && Direct::Text.Exact;
		static constexpr bool Converted = CanCallDirectly && !Exact && Thunk::Convertible;
		// Null when compiled code must call through the wrapper.
		static constexpr const char *DirectSignature = Exact       ? Direct::Text.Chars
		                                               : Converted ? Thunk::Signature::Text.Chars
		                                                           : nullptr;
		// What compiled code calls by that signature.
		static void *MachineEntry()
		{
			if constexpr (Exact)
				return NativeDirectAddress(Func);
			else if constexpr (Converted)
				return Thunk::template Entry<Func>();
			else
				return nullptr;
		}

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
	                            TNativeMethod<func>::DirectSignature, TNativeMethod<func>::MachineEntry())
#define DEFINE_NATIVE_STATIC(cls, name, func)                                                                \
	DEFINE_NATIVE_RECORD_SIGNED(cls, name, &TNativeStatic<func>::Call,                                       \
	                            NativeBoundDirectAddress<TNativeStatic<func>>(func),                         \
	                            TNativeStatic<func>::DirectSignature, TNativeStatic<func>::MachineEntry())
#define DEFINE_NATIVE_METHOD_VM_ONLY(cls, name, func)                                                        \
	DEFINE_NATIVE_RECORD(cls, name, &TNativeMethod<func>::Call, nullptr)
#define DEFINE_NATIVE_STATIC_VM_ONLY(cls, name, func)                                                        \
	DEFINE_NATIVE_RECORD(cls, name, &TNativeStatic<func>::Call, nullptr)
