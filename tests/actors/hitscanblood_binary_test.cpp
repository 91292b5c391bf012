// The blood a shot sheds in the tarvex program: a bullet that hurts a monster leaves the monster's
// blood where it hit; one that hits a thing that does not bleed, or an invulnerable one, leaves
// none.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"
#include "roommap.h"

namespace
{
	class HitscanBloodBinary : public FModRunTest
	{
	};

	TEST_F(HitscanBloodBinary, AShotThatHurtsABleedingThingLeavesItsBloodWhereItHit)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// The player at the west side of the room faces east.
		testsupport::WriteRoomMap(Home / "room.wad", 512, {{1, 64, 256, 0}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"BloodCase\" }\n");
		struct
		{
			const char *What, *Target, *Printed;
		} cases[] = {
		    {"a monster", "ZombieMan", "blood 1 near the target 1\n"},
		    {"a thing that does not bleed", "BloodlessTarget", "blood 0 near the target 0\n"},
		    {"an invulnerable monster", "ShieldedTarget", "blood 0 near the target 0\n"},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.What);
			Write("KSCRIPT",
			      std::string("version \"4.13\"\n"
			                  "class BloodlessTarget : ZombieMan { Default { +NOBLOOD; } }\n"
			                  "class ShieldedTarget : ZombieMan { Default { +INVULNERABLE; } }\n"
			                  "class BloodCase : EventHandler {\n"
			                  "Actor target;\n"
			                  "override void WorldTick() {\n"
			                  "if (level.maptime == 2) target = Actor.Spawn(\"") +
			          c.Target +
			          "\", (192, 256, 0));\n"
			          "if (level.maptime == 3) players[0].mo.LineAttack(0, 1024, 0, 5, 'Hitscan', "
			          "\"BulletPuff\");\n"
			          "if (level.maptime != 4) return;\n"
			          "int count = 0, near = 0; let it = ThinkerIterator.Create(\"Blood\"); Actor b;\n"
			          "while ((b = Actor(it.Next())) != null) { count++;\n"
			          "if (abs(b.pos.x - target.pos.x) <= 24 && abs(b.pos.y - 256) < 1) near++; }\n"
			          "Console.Printf(\"blood %d near the target %d\", count, near); } }\n");
			std::ofstream(Home / "run.cfg") << "wait 10; quit\n";
			const testsupport::FCommandResult r =
			    Run("'" + (Home / "room.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
			ASSERT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find(c.Printed), std::string::npos) << r.Output;
		}
	}
} // namespace
