// Scripts an add-on would write, compiled and run by the tarvex program: calls whose code the
// compiler shapes in ways only a run shows (a literal's method, a check of scope sides left to
// the run, a function name held by a let), on both the interpreter and the JIT, and an override
// whose match with the base archive's virtual depends on the script's version.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"
#include "roommap.h"

namespace
{
	class ScriptProbesBinary : public FModRunTest
	{
	public:
		// The add-on's handler runs `body` once the map is loaded.
		testsupport::FCommandResult RunBody(const std::string &body, const std::string &args)
		{
			Write("KSCRIPT", "version \"4.13\"\nclass ScriptProbe : StaticEventHandler\n{\n\toverride void "
			                 "WorldLoaded(WorldEvent e)\n\t{\n" +
			                     body + "\t}\n}\n");
			Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"ScriptProbe\"\n}\n");
			return Run("-nosound " + args + " +map MAP01 -exec run.cfg");
		}
	};

	TEST_F(ScriptProbesBinary, AStringLiteralCallsItsConstMethods)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const char *engine : {"+vm_jit 0", "+vm_jit 1"})
		{
			SCOPED_TRACE(engine);
			const testsupport::FCommandResult r = RunBody(R"(
		Array<String> parts;
		"a,b,c".Split(parts, ",");
		Console.Printf("literal: %d %s %s %d", parts.Size(), parts[2], "hello".Mid(1, 3), "hello".IndexOf("l"));
)",
			                                              engine);
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find("literal: 3 c ell 2"), std::string::npos) << r.Output;
		}
	}

	struct FBounceHookCase
	{
		const char *Version;
		const char *PlaneType;
		const char *Expect;
	};

	// Before 4.12 the plane could be declared writable; the hook still overrides the actor's own.
	const FBounceHookCase BounceHookCases[] = {
	    {"4.11", "Secplane", "bounce hook: wall"},
	    {"4.12", "readonly<Secplane>", "bounce hook: wall"},
	    {"4.12", "Secplane", "Override of virtual function SpecialBounceHit differs from it"},
	};

	TEST_F(ScriptProbesBinary, ABouncingMissileAsksItsBounceHookAtAWall)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		testsupport::WriteRoomMap(Home / "room.wad", 512, {{1, 64, 256, 0}});
		for (const FBounceHookCase &c : BounceHookCases)
		{
			SCOPED_TRACE(std::string(c.Version) + " " + c.PlaneType);
			Write("KSCRIPT", std::string("version \"") + c.Version + R"("
class HookBouncer : Actor
{
	Default { Radius 4; Height 4; Speed 20; +MISSILE; +NOGRAVITY; BounceType "Doom"; }
	States { Spawn: TNT1 A -1; Stop; }
	override int SpecialBounceHit(Actor bounceMobj, Line bounceLine, )" +
			                     c.PlaneType + R"( bouncePlane)
	{
		if (bounceLine != null) Console.Printf("bounce hook: wall");
		return -1;
	}
}
class BounceStart : StaticEventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let m = Actor.Spawn("HookBouncer", (420, 256, 32));
		m.Vel = (20, 0, 0);
	}
}
)");
			Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"BounceStart\"\n}\n");
			const testsupport::FCommandResult r =
			    Run("'" + (Home / "room.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
			EXPECT_NE(r.Output.find(c.Expect), std::string::npos) << r.Output;
		}
	}
	TEST_F(ScriptProbesBinary, AVirtualScopeCallChecksTheObjectsSideWhenItRuns)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const char *engine : {"+vm_jit 0", "+vm_jit 1"})
		{
			SCOPED_TRACE(engine);
			Write("KSCRIPT", R"(version "4.13"
class SidedBase { virtualscope void Report(String from) { Console.Printf("side call from %s", from); } }
class PlaySided : SidedBase play {}
class SideProbe : StaticEventHandler
{
	SidedBase plain, played;
	ui bool asked;
	override void WorldLoaded(WorldEvent e)
	{
		plain = new("SidedBase");
		played = new("PlaySided");
		played.Report("play");
	}
	override void UiTick()
	{
		if (asked || plain == null) return;
		asked = true;
		SidedBase p = plain;
		p.Report("ui on data");
		p = played;
		p.Report("ui on play");
	}
}
)");
			Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"SideProbe\"\n}\n");
			const testsupport::FCommandResult r =
			    Run(std::string("-nosound ") + engine + " +map MAP01 -exec run.cfg");
			for (const char *line : {"side call from play", "side call from ui on data",
			                         "Cannot call play function SidedBase.Report from ui context"})
				EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
			EXPECT_EQ(r.Output.find("side call from ui on play"), std::string::npos) << r.Output;
		}
	}
	TEST_F(ScriptProbesBinary, ALetTakesAFunctionNameAsAPointerOfItsType)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class PointedAt
{
	static int Twice(int x) { return x * 2; }
	virtual void Turn() {}
}
class LetProbe : StaticEventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let f = PointedAt.Twice;
		Console.Printf("let pointer: %d", f.Call(21));
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"LetProbe\"\n}\n");
		testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_NE(r.Output.find("let pointer: 42"), std::string::npos) << r.Output;

		// A virtual function has no pointer of its own type, so the let is refused.
		Write("KSCRIPT", R"(version "4.13"
class PointedAt { virtual void Turn() {} }
class LetProbe : StaticEventHandler
{
	override void WorldLoaded(WorldEvent e) { let f = PointedAt.Turn; }
}
)");
		r = Run("-nosound -norun");
		EXPECT_NE(r.Output.find("virtual/action function pointers are not allowed"), std::string::npos)
		    << r.Output;
	}
	struct FRefusedStatementCase
	{
		const char *Statement;
		const char *Message;
	};

	// Statements the compiler cannot build: each is refused with its message and the compile goes
	// on, where the compiler once fell over them. A function that takes a variable argument list
	// has no pointer type, whether a let deduces it or the declaration names it; the null pointer
	// points at nothing, so indexing it, or walking it with foreach, is indexing no array.
	const FRefusedStatementCase RefusedStatementCases[] = {
	    {"let f = Console.Printf;", "Cannot take a pointer to Printf: it takes a variable argument list"},
	    {"Function<clearscope void(String)> f = Console.Printf;",
	     "Cannot take a pointer to Printf: it takes a variable argument list"},
	    {"int x = null[0];", "'[]' can only be used with arrays."},
	    {"foreach (x : null) {}", "'[]' can only be used with arrays."},
	};

	TEST_F(ScriptProbesBinary, AStatementItCannotBuildIsRefusedWithItsMessage)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const FRefusedStatementCase &c : RefusedStatementCases)
		{
			SCOPED_TRACE(c.Statement);
			Write("KSCRIPT", std::string("version \"4.13\"\nclass Refused\n{\n\tvoid Take()\n\t{\n\t\t") +
			                     c.Statement + "\n\t}\n}\n");
			const testsupport::FCommandResult r = Run("-nosound -norun");
			EXPECT_EQ(r.Status, 255) << r.Output;
			EXPECT_NE(r.Output.find(std::string("line 6:\n") + c.Message + "\n"), std::string::npos)
			    << r.Output;
		}
	}
	// Storing a result in a variable of the other signedness converts it in place; the division,
	// remainder, minimum and float conversion must still be the ones of the operands.
	TEST_F(ScriptProbesBinary, AResultStoredAsTheOtherSignednessKeepsItsOperation)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const char *engine : {"+vm_jit 0", "+vm_jit 1"})
		{
			SCOPED_TRACE(engine);
			const testsupport::FCommandResult r = RunBody(R"(
		uint u = 0xFFFFFFFF; uint two = 2; int a = -6, b = 4; double big = 3000000000.0;
		int q = u / two; int m = u % 10u; int lo = Min(u, two); int hi = Max(u, two);
		uint sq = a / b; uint sm = a % b; int conv = uint(big);
		Console.Printf("retyped: %d %d %d %d %u %u %d", q, m, lo, hi, sq, sm, conv);
)",
			                                              engine);
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find("retyped: 2147483647 5 2 -1 4294967295 4294967294 -1294967296"),
			          std::string::npos)
			    << r.Output;
		}
	}
	// An assignment or increment of a single-precision field, used as a double, writes the field
	// as it is declared and leaves its neighbour alone.
	TEST_F(ScriptProbesBinary, AFloatFieldUsedAsADoubleIsWrittenAtItsOwnSize)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const char *engine : {"+vm_jit 0", "+vm_jit 1"})
		{
			SCOPED_TRACE(engine);
			Write("KSCRIPT", R"(version "4.13"
class NarrowFields { float f; float g; }
class NarrowProbe : StaticEventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let o = new("NarrowFields");
		o.f = 1.5;
		o.g = 7.25;
		double post = o.f++;
		double pre = ++o.f;
		double added = (o.f += 1);
		double set = (o.f = 0.25);
		Console.Printf("narrow: %.2f %.2f %.2f %.2f f=%.2f g=%.2f", post, pre, added, set, o.f, o.g);
	}
}
)");
			Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"NarrowProbe\"\n}\n");
			const testsupport::FCommandResult r =
			    Run(std::string("-nosound ") + engine + " +map MAP01 -exec run.cfg");
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find("narrow: 1.50 3.50 4.50 0.25 f=0.25 g=7.25"), std::string::npos)
			    << r.Output;
		}
	}
	// A member named through its type is reported with the type's name as the script writes it.
	TEST_F(ScriptProbesBinary, AMemberNamedThroughItsTypeIsReportedByTheTypesName)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
struct ScopedS { int scopedmember; }
class ScopedC
{
	int fld;
	void Use()
	{
		int a = ScopedC.fld;
		int b = ScopedS.scopedmember;
		int c = ScopedC.nothere;
	}
}
)");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_EQ(r.Status, 255) << r.Output;
		for (const char *line : {"line 8:\nUnable to access 'ScopedC.fld' in a static context\n",
		                         "line 9:\nUnable to access 'ScopedS.scopedmember' in a static context\n",
		                         "line 10:\nnothere is not a member of ScopedC\n"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
	}
	// An out parameter is written at its own type: storage of another type, a narrower float
	// among them, is refused instead of being overwritten.
	TEST_F(ScriptProbesBinary, AnOutArgumentOfAnotherTypeIsRefused)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class OutTarget
{
	float narrow;
	int whole;
	static void Fill(out double d) { d = 2.5; }
	void Use()
	{
		int local;
		Fill(local);
		Fill(narrow);
		double fine;
		Fill(fine);
	}
}
)");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_EQ(r.Status, 255) << r.Output;
		for (const char *line : {"line 10:\nType mismatch in reference argument Fill\n",
		                         "line 11:\nType mismatch in reference argument Fill\n"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
		EXPECT_EQ(testsupport::CountInOutput(r.Output, "Type mismatch in reference argument"), 2u)
		    << r.Output;
	}
	// An actor flag shares its word with other flags, so it cannot stand for an out parameter;
	// a bool of its own can.
	TEST_F(ScriptProbesBinary, AnActorFlagIsNoOutArgument)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class FlagOut : Actor
{
	bool own;
	static void Clear(out bool b) { b = false; }
	void Use()
	{
		Clear(own);
		Clear(bSolid);
	}
}
)");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_EQ(r.Status, 255) << r.Output;
		EXPECT_NE(r.Output.find("line 9:\nArgument must be a modifiable value\n"), std::string::npos)
		    << r.Output;
		EXPECT_EQ(testsupport::CountInOutput(r.Output, "Argument must be a modifiable value"), 1u)
		    << r.Output;
	}
	// A literal null tested with `is` or cast to a class is a null object like any other, with
	// other objects held in the registers around it.
	TEST_F(ScriptProbesBinary, ALiteralNullIsTestedAndCastLikeANullObject)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const char *engine : {"+vm_jit 0", "+vm_jit 1"})
		{
			SCOPED_TRACE(engine);
			const testsupport::FCommandResult r = RunBody(R"(
		Actor mo = players[0].mo;
		Object held = mo;
		bool isActor = null is "Actor";
		bool castIsNull = Actor(null) == null;
		Console.Printf("null tests: %d %d %d", isActor, castIsNull, held is "Actor");
)",
			                                              engine);
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find("null tests: 0 1 1"), std::string::npos) << r.Output;
		}
	}
} // namespace
