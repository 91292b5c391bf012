// Sector actions a map places, in the running program: the things of the base archive's editor
// numbers link themselves into their sector and run their specials (here ACS_Execute) with the
// player as activator when the player enters the sector or presses use in it; a one-time action
// fires once and the actions after it in the chain go on firing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acsasm.h"
#include "commandrun.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	struct FActionThing
	{
		int Type;
		double X;
		int Script;
		std::string Keys; // further thing keys: its flags, a second argument
		int Special = 80; // ACS_Execute
	};

	// A korva-namespace room 256 by 96 split at x 128 by a free two-sided line into a west
	// sector 0 and an east sector 1, with the player at the west end facing east and the given
	// sector actions on the room's middle row, each running its ACS script.
	std::string SplitRoom(const std::vector<FActionThing> &actions)
	{
		std::string map = "namespace = \"korva\";\n";
		const int vertices[6][2] = {{0, 0}, {0, 96}, {128, 96}, {256, 96}, {256, 0}, {128, 0}};
		for (const auto &v : vertices)
			map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		// The walls clockwise, each facing into its sector; then the split line, its front west.
		const int wallSector[6] = {0, 0, 1, 1, 1, 0};
		for (int i = 0; i < 6; i++)
		{
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 6) +
			       "; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
			map +=
			    "sidedef { sector = " + std::to_string(wallSector[i]) + "; texturemiddle = \"STARTAN2\"; }\n";
		}
		map += "linedef { v1 = 2; v2 = 5; sidefront = 6; sideback = 7; twosided = true; }\n";
		map += "sidedef { sector = 0; }\nsidedef { sector = 1; }\n";
		for (int i = 0; i < 2; i++)
			map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
			       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		const std::string everywhere =
		    " skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true;"
		    " coop = true; dm = true;";
		map += "thing { x = 32.0; y = 48.0; type = 1; angle = 0;" + everywhere + " }\n";
		for (const FActionThing &a : actions)
			map += "thing { x = " + std::to_string(a.X) + "; y = 48.0; type = " + std::to_string(a.Type) +
			       "; special = " + std::to_string(a.Special) + "; arg0 = " + std::to_string(a.Script) + ";" +
			       everywhere + a.Keys + " }\n";
		return map;
	}

	// Scripts 10 to 12 each print their label and the activator's health; 13 does nothing.
	std::vector<uint8_t> LabelScripts()
	{
		const char *labels[] = {"entered once ", "entered again ", "used "};
		std::string source;
		for (const char *l : labels)
			source += std::string("string \"") + l + "\"\n";
		for (int i = 0; i < 3; i++)
			source += "script " + std::to_string(10 + i) + " closed\n BeginText\n PushWord \"" + labels[i] +
			          "\"\n AppendString\n PushActivatorHealth\n AppendNumber\n LogText\n EndScript\n";
		return acsasm::Assemble(source + "script 13 closed\n EndScript\n");
	}
} // namespace

// The player uses the west sector, walks into the east one, back and in again: the use action
// runs once, the one-time enter action once and the lasting one on each entry, each with the
// player (100 health) as activator.
TEST(SectorActions, EnterAndUseActionsRunTheirSpecialsWithThePlayer)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_secact_");
	const std::vector<uint8_t> behavior = LabelScripts();
	// Enter (9998) twice in the east sector, the first one-time; use (9995) in the west one.
	testsupport::WriteWad(
	    home / "secact.wad",
	    {{"MAP01", ""},
	     {"TEXTMAP",
	      SplitRoom({{9998, 192, 10, " standing = true;"}, {9998, 208, 11, ""}, {9995, 64, 12, ""}})},
	     {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	     {"ENDMAP", ""}});
	std::ofstream(home / "run.cfg")
	    << "wait 5; +use; wait 2; -use; wait 5; +forward; wait 30; -forward; wait 10;"
	       " +back; wait 30; -back; wait 10; +forward; wait 30; -forward; wait 10;"
	       " quit\n";
	const auto r =
	    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file secact.wad +map MAP01 -exec run.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "\nused 100\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "\nentered once 100\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "\nentered again 100\n"), 2u) << r.Output;
	EXPECT_LT(r.Output.find("\nused 100\n"), r.Output.find("\nentered once 100\n")) << r.Output;
	std::filesystem::remove_all(home);
}

// Who may set an action off, by the map thing's flags: players unless it is a friend, monsters
// with ambush, projectiles with dormant; an action answers only its own kind of event. A probe
// walks the east sector's chain from its SecActTarget and asks each action with the player, a
// monster and a rocket entering, and with the player leaving.
TEST(SectorActions, TheThingFlagsChooseWhoSetsAnActionOff)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_secactflags_");
	const std::vector<uint8_t> behavior = LabelScripts();
	struct Case
	{
		const char *keys;
		const char *expected; // player, monster, rocket entering; the player leaving
	} cases[] = {
	    {"", "1 0 0, exit 0"},
	    {" ambush = true;", "1 1 0, exit 0"},
	    {" dormant = true;", "1 0 1, exit 0"},
	    {" friend = true;", "0 0 0, exit 0"},
	    {" friend = true; ambush = true;", "0 1 0, exit 0"},
	};
	std::vector<FActionThing> actions;
	for (size_t i = 0; i < std::size(cases); i++)
		// ACS_ExecuteAlways of the silent script, which starts however often it is asked.
		actions.push_back({9998, 144 + 16.0 * i, 13,
		                   cases[i].keys + std::string(" arg1 = ") + std::to_string(i) + ";", 226});
	testsupport::WriteWad(home / "secact.wad", {{"MAP01", ""},
	                                            {"TEXTMAP", SplitRoom(actions)},
	                                            {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	                                            {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "probe");
	std::ofstream(home / "probe/MAPINFO") << "gameinfo { AddEventHandlers = \"ActionProbe\" }\n";
	std::ofstream(home / "probe/KSCRIPT")
	    << "version \"4.13\"\n"
	       "class ActionProbe : EventHandler\n{\n"
	       "\toverride void WorldTick()\n\t{\n"
	       "\t\tif (level.maptime != 2) return;\n"
	       "\t\tActor p = players[0].mo;\n"
	       "\t\tActor m = Actor.Spawn(\"ZombieMan\", (200, 80, 0));\n"
	       "\t\tActor r = Actor.Spawn(\"Rocket\", (200, 16, 32));\n"
	       "\t\tfor (Actor a = level.Sectors[1].SecActTarget; a != null; a = a.tracer)\n"
	       "\t\t{\n"
	       "\t\t\tlet act = SectorAction(a);\n"
	       "\t\t\tConsole.Printf(\"case %d: %d %d %d, exit %d\", a.args[1], act.TriggerAction(p, "
	       "SECSPAC_Enter),\n"
	       "\t\t\t               act.TriggerAction(m, SECSPAC_Enter), act.TriggerAction(r, SECSPAC_Enter),\n"
	       "\t\t\t               act.TriggerAction(p, SECSPAC_Exit));\n"
	       "\t\t}\n"
	       "\t}\n}\n";
	std::ofstream(home / "run.cfg") << "wait 4; quit\n";
	const auto r = testsupport::FProgramRun(
	                   "-nosound -iwad freedoom2.wad -file secact.wad probe +map MAP01 -exec run.cfg")
	                   .Home(home)
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (size_t i = 0; i < std::size(cases); i++)
	{
		const std::string line = "\ncase " + std::to_string(i) + ": " + cases[i].expected + "\n";
		EXPECT_EQ(testsupport::CountInOutput(r.Output, line), 1u) << cases[i].keys << "\n" << r.Output;
	}
	std::filesystem::remove_all(home);
}
