// The semantic pass over KScript source: messages of whole units, and bodies built by the queue
// and run through the VM.
#include "simulation/gamedata/actors/loadactors.h"
#include "kcc_test_tree.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/scriptruntime/vm/enginenatives.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/engineerrors.h"
#include "kcc_base_archive.h"
#include "kccbuildtest.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

using namespace KccTest;

// Each source is compiled in a Unit of its own, and its message is looked for as a substring of
// everything printed. Sources without a version line matter too: the Map case expects such source
// to be treated as version 2.3.0.
TEST(KCCSource, MessagesOfWholeUnits)
{
	struct Case
	{
		const char *source;
		const char *message;
	};
	const Case cases[] = {
	    {"class SrcA {}\nclass SrcA {}\n", "Attempt to redefine 'SrcA'"},
	    {"version \"4.13\"\nclass SrcLoopA : SrcLoopB {}\nclass SrcLoopB : SrcLoopA {}\n",
	     "Class SrcLoopA has circular inheritance"},
	    {"version \"4.13\"\nclass SrcMix { mixin NoSuchMixin; }\n", "Mixin NoSuchMixin does not exist."},
	    {"struct SrcOld { Map<int, int> mapping; }\n", "Map not accessible to KScript version 2.3.0"},
	    {"version \"4.13\"\nclass SrcOpt { void Opt(int first = 1, int second) {} }\n",
	     "All arguments after the first optional one need also be optional"},
	    {"version \"4.13\"\nclass SrcAbs abstract { abstract void Act(); }\nclass SrcAbsKid : SrcAbs {}\n",
	     "Non-abstract class SrcAbsKid must override abstract function SrcAbs.Act"},
	    {"version \"4.13\"\nclass SrcNat { native void Missing(); }\n",
	     "The function 'SrcNat.Missing' has not been exported from the executable"},
	    {"version \"4.13\"\nconst SrcC1 = SrcC2 + 1;\nconst SrcC2 = SrcC1 + 1;\n", "SrcC1 is not a constant"},
	};
	for (const Case &c : cases)
	{
		Unit u;
		// Only a lower bound is checked, because one mistake can give several messages: in the
		// last case SrcC1 and SrcC2 wait for each other, so neither can be resolved.
		EXPECT_GT(u.CompileSource(c.source), 0) << c.source;
		EXPECT_NE(Printed.find(c.message), std::string::npos) << c.source << "\n" << Printed;
	}
}

// The same declaration, grid[2][3], must give a different nesting by version: under 4.0 the outer
// array has 2 elements, under 3.7.1 it has 3.
TEST(KCCSource, ArrayShapesPerVersion)
{
	for (const char *version : {"4.0", "3.7.1"})
	{
		Unit u;
		// The first character of the version picks both the struct's name and the expected count,
		// so another version starting with 4 would reuse the name SrcDimsNew and expect 2.
		std::string name = std::string("SrcDims") + (version[0] == '4' ? "New" : "Old");
		std::string text =
		    std::string("version \"") + version + "\"\nstruct " + name + " { int grid[2][3]; }\n";
		ASSERT_EQ(u.CompileSource(text), 0) << Printed;
		auto *field = static_cast<PField *>(u.TypeOf(name.c_str())->Symbols.FindSymbol(FName("grid"), false));
		ASSERT_NE(field, nullptr);
		auto *outer = static_cast<PArray *>(field->Type);
		EXPECT_EQ(outer->ElementCount, version[0] == '4' ? 2u : 3u) << version;
	}
}

// An enumerator without a value takes the previous one plus 1, and the first starts at 0, so an
// explicit 5 in the middle gives 0, 5, 6.
TEST(KCCSource, EnumValuesFromSource)
{
	Unit u;
	ASSERT_EQ(u.CompileSource("version \"4.13\"\nenum SrcEnum { SE_A, SE_B = 5, SE_C }\n"), 0) << Printed;
	int values[3];
	int i = 0;
	for (const char *n : {"SE_A", "SE_B", "SE_C"})
	{
		// The enumerators are looked up in the unit's namespace, not inside the enum's type, as
		// source names them without a qualifier.
		PSymbol *sym = u.Namespace.FindSymbol(FName(n), false);
		// A failed assertion leaves the test here, so the uninitialised entries of values are
		// never read below.
		ASSERT_NE(sym, nullptr) << n;
		values[i++] = static_cast<PSymbolConstNumeric *>(sym)->Value;
	}
	EXPECT_EQ(values[0], 0);
	EXPECT_EQ(values[1], 5);
	EXPECT_EQ(values[2], 6);
}

TEST(KCCSource, BodiesBuildAndRun)
{
	Unit u;
	ASSERT_EQ(u.CompileSource("version \"4.13\"\n"
	                          "class SrcCalc\n{\n"
	                          "\tstatic int Sum() { return 2 + 3 * 4; }\n"
	                          "\tstatic double Half() { return 1 / 2.0; }\n"
	                          "\tstatic bool Pick() { return 3 > 2 ? true : false; }\n"
	                          "}\n"),
	          0)
	    << Printed;
	// Compiling only queues the bodies; this turns the queue into code and has to come before any
	// VMCall. Errors in bodies show in ScriptErrorCount, not in the count CompileSource returned.
	FunctionBuildList.Build();
	ASSERT_EQ(ScriptErrorCount, 0);
	int sum = 0;
	// The VM writes the result through this pointer, so the variable's type must fit the script's
	// return type: int for int and bool, double for double.
	VMReturn r1(&sum);
	ASSERT_NE(Method(u, "SrcCalc", "Sum"), nullptr);
	VMCall(Method(u, "SrcCalc", "Sum"), nullptr, 0, &r1, 1);
	// Multiplication binds tighter: 2 + 12 is 14, while strict left to right would give 20.
	EXPECT_EQ(sum, 14);
	double half = 0;
	VMReturn r2(&half);
	VMCall(Method(u, "SrcCalc", "Half"), nullptr, 0, &r2, 1);
	// The 2.0 makes the division a floating-point one; integer division would give 0. The value
	// 0.5 is exact in binary, so no tolerance is needed.
	EXPECT_EQ(half, 0.5);
	int pick = 0;
	VMReturn r3(&pick);
	VMCall(Method(u, "SrcCalc", "Pick"), nullptr, 0, &r3, 1);
	EXPECT_EQ(pick, 1);
}

TEST(KCCSource, AMixinBodyBuildsAndRunsInEveryUser)
{
	Unit u;
	ASSERT_EQ(u.CompileSource("version \"4.13\"\n"
	                          "mixin class SrcMixBody { static int Seven() { return 3 + 4; } }\n"
	                          "class SrcMixA { mixin SrcMixBody; }\n"
	                          "class SrcMixB { mixin SrcMixBody; }\n"),
	          0)
	    << Printed;
	FunctionBuildList.Build();
	ASSERT_EQ(ScriptErrorCount, 0) << Printed;
	for (const char *cls : {"SrcMixA", "SrcMixB"})
	{
		VMFunction *f = Method(u, cls, "Seven");
		ASSERT_NE(f, nullptr) << cls;
		int result = 0;
		VMReturn ret(&result);
		VMCall(f, nullptr, 0, &ret, 1);
		EXPECT_EQ(result, 7) << cls;
	}
	// Each user of the mixin gets its own function object, not one shared between the classes.
	EXPECT_NE(Method(u, "SrcMixA", "Seven"), Method(u, "SrcMixB", "Seven"));
}

TEST(KCCSource, AScopeOperatorAnywhereAbandonsTheCompile)
{
	// Found by fuzzing: operators and conditions over the operand that cannot convert.
	const char *bodies[] = {"left :: right;",
	                        "return -(a :: b);",
	                        "return !(a :: b);",
	                        "return (a :: b) + 1;",
	                        "return 1 & (a :: b);",
	                        "return (a :: b) ? 1 : 2;",
	                        "return true ? (a :: b) : 2;",
	                        "return true ? 1 : (a :: b);"};
	// Numbers the classes SrcHole0 to SrcHole7, so that no two bodies declare the same name.
	int n = 0;
	for (const char *body : bodies)
	{
		Unit u;
		std::string source = "version \"4.13\"\nclass SrcHole" + std::to_string(n++) +
		                     "\n{\n\tstatic int F() { " + body + " }\n}\n";
		try
		{
			// The compile is expected to leave by an exception, so the failure after it is reached
			// only when the call returns, with or without messages.
			u.CompileSource(source);
			ADD_FAILURE() << body << " compiled: " << Printed;
		}
		catch (const CRecoverableError &error)
		{
			// The whole text is compared, number included: the error must name the scope operator
			// itself, whatever unary, binary or conditional operator surrounds it.
			EXPECT_STREQ(error.what(), "Binary operator 60 not implemented yet") << body;
		}
	}
}

TEST(KCCSource, BaseArchiveRootClassesBindEveryNativeBothWays)
{
	// The base archive's folder mounted as the first resource file, compiled as the start-up does
	// (once a program: the other tests of the program compile on top of it).
	const FBaseArchiveCompile &archive = CompileBaseArchive();
	ASSERT_TRUE(archive.Mounted);
	// KSCRIPT must come from file 0, so the lump compiled is the one of the mounted base archive.
	ASSERT_EQ(fileSystem.GetLumpFileIndex(fileSystem.CheckNumForFullName("KSCRIPT")), 0);
	const std::string &compiled = archive.Printed;
	EXPECT_EQ(archive.Lumps, 1) << compiled;
	ASSERT_EQ(archive.Failure, "") << compiled;
	// Drops earlier output so that the searches below see only what ReportUndeclaredNatives
	// prints.
	Printed.clear();
	PrintStringFunc old = SetPrintStringHook(Capture);
	ReportUndeclaredNatives();
	SetPrintStringHook(old);
	// First direction: a native method declared in script but not registered by the engine would
	// have printed this during the compile.
	EXPECT_EQ(compiled.find("has not been exported"), std::string::npos) << compiled;

	// Every registered native of a type the archive declares is declared by it.
	for (const char *type : {"'Object.", "'Thinker.", "'Actor.", "'StringStruct.", "'QuatStruct.",
	                         "'DynArray_", "'Map_", "'MapIterator_", "'DamageTypeDefinition."})
		EXPECT_EQ(Printed.find(type), std::string::npos) << type << ": " << Printed;
	// And the declared natives are the registered ones, methods of every kind included.
	struct Bound
	{
		const char *type;
		const char *function;
	};
	// A sample across classes, structs and the container types, whose names carry their key and
	// element types.
	const Bound bound[] = {{"Object", "Destroy"},
	                       {"Thinker", "ChangeStatNum"},
	                       {"Thinker", "Tick"},
	                       {"StringStruct", "Format"},
	                       {"StringStruct", "Split"},
	                       {"QuatStruct", "SLerp"},
	                       {"DynArray_String", "PushV"},
	                       {"DynArray_F32", "Push"},
	                       {"Map_Str_Obj", "CheckValue"},
	                       {"MapIterator_I32_F64", "GetValue"},
	                       {"DamageTypeDefinition", "IgnoreArmor"}};
	PSymbolTable *globals = NamespaceManager.GlobalSymbols();
	for (const Bound &b : bound)
	{
		PClassInfo *cls = PClassInfo::FindClass(FName(b.type));
		PType *t = cls != nullptr ? cls->VMType : nullptr;
		// Types that FindClass does not give, such as the structs, are taken from the global
		// symbols instead.
		if (t == nullptr)
		{
			PSymbol *sym = globals->FindSymbol(FName(b.type), true);
			ASSERT_NE(sym, nullptr) << b.type;
			ASSERT_TRUE(sym->IsKindOf(RUNTIME_CLASS(PSymbolType))) << b.type;
			t = static_cast<PSymbolType *>(sym)->Type;
		}
		PSymbol *fn = t->Symbols.FindSymbol(FName(b.function), false);
		ASSERT_NE(fn, nullptr) << b.type << "." << b.function;
		ASSERT_TRUE(fn->IsKindOf(RUNTIME_CLASS(PFunction)));
		VMFunction *impl = static_cast<PFunction *>(fn)->Variants[0].Implementation;
		ASSERT_NE(impl, nullptr) << b.type << "." << b.function;
		// A non-null implementation alone could be a script body; the flag shows that it is bound
		// to a native.
		EXPECT_NE(impl->VarFlags & VARF_Native, 0u) << b.type << "." << b.function;
	}
	// The globals of struct _ are the engine's variables.
	PSymbol *services = globals->FindSymbol(FName("AllServices"), true);
	ASSERT_NE(services, nullptr);
	ASSERT_TRUE(services->IsKindOf(RUNTIME_CLASS(PField)));
	// For such a field Offset holds the variable's absolute address, not a position inside an
	// object, so script and engine use the same storage.
	EXPECT_EQ(static_cast<PField *>(services)->Offset, reinterpret_cast<size_t>(&AllServices));
}
