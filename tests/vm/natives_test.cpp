// Tests of native registration: records defined with the macros reach the sorted tables, get
// their VMNativeFunction with names and direct-call address, are found by class and member
// name ignoring case, and their wrappers follow the calling convention (self check, results only
// when asked, the variadic type list in the last slot).
#include <gtest/gtest.h>

#include <cstring>

#include "describevarargs.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "testscope.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "vmtest_abort.h"

namespace
{
	// The field records below expose these members under the script type TestRecord. The members
	// are four, one and eight bytes wide, so a record built from the wrong one would show up in
	// its size as well as its offset.
	struct FTestRecord
	{
		int Health;
		uint8_t Flags;
		double Speed;
	};

	struct FTestSelf
	{
		int Value;
	};

	int TestGametic = 77;
	int TestLevelLower = 1;
	int TestLevelUpper = 2;

	int DirectTwice(int value)
	{
		return value * 2;
	}
} // namespace

namespace
{
	int TestSelfValue(FTestSelf *self)
	{
		return self->Value;
	}

	// Lists each variadic argument by the register type the caller's type list gives it.
	FString TestDescribe(FNativeVarArgs args)
	{
		// The last slot holds the type list and is no argument, so it is left out of the count: a
		// call with five slots describes four values.
		return DescribeVarargs(args.Params, args.Count - 1, args.Types());
	}
} // namespace

// The class is given with its leading letter, but lookups and qualified names use it without:
// ATestNativeActor is found as TestNativeActor. The macro also yields the
// ATestNativeActor_Twice_VMPtr variable the tests call through.
DEFINE_NATIVE_STATIC(ATestNativeActor, Twice, DirectTwice);
// The VM-only form leaves DirectCall null, so this native can be reached only through its wrapper.
DEFINE_NATIVE_METHOD_VM_ONLY(_testnativestruct, GetValue, TestSelfValue);
DEFINE_NATIVE_STATIC_VM_ONLY(FTestVarargs, Describe, TestDescribe);

DEFINE_NATIVE_FIELD_X(_TestRecord, FTestRecord, Health);
// The member keeps its C++ name for the offset and size, while lookups must use speedfactor.
DEFINE_NATIVE_FIELD_NAMED_X(_TestRecord, FTestRecord, Speed, speedfactor);
// The 4 comes back unchanged as the record's BitValue; a field registered without a bit reports 0
// there.
DEFINE_NATIVE_FIELD_BIT(_TestRecord, FTestRecord, Flags, bFlying, 4);
DEFINE_NATIVE_GLOBAL_NAMED(TestGametic, testgametic);
DEFINE_NATIVE_GLOBAL_NAMED(TestLevelLower, testlevel);
DEFINE_NATIVE_GLOBAL_NAMED(TestLevelUpper, TestLevel);

namespace
{
	class NativeTables : public ::testing::Test
	{
	protected:
		// The registry is started once for the whole suite, so types and symbols one test adds
		// stay visible to the next unless it removes them.
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		static PStruct *Struct(const char *name) { return NewStruct(name, nullptr, true); }
	};

	// No result slots are passed, because only the abort message matters here; it is empty if the
	// call completes.
	std::string AbortText(VMFunction *func, VMValue *params, int numparams)
	{
		return AbortOf([&] { VMCall(func, params, numparams, nullptr, 0); });
	}
} // namespace

TEST_F(NativeTables, RecordsBecomeNativeFunctions)
{
	ASSERT_NE(ATestNativeActor_Twice_VMPtr, nullptr);
	auto twice = static_cast<VMNativeFunction *>(ATestNativeActor_Twice_VMPtr);
	// Masking first lets the function carry other flags as well without failing the check.
	EXPECT_EQ(twice->VarFlags & VARF_Native, uint32_t(VARF_Native));
	EXPECT_EQ(twice->VirtualIndex, ~0u);
	EXPECT_EQ(twice->Name, FName("Twice"));
	EXPECT_STREQ(twice->QualifiedName, "TestNativeActor.Twice");
	EXPECT_STREQ(twice->PrintableName, "TestNativeActor.Twice [Native]");
	EXPECT_EQ(twice->EntryPoint, &VMNativeFunction::NativeEntry);
	// The address must be DirectTwice itself and not a wrapper, since callers of the direct form
	// pass plain values.
	EXPECT_EQ(twice->DirectCall, reinterpret_cast<void *>(&DirectTwice));

	auto getvalue = static_cast<VMNativeFunction *>(_testnativestruct_GetValue_VMPtr);
	ASSERT_NE(getvalue, nullptr);
	EXPECT_EQ(getvalue->DirectCall, nullptr);
	EXPECT_STREQ(getvalue->QualifiedName, "testnativestruct.GetValue");

	bool listed = false;
	for (VMFunction *f : AllVMFunctions)
		listed |= f == twice;
	EXPECT_TRUE(listed);
}

TEST_F(NativeTables, LookupByClassAndNameIgnoresCase)
{
	AFuncDesc *rec = FindNativeFunction(Struct("TestNativeActor"), "TWICE");
	ASSERT_NE(rec, nullptr);
	EXPECT_STREQ(rec->ClassName, "ATestNativeActor");
	EXPECT_EQ(rec->VMPointer, &ATestNativeActor_Twice_VMPtr);

	// The record spells the class in lower case; the script struct does not.
	rec = FindNativeFunction(Struct("TestNativeStruct"), "getvalue");
	ASSERT_NE(rec, nullptr);
	EXPECT_STREQ(rec->FuncName, "GetValue");

	EXPECT_EQ(FindNativeFunction(Struct("TestNativeActor"), "Thrice"), nullptr);
	EXPECT_EQ(FindNativeFunction(Struct("NoSuchNativeHolder"), "Twice"), nullptr);
	EXPECT_EQ(FindNativeFunction(nullptr, "Twice"), nullptr);
}

TEST_F(NativeTables, TablesAreSorted)
{
	// Compares class names from their second letter, so "_testnativestruct" sorts as
	// "testnativestruct". Globals have an empty class name, which must stay whole, as skipping a
	// letter would step past its terminator.
	auto key = [](const char *cls) { return cls[0] ? cls + 1 : cls; };
	for (unsigned i = 1; i < NativeFunctionTable.Size(); ++i)
	{
		const AFuncDesc &a = NativeFunctionTable[i - 1], &b = NativeFunctionTable[i];
		int cmp = strcasecmp(key(a.ClassName), key(b.ClassName));
		// The member name decides only between records of the same class.
		if (cmp == 0) cmp = strcasecmp(a.FuncName, b.FuncName);
		EXPECT_LE(cmp, 0) << a.ClassName << "." << a.FuncName << " / " << b.ClassName << "." << b.FuncName;
	}
	for (unsigned i = 1; i < NativeFieldTable.Size(); ++i)
	{
		const FieldDesc &a = NativeFieldTable[i - 1], &b = NativeFieldTable[i];
		int cmp = strcasecmp(key(a.ClassName), key(b.ClassName));
		if (cmp == 0) cmp = strcasecmp(a.FieldName, b.FieldName);
		// Equal neighbours must be allowed: testlevel and TestLevel both have an empty class name
		// and compare as 0.
		EXPECT_LE(cmp, 0) << a.ClassName << "." << a.FieldName;
	}
}

TEST_F(NativeTables, FieldsAndGlobals)
{
	FieldDesc *health = FindNativeField(Struct("TestRecord"), "health");
	ASSERT_NE(health, nullptr);
	EXPECT_EQ(health->FieldOffset, offsetof(FTestRecord, Health));
	EXPECT_EQ(health->FieldSize, 4u);
	EXPECT_EQ(health->BitValue, 0);

	FieldDesc *speed = FindNativeField(Struct("TestRecord"), "SpeedFactor");
	ASSERT_NE(speed, nullptr);
	EXPECT_EQ(speed->FieldOffset, offsetof(FTestRecord, Speed));
	EXPECT_EQ(speed->FieldSize, 8u);

	FieldDesc *flying = FindNativeField(Struct("TestRecord"), "bFlying");
	ASSERT_NE(flying, nullptr);
	EXPECT_EQ(flying->FieldOffset, offsetof(FTestRecord, Flags));
	EXPECT_EQ(flying->FieldSize, 1u);
	EXPECT_EQ(flying->BitValue, 4);

	FieldDesc *gametic = FindNativeField(nullptr, "TestGameTic");
	ASSERT_NE(gametic, nullptr);
	EXPECT_STREQ(gametic->ClassName, "");
	// A global has no object to be offset from, so FieldOffset holds its full address and is cast
	// back to a pointer.
	EXPECT_EQ(reinterpret_cast<int *>(gametic->FieldOffset), &TestGametic);
	// A type never matches a global, nor no type a member.
	EXPECT_EQ(FindNativeField(Struct("TestRecord"), "testgametic"), nullptr);
	EXPECT_EQ(FindNativeField(nullptr, "Health"), nullptr);

	// Two globals that differ only in case compare equal; either may be found.
	FieldDesc *level = FindNativeField(nullptr, "TESTLEVEL");
	ASSERT_NE(level, nullptr);
	int *where = reinterpret_cast<int *>(level->FieldOffset);
	EXPECT_TRUE(where == &TestLevelLower || where == &TestLevelUpper);
}

TEST_F(NativeTables, WrapperStoresOnlyRequestedResults)
{
	VMValue arg(21);
	int result = -1;
	VMReturn ret(&result);
	EXPECT_EQ(VMCall(ATestNativeActor_Twice_VMPtr, &arg, 1, &ret, 1), 1);
	EXPECT_EQ(result, 42);
	// Resetting to -1 makes a stray write visible, as the earlier 42 would otherwise hide it.
	result = -1;
	EXPECT_EQ(VMCall(ATestNativeActor_Twice_VMPtr, &arg, 1, nullptr, 0), 0);
	EXPECT_EQ(result, -1);
}

TEST_F(NativeTables, NullSelfAborts)
{
	FTestSelf self = {9};
	VMValue arg(&self);
	int result = 0;
	VMReturn ret(&result);
	// A valid self must succeed first, which shows that the abort below comes from the null and
	// not from the call's setup.
	EXPECT_EQ(VMCall(_testnativestruct_GetValue_VMPtr, &arg, 1, &ret, 1), 1);
	EXPECT_EQ(result, 9);

	// The slot is still passed and counted, so this tests a null self and not a missing argument.
	VMValue none(nullptr);
	const std::string text = AbortText(_testnativestruct_GetValue_VMPtr, &none, 1);
	EXPECT_NE(text.find("In function parameter \"self\""), std::string::npos) << text;
}

TEST_F(NativeTables, VariadicWrapperReadsTheTypeList)
{
	FString str = "abc";
	const uint8_t types[] = {REGT_INT, REGT_FLOAT, REGT_STRING, REGT_POINTER};
	// The values follow the order of the type list, and the list itself goes last, as the fifth
	// slot.
	VMValue params[] = {VMValue(5), VMValue(2.5), VMValue(&str), VMValue(nullptr), VMValue(types)};
	FString out;
	VMReturn ret(&out);
	EXPECT_EQ(VMCall(FTestVarargs_Describe_VMPtr, params, 5, &ret, 1), 1);
	// Each item ends in a space, the last one too, and a null pointer prints nothing after its
	// letter.
	EXPECT_STREQ(out.GetText(), "i5 f2.5 sabc p ");
}

TEST_F(NativeTables, FontStructIsDeclared)
{
	PStruct *font = Struct("Font");
	// Nothing in this test sets the size or alignment, so Struct must hand back a type that
	// already has them.
	EXPECT_EQ(font->Size, 104u);
	EXPECT_EQ(font->Align, 8u);
	PPointer *ptr = NewPointer(font, false);
	EXPECT_NE(ptr->writeHandler, nullptr);
	EXPECT_NE(ptr->readHandler, nullptr);
}

TEST_F(NativeTables, QualifiedNameLookupNeedsClassAndPoint)
{
	EXPECT_EQ(FindFunctionByQualifiedName("NoPointHere"), nullptr);
	EXPECT_EQ(FindFunctionByQualifiedName("NoSuchClassAnywhere.Tick"), nullptr);
	// A leading point leaves the class name empty, which must give null as an unknown class does.
	EXPECT_EQ(FindFunctionByQualifiedName(".Tick"), nullptr);
	PClassInfo *object = PClassInfo::FindClass("Object");
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(FindFunctionByQualifiedName("Object.NoSuchFunctionHere"), nullptr);
	EXPECT_EQ(object->FindFunctionByName("NoSuchFunctionHere"), nullptr);
}

TEST_F(NativeTables, QualifiedNameFindsTheFirstVariantsImplementation)
{
	FunctionScope scope;
	PClassInfo *object = PClassInfo::FindClass("Object");
	ASSERT_NE(object, nullptr);
	// Passing the parent's own size gives a class that adds no data; only its symbol table matters
	// here.
	PClassInfo *base = object->CreateDerivedClass(FName("QualProbeBase"), object->Size);
	ASSERT_NE(base, nullptr);
	ASSERT_NE(base->VMType, nullptr);
	PClassInfo *child = base->CreateDerivedClass(FName("QualProbeChild"), base->Size);
	ASSERT_NE(child, nullptr);

	// This function is never run. It has no code, and only its address is compared with what the
	// lookups return.
	auto impl = new VMScriptFunction;
	auto sym = new PFunction(base->VMType, FName("QualifiedProbe"));
	TDynArray<uint32_t> flags;
	TDynArray<FName> names;
	// The variant has no prototype, flags or argument names, which is enough because the lookup
	// only needs its implementation.
	sym->AddVariant(nullptr, flags, names, impl, 0, 0);
	ASSERT_NE(base->VMType->Symbols.AddSymbol(sym), nullptr);

	EXPECT_EQ(FindFunctionByQualifiedName("QualProbeBase.QualifiedProbe"), impl);
	EXPECT_EQ(FindFunctionByQualifiedName("qualprobebase.qualifiedprobe"), impl);
	// Ancestors are searched too.
	EXPECT_EQ(FindFunctionByQualifiedName("QualProbeChild.QualifiedProbe"), impl);

	// A symbol of that name that is not a function yields nothing.
	base->VMType->Symbols.DeleteSymbol(sym);
	// The function symbol had to go first so that this constant can take the same name in the same
	// table.
	auto notfunc = new PSymbolConstString(FName("QualifiedProbe"), "text");
	base->VMType->Symbols.AddSymbol(notfunc);
	EXPECT_EQ(base->FindFunctionByName("QualifiedProbe"), nullptr);
	// Takes the constant out again so the class, which outlives this test in the shared registry,
	// keeps no probe symbol.
	base->VMType->Symbols.DeleteSymbol(notfunc);
}
