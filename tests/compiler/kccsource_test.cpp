// The semantic pass over KScript source: messages of whole units, and bodies built by the queue
// and run through the VM.
#include "kcc_test_tree.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "vm.h"
#include "vmbuilder.h"
#include "vmnatives.h"

using namespace KccTest;

namespace
{
	// Returns null when the class, the symbol or a function under that name is missing. Otherwise
	// it returns the implementation of the first variant, which callers still compare with null
	// before use.
	VMFunction *Method(Unit &u, const char *cls, const char *name)
	{
		PType *t = u.TypeOf(cls);
		if (t == nullptr)
			return nullptr;
		PSymbol *sym = t->Symbols.FindSymbol(FName(name), false);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction)))
			return nullptr;
		return static_cast<PFunction *>(sym)->Variants[0].Implementation;
	}
}

TEST(KCCSource, MessagesOfWholeUnits)
{
	struct Case
	{
		const char *source;
		const char *message;
	};
	// Source without a version line is taken as version 2.3.0, which is what makes the Map case
	// fail. In the constant cycle and the inheritance loop, one of the messages is enough for a
	// match.
	const Case cases[] = {
		{ "class SrcA {}\nclass SrcA {}\n", "Attempt to redefine 'SrcA'" },
		{ "version \"4.13\"\nclass SrcLoopA : SrcLoopB {}\nclass SrcLoopB : SrcLoopA {}\n",
		  "Class SrcLoopA has circular inheritance" },
		{ "version \"4.13\"\nclass SrcMix { mixin NoSuchMixin; }\n", "Mixin NoSuchMixin does not exist." },
		{ "struct SrcOld { Map<int, int> mapping; }\n", "Map not accessible to KScript version 2.3.0" },
		{ "version \"4.13\"\nclass SrcOpt { void Opt(int first = 1, int second) {} }\n",
		  "All arguments after the first optional one need also be optional" },
		{ "version \"4.13\"\nclass SrcAbs abstract { abstract void Act(); }\nclass SrcAbsKid : SrcAbs {}\n",
		  "Non-abstract class SrcAbsKid must override abstract function SrcAbs.Act" },
		{ "version \"4.13\"\nclass SrcNat { native void Missing(); }\n",
		  "The function 'SrcNat.Missing' has not been exported from the executable" },
		{ "version \"4.13\"\nconst SrcC1 = SrcC2 + 1;\nconst SrcC2 = SrcC1 + 1;\n", "SrcC1 is not a constant" },
		{ "version \"4.13\"\nclass SrcScope { void Scoped() { left :: right; } }\n", "Binary operator 60 not implemented yet" },
	};
	for (const Case &c : cases)
	{
		Unit u;
		// Errors that abandon the compile are covered too: the scope operator case is expected as
		// printed text and a positive count, not as an exception.
		EXPECT_GT(u.CompileSource(c.source), 0) << c.source;
		EXPECT_NE(Printed.find(c.message), std::string::npos) << c.source << "\n" << Printed;
	}
}

TEST(KCCSource, ArrayShapesPerVersion)
{
	for (const char *version : { "4.0", "3.7.1" })
	{
		Unit u;
		// The version's first character picks the suffix, giving SrcDimsNew for 4.0 and SrcDimsOld
		// for 3.7.1.
		std::string name = std::string("SrcDims") + (version[0] == '4' ? "New" : "Old");
		std::string text = std::string("version \"") + version + "\"\nstruct " + name + " { int grid[2][3]; }\n";
		ASSERT_EQ(u.CompileSource(text), 0) << Printed;
		auto *field = static_cast<PField *>(u.TypeOf(name.c_str())->Symbols.FindSymbol(FName("grid"), false));
		ASSERT_NE(field, nullptr);
		auto *outer = static_cast<PArray *>(field->Type);
		// The same int grid[2][3] nests differently by version: the outermost array has 2 elements
		// under 4.0 but 3 under 3.7.1, where the dimensions apply in the opposite order.
		EXPECT_EQ(outer->ElementCount, version[0] == '4' ? 2u : 3u) << version;
	}
}

TEST(KCCSource, EnumValuesFromSource)
{
	Unit u;
	// SE_A has no value and starts at 0; SE_C follows an explicit 5 and so becomes 5 + 1 = 6.
	ASSERT_EQ(u.CompileSource("version \"4.13\"\nenum SrcEnum { SE_A, SE_B = 5, SE_C }\n"), 0) << Printed;
	int values[3];
	int i = 0;
	for (const char *n : { "SE_A", "SE_B", "SE_C" })
	{
		PSymbol *sym = u.Namespace.FindSymbol(FName(n), false);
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
	// The functions are static, so they can be called without an object. Sum checks precedence, 2
	// + 12 = 14 and not 20; Half checks that the integer 1 is promoted, as integer division would
	// give 0.
	ASSERT_EQ(u.CompileSource("version \"4.13\"\n"
	                          "class SrcCalc\n{\n"
	                          "\tstatic int Sum() { return 2 + 3 * 4; }\n"
	                          "\tstatic double Half() { return 1 / 2.0; }\n"
	                          "\tstatic bool Pick() { return 3 > 2 ? true : false; }\n"
	                          "}\n"),
	          0)
	    << Printed;
	FunctionBuildList.Build();
	ASSERT_EQ(ScriptErrorCount, 0);
	int sum = 0;
	// The VM writes its result through this pointer, so the variable has to outlive the call and
	// its type must fit the function's return type.
	VMReturn r1(&sum);
	ASSERT_NE(Method(u, "SrcCalc", "Sum"), nullptr);
	VMCall(Method(u, "SrcCalc", "Sum"), nullptr, 0, &r1, 1);
	EXPECT_EQ(sum, 14);
	double half = 0;
	VMReturn r2(&half);
	VMCall(Method(u, "SrcCalc", "Half"), nullptr, 0, &r2, 1);
	EXPECT_EQ(half, 0.5);
	// A script bool comes back in an int slot, with true read as 1.
	int pick = 0;
	VMReturn r3(&pick);
	VMCall(Method(u, "SrcCalc", "Pick"), nullptr, 0, &r3, 1);
	EXPECT_EQ(pick, 1);
}

TEST(KCCSource, UnconvertedStatementsAreReportedAtTheirPosition)
{
	Unit u;
	// The loop stands on the fourth line of the source, after the version, class and brace lines,
	// which is the position the message must carry.
	EXPECT_GT(u.CompileSource("version \"4.13\"\nclass SrcLoop\n{\n\tvoid Loop() { while (true) { break; } }\n}\n"), 0);
	EXPECT_NE(Printed.find("test.ks, line 4: Conversion of syntax node kind"), std::string::npos) << Printed;
}

TEST(KCCSource, BaseArchiveRootClassBindsEveryNativeBothWays)
{
	// Three steps up from this source file, past compiler and tests, lead to the project root, so
	// the lookup depends on the path the compiler put into __FILE__.
	std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
	std::ifstream in(root / "resources" / "tarvex" / "KSCRIPT", std::ios::binary);
	ASSERT_TRUE(in.good());
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

	Unit u;
	InitNativeTables();
	// No errors here means that each native function the script declares was found in the tables.
	EXPECT_EQ(u.CompileSource(text), 0) << Printed;
	Printed.clear();
	PrintStringFunc old = SetPrintStringHook(Capture);
	// The returned count is ignored, since natives of classes outside this script may well be
	// listed; the check below looks just for names under Object.
	ReportUndeclaredNatives();
	SetPrintStringHook(old);
	EXPECT_EQ(Printed.find("'Object."), std::string::npos) << Printed;
	VMFunction *destroy = Method(u, "Object", "Destroy");
	ASSERT_NE(destroy, nullptr);
	EXPECT_NE(destroy->VarFlags & VARF_Native, 0u);
}
