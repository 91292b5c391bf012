// What add-ons write and the compiler must take as they write it: classes and constants used
// before their declaration, in any order and any number, constants folded through members,
// built-in calls and every operator, defaults of every kind and static constant text tables. Each
// test checks the compiled value, not only that the source compiles.
#include "kcc_base_archive.h"
#include "kccbuildtest.h"

#include <string>
#include <vector>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/vm/vm.h"

using namespace KccTest;

namespace
{
	// The order the test declares n items in: given, reversed, or shuffled by a fixed linear
	// congruential sequence (the same order on every machine).
	enum class EOrder
	{
		Reverse,
		Shuffled
	};

	std::vector<int> DeclarationOrder(int n, EOrder order)
	{
		std::vector<int> result;
		for (int i = n; i-- > 0;)
			result.push_back(i);
		if (order == EOrder::Shuffled)
		{
			uint32_t seed = 12345;
			for (int i = n - 1; i > 0; i--)
			{
				seed = seed * 1103515245u + 12345u;
				std::swap(result[size_t(i)], result[(seed >> 8) % uint32_t(i + 1)]);
			}
		}
		return result;
	}

	const char *OrderName(EOrder order)
	{
		return order == EOrder::Reverse ? "reverse" : "shuffled";
	}

	PSymbolConstNumeric *Numeric(PSymbolTable &table, const char *name)
	{
		PSymbol *sym = table.FindSymbol(FName(name), false);
		return sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PSymbolConstNumeric))
		           ? static_cast<PSymbolConstNumeric *>(sym)
		           : nullptr;
	}

	// The item i of a binary tree of n: its parent is (i - 1) / 2, so most parents have two
	// children waiting for them.
	int TreeParent(int i)
	{
		return (i - 1) / 2;
	}

	int TreeDepth(int i)
	{
		int depth = 0;
		for (; i > 0; i = TreeParent(i))
			depth++;
		return depth;
	}

	constexpr int ManyItems = 100;

	// Declares ManyItems items in the reverse and in the shuffled order, one unit each: `item`
	// gives the source of item i under the unit's prefix; the unit must compile without a
	// message, and `check` then looks at item i.
	template <class Item, class Check> void InBothOrders(const char *base, Item item, Check check)
	{
		for (EOrder order : {EOrder::Reverse, EOrder::Shuffled})
		{
			SCOPED_TRACE(OrderName(order));
			const std::string prefix = std::string(base) + (order == EOrder::Reverse ? "R" : "S");
			std::string source = "version \"4.13\"\n";
			for (int i : DeclarationOrder(ManyItems, order))
				source += item(prefix, i);
			Unit u;
			ASSERT_EQ(CompileAndBuild(u, source), 0) << Printed;
			EXPECT_EQ(Printed, "");
			for (int i = 0; i < ManyItems; i++)
				check(u, prefix, i);
		}
	}
} // namespace

// Children declared before their parent, several waiting for the same one.
TEST(AddOnConformance, ParentsDeclaredLaterAreCreatedFirst)
{
	Unit u;
	ASSERT_EQ(CompileAndBuild(u, "version \"4.13\"\nclass CfG : CfP {} class CfS : CfP {} class CfP {}\n"), 0)
	    << Printed;
	EXPECT_EQ(Printed, "");
	PClassInfo *parent = u.ClassOf("CfP");
	ASSERT_NE(parent, nullptr);
	ASSERT_NE(u.ClassOf("CfG"), nullptr);
	ASSERT_NE(u.ClassOf("CfS"), nullptr);
	EXPECT_EQ(u.ClassOf("CfG")->ParentClass, parent);
	EXPECT_EQ(u.ClassOf("CfS")->ParentClass, parent);
}

TEST(AddOnConformance, ManyClassesInAnyOrderFindTheirParents)
{
	InBothOrders(
	    "CfTree",
	    [](const std::string &prefix, int i)
	    {
		    return "class " + prefix + std::to_string(i) +
		           (i > 0 ? " : " + prefix + std::to_string(TreeParent(i)) : std::string()) + " {}\n";
	    },
	    [](Unit &u, const std::string &prefix, int i)
	    {
		    if (i == 0) return;
		    PClassInfo *cls = u.ClassOf((prefix + std::to_string(i)).c_str());
		    ASSERT_NE(cls, nullptr) << i;
		    EXPECT_EQ(cls->ParentClass, u.ClassOf((prefix + std::to_string(TreeParent(i))).c_str())) << i;
	    });
}

TEST(AddOnConformance, ConstantsDeclaredLaterAreEvaluatedFirst)
{
	Unit u;
	ASSERT_EQ(
	    CompileAndBuild(u, "version \"4.13\"\nconst CfA = CfZ+1; const CfB = CfZ+2; const CfZ = 2+3;\n"), 0)
	    << Printed;
	EXPECT_EQ(Printed, "");
	ASSERT_NE(Numeric(u.Namespace, "CfA"), nullptr);
	ASSERT_NE(Numeric(u.Namespace, "CfB"), nullptr);
	EXPECT_EQ(Numeric(u.Namespace, "CfA")->Value, 6);
	EXPECT_EQ(Numeric(u.Namespace, "CfB")->Value, 7);
	EXPECT_EQ(Numeric(u.Namespace, "CfZ")->Value, 5);
}

TEST(AddOnConformance, ManyConstantsInAnyOrderAreAllEvaluated)
{
	InBothOrders(
	    "CfK",
	    [](const std::string &prefix, int i)
	    {
		    return "const " + prefix + std::to_string(i) + " = " +
		           (i > 0 ? prefix + std::to_string(TreeParent(i)) + " + 1" : std::string("0 + 1")) + ";\n";
	    },
	    [](Unit &u, const std::string &prefix, int i)
	    {
		    PSymbolConstNumeric *c = Numeric(u.Namespace, (prefix + std::to_string(i)).c_str());
		    ASSERT_NE(c, nullptr) << i;
		    EXPECT_EQ(c->Value, TreeDepth(i) + 1) << i;
	    });
}

// Members of other types, the math built-ins and every operator fold like literals.
TEST(AddOnConformance, ConstantsFoldThroughMembersBuiltinsAndPower)
{
	CompileBaseArchive();
	Unit u;
	ASSERT_EQ(CompileAndBuild(u, "version \"4.13\"\n"
	                             "const CfStat = Thinker.STAT_DEFAULT;\n"
	                             "const CfCos = cos(60);\n"
	                             "const CfPow = 2 ** 3;\n"
	                             "const CfMixed = CfStat + abs(-4) * (CfPow > 7 ? 2 : 0);\n"
	                             "class CfFolds { const Own = CfLater.Deep + 1; }\n"
	                             "class CfLater { const Deep = CfPow * 4; }\n"),
	          0)
	    << Printed;
	EXPECT_EQ(Printed, "");
	ASSERT_NE(Numeric(u.Namespace, "CfStat"), nullptr);
	EXPECT_EQ(Numeric(u.Namespace, "CfStat")->Value, 100);
	ASSERT_NE(Numeric(u.Namespace, "CfCos"), nullptr);
	EXPECT_NEAR(Numeric(u.Namespace, "CfCos")->Float, 0.5, 1e-6);
	ASSERT_NE(Numeric(u.Namespace, "CfPow"), nullptr);
	EXPECT_EQ(Numeric(u.Namespace, "CfPow")->ValueType, BuiltinFloat64);
	EXPECT_EQ(Numeric(u.Namespace, "CfPow")->Float, 8.0);
	ASSERT_NE(Numeric(u.Namespace, "CfMixed"), nullptr);
	EXPECT_EQ(Numeric(u.Namespace, "CfMixed")->Value, 108);
	// '**' folds to a float, and so does what is computed from it.
	PSymbolConstNumeric *own = Numeric(u.TypeOf("CfFolds")->Symbols, "Own");
	ASSERT_NE(own, nullptr);
	EXPECT_EQ(own->Float, 33.0);
}

// A member access names a class that may come later, whose constant may itself wait for others.
TEST(AddOnConformance, ManyMemberConstantsInAnyOrderAreAllFolded)
{
	InBothOrders(
	    "CfM",
	    [](const std::string &prefix, int i)
	    {
		    return "class " + prefix + std::to_string(i) + " { const V = " +
		           (i > 0 ? prefix + std::to_string(TreeParent(i)) + ".V + 1" : std::string("max(0, 1)")) +
		           "; }\n";
	    },
	    [](Unit &u, const std::string &prefix, int i)
	    {
		    PType *t = u.TypeOf((prefix + std::to_string(i)).c_str());
		    ASSERT_NE(t, nullptr) << i;
		    PSymbolConstNumeric *c = Numeric(t->Symbols, "V");
		    ASSERT_NE(c, nullptr) << i;
		    EXPECT_EQ(c->Value, TreeDepth(i) + 1) << i;
	    });
}

// What stays unresolvable is reported once per constant, and nothing else is printed.
TEST(AddOnConformance, AConstantThatNeverFoldsIsReportedOnlyAsThat)
{
	CompileBaseArchive();
	Unit u;
	EXPECT_EQ(CompileAndBuild(u, "version \"4.13\"\n"
	                             "const CfNever = CfNowhere.X + cos(1);\n"
	                             "const CfLoopA = CfLoopB ** 2; const CfLoopB = CfLoopA ** 2;\n"),
	          3);
	EXPECT_EQ(Count(Printed, "\n"), 3) << Printed;
	EXPECT_EQ(Count(Printed, "CfNever is not a constant"), 1) << Printed;
	EXPECT_EQ(Count(Printed, "CfLoopA is not a constant"), 1) << Printed;
	EXPECT_EQ(Count(Printed, "CfLoopB is not a constant"), 1) << Printed;
}

// Defaults are resolved and cast like any constant expression; the call without the argument
// receives the stored value.
TEST(AddOnConformance, DefaultsOfEveryKindReachTheCall)
{
	CompileBaseArchive();
	Unit u;
	ASSERT_EQ(CompileAndBuild(
	              u, "version \"4.13\"\n"
	                 "enum CfColours { CfRed, CfGreen, CfBlue }\n"
	                 "class CfDefaults\n{\n"
	                 "\tconst Base = CfLaterConst * 2;\n"
	                 "\tstatic int Named(int x = Base) { return x; }\n"
	                 "\tstatic int Member(int x = CfDefaults.Base + 1) { return x; }\n"
	                 "\tstatic int Enumerated(int x = CfBlue) { return x; }\n"
	                 "\tstatic int Bits(int x = 1|2) { return x; }\n"
	                 "\tstatic double Widened(double x = Base) { return x; }\n"
	                 "\tstatic double Plane(Vector2 a = (3, -4)) { return a.x * 10 + a.y; }\n"
	                 "\tstatic double Space(Vector3 a = (1, 2, 3)) { return a.x * 100 + a.y * 10 + a.z; }\n"
	                 "\tstatic String Text(String s = \"abc\") { return s; }\n"
	                 "\tstatic String Named2(Name n = \"nm\") { return n; }\n"
	                 "\tstatic int Shade(Color c = \"ff 00 00\") { return c; }\n"
	                 "\tstatic bool IsNull(Object o = null) { return o == null; }\n"
	                 "\tstatic int CallNamed() { return Named(); }\n"
	                 "\tstatic int CallMember() { return Member(); }\n"
	                 "\tstatic int CallEnumerated() { return Enumerated(); }\n"
	                 "\tstatic int CallBits() { return Bits(); }\n"
	                 "\tstatic double CallWidened() { return Widened(); }\n"
	                 "\tstatic double CallPlane() { return Plane(); }\n"
	                 "\tstatic double CallSpace() { return Space(); }\n"
	                 "\tstatic String CallText() { return Text(); }\n"
	                 "\tstatic String CallNamed2() { return Named2(); }\n"
	                 "\tstatic int CallShade() { return Shade(); }\n"
	                 "\tstatic bool CallNull() { return IsNull(); }\n"
	                 "}\n"
	                 "const CfLaterConst = 21;\n"),
	          0)
	    << Printed;
	EXPECT_EQ(Printed, "");
	EXPECT_EQ(RunScript<int>(Method(u, "CfDefaults", "CallNamed")), 42);
	EXPECT_EQ(RunScript<int>(Method(u, "CfDefaults", "CallMember")), 43);
	EXPECT_EQ(RunScript<int>(Method(u, "CfDefaults", "CallEnumerated")), 2);
	EXPECT_EQ(RunScript<int>(Method(u, "CfDefaults", "CallBits")), 3);
	EXPECT_EQ(RunScript<double>(Method(u, "CfDefaults", "CallWidened")), 42.0);
	EXPECT_EQ(RunScript<double>(Method(u, "CfDefaults", "CallPlane")), 26.0);
	EXPECT_EQ(RunScript<double>(Method(u, "CfDefaults", "CallSpace")), 123.0);
	EXPECT_STREQ(RunScript<FString>(Method(u, "CfDefaults", "CallText")).GetText(), "abc");
	EXPECT_STREQ(RunScript<FString>(Method(u, "CfDefaults", "CallNamed2")).GetText(), "nm");
	EXPECT_EQ(uint32_t(RunScript<int>(Method(u, "CfDefaults", "CallShade"))) & 0xFFFFFFu, 0xFF0000u);
	EXPECT_EQ(RunScript<int>(Method(u, "CfDefaults", "CallNull")), 1);
}

// Each class's function defaults to its own constant, whose value waits for the class declared
// before it.
TEST(AddOnConformance, ManyDefaultsNamingLaterConstantsInAnyOrder)
{
	InBothOrders(
	    "CfD",
	    [](const std::string &prefix, int i)
	    {
		    return "class " + prefix + std::to_string(i) + " { const V = " +
		           (i > 0 ? prefix + std::to_string(TreeParent(i)) + ".V + 1" : std::string("1 << 0")) +
		           "; static int Get(int x = V * 2) { return x; } static int Call() { return Get(); } }\n";
	    },
	    [](Unit &u, const std::string &prefix, int i)
	    {
		    VMFunction *call = Method(u, (prefix + std::to_string(i)).c_str(), "Call");
		    ASSERT_NE(call, nullptr) << i;
		    EXPECT_EQ(RunScript<int>(call), (TreeDepth(i) + 1) * 2) << i;
	    });
}

// A default that is no constant or does not fit is still reported.
TEST(AddOnConformance, DefaultErrorsStay)
{
	// A member name no other test spells: a name's text is its first spelling in the program,
	// and "F" from another test would print where "f" is written.
	ExpectReported(
	    "version \"4.13\"\nclass CfBadDef1 { int cfDefaultSource; void G(int x = cfDefaultSource) {} }",
	    "Unable to access class member cfDefaultSource from constant declaration");
	ExpectReported("version \"4.13\"\nclass CfBadDef2 { void G(double x = frandom(0, 1)) {} }",
	               " is not constant in ");
	ExpectReported("version \"4.13\"\nclass CfBadDef3 { void G(int x = \"text\") {} }",
	               "Numeric type expected");
}

// Static constant tables of texts: names, labels and strings keep the text written.
TEST(AddOnConformance, StaticTextTablesHoldTheirTexts)
{
	CompileBaseArchive();
	Unit u;
	ASSERT_EQ(CompileAndBuild(u, "version \"4.13\"\n"
	                             "class CfTables\n{\n"
	                             "\tconst Sum = 2 + 3;\n"
	                             "\tstatic const Name Names[] = {\"b\", 'c', \"Spawn\"};\n"
	                             "\tstatic const String Texts[] = {\"one\", 'cfTableTwo'};\n"
	                             "\tstatic const int Numbers[] = {Sum, CfTables.Sum * 2, 1 << 4};\n"
	                             "\tstatic const double Reals[] = {Sum, cos(0)};\n"
	                             "\tstatic Name SecondName() { return CfTables.Names[1]; }\n"
	                             "\tstatic int ThirdNumber() { return CfTables.Numbers[2]; }\n"
	                             "}\n"),
	          0)
	    << Printed;
	EXPECT_EQ(Printed, "");
	PType *t = u.TypeOf("CfTables");
	auto field = [&](const char *name)
	{
		PSymbol *sym = t->Symbols.FindSymbol(FName(name), false);
		return sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)) ? static_cast<PField *>(sym) : nullptr;
	};
	ASSERT_NE(field("Names"), nullptr);
	auto *names = reinterpret_cast<const int *>(field("Names")->Offset);
	EXPECT_EQ(names[0], FName("b").GetIndex());
	EXPECT_EQ(names[1], FName("c").GetIndex());
	EXPECT_EQ(names[2], FName("Spawn").GetIndex());
	ASSERT_NE(field("Texts"), nullptr);
	auto *texts = reinterpret_cast<const FString *>(field("Texts")->Offset);
	EXPECT_STREQ(texts[0].GetText(), "one");
	// A name no other test spells: a name's text is its first spelling in the program.
	EXPECT_STREQ(texts[1].GetText(), "cfTableTwo");
	ASSERT_NE(field("Numbers"), nullptr);
	auto *numbers = reinterpret_cast<const int *>(field("Numbers")->Offset);
	EXPECT_EQ(numbers[0], 5);
	EXPECT_EQ(numbers[1], 10);
	EXPECT_EQ(numbers[2], 16);
	ASSERT_NE(field("Reals"), nullptr);
	auto *reals = reinterpret_cast<const double *>(field("Reals")->Offset);
	EXPECT_EQ(reals[0], 5.0);
	EXPECT_EQ(reals[1], 1.0);
	EXPECT_EQ(RunScript<int>(Method(u, "CfTables", "SecondName")), FName("c").GetIndex());
	EXPECT_EQ(RunScript<int>(Method(u, "CfTables", "ThirdNumber")), 16);
}
