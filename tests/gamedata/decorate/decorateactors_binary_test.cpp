// DECORATE actor definitions in the tarvex program: a class defined twice in one lump is renamed
// with a warning, and a third definition stops the load with one error at its line; a property
// of another kind of actor is refused with its values unread, and the quoted value left standing
// is told as the unexpected text it is.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class DecorateActorsBinary : public FModRunTest
	{
	};

	TEST_F(DecorateActorsBinary, AThirdDefinitionInOneLumpIsOneErrorAtItsLine)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", "Actor FixtureThrice {}\nActor FixtureThrice {}\nActor FixtureThrice {}\n");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_NE(r.Status, 0) << r.Output;
		EXPECT_NE(
		    r.Output.find("Script warning, \"mod:decorate\" line 2:\nTried to define class 'FixtureThrice' "
		                  "more than once. Renaming class to 'FixtureThrice@mod@decorate'"),
		    std::string::npos)
		    << r.Output;
		EXPECT_NE(
		    r.Output.find("Script error, \"mod:decorate\" line 3:\nTried to define class 'FixtureThrice' "
		                  "more than twice in the same file."),
		    std::string::npos)
		    << r.Output;
		// One header only: the report's own, not a second one around it.
		EXPECT_EQ(r.Output.find("Script error"), r.Output.rfind("Script error")) << r.Output;
	}

	TEST_F(DecorateActorsBinary, AQuotedTextLeftByARefusedPropertyIsUnexpected)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", "Actor FixtureNoItem\n{\n\tInventory.AltHUDIcon \"MEDIA0\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_NE(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("\"mod:decorate\" line 3:\n'inventory.althudicon' requires an actor of type "
		                        "'Inventory'"),
		          std::string::npos)
		    << r.Output;
		EXPECT_NE(
		    r.Output.find("\"mod:decorate\" line 3:\nUnexpected 'MEDIA0' in definition of 'FixtureNoItem'"),
		    std::string::npos)
		    << r.Output;
	}
	TEST_F(DecorateActorsBinary, AValuelessPropertyWarnsAtItsOwnLine)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", "Actor FixtureSkipItem : Inventory\n{\n\tskip_super\n}\n"
		                  "Actor FixtureSkipLate\n{\n\tStates\n\t{\n\tSpawn:\n\t\tTNT1 A 1\n\t\tStop\n\t}\n"
		                  "\tskip_super\n}\n");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_EQ(r.Status, 57) << r.Output;
		EXPECT_NE(r.Output.find("Script warning, \"mod:decorate\" line 3:\n'skip_super' is only allowed in "
		                        "subclasses of Actor with no additional fields and will be ignored in type "
		                        "FixtureSkipItem."),
		          std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("Script warning, \"mod:decorate\" line 13:\n'skip_super' must appear before "
		                        "any state definitions."),
		          std::string::npos)
		    << r.Output;
	}
} // namespace
