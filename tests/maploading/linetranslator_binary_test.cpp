// The line translator a Doom-format map is loaded with, in the running program: the map's own
// from MAPINFO, else the one "-xlat" names, else the game's.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "maprecords.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
	using maprecords::Name8;
	using maprecords::Shorts;

	// A square Doom-format room whose first wall has line type 1 with tag 3.
	std::vector<std::pair<std::string, std::string>> RoomLumps()
	{
		// Each wall gets its own side, so line l points at side l. Front sides lie to the right of
		// a line, and the corners in VERTEXES run clockwise from (0,0) up to (0,256), so all four
		// sides face into the room.
		std::string linedefs, sidedefs;
		for (int l = 0; l < 4; l++)
		{
			linedefs += Shorts({l, (l + 1) % 4, 1, l == 0 ? 1 : 0, l == 0 ? 3 : 0, l, 0xffff});
			sidedefs += Shorts({0, 0}) + Name8("-") + Name8("-") + Name8("STARTAN2") + Shorts({0});
		}
		// The last word is the sector's tag, 3, the same as the tag on the first wall.
		const std::string sectors =
		    Shorts({0, 128}) + Name8("FLOOR0_1") + Name8("CEIL1_1") + Shorts({160, 0, 3});
		return {{"MAP01", ""},
		        {"THINGS", Shorts({128, 128, 90, 1, 7})},
		        {"LINEDEFS", linedefs},
		        {"SIDEDEFS", sidedefs},
		        {"VERTEXES", Shorts({0, 0, 0, 256, 256, 256, 256, 0})},
		        {"SECTORS", sectors}};
	}
} // namespace

// Starts the program once per case and looks in its output for the line that the add-on's event
// handler prints once the map is loaded, which shows the first wall's special after translation.
TEST(LineTranslatorBinary, TheMapsTranslatorThenTheCommandLinesThenTheGames)
{
	TARVEX_REQUIRE(std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad"),
	               "freedoom2.wad is missing");
	// The add-on's translator makes line type 1 a light change to 77; the game's makes it a door.
	struct Case
	{
		const char *what;
		// No case sets both mapinfo and args, so each source of the translator is seen by itself.
		std::string mapinfo, args, expected;
	} cases[] = {
	    {"the map's", "map MAP01 \"Probe\" { translator = \"xlat/probe.txt\" }\n", "",
	     "probe special=112 args=3,77"},
	    {"the command line's", "", "-xlat xlat/probe.txt", "probe special=112 args=3,77"},
	    {"the game's", "", "", "probe special=12 args=0,16"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		const std::filesystem::path home = testsupport::MakeHome("tarvex_xlatchoice_");
		ASSERT_TRUE(testsupport::WriteWad(home / "room.wad", RoomLumps()));
		std::filesystem::create_directories(home / "probe" / "xlat");
		// The tag in the rule stands for the line's own, so type 1 with tag 3 gives the arguments
		// 3 and 77. The file is written in all three homes, so the last case also shows that its
		// mere presence does not select it.
		std::ofstream(home / "probe" / "xlat" / "probe.txt") << "1 = 2, Light_ChangeToValue (tag, 77)\n";
		// The unnamed stream closes at the end of the statement, so the file is complete on disk
		// before the program starts.
		std::ofstream(home / "probe" / "MAPINFO") << "gameinfo { AddEventHandlers = \"Probe\" }\n"
		                                          << c.mapinfo;
		std::ofstream(home / "probe" / "KSCRIPT") << R"(version "4.13"
class Probe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Line l = level.Lines[0];
		Console.Printf("probe special=%d args=%d,%d", l.special, l.args[0], l.args[1]);
	}
}
)";
		// The quit ends the run; without it the program would go on playing the map.
		std::ofstream(home / "run.cfg") << "wait 3; quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file room.wad probe " + c.args +
		                             " +map MAP01 -exec run.cfg")
		        .Home(home)
		        .Run();
		// The status and output are already held in r, so the home can go before they are checked.
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(c.expected), std::string::npos) << r.Output;
	}
}

// The two runs differ only in the BEHAVIOR lump, so a difference in the printed line can come only
// from the map having scripts.
TEST(LineTranslatorBinary, ATranslatedTextMapWithScriptsStillTranslatesItsSpecials)
{
	TARVEX_REQUIRE(std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad"),
	               "freedoom2.wad is missing");
	// The same translated-namespace room, once plain and once with an (empty) ACS module: its line
	// type 1 must become the game translator's door either way.
	std::string textmap = "namespace = \"KorvaTranslated\";\n";
	// Clockwise again, so the front side of each line faces into the room.
	const int corners[4][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}};
	for (const auto &c : corners)
		textmap += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
	textmap += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
	           "textureceiling = \"CEIL1_1\"; }\n"
	           "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
	for (int l = 0; l < 4; l++)
		textmap += "linedef { v1 = " + std::to_string(l) + "; v2 = " + std::to_string((l + 1) % 4) +
		           "; sidefront = 0; blocking = true;" + (l == 0 ? " special = 1;" : "") + " }\n";
	textmap += "thing { x = 128.0; y = 128.0; type = 1; skill1 = true; skill2 = true; skill3 = true; "
	           "skill4 = true; skill5 = true; single = true; }\n";
	// An ACS0 module with no scripts and no strings.
	const std::string behavior =
	    std::string("ACS\0", 4) + std::string("\x08\0\0\0", 4) + std::string(8, '\0');
	for (const bool scripts : {false, true})
	{
		SCOPED_TRACE(scripts ? "with BEHAVIOR" : "without BEHAVIOR");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_xlattext_");
		std::vector<std::pair<std::string, std::string>> lumps = {{"MAP01", ""}, {"TEXTMAP", textmap}};
		// It has to go in before ENDMAP, since a text map's lumps end there.
		if (scripts) lumps.push_back({"BEHAVIOR", behavior});
		lumps.push_back({"ENDMAP", ""});
		ASSERT_TRUE(testsupport::WriteWad(home / "room.wad", lumps));
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe" / "MAPINFO") << "gameinfo { AddEventHandlers = \"Probe\" }\n";
		std::ofstream(home / "probe" / "KSCRIPT") << R"(version "4.13"
class Probe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Line l = level.Lines[0];
		Console.Printf("probe special=%d args=%d,%d activation=%d", l.special, l.args[0], l.args[1], l.activation);
	}
}
)";
		std::ofstream(home / "run.cfg") << "wait 3; quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun(
		        "-nosound -iwad freedoom2.wad -file room.wad probe +map MAP01 -exec run.cfg")
		        .Home(home)
		        .Run();
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The activation is compared as well, so both runs must agree on how the door is triggered
		// and not only on its special and arguments.
		EXPECT_NE(r.Output.find("probe special=12 args=0,16 activation=2"), std::string::npos) << r.Output;
	}
}
