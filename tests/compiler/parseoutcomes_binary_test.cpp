// How the tarvex program ends a script compile that cannot go on: a broken list and an operator
// with no meaning stop the load with their own messages, and a whole parse tells developers that
// the parser accepted its input; a version directive with a number left out still names a version.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	using testsupport::CountInOutput;

	struct FStopCase
	{
		const char *What;
		const char *Source;
		const char *Message;
	};

	class ParseOutcomesBinary : public FModRunTest
	{
	public:
		// The add-on's script stops the load (no crash) and says why once.
		testsupport::FCommandResult ExpectStops(const FStopCase &c)
		{
			Write("KSCRIPT", std::string("version \"4.13\"\n") + c.Source + "\n");
			testsupport::FCommandResult r = Run("-nosound -norun");
			EXPECT_EQ(r.Status, 255) << r.Output;
			EXPECT_EQ(CountInOutput(r.Output, c.Message), 1u) << r.Output;
			return r;
		}
	};

	const FStopCase StopCases[] = {
	    {"a step list that begins with a comma", "class StopC { void F() { for (; ; , i++) { } } }",
	     "Internal script compiler error. Execution aborted."},
	    {"a scope operator in an expression", "class StopD { void F() { int x = a::b; } }",
	     "Binary operator 60 not implemented yet"},
	};

	TEST_F(ParseOutcomesBinary, AnUnbuildableScriptStopsTheLoadWithItsMessage)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const FStopCase &c : StopCases)
		{
			SCOPED_TRACE(c.What);
			const testsupport::FCommandResult r = ExpectStops(c);
			EXPECT_EQ(r.Output.find("errors, 0 warnings while compiling"), std::string::npos) << r.Output;
		}
	}

	const FStopCase CastOfNothingCases[] = {
	    {"a class cast of a call of no function",
	     "class CastA { void F() { let c = (class<Actor>)((1)(2)); } }", "Invalid function identifier"},
	    {"a function-pointer cast of a call of no function",
	     "class CastB { void F() { let f = (Function<void>)((1)(2)); } }", "Invalid function identifier"},
	    {"a class cast of a scope operator", "class CastC { void F() { let c = (class<Actor>)(a::b); } }",
	     "Binary operator 60 not implemented yet"},
	    {"a function-pointer cast of a scope operator",
	     "class CastD { void F() { let f = (Function<void>)(a::b); } }",
	     "Binary operator 60 not implemented yet"},
	};

	// A cast whose operand could not be built is reported through that operand's message: the
	// program stops the load, it does not crash.
	TEST_F(ParseOutcomesBinary, ACastOfAnOperandThatCouldNotBeBuiltStopsTheLoad)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const FStopCase &c : CastOfNothingCases)
		{
			SCOPED_TRACE(c.What);
			const testsupport::FCommandResult r = ExpectStops(c);
			EXPECT_EQ(r.Output.find("Fatal Error"), std::string::npos) << r.Output;
		}
	}

	TEST_F(ParseOutcomesBinary, EveryAcceptedParseIsToldToDevelopers)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", "version \"4.13\"\nclass AcceptedProbe {}\n");
		const testsupport::FCommandResult r = Run("-nosound -norun +developer 4");
		EXPECT_EQ(r.Status, 57) << r.Output;
		// The base archive's scripts and the add-on's.
		EXPECT_GE(CountInOutput(r.Output, "Input accepted\n"), 2u) << r.Output;
		EXPECT_EQ(CountInOutput(r.Output, "Input accepted\n"), CountInOutput(r.Output, "Parse complete\n"))
		    << r.Output;
	}

	TEST_F(ParseOutcomesBinary, AVersionWithoutItsMinorNumberIsThatMajorVersion)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// Maps come with 4.10: the message names the version the directive gave.
		Write("KSCRIPT", "version \"4.\"\nclass BareVersion { Map<int, int> table; }\n");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_EQ(r.Output.find("Bad version directive"), std::string::npos) << r.Output;
		EXPECT_EQ(CountInOutput(r.Output, "Map not accessible to KScript version 4.0.0"), 1u) << r.Output;
	}
} // namespace
