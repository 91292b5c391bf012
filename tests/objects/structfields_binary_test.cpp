// The tarvex program running an add-on whose struct declares transient fields: such a field is
// left out of savegames only, so its string, array and map are built like any other and the
// object it holds stays alive through full collections.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"

namespace
{
	class StructFieldsBinary : public FModRunTest
	{
	};

	TEST_F(StructFieldsBinary, TransientStructFieldsAreBuiltAndKeptAlive)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class HeldThing : Object
{
	int Tag;
	override void OnDestroy() { Console.Printf("held: destroyed %d", Tag); }
}
struct Scratch
{
	transient String Text;
	transient Array<int> Numbers;
	transient Map<int, int> Pairs;
	transient HeldThing Held;
}
class ScratchProbe : StaticEventHandler
{
	Scratch Work;
	override void NetworkProcess(ConsoleEvent e)
	{
		if (e.Name == "fill")
		{
			Work.Text = "hel";
			Work.Text = Work.Text .. "lo";
			Work.Numbers.Push(5);
			Work.Pairs.Insert(1, 2);
			Work.Held = new("HeldThing");
			Work.Held.Tag = 7;
		}
		else if (e.Name == "show")
		{
			Console.Printf("scratch: %s %d %d %d", Work.Text, Work.Numbers.Size(), Work.Pairs.Get(1),
			               Work.Held ? Work.Held.Tag : -1);
		}
	}
}
)");
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"ScratchProbe\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 2; netevent fill; wait 2; gc full; wait 1; gc full; wait 1; "
		                                   "netevent show; wait 2; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("scratch: hello 1 2 7"), std::string::npos) << r.Output;
		// Destroyed at the end of the run, not by a collection while the struct still held it.
		const size_t shown = r.Output.find("scratch:");
		const size_t destroyed = r.Output.find("held: destroyed 7");
		EXPECT_TRUE(destroyed == std::string::npos || destroyed > shown) << r.Output;
	}
} // namespace
