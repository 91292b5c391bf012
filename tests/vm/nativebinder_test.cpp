// Tests of the native binder: natives declared only by their direct-call signature get a VM
// wrapper that reads every parameter kind from the right slots, checks self and the not-null
// arguments, writes the results the caller asked for (return value, then trailing results), and
// a record whose direct-call address is the function itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/scriptruntime/vm/nativebinder.h"
#include "testscope.h"
#include "vmtest_abort.h"

namespace
{
	enum class EBinderKind
	{
		Zero,
		One,
		Two
	};

	struct FBinderThing
	{
		int Tag;
	};

	// What the last call received, written as text so a table can compare it.
	std::string Received;

	int BinderKinds(FBinderThing *self, int i, unsigned u, bool b, double d, float f, FName n,
	                const FString &s, FBinderThing *p, EBinderKind e, DVector2 v2, const DVector3 &v3)
	{
		FString log;
		log.Format("self=%d i=%d u=%u b=%d d=%g f=%g n=%s s=%s p=%d e=%d v2=%g,%g v3=%g,%g,%g", self->Tag, i,
		           u, int(b), d, double(f), n.GetChars(), s.GetText(), p != nullptr ? p->Tag : -1, int(e),
		           v2.X, v2.Y, v3.X, v3.Y, v3.Z);
		Received = log.GetText();
		return i + 1;
	}

	int BinderSum(int a, int b)
	{
		return a + b;
	}

	int BinderPair(int x, TNativeResult<int> second)
	{
		*second = x * 3;
		return x * 2;
	}

	void BinderGreet(const FString &who, TNativeResult<FString> greeting)
	{
		*greeting = FString("hello ") + who;
	}

	DVector2 BinderHalves(DVector2 v, TNativeResult<DVector3> lifted, TNativeResult<double> length)
	{
		*lifted = DVector3(v.X, v.Y, 1);
		*length = v.Length();
		return v * 0.5;
	}

	bool BinderIsOdd(int v)
	{
		return (v & 1) != 0;
	}

	FBinderThing *BinderEcho(FBinderThing *thing)
	{
		return thing;
	}

	FName BinderNameOf(int index)
	{
		return index == 0 ? FName(NAME_None) : FName("BinderProbe");
	}

	void BinderTouch(FBinderThing *self, TNotNull<FBinderThing, "thing"> thing, int tag)
	{
		thing->Tag = tag;
		self->Tag = tag + 1;
	}

	// Counts the variadic slots and lists their register types.
	int BinderCount(FBinderThing *, FNativeVarArgs args)
	{
		std::string types;
		for (int i = args.First; i < args.Count - 1; i++)
			types += char('0' + args.Types()[i]);
		Received = types;
		return args.Count - 1 - args.First;
	}
} // namespace

DEFINE_NATIVE_METHOD(FBinderTest, Kinds, BinderKinds);
DEFINE_NATIVE_STATIC(FBinderTest, Sum, BinderSum);
DEFINE_NATIVE_STATIC(FBinderTest, Pair, BinderPair);
DEFINE_NATIVE_STATIC(FBinderTest, Greet, BinderGreet);
DEFINE_NATIVE_STATIC(FBinderTest, Halves, BinderHalves);
DEFINE_NATIVE_STATIC(FBinderTest, IsOdd, BinderIsOdd);
DEFINE_NATIVE_STATIC(FBinderTest, Echo, BinderEcho);
DEFINE_NATIVE_STATIC_VM_ONLY(FBinderTest, NameOf, BinderNameOf);
DEFINE_NATIVE_METHOD(FBinderTest, Touch, BinderTouch);
DEFINE_NATIVE_METHOD_VM_ONLY(FBinderTest, Count, BinderCount);

namespace
{
	class NativeBinder : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }
	};

	const AFuncDesc *Record(const char *name)
	{
		for (const AFuncDesc &d : NativeFunctionTable)
		{
			if (!strcmp(d.ClassName, "FBinderTest") && !strcmp(d.FuncName, name)) return &d;
		}
		return nullptr;
	}

	// The message of the abort a call through VMCall raises ("" for none). The native entry
	// prints an abort's message as it passes, so the text is read where the VM first sees it.
	std::string AbortOfCall(VMFunction *func, std::vector<VMValue> params)
	{
		return AbortOf([&] { VMCall(func, params.data(), int(params.size()), nullptr, 0); });
	}

	// Through the native entry, as the interpreter and the JIT reach a native.
	int Enter(VMFunction *func, std::vector<VMValue> params, VMReturn *ret, int numret)
	{
		return func->EntryPoint(func, params.data(), int(params.size()), ret, numret);
	}
} // namespace

TEST_F(NativeBinder, EveryParameterKindIsReadFromItsSlots)
{
	FBinderThing self = {7}, other = {12};
	FString text = "abc";
	const FName name("BinderProbe");
	struct Case
	{
		std::vector<VMValue> params;
		const char *received;
	};
	// A bool is any non-zero int; an unsigned is the slot's bits; a float is narrowed.
	const Case cases[] = {
	    {{&self, 5, -1, 1, 2.5, 0.1, name.GetIndex(), &text, &other, 2, 1.5, -2.0, 3.0, 4.0, 5.0},
	     "self=7 i=5 u=4294967295 b=1 d=2.5 f=0.1 n=BinderProbe s=abc p=12 e=2 v2=1.5,-2 v3=3,4,5"},
	    {{&self, -3, 7, 256, -0.0, 0.25, int(NAME_None), &text, nullptr, 0, 0.0, 0.0, 0.0, 0.0, 0.0},
	     "self=7 i=-3 u=7 b=1 d=-0 f=0.25 n=None s=abc p=-1 e=0 v2=0,0 v3=0,0,0"},
	};
	for (const Case &c : cases)
	{
		int result = -1;
		VMReturn ret(&result);
		std::vector<VMValue> params = c.params;
		EXPECT_EQ(VMCall(FBinderTest_Kinds_VMPtr, params.data(), int(params.size()), &ret, 1), 1);
		EXPECT_EQ(Received, c.received);
		EXPECT_EQ(result, params[1].i + 1);
	}
}

TEST_F(NativeBinder, NullSelfAndNotNullArgumentsAbortWithTheirNames)
{
	FBinderThing self = {1}, thing = {2};
	EXPECT_EQ(Enter(FBinderTest_Touch_VMPtr, {&self, &thing, 40}, nullptr, 0), 0);
	EXPECT_EQ(thing.Tag, 40);
	EXPECT_EQ(self.Tag, 41);

	const std::string noself = AbortOfCall(FBinderTest_Touch_VMPtr, {nullptr, &thing, 1});
	EXPECT_NE(noself.find("In function parameter \"self\""), std::string::npos) << noself;
	// self is checked before the arguments.
	const std::string both = AbortOfCall(FBinderTest_Touch_VMPtr, {nullptr, nullptr, 1});
	EXPECT_NE(both.find("\"self\""), std::string::npos) << both;
	const std::string nothing = AbortOfCall(FBinderTest_Touch_VMPtr, {&self, nullptr, 1});
	EXPECT_NE(nothing.find("In function parameter \"thing\""), std::string::npos) << nothing;
	EXPECT_EQ(self.Tag, 41); // nothing ran

	// A plain pointer argument may be null.
	void *echoed = &self;
	VMReturn ret(&echoed);
	EXPECT_EQ(Enter(FBinderTest_Echo_VMPtr, {nullptr}, &ret, 1), 1);
	EXPECT_EQ(echoed, nullptr);
}

TEST_F(NativeBinder, ResultsAreWrittenOnlyWhereAsked)
{
	struct Case
	{
		int numret;
		int written;
		int first, second;
	};
	const Case cases[] = {{0, 0, -1, -1}, {1, 1, 14, -1}, {2, 2, 14, 21}, {3, 2, 14, 21}};
	for (const Case &c : cases)
	{
		int first = -1, second = -1, third = -1;
		VMReturn ret[3] = {VMReturn(&first), VMReturn(&second), VMReturn(&third)};
		VMValue arg(7);
		EXPECT_EQ(VMCall(FBinderTest_Pair_VMPtr, &arg, 1, ret, c.numret), c.written) << c.numret;
		EXPECT_EQ(first, c.first) << c.numret;
		EXPECT_EQ(second, c.second) << c.numret;
		EXPECT_EQ(third, -1);
	}

	// A void function whose only result is a trailing one.
	FString who = "world", greeting = "unset";
	VMValue arg(&who);
	VMReturn sret(&greeting);
	EXPECT_EQ(VMCall(FBinderTest_Greet_VMPtr, &arg, 1, &sret, 0), 0);
	EXPECT_STREQ(greeting.GetText(), "unset");
	EXPECT_EQ(VMCall(FBinderTest_Greet_VMPtr, &arg, 1, &sret, 1), 1);
	EXPECT_STREQ(greeting.GetText(), "hello world");
}

TEST_F(NativeBinder, VectorBoolPointerAndNameResults)
{
	double half[2] = {}, lifted[3] = {}, length = 0;
	VMReturn ret[3] = {VMReturn(half), VMReturn(lifted), VMReturn(&length)};
	VMValue v[2] = {VMValue(3.0), VMValue(4.0)};
	EXPECT_EQ(VMCall(FBinderTest_Halves_VMPtr, v, 2, ret, 3), 3);
	EXPECT_EQ(half[0], 1.5);
	EXPECT_EQ(half[1], 2.0);
	EXPECT_EQ(lifted[0], 3.0);
	EXPECT_EQ(lifted[1], 4.0);
	EXPECT_EQ(lifted[2], 1.0);
	EXPECT_EQ(length, 5.0);

	for (int value : {0, 1, 6, -7})
	{
		int odd = 99;
		VMReturn r(&odd);
		VMValue arg(value);
		EXPECT_EQ(VMCall(FBinderTest_IsOdd_VMPtr, &arg, 1, &r, 1), 1);
		EXPECT_EQ(odd, (value & 1) ? 1 : 0) << value;
	}

	FBinderThing thing = {3};
	void *echoed = nullptr;
	VMReturn pret(&echoed);
	EXPECT_EQ(Enter(FBinderTest_Echo_VMPtr, {&thing}, &pret, 1), 1);
	EXPECT_EQ(echoed, &thing);

	int name = -1;
	VMReturn nret(&name);
	EXPECT_EQ(Enter(FBinderTest_NameOf_VMPtr, {1}, &nret, 1), 1);
	EXPECT_EQ(name, FName("BinderProbe").GetIndex());
}

TEST_F(NativeBinder, StoredDefaultsFillTheMissingArguments)
{
	// The caller supplies every slot; the VM's defaults fill the ones a call leaves out.
	VMFunction *sum = FBinderTest_Sum_VMPtr;
	TDynArray<VMTypedValue> saved = sum->DefaultArgs;
	sum->DefaultArgs.Clear();
	sum->DefaultArgs.Push(VMTypedValue(VMValue(), 128));
	sum->DefaultArgs.Push(VMTypedValue(VMValue(100), REGT_INT));
	TDynArray<VMValue> params;
	params.Push(VMValue(5));
	int result = 0;
	VMReturn ret(&result);
	EXPECT_EQ(VMCallWithDefaultArgs(sum, params, &ret, 1), 1);
	EXPECT_EQ(result, 105);
	params.Resize(1);
	params.Push(VMValue(-5));
	EXPECT_EQ(VMCallWithDefaultArgs(sum, params, &ret, 1), 1);
	EXPECT_EQ(result, 0);
	sum->DefaultArgs = saved;
}

TEST_F(NativeBinder, VariadicTailSeesTheRemainingSlotsAndTheirTypes)
{
	FBinderThing self = {0};
	FString s = "x";
	const uint8_t types[] = {REGT_POINTER, REGT_INT, REGT_STRING, REGT_FLOAT};
	int count = -1;
	VMReturn ret(&count);
	EXPECT_EQ(Enter(FBinderTest_Count_VMPtr, {&self, 1, &s, 2.0, types}, &ret, 1), 1);
	EXPECT_EQ(count, 3);
	EXPECT_EQ(Received, "021");
}

TEST_F(NativeBinder, RecordsCarryTheDirectFormItself)
{
	for (const char *name : {"Kinds", "Sum", "Pair", "Greet", "Halves", "IsOdd", "Echo", "Touch"})
	{
		const AFuncDesc *d = Record(name);
		ASSERT_NE(d, nullptr) << name;
		EXPECT_NE(d->DirectNative, nullptr) << name;
		EXPECT_EQ(static_cast<VMNativeFunction *>(*d->VMPointer)->DirectCall, d->DirectNative) << name;
	}
	for (const char *name : {"NameOf", "Count"})
	{
		ASSERT_NE(Record(name), nullptr) << name;
		EXPECT_EQ(Record(name)->DirectNative, nullptr) << name;
	}
	EXPECT_STREQ(FBinderTest_Pair_VMPtr->QualifiedName, "BinderTest.Pair");

	// The direct forms are called with plain values; results come back through pointers.
	auto pair = reinterpret_cast<decltype(&BinderPair)>(Record("Pair")->DirectNative);
	int second = 0;
	EXPECT_EQ(pair(4, TNativeResult<int>(&second)), 8);
	EXPECT_EQ(second, 12);
	auto greet = reinterpret_cast<decltype(&BinderGreet)>(Record("Greet")->DirectNative);
	FString who = "you", greeting;
	greet(who, TNativeResult<FString>(&greeting));
	EXPECT_STREQ(greeting.GetText(), "hello you");
	auto touch = reinterpret_cast<decltype(&BinderTouch)>(Record("Touch")->DirectNative);
	FBinderThing self = {0}, thing = {0};
	touch(&self, TNotNull<FBinderThing, "thing">(&thing), 9);
	EXPECT_EQ(thing.Tag, 9);
	EXPECT_EQ(self.Tag, 10);
	static_assert(sizeof(TNativeResult<FString>) == sizeof(FString *));
	static_assert(sizeof(TNotNull<FBinderThing, "thing">) == sizeof(FBinderThing *));
}

// The machine signature compiled code calls a native by: its slots' machine forms, one letter a
// slot (a vector by value one 'f' a component), a string or vector result through a pointer. A
// native with exact forms is called itself; one with a bool, float, name, narrower integer, string
// or vector by value or a not-null pointer through a thunk that converts; variadic and VM-only
// natives have none.
TEST_F(NativeBinder, DirectSignaturesNameTheMachineFormsCompiledCodePasses)
{
	const struct
	{
		const char *Name;
		const char *Signature;
		bool Itself;
	} rows[] = {
	    {"Sum", "Sii:ri", true},
	    {"Pair", "Si:rii", true},
	    {"Greet", "Ss:s", true},
	    {"Echo", "Sv:rv", true},
	    // self, i, u, b, d, f, n, s, p, e, v2 (two), v3 (three)
	    {"Kinds", "Mviiiffisvifffff:ri", false},
	    {"Halves", "Sff:23f", false},
	    {"IsOdd", "Si:ri", false},
	    {"Touch", "Mvvi:", false},
	    {"NameOf", nullptr, false},
	    {"Count", nullptr, false},
	};
	for (const auto &row : rows)
	{
		const AFuncDesc *d = Record(row.Name);
		ASSERT_NE(d, nullptr) << row.Name;
		if (row.Signature == nullptr)
		{
			EXPECT_EQ(d->DirectSignature, nullptr) << row.Name;
			EXPECT_EQ(d->MachineEntry, nullptr) << row.Name;
			continue;
		}
		EXPECT_STREQ(d->DirectSignature, row.Signature) << row.Name;
		ASSERT_NE(d->MachineEntry, nullptr) << row.Name;
		EXPECT_EQ(d->MachineEntry == d->DirectNative, row.Itself) << row.Name;
	}
	EXPECT_STREQ(TNativeStatic<BinderSum>::DirectSignature, "Sii:ri");
	EXPECT_STREQ(TNativeMethod<BinderEcho>::DirectSignature, "Mv:rv");

	// The thunks take the machine forms and answer as the wrapper would.
	auto isOdd = reinterpret_cast<int (*)(int)>(Record("IsOdd")->MachineEntry);
	EXPECT_EQ(isOdd(7), 1);
	EXPECT_EQ(isOdd(-4), 0);
	auto halves = reinterpret_cast<void (*)(double, double, DVector2 *, DVector3 *, double *)>(
	    Record("Halves")->MachineEntry);
	DVector2 half;
	DVector3 lifted;
	double length = 0;
	halves(3, 4, &half, &lifted, &length);
	EXPECT_EQ(half, DVector2(1.5, 2));
	EXPECT_EQ(lifted, DVector3(3, 4, 1));
	EXPECT_EQ(length, 5);
	auto touch =
	    reinterpret_cast<void (*)(FBinderThing *, FBinderThing *, int)>(Record("Touch")->MachineEntry);
	FBinderThing self = {0}, thing = {0};
	touch(&self, &thing, 4);
	EXPECT_EQ(thing.Tag, 4);
	EXPECT_EQ(self.Tag, 5);
	const std::string nothing = AbortOf([&] { touch(&self, nullptr, 6); });
	EXPECT_NE(nothing.find("In function parameter \"thing\""), std::string::npos) << nothing;
	EXPECT_EQ(self.Tag, 5); // nothing ran
}
