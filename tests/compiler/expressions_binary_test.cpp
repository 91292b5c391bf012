// Expressions an add-on writes, compiled and run by the tarvex program (on both the interpreter
// and the JIT where the code's shape matters): values whose text or result only a run shows.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class ScriptExpressionsBinary : public FModRunTest
	{
	public:
		// The add-on's handler runs `body` once the map is loaded.
		testsupport::FCommandResult RunBody(const std::string &body, const std::string &args)
		{
			Write("KSCRIPT",
			      "version \"4.13\"\nclass ExpressionProbe : StaticEventHandler\n{\n\toverride void "
			      "WorldLoaded(WorldEvent e)\n\t{\n" +
			          body + "\t}\n}\n");
			Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"ExpressionProbe\"\n}\n");
			return Run("-nosound " + args + " +map MAP01 -exec run.cfg");
		}
	};

	// A zero byte written inside a string constant's quotes is part of the text: the constant
	// keeps every byte after it, short or long.
	TEST_F(ScriptExpressionsBinary, AZeroByteInsideAStringConstantKeepsTheRestOfTheText)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const std::string nul(1, '\0');
		const testsupport::FCommandResult r =
		    RunBody("\t\tString shortOne = \"ab" + nul + "cd\\t\";\n\t\tString longOne = \"xy" + nul +
		                std::string(200, 'z') +
		                "\";\n"
		                "\t\tConsole.Printf(\"lengths: %d %d %d %d\", shortOne.Length(), longOne.Length(), "
		                "shortOne.ByteAt(4), longOne.ByteAt(202));\n",
		            "");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("lengths: 6 203 100 122\n"), std::string::npos) << r.Output;
	}

	// Constants equal up to a zero byte are still distinct texts: each keeps its own tail, a
	// longer one after a shorter one and many of the same length in one function.
	TEST_F(ScriptExpressionsBinary, StringConstantsThatDifferOnlyAfterAZeroByteStayDistinct)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const std::string nul(1, '\0');
		std::string body =
		    "\t\tString shortOne = \"ab" + nul + "cd\";\n\t\tString longOne = \"ab" + nul +
		    "cde\";\n\t\tConsole.Printf(\"pair %d %d\", shortOne.Length(), longOne.Length());\n";
		std::string expected = "pair 5 6\n";
		for (char tail = 'a'; tail <= 'z'; ++tail)
		{
			const std::string name = std::string("s") + tail;
			body += "\t\tString " + name + " = \"xy" + nul + tail + "\";\n";
			body += "\t\tConsole.Printf(\"tail %d\", " + name + ".ByteAt(3));\n";
			expected += "tail " + std::to_string(int(tail)) + "\n";
		}
		const testsupport::FCommandResult r = RunBody(body, "");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(expected), std::string::npos) << r.Output;
	}

	// Every vector joins a string as its components in brackets, the four-component one too.
	TEST_F(ScriptExpressionsBinary, AVectorJoinsAStringAsItsComponents)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const char *engine : {"+vm_jit 0", "+vm_jit 1"})
		{
			SCOPED_TRACE(engine);
			const testsupport::FCommandResult r = RunBody(R"(
		Vector2 v2 = (1, 2);
		Vector3 v3 = (1, 2, 3);
		Vector4 v4 = (1, -2, 3.5, 4);
		Console.Printf("joined: " .. v2 .. " " .. v3 .. " " .. v4);
)",
			                                              engine);
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find("joined: (1.00000, 2.00000) (1.00000, 2.00000, 3.00000) "
			                        "(1.00000, -2.00000, 3.50000, 4.00000)"),
			          std::string::npos)
			    << r.Output;
			EXPECT_EQ(r.Output.find("JIT error"), std::string::npos) << r.Output;
		}
	}

	// An actor's sprite is a sprite id, as add-ons written for the games' script API take it: it
	// joins a string as its name and takes what the sprite look-up gives.
	TEST_F(ScriptExpressionsBinary, AnActorsSpriteIsASpriteIdThatJoinsAStringAsItsName)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const testsupport::FCommandResult r = RunBody(R"(
		let mo = players[consoleplayer].mo;
		SpriteID was = mo.sprite;
		mo.sprite = Actor.GetSpriteIndex("TROO");
		Console.Printf("sprites: " .. was .. " " .. mo.sprite .. " %d", mo.sprite == Actor.GetSpriteIndex("TROO"));
)",
		                                              "");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("sprites: PLAY TROO 1"), std::string::npos) << r.Output;
	}

	// A vector negated after a call is the vector with each component's sign flipped, whatever
	// the call did to the registers that held it.
	TEST_F(ScriptExpressionsBinary, AVectorNegatedAfterACallFlipsEachComponent)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const char *engine : {"+vm_jit 0", "+vm_jit 1"})
		{
			SCOPED_TRACE(engine);
			const testsupport::FCommandResult r = RunBody(R"(
		Vector2 a2 = (1, 2);
		Vector3 a3 = (1, 2, 3);
		Vector4 a4 = (1, 2, 3, 4);
		Console.Printf("before");
		Vector2 d2 = -a2;
		Vector3 d3 = -a3;
		Vector4 d4 = -a4;
		Console.Printf("negated: %.1f %.1f | %.1f %.1f %.1f | %.1f %.1f %.1f %.1f", d2.x, d2.y, d3.x, d3.y, d3.z,
			d4.x, d4.y, d4.z, d4.w);
)",
			                                              engine);
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find("negated: -1.0 -2.0 | -1.0 -2.0 -3.0 | -1.0 -2.0 -3.0 -4.0"),
			          std::string::npos)
			    << r.Output;
		}
	}

	// A class constant made of unsigned operands has the value the same expression has in a
	// function: a logical shift, an unsigned quotient and remainder.
	TEST_F(ScriptExpressionsBinary, AnUnsignedConstantHasTheValueOfItsExpressionInAFunction)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class UnsignedConstants : StaticEventHandler
{
	const Shifted = 0xF0000000u >> 28;
	const Halved = 4000000000u / 2u;
	const Left = 4000000000u % 7u;
	override void WorldLoaded(WorldEvent e)
	{
		Console.Printf("constants: %u %u %u", Shifted, Halved, Left);
		Console.Printf("in code: %u %u %u", 0xF0000000u >> 28, 4000000000u / 2u, 4000000000u % 7u);
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"UnsignedConstants\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("constants: 15 2000000000 3"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("in code: 15 2000000000 3"), std::string::npos) << r.Output;
	}

	// A constant declared from a bool, a name, a colour or a sound can be read wherever its name
	// is visible, keeping its kind: bare, through its class, at namespace level, in an array size
	// and as the value of another constant.
	TEST_F(ScriptExpressionsBinary, ABoolNameColorOrSoundConstantIsReadWithItsKind)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
const Loud = true;
class KindConstants : StaticEventHandler
{
	const Debug = true;
	const Who = 'Zork';
	const Red = Color(255, 0, 0);
	const Neither = true && false;
	const Shot = Sound("weapons/pistol");
	const Again = Debug;
	override void WorldLoaded(WorldEvent e)
	{
		Name n = Who;
		Color c = Red;
		bool b = Neither;
		Sound s = Shot;
		int sized[Debug + 1];
		Console.Printf("kinds: %d %s %x %d %s %s %d %d %d", Debug, n, c, b, s, "" .. KindConstants.Who,
			sized.Size(), Loud, Again);
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"KindConstants\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("kinds: 1 Zork ff0000 0 weapons/pistol Zork 2 1 1\n"), std::string::npos)
		    << r.Output;
	}

	// A let, and the element of a foreach, initialised from a script struct refers to that struct:
	// writes through it land in the member, the array element or the local it names.
	TEST_F(ScriptExpressionsBinary, ALetOfAScriptStructWritesTheStructItNames)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
struct Pair { int a; double b; String s; }
class StructLets : StaticEventHandler
{
	Pair pairs[3];
	Pair single;
	override void WorldLoaded(WorldEvent e)
	{
		foreach (p : pairs) { p.a = 7; p.s = "x"; }
		let q = single; q.b = 2.5;
		int i = 1; let m = pairs[i]; m.b = 1.5;
		let r = pairs[2]; r.a = 9;
		Pair loc; let l = loc; l.s = "loc";
		String seen = "";
		foreach (p : pairs) seen = seen .. p.a .. p.s .. p.b .. ";";
		Console.Printf("lets: %s %.1f %s", seen, single.b, loc.s);
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"StructLets\"\n}\n");
		for (const char *engine : {"+vm_jit 0", "+vm_jit 1"})
		{
			SCOPED_TRACE(engine);
			const testsupport::FCommandResult r =
			    Run(std::string("-nosound ") + engine + " +map MAP01 -exec run.cfg");
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find("lets: 7x0.00000;7x1.50000;9x0.00000; 2.5 loc\n"), std::string::npos)
			    << r.Output;
		}
	}

	// From version 4.12 a let of a read-only struct member is a read-only pointer; below it the
	// pointer is writable.
	TEST_F(ScriptExpressionsBinary, ALetOfAReadOnlyStructIsReadOnlyFromVersion412)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const char *version : {"4.12", "4.11"})
		{
			SCOPED_TRACE(version);
			Write("KSCRIPT", std::string("version \"") + version + R"("
struct Held { int v; }
class ReadOnlyLet : Actor
{
	readonly Held kept;
	void Poke() { let p = kept; p.v = 1; }
}
)");
			const testsupport::FCommandResult r = Run("-nosound -norun");
			const bool refused = std::string(version) == "4.12";
			EXPECT_EQ(r.Status, refused ? 255 : 57) << r.Output;
			EXPECT_EQ(r.Output.find("Expression must be a modifiable value") != std::string::npos, refused)
			    << r.Output;
			EXPECT_EQ(r.Output.find("Cannot convert"), std::string::npos) << r.Output;
		}
	}

	// A script function may end its parameters with a variable list: it compiles, and a call
	// passes the extra arguments, which the function cannot name.
	TEST_F(ScriptExpressionsBinary, AScriptFunctionWithAVariableListIsCalledWithExtraArguments)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const char *engine : {"+vm_jit 0", "+vm_jit 1"})
		{
			SCOPED_TRACE(engine);
			Write("KSCRIPT", R"(version "4.13"
class ListProbe : StaticEventHandler
{
	static int First(int a, ...) { return a; }
	static String Label(String s, ...) { return s .. "!"; }
	override void WorldLoaded(WorldEvent e)
	{
		Console.Printf("listed: %d %d %s", First(4), First(5, 6, 7), Label("x", "y", "z"));
	}
}
)");
			Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"ListProbe\"\n}\n");
			const testsupport::FCommandResult r =
			    Run(std::string("-nosound ") + engine + " +map MAP01 -exec run.cfg");
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find("listed: 4 5 x!"), std::string::npos) << r.Output;
		}
	}
} // namespace
