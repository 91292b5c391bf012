// KScript sources an add-on could write to exhaust the compiler: long operator chains, long runs
// of string literals, many returns and many locals. Each compiles (or is refused with its
// message) in time that grows linearly with the source.
#include "kccbuildtest.h"

#include <string>

#include "scalingtest.h"

using namespace KccTest;

namespace
{
	// "class <name> { static <type> F() { <body> } }" compiled and built.
	int CompileFunction(Unit &u, const std::string &cls, const std::string &type, const std::string &body)
	{
		return CompileAndBuild(u, "version \"4.13\"\nclass " + cls + "\n{\n\tstatic " + type + " F() {\n" +
		                              body + "\n\t}\n}\n");
	}

	std::string Chain(int terms, const std::string &term, const std::string &op)
	{
		std::string text = term;
		text.reserve(size_t(terms) * (term.size() + op.size()));
		for (int i = 1; i < terms; i++)
			text += op + term;
		return text;
	}
} // namespace

TEST(HostileSource, ALongOperatorChainIsRefusedAtItsPositionNotAStackOverflow)
{
	int unit = 0;
	for (const char *op : {"+", "*"})
	{
		SCOPED_TRACE(op);
		ExpectLinearGrowth(
		    [&](int n)
		    {
			    Unit u;
			    EXPECT_GT(CompileFunction(u, "LongChain" + std::to_string(unit++), "int",
			                              "return " + Chain(n, "1", op) + ";"),
			              0);
			    EXPECT_NE(Printed.find("test.ks, line 5: Code nested too deeply"), std::string::npos)
			        << Printed.substr(0, 300);
		    },
		    100000);
	}
}

TEST(HostileSource, ALongConcatenationChainIsRefusedAtItsPositionNotAStackOverflow)
{
	int unit = 0;
	ExpectLinearGrowth(
	    [&](int n)
	    {
		    Unit u;
		    EXPECT_GT(CompileFunction(u, "LongConcat" + std::to_string(unit++), "String",
		                              "return " + Chain(n, "\"a\"", "..") + ";"),
		              0);
		    EXPECT_NE(Printed.find("Code nested too deeply"), std::string::npos) << Printed.substr(0, 300);
	    },
	    100000);
}

TEST(HostileSource, ChainsUpToTheLimitCompileAndRun)
{
	Unit u;
	// Close to the limit: resolving and emitting the deepest chain allowed fits the stack.
	ASSERT_EQ(CompileFunction(u, "ShortChain", "int", "return " + Chain(990, "2", "+") + ";"), 0) << Printed;
	EXPECT_EQ(RunScript<int>(Method(u, "ShortChain", "F")), 1980);
	Unit v;
	ASSERT_EQ(CompileFunction(v, "ShortConcat", "String", "return " + Chain(990, "\"ab\"", "..") + ";"), 0)
	    << Printed;
	FString s = RunScript<FString>(Method(v, "ShortConcat", "F"));
	EXPECT_EQ(s.Length(), 1980u);
}

TEST(HostileSource, AdjacentStringLiteralsAreJoinedOnce)
{
	int unit = 0;
	ExpectLinearGrowth(
	    [&](int n)
	    {
		    Unit u;
		    const std::string cls = "Adjacent" + std::to_string(unit++);
		    ASSERT_EQ(CompileFunction(u, cls, "String", "return " + Chain(n, "\"ab\"", " ") + ";"), 0)
		        << Printed.substr(0, 300);
		    FString s = RunScript<FString>(Method(u, cls.c_str(), "F"));
		    EXPECT_EQ(s.Length(), size_t(2 * n));
		    EXPECT_EQ(std::string(s.GetText(), 4), "abab");
	    },
	    40000);
}

TEST(HostileSource, EveryReturnOfAConstantReleasesItsRegister)
{
	int unit = 0;
	ExpectLinearGrowth(
	    [&](int n)
	    {
		    Unit u;
		    const std::string cls = "Returns" + std::to_string(unit++);
		    std::string body = "int x = " + std::to_string(n - 2) + ";\n";
		    for (int i = 0; i < n; i++)
			    body += "if (x == " + std::to_string(i) + ") return " + std::to_string(i * 3) + ";\n";
		    body += "return -1;";
		    ASSERT_EQ(CompileFunction(u, cls, "int", body), 0) << Printed.substr(0, 300);
		    EXPECT_EQ(RunScript<int>(Method(u, cls.c_str(), "F")), (n - 2) * 3);
	    },
	    300);
}

TEST(HostileSource, TooManyLocalsAreRefusedInLinearTime)
{
	int unit = 0;
	ExpectLinearGrowth(
	    [&](int n)
	    {
		    Unit u;
		    std::string body;
		    for (int i = 0; i < n; i++)
			    body += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
		    body += "return v0;";
		    EXPECT_GT(CompileFunction(u, "Locals" + std::to_string(unit++), "int", body), 0);
		    EXPECT_NE(Printed.find("Register limit exceeded"), std::string::npos) << Printed.substr(0, 300);
	    },
	    100000);
}

// Every class is declared, then looked up by its type, so the type table must not scan a chain
// per class however many classes a load makes.
TEST(HostileSource, ALongInheritanceChainCompilesInLinearTime)
{
	int unit = 0;
	ExpectLinearGrowth(
	    [&](int n)
	    {
		    Unit u;
		    const std::string prefix = "Chain" + std::to_string(unit++) + "_";
		    std::string text = "version \"4.13\"\nclass " + prefix + "0 {}\n";
		    for (int i = 1; i < n; i++)
			    text +=
			        "class " + prefix + std::to_string(i) + " : " + prefix + std::to_string(i - 1) + " {}\n";
		    ASSERT_EQ(CompileAndBuild(u, text), 0) << Printed.substr(0, 300);
		    const PClassInfo *last = PClassInfo::FindClass((prefix + std::to_string(n - 1)).c_str());
		    ASSERT_NE(last, nullptr);
		    EXPECT_TRUE(last->IsDescendantOf(PClassInfo::FindClass((prefix + "0").c_str())));
	    },
	    40000);
}

// Every class a run makes stays registered for the rest of the program, so the size is kept to what
// shows quadratic work clearly without the runs together holding hundreds of megabytes.
TEST(HostileSource, ManyFlatClassesCompileInLinearTime)
{
	int unit = 0;
	ExpectLinearGrowth(
	    [&](int n)
	    {
		    Unit u;
		    const std::string prefix = "Flat" + std::to_string(unit++) + "_";
		    std::string text = "version \"4.13\"\n";
		    for (int i = 0; i < n; i++)
			    text += "class " + prefix + std::to_string(i) + " {}\n";
		    ASSERT_EQ(CompileAndBuild(u, text), 0) << Printed.substr(0, 300);
		    EXPECT_NE(PClassInfo::FindClass((prefix + std::to_string(n - 1)).c_str()), nullptr);
	    },
	    20000);
}

TEST(HostileSource, ANameMadeAfterThousandsOfOthersReadsBackAsAnInt)
{
	for (int i = 0; i < 3000; i++)
		FName(("HostileFillerName" + std::to_string(i)).c_str());
	Unit u;
	ASSERT_EQ(CompileFunction(u, "LateName", "int", "Name n = 'HostileLateName'; return int(n);"), 0)
	    << Printed;
	const int index = FName("HostileLateName").GetIndex();
	EXPECT_GT(index, 2047);
	EXPECT_EQ(RunScript<int>(Method(u, "LateName", "F")), index);
}
