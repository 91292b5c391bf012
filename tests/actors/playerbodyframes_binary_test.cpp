// The player's body in the tarvex program on freedoom2.wad: what other players (and a camera
// behind the player) see of him. He walks in his walking frames, and a shot shows his aim and
// the flash of the gun; standing still he is back in his spawn frame.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"

namespace
{
	class PlayerBodyFramesBinary : public FModRunTest
	{
	};

	TEST_F(PlayerBodyFramesBinary, TheBodyWalksAimsAndFlashesAsThePlayerMovesAndFires)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class BodyFramesProbe : EventHandler
{
	String seen;
	override void WorldTick()
	{
		let mo = players[0].mo;
		String now = mo.InStateSequence(mo.CurState, mo.SeeState) ? "walk"
		    : mo.CurState == mo.MeleeState ? "flash"
		    : mo.CurState == mo.MissileState ? "aim"
		    : mo.InStateSequence(mo.CurState, mo.SpawnState) ? "stand" : "other";
		if (seen.Length() == 0 || seen.Mid(seen.RightIndexOf(" ") + 1) != now) seen = seen .. " " .. now;
		if (level.maptime == 125) Console.Printf("body%s", seen);
	}
}
)");
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"BodyFramesProbe\" }\n");
		std::ofstream(Home / "run.cfg")
		    << "wait 5; +forward; wait 10; -forward; wait 70; +attack; wait 2; -attack; wait 40; quit\n";
		const testsupport::FCommandResult r = Run("-nosound -nomonsters +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("body stand walk stand aim flash aim stand\n"), std::string::npos)
		    << r.Output;
	}
} // namespace
