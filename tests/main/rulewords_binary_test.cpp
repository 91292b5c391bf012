// What changing a game-rule word does to a game already running, from the tarvex program on
// Freedoom 2's MAP01: forbidding free look levels the view (as "centerview" does, unless the
// player is held frozen), forbidding spying gives the player their own eyes back, taking the
// chase camera away turns it off, forbidding field-of-view changes gives everyone the
// arbitrator's, and a frag limit lowered below a player's frags ends the level. An event handler
// the level loads sets the view up and reports what became of it.
#include <gtest/gtest.h>

#include <string>

#include "eventprobe.h"
#include "skipunlessci.h"

namespace
{
	const char *const WordProbe = R"(version "4.13"
class WordProbe : EventHandler
{
	const CF_TOTALLYFROZEN = 0x1000;
	bool Levelled, OwnEyes, PartnerFov;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (mo == null) return;
		if (level.maptime == 1)
		{
			mo.pitch = 30;
			// A player of that name is held as a script holds a player in a cutscene.
			if (players[0].GetUserName() == "Frozen") players[0].cheats |= CF_TOTALLYFROZEN;
			players[0].camera = Actor.Spawn("MapSpot", mo.Vec3Angle(64, mo.angle));
			players[0].fragcount = 3;
			return;
		}
		if (level.maptime < 1) return;
		if (!Levelled && mo.pitch == 0)
		{
			Levelled = true;
			Console.Printf("probe view level");
		}
		if (!OwnEyes && players[0].camera == mo)
		{
			OwnEyes = true;
			Console.Printf("probe own eyes");
		}
		if (!PartnerFov && playeringame[1] && players[1].DesiredFOV == 120)
		{
			PartnerFov = true;
			Console.Printf("probe partner fov 120");
		}
	}
}
)";

	// The waits are bounds, not guesses: a console command reaches the game at most 36 tics after
	// it is made (the tic runner's lead), and the command a rule's callback sends as many again.
	std::string RunWithWords(const std::string &settings, const std::string &script)
	{
		return testsupport::RunEventProbe("tarvex_rulewords_", WordProbe, "WordProbe", script, settings);
	}

	TEST(RuleWordsBinary, ChangingARuleWordActsOnTheRunningGame)
	{
		TARVEX_REQUIRE(testsupport::HaveFreedoom2Wad(), "freedoom2.wad is missing");
		struct
		{
			const char *Settings;
			const char *Script;
			const char *Line; // what the run prints
			bool Printed;
		} cases[] = {
		    {"", "wait 5; sv_nofreelook 1; wait 120; quit", "probe view level", true},
		    {"", "wait 125; quit", "probe view level", false},
		    {"", "wait 5; centerview; wait 80; quit", "probe view level", true},
		    {"+name Frozen", "wait 5; centerview; wait 80; quit", "probe view level", false},
		    {"", "wait 5; sv_disallowspying 1; wait 120; quit", "probe own eyes", true},
		    {"", "wait 5; sv_noteamswitch 1; wait 120; quit", "probe own eyes", false},
		    // Where cheats are refused, the chase camera goes once the rules stop allowing it.
		    {"-deathmatch +sv_cheats 1",
		     "wait 3; chase; wait 80; sv_cheats 0; wait 80; sv_noteamswitch 1; wait 120; quit",
		     "The camera is back in your eyes.", true},
		    {"", "wait 3; chase; wait 80; sv_noteamswitch 1; wait 120; quit",
		     "The camera is back in your eyes.", false},
		    // The player's own refusal of cheats is not a rule of the game, which every node follows.
		    {"+cl_blockcheats 1", "wait 3; chase; wait 80; sv_noteamswitch 1; wait 120; quit",
		     "The camera is back in your eyes.", false},
		    // The partner keeps the field of view it joined with until the rule hands out the
		    // console player's.
		    {"", "wait 3; addbot; wait 80; fov 120; wait 80; sv_nofov 1; wait 120; quit",
		     "probe partner fov 120", true},
		    {"", "wait 3; addbot; wait 80; fov 120; wait 200; quit", "probe partner fov 120", false},
		    {"-deathmatch", "wait 5; fraglimit 2; wait 120; quit", "The frag limit is reached.", true},
		    {"-deathmatch", "wait 5; fraglimit 4; wait 120; quit", "The frag limit is reached.", false},
		    {"", "wait 5; fraglimit 2; wait 120; quit", "The frag limit is reached.", false},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(std::string(c.Settings) + " | " + c.Script);
			const std::string output = RunWithWords(c.Settings, c.Script);
			ASSERT_NE(output.find("MAP01 - "), std::string::npos) << output;
			EXPECT_EQ(output.find(c.Line) != std::string::npos, c.Printed) << output;
		}
	}
} // namespace
