// The tarvex program's start-up choices and the game's console commands with small mods of its
// own: a batch run with an error log starts no sound, a game without player classes cannot
// start and KEYCONF's classes are the player's body, the intro is skipped when asked,
// "playdemo" leaves a recording alone, "useflechette" uses the item the pawn's script picks, a
// morph that does not happen says so, and texts speak of the player in the gender the player
// chose, an error in a level closes the menus that were open over it, and letting go of mouse
// look asks for the view to be centred under lookspring.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace
{
	std::string ReadFile(const std::filesystem::path &path)
	{
		std::ifstream in(path);
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}

	class GameStartBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path Home;

		void SetUp() override
		{
			const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
			Home = testsupport::MakeHome("tarvex_gamestart_");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		// Runs tarvex on freedoom2.wad with a mod folder of `lumps` (none when empty), `args` and
		// the console lines of `script` (none when empty).
		testsupport::FCommandResult Run(const std::map<std::string, std::string> &lumps,
		                                const std::string &args, const std::string &script)
		{
			std::string all = "-iwad freedoom2.wad ";
			if (!lumps.empty())
			{
				std::filesystem::create_directories(Home / "mod");
				for (const auto &[name, text] : lumps)
					std::ofstream(Home / "mod" / name) << text;
				all += "-file mod ";
			}
			all += args;
			if (!script.empty())
			{
				std::ofstream(Home / "run.cfg") << script << "\n";
				all += " -exec run.cfg";
			}
			return testsupport::FProgramRun(all).Home(Home).Run();
		}
	};
} // namespace

// "-errorlog" runs the start-up as a batch: nobody listens, so no sound device is opened.
TEST_F(GameStartBinary, AnErrorLogRunStartsNoSound)
{
	const testsupport::FCommandResult r = Run({}, "-errorlog el.log", "");
	const std::string log = ReadFile(Home / "el.log");
	ASSERT_NE(log.find("Command line: "), std::string::npos) << r.Output << log;
	EXPECT_EQ(log.find("Initializing OpenAL"), std::string::npos) << log;
}

// The SVG library and the twenty libraries under it serve only the launcher's and the error
// windows' pictures: a headless start-up never maps them. The loader's own account of the files it
// opens shows what the start-up loaded.
TEST_F(GameStartBinary, AHeadlessStartUpLoadsNoSvgLibrary)
{
	const testsupport::FCommandResult r = testsupport::FProgramRun("-iwad freedoom2.wad -nosound -norun")
	                                          .Home(Home)
	                                          .Environment("LD_DEBUG=files")
	                                          .Run();
	EXPECT_EQ(r.Status, 57) << r.Output; // -norun's status
	ASSERT_NE(r.Output.find("file=libSDL2"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("librsvg"), std::string::npos);
	EXPECT_EQ(r.Output.find("libcairo"), std::string::npos);
}

// KEYCONF may take every player class away; the game cannot start without one.
TEST_F(GameStartBinary, AGameWithoutPlayerClassesCannotStart)
{
	const testsupport::FCommandResult r = Run({{"KEYCONF", "clearplayerclasses\n"}}, "+map MAP01", "quit");
	EXPECT_NE(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("No player classes defined"), std::string::npos) << r.Output;
}

// The classes KEYCONF lists are the game's: the first is the body, and one the menu does not
// offer is still a body when the player names it.
TEST_F(GameStartBinary, KeyconfPlayerClassesBecomeThePlayersBody)
{
	const std::map<std::string, std::string> mod = {
	    {"KEYCONF", "clearplayerclasses\naddplayerclass ModMarine\naddplayerclass ModScout nomenu quick\n"
	                "addplayerclass NoSuchClass\n"},
	    {"MAPINFO", "GameInfo { AddEventHandlers = \"BodyProbe\" }\n"},
	    {"KSCRIPT", "version \"4.13\"\n"
	                "class ModMarine : DoomPlayer { Default { Player.DisplayName \"Mod Marine\"; } }\n"
	                "class ModScout : DoomPlayer { Default { Player.DisplayName \"Mod Scout\"; } }\n"
	                "class BodyProbe : EventHandler\n{\n\toverride void PlayerEntered(PlayerEvent e)\n\t{\n"
	                "\t\tConsole.Printf(\"body %s\", players[e.PlayerNumber].mo.GetClassName());\n\t}\n}\n"}};
	for (const auto &[args, body] : {std::pair{"", "ModMarine"}, {"+playerclass \"Mod Scout\"", "ModScout"}})
	{
		const testsupport::FCommandResult r =
		    Run(mod, std::string(args) + " -nosound +map MAP01", "wait 2; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(std::string("body ") + body + "\n"), std::string::npos) << args << r.Output;
		EXPECT_NE(r.Output.find("Unknown flag 'quick' for player class 'ModScout'\n"), std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("Unknown player class 'NoSuchClass'\n"), std::string::npos) << r.Output;
	}
}

// The game's intro is built at the end of the start-up, unless "-nointro" or cl_nointros says no.
TEST_F(GameStartBinary, TheIntroIsSkippedWhenAskedTo)
{
	const std::map<std::string, std::string> mod = {
	    {"KSCRIPT", "version \"4.13\"\nclass IntroProbe\n{\n\tstatic void Build(ScreenJobRunner runner) "
	                "{ Console.Printf(\"intro built\"); }\n}\n"},
	    {"MAPINFO", "gameinfo { intro { function = \"IntroProbe.Build\" } }\n"}};
	const struct
	{
		const char *Args;
		bool Built;
	} cases[] = {{"", true}, {"-nointro", false}, {"+set cl_nointros 1", false}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.Args);
		const testsupport::FCommandResult r = Run(mod, c.Args, "wait 3; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("intro built") != std::string::npos, c.Built) << r.Output;
	}
}

// While a demo is recorded, "playdemo" refuses: the recording goes on under its own name.
TEST_F(GameStartBinary, PlaydemoLeavesARecordingAlone)
{
	const testsupport::FCommandResult r =
	    Run({}, "+map MAP01 -record rec3", "wait 5; playdemo nosuchdemo; wait 5; stop; wait 5; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("End your current demo first!\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Demo rec3.lmp recorded"), std::string::npos) << r.Output;
	EXPECT_TRUE(std::filesystem::exists(Home / "rec3.lmp")) << r.Output;
	EXPECT_FALSE(std::filesystem::exists(Home / "nosuchdemo")) << r.Output;
}

// "useflechette" uses the item that the pawn's GetFlechetteItem picks.
TEST_F(GameStartBinary, UseflechetteUsesTheItemThePawnPicks)
{
	const std::map<std::string, std::string> mod = {
	    {"KSCRIPT", "version \"4.13\"\n"
	                "class Flask : Inventory\n{\n\tDefault { Inventory.MaxAmount 5; }\n"
	                "\toverride bool Use(bool pickup) { Console.Printf(\"flask used\"); return true; }\n}\n"
	                "class FlaskPlayer : DoomPlayer\n{\n"
	                "\tInventory GetFlechetteItem() { return Inventory(FindInventory(\"Flask\")); }\n}\n"},
	    {"MAPINFO", "gameinfo { playerclasses = \"FlaskPlayer\" }\n"}};
	const testsupport::FCommandResult r =
	    Run(mod, "+set sv_cheats 1 +map MAP01", "wait 3; give Flask; wait 5; useflechette; wait 10; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("flask used"), std::string::npos) << r.Output;
}

// Only a touch tells of a pickup: the same item given by the give cheat arrives without its
// message, as the games give theirs.
TEST_F(GameStartBinary, AGivenItemArrivesWithoutThePickupMessageATouchPrints)
{
	const std::map<std::string, std::string> mod = {
	    {"KSCRIPT", "version \"4.13\"\n"
	                "class Token : Inventory\n{\n"
	                "\tDefault { Inventory.MaxAmount 5; Inventory.PickupMessage \"Took a token.\"; }\n"
	                "\tStates { Spawn: TNT1 A -1; Stop; }\n}\n"
	                "class TokenProbe : EventHandler\n{\n"
	                "\toverride void WorldTick()\n\t{\n"
	                "\t\tlet body = players[0].mo;\n"
	                "\t\tif (level.maptime == 8) Actor.Spawn(\"Token\", body.Vec3Angle(48, body.angle));\n"
	                "\t\tif (level.maptime == 90) Console.Printf(\"tokens %d\", body.CountInv(\"Token\"));\n"
	                "\t}\n}\n"},
	    {"MAPINFO", "gameinfo { AddEventHandlers = \"TokenProbe\" }\n"}};
	const testsupport::FCommandResult r =
	    Run(mod, "+set sv_cheats 1 +map MAP01",
	        "wait 3; give Token\nwait 12; +forward\nwait 50; -forward\nwait 100; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("tokens 2\n"), std::string::npos) << r.Output;
	const size_t first = r.Output.find("Took a token.\n");
	EXPECT_NE(first, std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Took a token.\n", first + 1), std::string::npos) << r.Output;
}

// A morph cheat whose class does not morph the player reports the failure.
TEST_F(GameStartBinary, AMorphThatDoesNotHappenSaysSo)
{
	const testsupport::FCommandResult r =
	    Run({}, "+set sv_cheats 1 +map MAP01", "wait 3; morphme DoomImp; wait 10; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Morph failed."), std::string::npos) << r.Output;
}

// The morph cheat turns the player into a player class, and given again while morphed turns it
// back.
TEST_F(GameStartBinary, TheMorphCheatGivenAgainUndoesTheMorph)
{
	const std::map<std::string, std::string> mod = {
	    {"DECORATE", "actor KorvaPig : PlayerPawn\n{\n Health 30\n States\n {\n Spawn:\n  PLAY A -1\n"
	                 "  Stop\n }\n}\n"}};
	const testsupport::FCommandResult r =
	    Run(mod, "+set sv_cheats 1 +map MAP01",
	        "wait 3; morphme KorvaPig; wait 5; morphme KorvaPig; wait 5; morphme KorvaPig; wait 5; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "You feel different.\n"), 3u) << r.Output;
	EXPECT_EQ(r.Output.find("Morph failed."), std::string::npos) << r.Output;
}

// An add-on's override of Morph takes the monster class as any actor class or narrowed to
// MorphedMonster; the base morph it calls on turns the monster into that class.
TEST_F(GameStartBinary, AnOverrideOfMorphMayNarrowTheMonsterClass)
{
	const std::map<std::string, std::string> mod = {
	    {"MAPINFO", "gameinfo { AddEventHandlers = \"DuckProbe\" }\n"},
	    {"KSCRIPT",
	     "version \"4.13\"\n"
	     "class KorvaDuck : ZombieMan\n{\n"
	     "\toverride bool Morph(Actor activator, Class<PlayerPawn> playerclass, Class<MorphedMonster> "
	     "monsterclass, int duration, int style, Class<Actor> morphflash, Class<Actor> unmorphflash)\n"
	     "\t{\n\t\tConsole.Printf(\"duck morph %s\", monsterclass.GetClassName());\n"
	     "\t\treturn Super.Morph(activator, playerclass, monsterclass, duration, style, morphflash, "
	     "unmorphflash);\n\t}\n}\n"
	     "class KorvaGoose : ZombieMan\n{\n"
	     "\toverride bool Morph(Actor activator, Class<PlayerPawn> playerclass, Class<Actor> monsterclass, "
	     "int duration, int style, Class<Actor> morphflash, Class<Actor> unmorphflash)\n"
	     "\t{\n\t\treturn Super.Morph(activator, playerclass, monsterclass, duration, style, morphflash, "
	     "unmorphflash);\n\t}\n}\n"
	     "class KorvaChick : MorphedMonster\n{\n"
	     "\tDefault { Health 10; Radius 16; Height 24; Monster; }\n"
	     "\tStates { Spawn: POSS A -1; Stop; }\n}\n"
	     "class DuckProbe : EventHandler\n{\n\toverride void WorldTick()\n\t{\n"
	     "\t\tif (level.maptime != 3) return;\n"
	     "\t\tlet duck = Actor.Spawn(\"KorvaDuck\", (128, 128, 0));\n"
	     "\t\tbool morphed = duck.Morph(null, null, \"KorvaChick\");\n"
	     "\t\tConsole.Printf(\"morphed %d into %s\", morphed, duck.alternative.GetClassName());\n"
	     "\t}\n}\n"}};
	const testsupport::FCommandResult r = Run(mod, "+map MAP01", "wait 6; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("duck morph KorvaChick\nmorphed 1 into KorvaChick\n"), std::string::npos)
	    << r.Output;
}

// A text with gender variants (an LMACROS macro) takes the console player's gender.
TEST_F(GameStartBinary, GenderedTextsFollowThePlayersGender)
{
	const std::map<std::string, std::string> mod = {
	    {"LMACROS", "name,unused,male,female,neutral,other\npro,,he,she,it,they\n"},
	    {"LANGUAGE", "[enu default]\nTXT_WHO = \"@[pro] went\";\n"}};
	const testsupport::FCommandResult r =
	    Run(mod, "+gender female +map MAP01", "wait 2; print TXT_WHO; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("she went"), std::string::npos) << r.Output;
}

// A script error ends the game and closes the menus: a menu whose own tic fails is not left open
// to fail again at every tic.
TEST_F(GameStartBinary, AnErrorClosesTheMenusOverALevel)
{
	const std::map<std::string, std::string> mod = {
	    {"KSCRIPT", "version \"4.13\"\nclass BoomMenu : GenericMenu\n{\n\toverride void Ticker() "
	                "{ int zero = 0; Console.Printf(\"tick %d\", 1 / zero); }\n}\n"}};
	const testsupport::FCommandResult r =
	    Run(mod, "+map MAP01", "wait 3; openmenu BoomMenu; wait 10; echo after; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	ASSERT_NE(r.Output.find("after\n"), std::string::npos) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "division by zero"), 1u) << r.Output;
}

// Releasing the mouse-look button centres the view when lookspring is on, and only then.
TEST_F(GameStartBinary, ReleasingMouseLookCentresTheViewUnderLookspring)
{
	const std::map<std::string, std::string> mod = {
	    {"KSCRIPT", "version \"4.13\"\nclass CentreProbe : StaticEventHandler\n{\n\toverride void "
	                "NetworkProcess(ConsoleEvent e)\n\t{\n\t\tlet mo = players[e.Player].mo;\n"
	                "\t\tif (e.Name == \"tilt\") mo.A_SetPitch(-30);\n"
	                "\t\tif (e.Name == \"show\") Console.Printf(\"pitch %d\", int(mo.pitch));\n\t}\n}\n"},
	    {"MAPINFO", "gameinfo { AddEventHandlers = \"CentreProbe\" }\n"}};
	for (const auto &[spring, pitch] : {std::pair{"1", "pitch 0\n"}, std::pair{"0", "pitch -30\n"}})
	{
		SCOPED_TRACE(spring);
		const testsupport::FCommandResult r = Run(
		    mod, std::string("+set lookspring ") + spring + " +map MAP01",
		    "wait 3; netevent tilt; wait 2; +mlook; wait 2; -mlook; wait 35; netevent show; wait 5; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(pitch), std::string::npos) << r.Output;
	}
}
