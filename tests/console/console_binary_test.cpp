// The tarvex program with its console: bindings of all three tables and of an add-on's key
// section survive the configuration file run after run, and the cheat and information commands
// reach a running level.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"

namespace
{
	std::string ReadFile(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	std::string WithoutFirstLine(const std::string &text)
	{
		const size_t feed = text.find('\n');
		return feed == std::string::npos ? std::string() : text.substr(feed + 1);
	}

	// The listing lines of the bind commands ("name \"command\""), in order; start-up messages
	// on the other stream may come between them.
	std::string Listing(const std::string &output)
	{
		std::istringstream in(output);
		std::string line, out;
		while (std::getline(in, line))
		{
			const size_t blank = line.find(" \"");
			if (blank != std::string::npos && blank > 0 && line.back() == '"' && line.find(' ') == blank)
				out += line + "\n";
		}
		return out;
	}

	class ConsoleBinary : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(Wad), Wad << " is missing");
			Home = std::filesystem::temp_directory_path() / ("tarvex_console_" + std::to_string(getpid()));
			std::filesystem::remove_all(Home);
			std::filesystem::create_directories(Home / "T");
			std::filesystem::create_directories(Home / "fixture");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		testsupport::FCommandResult Run(const std::string &arguments)
		{
			const std::string cmd = testsupport::FProgramRun("-iwad '" + Wad + "' -nosound " + arguments)
			                            .Home(Home)
			                            .WadDir({})
			                            .Command();
			return testsupport::RunCommand(cmd);
		}

		std::string Wad;
		std::filesystem::path Home;
	};
} // namespace

TEST_F(ConsoleBinary, BindingsOfEveryTableAndAKeySectionSurviveTheConfiguration)
{
	std::ofstream(Home / "fixture/KEYCONF") << "addkeysection \"Fixture keys\" FixtureKeys\n"
	                                           "addmenukey \"Shout\" \"echo shout\"\n"
	                                           "defaultbind j \"echo shout\"\n";
	std::ofstream(Home / "b.cfg") << "bind [ \"echo lb\"\n"
	                                 "bind = \"echo eq\"\n"
	                                 "bind KP= \"echo kpeq\"\n"
	                                 "bind Stop \"echo stop\"\n"
	                                 "bind #164 \"echo stop2\"\n"
	                                 "bind #84 \"echo k84\"\n"
	                                 "doublebind [ \"echo dlb\"\n"
	                                 "doublebind #164 \"echo d164\"\n"
	                                 "mapbind = \"echo meq\"\n"
	                                 "mapbind #84 \"echo m84\"\n"
	                                 "writeini\n"
	                                 "quit\n";
	// After a tic: during start-up "bind" runs at once, before the add-on's KEYCONF.
	std::ofstream(Home / "l.cfg") << "wait 1; bind; doublebind; mapbind; writeini; quit\n";
	const std::string args = "-config T/t.ini -file fixture ";

	const testsupport::FCommandResult first = Run(args + "-exec b.cfg");
	ASSERT_EQ(first.Status, 0) << first.Output;
	const std::string ini = ReadFile(Home / "T/t.ini");
	for (const char *line : {"LeftBracket=echo lb", "Equals=echo eq", "KP-Equals=echo kpeq", "Stop=echo stop",
	                         "Key_164=echo stop2", "Key_84=echo k84", "LeftBracket=echo dlb",
	                         "Key_164=echo d164", "Equals=echo meq", "Key_84=echo m84", "J=echo shout"})
		EXPECT_NE(ini.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << ini;

	const testsupport::FCommandResult second = Run(args + "-exec l.cfg");
	ASSERT_EQ(second.Status, 0) << second.Output;
	const std::string listing = Listing(second.Output);
	for (const char *line :
	     {"[ \"echo lb\"", "= \"echo eq\"", "KP= \"echo kpeq\"", "Stop \"echo stop\"", "Key_84 \"echo k84\"",
	      "[ \"echo dlb\"", "= \"echo meq\"", "Key_84 \"echo m84\"", "J \"echo shout\""})
		EXPECT_NE(listing.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << listing;
	// Both "Stop" keys keep their own binding.
	EXPECT_NE(listing.find("Stop \"echo stop2\"\n"), std::string::npos) << listing;
	const std::string secondIni = ReadFile(Home / "T/t.ini");
	// The add-on's key stays in its key section and out of the general one.
	const size_t keySection = secondIni.find("[Doom.FixtureKeys.Bindings]\nJ=echo shout\n");
	EXPECT_NE(keySection, std::string::npos) << secondIni;
	const size_t general = secondIni.find("[Doom.Bindings]");
	EXPECT_EQ(secondIni.substr(general, secondIni.find("\n[", general + 1) - general).find("J="),
	          std::string::npos);

	const testsupport::FCommandResult third = Run(args + "-exec l.cfg");
	ASSERT_EQ(third.Status, 0) << third.Output;
	EXPECT_EQ(Listing(third.Output), listing);
	EXPECT_EQ(WithoutFirstLine(ReadFile(Home / "T/t.ini")), WithoutFirstLine(secondIni));
}

TEST_F(ConsoleBinary, CheatAndInformationCommandsReachTheLevel)
{
	std::ofstream(Home / "fixture/SECRETS") << "[MAP02]\nother map hint\n[MAP01]\n$S0;first room\n"
	                                           "$T0 thing hint\n  plain hint \r\n[MAP03]\nlast\n";
	std::ofstream(Home / "c.cfg") << "wait 3; god; wait 2; currentpos; dump3df -1; bind #500 x; bind #0 x; "
	                                 "secret; god; wait 2; quit\n";
	const testsupport::FCommandResult r =
	    Run("-file fixture +map MAP01 +bind k \"echo kay\" +bind k -exec c.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// Freedoom's own patch gives the cheat texts and the map titles.
	EXPECT_NE(r.Output.find("God mode on.\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("God mode off.\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Current player position: ("), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Sector -1 does not exist.\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Unknown key \"#0\"\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("\"k\" = \"echo kay\"\n"), std::string::npos) << r.Output;
	// The secrets of the map being played: its title once and its section alone (the terminal
	// shows them without their colours).
	EXPECT_NE(r.Output.find("MAP01 - Hydroelectric Plant\n---------------------------\n"), std::string::npos)
	    << r.Output;
	EXPECT_NE(r.Output.find("\nfirst room\n thing hint\nplain hint\n"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("other map hint"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("\nlast\n"), std::string::npos) << r.Output;
}

// The weapon in hand taken away, by the "take" cheat or by a script's TakeInventory, leaves the
// player in the game without one: its sprite layer goes with it instead of running a raise or a
// ready action for a weapon that is gone, and the next weapon chosen or picked up comes to hand.
TEST_F(ConsoleBinary, TakingTheWeaponInHandLeavesThePlayerInTheGame)
{
	std::ofstream(Home / "fixture/MAPINFO") << "gameinfo\n{\n\tAddEventHandlers = \"TakePistol\"\n}\n";
	std::ofstream(Home / "fixture/KSCRIPT")
	    << "version \"4.10\"\n"
	       "class TakePistol : EventHandler\n{\n"
	       "\toverride void NetworkProcess(ConsoleEvent e)\n\t{\n"
	       "\t\tif (e.Name == \"take\") players[0].mo.TakeInventory(\"Pistol\", 1);\n"
	       "\t\tif (e.Name != \"show\") return;\n"
	       "\t\tString held = \"nothing\";\n"
	       "\t\tif (players[0].ReadyWeapon != null) held = players[0].ReadyWeapon.GetClassName();\n"
	       "\t\tConsole.Printf(\"in hand: %s\", held);\n"
	       "\t}\n}\n";
	// The pistol is still coming up when it goes, the second time it is ready.
	std::ofstream(Home / "t.cfg")
	    << "wait 3; take pistol; wait 5; netevent show; give pistol; wait 40; "
	       "netevent take; wait 5; netevent show; weapnext; wait 30; netevent show; "
	       "give shotgun; wait 60; "
	       "netevent show; wait 2; printinv; quit\n";
	const testsupport::FCommandResult r = Run("-file fixture +map MAP01 -exec t.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("VM execution aborted"), std::string::npos) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "in hand: nothing\n"), 2u) << r.Output;
	// An empty hand takes up the weapon chosen next without one to lower first.
	EXPECT_NE(r.Output.find("in hand: Fist\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("in hand: Shotgun\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Inventory for Player '"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("    Pistol #"), std::string::npos) << r.Output;
}

// "give" of a kind hands out the game's items of it: every Doom weapon and key, the fist and the
// pistol too (which Freedoom 2 has no picture of), but none of the base classes the items build on
// and none of Heretic's keys, which this game's data cannot show.
TEST_F(ConsoleBinary, GivingAllHandsOutTheGamesItemsAndNoBaseClasses)
{
	std::ofstream(Home / "t.cfg") << "wait 3; take weapons; wait 2; give all; wait 2; printinv; quit\n";
	const testsupport::FCommandResult r = Run("+map MAP01 -exec t.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Inventory for Player '"), std::string::npos) << r.Output;
	for (const char *given : {"Fist", "Pistol", "Shotgun", "BFG9000", "RedCard", "RedSkull", "Clip", "Cell"})
		EXPECT_NE(r.Output.find(std::string("    ") + given + " #"), std::string::npos) << given << "\n"
		                                                                                << r.Output;
	for (const char *kept :
	     {"Weapon", "DoomWeapon", "Key", "DoomKey", "HereticKey", "KeyGreen", "KeyBlue", "KeyYellow"})
		EXPECT_EQ(r.Output.find(std::string("    ") + kept + " #"), std::string::npos) << kept << "\n"
		                                                                               << r.Output;
}

TEST_F(ConsoleBinary, AControlPresetLeavesOnlyTheCommonFileAndItsOwnBindings)
{
	// One line: during start-up "bind" runs at once and the other commands wait for its end.
	std::ofstream(Home / "p.cfg")
	    << "bind w \"echo mine\"; controlpreset 3; wait 1; bind w; controlpreset 1; "
	       "wait 1; bind; doublebind; controlpreset; quit\n";
	const testsupport::FCommandResult r = Run("-config T/t.ini -exec p.cfg");
	ASSERT_EQ(r.Status, 0) << r.Output;
	// An unknown preset changes nothing.
	EXPECT_NE(r.Output.find("\"w\" = \"echo mine\"\n"), std::string::npos) << r.Output;
	const std::string listing = Listing(r.Output);
	for (const char *line :
	     {"UpArrow \"+forward\"", "Mouse2 \"+strafe\"", "` \"toggleconsole\"", "Space \"+use\""})
		EXPECT_NE(listing.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << listing;
	for (const char *line : {"W \"", "Mouse2 \"+use\"", "Mouse2 \"+altattack\""})
		EXPECT_EQ(listing.find(std::string("\n") + line), std::string::npos) << line << "\n" << listing;
	EXPECT_NE(r.Output.find("Usage: Controlpreset {0,1,2}\n"), std::string::npos) << r.Output;
}

TEST_F(ConsoleBinary, AUserFileCarryingTheCommonBindingsStopsTheStart)
{
	std::filesystem::create_directories(Home / "fixture/engine");
	std::ofstream(Home / "fixture/engine/commonbinds.txt") << "F9 \"echo mine\"\n";
	std::ofstream(Home / "q.cfg") << "wait 1; bind F9; quit\n";
	const testsupport::FCommandResult r = Run("-file fixture -exec q.cfg");
	EXPECT_NE(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("is overriding core lump engine/commonbinds.txt."), std::string::npos)
	    << r.Output;
	EXPECT_EQ(r.Output.find("\"F9\" = "), std::string::npos) << r.Output;
}

TEST_F(ConsoleBinary, AnAliasComesBackFromTheConfigurationOnTheNextRun)
{
	std::ofstream(Home / "a.cfg") << "wait 1; alias greet \"echo hello %1\"; atexit \"alias late \\\"echo "
	                                 "late\\\"\"; quit\n";
	const testsupport::FCommandResult first = Run("-config T/t.ini -exec a.cfg");
	ASSERT_EQ(first.Status, 0) << first.Output;
	// An alias the exit commands define is saved with the others.
	std::ofstream(Home / "b.cfg") << "wait 1; greet you; late; quit\n";
	const testsupport::FCommandResult second = Run("-config T/t.ini -exec b.cfg");
	ASSERT_EQ(second.Status, 0) << second.Output;
	EXPECT_NE(second.Output.find("hello you\n"), std::string::npos) << second.Output;
	EXPECT_NE(second.Output.find("late\n"), std::string::npos) << second.Output;
	EXPECT_EQ(second.Output.find("Unknown command"), std::string::npos) << second.Output;
}

// An alias that waits, run while the game starts, keeps the rest of its body for the tics after
// the start-up: its rest runs once the map is up. "alias" itself is held back until the start-up
// ends, so an alias defined in the same file is not known yet on the file's next line, and a
// line of a single character is no command at all.
TEST_F(ConsoleBinary, AnAliasThatWaitsRunsItsRestAfterTheStartUp)
{
	std::ofstream(Home / "a.cfg")
	    << "wait 1; alias tk \"wait 1; echo tick\"; alias t \"echo lone letter ran\"; quit\n";
	const testsupport::FCommandResult first = Run("-config T/t.ini -exec a.cfg");
	ASSERT_EQ(first.Status, 0) << first.Output;

	std::ofstream(Home / "b.cfg") << "alias tl \"wait 1; echo tock\"\ntl\ntk\nt\nwait 2; tl\nwait 5; quit\n";
	const testsupport::FCommandResult second = Run("-config T/t.ini +map MAP01 -exec b.cfg");
	ASSERT_EQ(second.Status, 0) << second.Output;
	EXPECT_NE(second.Output.find("\ntick\n"), std::string::npos) << second.Output;
	EXPECT_NE(second.Output.find("Unknown command \"tl\"\n"), std::string::npos) << second.Output;
	EXPECT_NE(second.Output.find("\ntock\n"), std::string::npos) << second.Output;
	EXPECT_EQ(second.Output.find("lone letter ran"), std::string::npos) << second.Output;
}

// The "developer" level of the configuration gates developer messages from the start: mounting
// the game's files, long before the change callbacks run, reports a WAD's sprite block at level 3.
TEST_F(ConsoleBinary, TheConfigurationsDeveloperLevelReachesTheMountingsMessages)
{
	// A PWAD of S_START, two 8-byte lumps and S_END.
	std::string wad = "PWAD";
	auto put32 = [&wad](uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			wad += char((v >> (8 * i)) & 0xFF);
	};
	put32(4);
	put32(12 + 16);
	wad += std::string(16, 'x');
	const struct
	{
		uint32_t Offset, Size;
		const char *Name;
	} lumps[] = {{12, 0, "S_START"}, {12, 8, "TSTXA0"}, {20, 8, "TSTXB0"}, {28, 0, "S_END"}};
	for (const auto &lump : lumps)
	{
		put32(lump.Offset);
		put32(lump.Size);
		std::string name = lump.Name;
		name.resize(8, '\0');
		wad += name;
	}
	std::ofstream(Home / "s.wad", std::ios::binary) << wad;
	std::ofstream(Home / "q.cfg") << "wait 1; quit\n";
	for (const int developer : {0, 3})
	{
		std::ofstream(Home / "T/t.ini") << "[GlobalSettings]\ndeveloper=" << developer << "\n";
		const testsupport::FCommandResult r = Run("-config T/t.ini -file s.wad -exec q.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("s.wad: Found s_start block at (0-3)\n") != std::string::npos, developer == 3)
		    << "developer " << developer << "\n"
		    << r.Output;
	}
}
