// The mark a bullet leaves on a wall in the tarvex program: the shooter's own decal, the puff's
// when the shooter (a player: its weapon) has none, and the puff's when it insists. The save
// keeps the level's wall decals, so each run's mark is read back from there by its scale.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"
#include "roommap.h"
#include "savedlevel.h"

namespace
{
	class HitscanDecalBinary : public FModRunTest
	{
	};

	TEST_F(HitscanDecalBinary, TheShootersMarkUnlessItHasNoneOrThePuffInsists)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// The player at the west side of the room faces the east wall, 448 units away.
		testsupport::WriteRoomMap(Home / "room.wad", 512, {{1, 64, 256, 0}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"ShotCase\" }\n");
		Write("DECALDEF", "decal ShooterMark { pic STARTAN3 x-scale 0.5 }\n"
		                  "decal PuffMark { pic STARTAN3 x-scale 0.25 }\n");
		struct
		{
			const char *What, *Shooter, *Puff, *Marks;
		} cases[] = {
		    {"a shooter without a mark", "\"BareShooter\"", "PlainMarkPuff", "0.25\n"},
		    {"a shooter with its own mark", "\"MarkShooter\"", "PlainMarkPuff", "0.50\n"},
		    {"a puff that forces its mark", "\"MarkShooter\"", "ForcedMarkPuff", "0.25\n"},
		    {"a player's weapon under a puff that forces its mark", "null", "ForcedMarkPuff", "0.25\n"},
		    {"neither leaves one", "\"BareShooter\"", "BulletPuff", ""},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.What);
			Write("KSCRIPT",
			      std::string("version \"4.13\"\n"
			                  "class BareShooter : Actor { }\n"
			                  "class MarkShooter : Actor { Default { Decal \"ShooterMark\"; } }\n"
			                  "class PlainMarkPuff : BulletPuff { Default { Decal \"PuffMark\"; } }\n"
			                  "class ForcedMarkPuff : PlainMarkPuff { Default { +FORCEDECAL; } }\n"
			                  "class ShotCase : EventHandler { override void WorldTick() {\n"
			                  "if (level.maptime != 2) return; Actor shooter = players[0].mo;\n"
			                  "Class<Actor> own = ") +
			          c.Shooter +
			          "; if (own) shooter = Actor.Spawn(own, (256, 256, 0));\n"
			          "shooter.LineAttack(0, 1024, 0, 0, 'Hitscan', \"" +
			          c.Puff + "\"); } }\n");
			std::ofstream(Home / "run.cfg") << "wait 10; save t; wait 70; quit\n";
			const testsupport::FCommandResult r =
			    Run("'" + (Home / "room.wad").string() + "' -nosound -savedir '" + (Home / "S").string() +
			        "' +set cl_spreaddecals 0 +map MAP01 -exec run.cfg");
			ASSERT_EQ(r.Status, 0) << r.Output;
			EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
			EXPECT_EQ(testsupport::SavedLevelObjects(Home / "S/t.kds", "map01", "ImpactDecal",
			                                         "\"%.2f\" % o[\"scalex\"]"),
			          c.Marks);
		}
	}
} // namespace
