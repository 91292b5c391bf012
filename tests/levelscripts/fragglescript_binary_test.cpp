// FraggleScript in the built program: fs.wad is freedoom2's own MAP01 under a marker lump that
// holds the script; its level script counts and queries the map's things, spawns and changes
// actors, and numbered scripts started by fpuke report the built-ins' errors and the emulated
// console commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "acsasm.h"
#include "commandrun.h"
#include "fsmap01.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	uint16_t U16(const std::vector<uint8_t> &b, size_t at)
	{
		return uint16_t(b[at] | b[at + 1] << 8);
	}

	const std::vector<uint8_t> &Lump(const std::vector<testsupport::WadLump> &lumps, const char *name)
	{
		for (const auto &l : lumps)
			if (l.Name == name) return l.Data;
		static const std::vector<uint8_t> none;
		return none;
	}

	class FraggleScriptBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path home;

		void SetUp() override
		{
			TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
			               "freedoom2.wad is missing");
			home = testsupport::MakeHome("tarvex_fraggle_");
		}
		void TearDown() override { std::filesystem::remove_all(home); }

		testsupport::FCommandResult Run(const std::string &source, const std::string &cfg,
		                                const std::string &args = "+map MAP01",
		                                const std::vector<testsupport::WadLump> &extra = {})
		{
			std::ofstream(home / "fs.wad", std::ios::binary) << std::string(
			    [&]
			    {
				    std::vector<testsupport::WadLump> lumps = fstest::FreedoomMap01(source);
				    lumps.insert(lumps.end(), extra.begin(), extra.end());
				    const std::vector<uint8_t> wad = testsupport::BuildWad(lumps);
				    return std::string(wad.begin(), wad.end());
			    }());
			std::ofstream(home / "run.cfg") << cfg;
			return testsupport::FProgramRun("-iwad freedoom2.wad -file fs.wad -nosound -savedir S -rngseed 1 "
			                                "+i_timescale 100000 " +
			                                args + " -exec run.cfg")
			    .TimeLimit(120)
			    .Home(home)
			    .Run();
		}
	};

	TEST_F(FraggleScriptBinary, TheFixturesThingsActorsAndErrors)
	{
		const std::vector<testsupport::WadLump> lumps = fstest::FreedoomMap01("");
		const std::vector<uint8_t> &things = Lump(lumps, "THINGS");
		ASSERT_FALSE(things.empty());
		// What skill 3 in single play spawns, by editor number.
		std::map<int, int> spawned;
		for (size_t at = 0; at + 10 <= things.size(); at += 10)
		{
			const int ednum = U16(things, at + 6), flags = U16(things, at + 8);
			if ((flags & 2) && !(flags & 16)) spawned[ednum]++;
		}
		// A point on a one-sided wall: no monster fits there.
		const std::vector<uint8_t> &lines = Lump(lumps, "LINEDEFS");
		const std::vector<uint8_t> &vertexes = Lump(lumps, "VERTEXES");
		int wallX = 0, wallY = 0;
		for (size_t at = 0; at + 14 <= lines.size(); at += 14)
		{
			if (U16(lines, at + 12) != 0xffff) continue;
			const int v1 = U16(lines, at), v2 = U16(lines, at + 2);
			wallX = (int16_t(U16(vertexes, v1 * 4)) + int16_t(U16(vertexes, v2 * 4))) / 2;
			wallY = (int16_t(U16(vertexes, v1 * 4 + 2)) + int16_t(U16(vertexes, v2 * 4 + 2))) / 2;
			break;
		}
		const std::string source =
		    "[scripts]\n"
		    "int n = mapthings(); int k; int t; int imps = 0; int zombies = 0; int sergeants = 0; int imp = "
		    "-1;\n"
		    "for (k = 0, k < n, k++) { t = objtype(k); if (t == 11) { imps++; imp = k; } if (t == 1) { "
		    "zombies++; } "
		    "if (t == 2) { sergeants++; } }\n"
		    "print(\"mapthings \", n);\nprint(\"counts \", imps, \" \", zombies, \" \", sergeants);\n"
		    "fixed x = objx(imp); fixed y = objy(imp); removeobj(imp);\n"
		    "mobj a = spawn(11, x, y); print(\"spawn11 \", a); removeobj(a);\n"
		    "mobj b = spawn(\"DOOMIMP\", x, y); print(\"spawnname \", b);\n"
		    "print(\"wall \", spawn(11, " +
		    std::to_string(wallX) + ", " + std::to_string(wallY) +
		    ") == mobjvalue(-1));\n"
		    "print(\"objflag30 \", objflag(b, 30), \" \", objflag(b, -1));\n"
		    "print(\"reaction \", reactiontime(b, 100));\n"
		    "print(\"mobj \", \"x\" + b);\n"
		    "print(\"player \", player(trigger), \" \", player(b), \" \", playeringame(8));\n"
		    "script 1 { objstate(trigger, 10); }\n"
		    "script 2 { playerweapon(0, 9); }\n"
		    "script 3 { playerkeys(0, 6); }\n"
		    "script 4 { playerammo(0, 4); }\n"
		    "script 5 { print(\"pistol \", playerweapon(0, 1), \" selected \", playerselwep(0)); "
		    "playerweapon(0, 1, 0); "
		    "print(\"taken \", playerweapon(0, 1), \" selected \", playerselwep(0)); }\n"
		    "script 6 { runcommand(\"GIMME rocket nothing\"); wait(50); print(\"rocket \", playerweapon(0, "
		    "4)); }\n"
		    "script 7 { playerweapon(0, -1); }\n"
		    "script 8 { runcommand(\"map MAP02\"); }\n"
		    "script 9 { print(\"ammo \", playerammo(0, 0), \" \", playerammo(0, \"Clip\", 30), \" \", "
		    "playerammo(0, 0), \" \", playerammo(0, 0, -5), \" \", playerammo(0, 0, 100000), \" \", "
		    "maxplayerammo(0, 1), \" \", maxplayerammo(0, \"Shell\", 10, 20), \" \", playerammo(0, 1, 99), "
		    "\" \", playerammo(8, 0)); }\n"
		    "script 10 { playerammo(0, \"DoomImp\"); }\n";
		const testsupport::FCommandResult r =
		    Run(source,
		        "wait 2; fpuke; fpuke 1; fpuke 2; fpuke 3; fpuke 4; fpuke 7; fpuke 9; fpuke 10; wait 2; "
		        "fpuke 5; wait 2; fpuke 6; "
		        "wait 40; fpuke 8; wait 420; quit\n",
		        // The script's map change goes through the statistics screen, which goes on by itself.
		        "+map MAP01 +wi_autoadvance 1");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const std::string &out = r.Output;
		EXPECT_NE(out.find("mapthings " + std::to_string(things.size() / 10) + "\n"), std::string::npos)
		    << out;
		EXPECT_NE(out.find("counts " + std::to_string(spawned[3001]) + " " + std::to_string(spawned[3004]) +
		                   " " + std::to_string(spawned[9]) + "\n"),
		          std::string::npos)
		    << out;
		EXPECT_NE(out.find("spawn11 DoomImp\n"), std::string::npos) << out;
		EXPECT_NE(out.find("spawnname DoomImp\n"), std::string::npos) << out;
		EXPECT_NE(out.find("wall 1\n"), std::string::npos) << out;
		EXPECT_NE(out.find("objflag30 0 0\n"), std::string::npos) << out;
		EXPECT_NE(out.find("reaction 35\n"), std::string::npos) << out;
		EXPECT_NE(out.find("mobj x-1\n"), std::string::npos) << out;
		EXPECT_NE(out.find("player 0 -1 0\n"), std::string::npos) << out;
		EXPECT_NE(out.find(" fpuke <script>\n"), std::string::npos) << out;
		EXPECT_NE(out.find("Script 1, line 0: objstate: invalid state"), std::string::npos) << out;
		EXPECT_NE(out.find("Script 2, line 0: weaponnum out of range! 9"), std::string::npos) << out;
		EXPECT_NE(out.find("Script 3, line 0: key number out of range: 6"), std::string::npos) << out;
		EXPECT_NE(out.find("Script 4, line 0: ammo number out of range: 4"), std::string::npos) << out;
		EXPECT_NE(out.find("Script 7, line 0: weaponnum out of range! -1"), std::string::npos) << out;
		// The pistol start's 50 bullets set to 30, held to 0 and to the maximum of 200; the shells'
		// maximum of 50 lowered to 10, which a new count is held to; no player 8.
		EXPECT_NE(out.find("ammo 50 30 30 0 200 50 10 10 0\n"), std::string::npos) << out;
		EXPECT_NE(out.find("Script 10, line 0: unknown ammo type : DoomImp"), std::string::npos) << out;
		EXPECT_NE(out.find("pistol 1 selected 1\n"), std::string::npos) << out;
		// The weapon in hand taken, the fist is selected at once.
		EXPECT_NE(out.find("taken 0 selected 0\n"), std::string::npos) << out;
		EXPECT_NE(out.find("rocket 1\n"), std::string::npos) << out;
		// The emulated "map" command leaves for the next map.
		EXPECT_NE(out.find("MAP02 - "), std::string::npos) << out;
		EXPECT_EQ(out.find("is not built yet"), std::string::npos) << out;
		EXPECT_EQ(out.find("VM execution aborted"), std::string::npos) << out;
	}

	// playerkeys gives and takes a key through the game's inventory: the rest of what the player
	// carries (the pistol start's bullets and the pistol itself) stays, and play goes on.
	TEST_F(FraggleScriptBinary, PlayerKeysGivesAndTakesAKeyAndKeepsTheRestOfTheInventory)
	{
		const std::string source =
		    "[scripts]\n"
		    "script 1 { playerkeys(0, 0, 1); print(\"keys given \", playerkeys(0, 0)); "
		    "playerkeys(0, 0, 0); print(\"keys taken \", playerkeys(0, 0), \" clip \", "
		    "checkinventory(0, \"Clip\"), \" pistol \", playerweapon(0, 1)); }\n";
		const testsupport::FCommandResult r = Run(source, "wait 2; fpuke 1; wait 20; quit\n");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("keys given 1\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("keys taken 0 clip 50 pistol 1\n"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("VM execution aborted"), std::string::npos) << r.Output;
	}

	// The console player's number is read by scripts, never written: a store of an out-of-range
	// number once indexed past the player table and brought the program down.
	TEST_F(FraggleScriptBinary, ScriptsCannotChangeTheConsolePlayersNumber)
	{
		const std::string source = "[scripts]\n"
		                           "script 1 { consoleplayer = 100; }\n"
		                           "script 2 { displayplayer = -5; }\n"
		                           "script 3 { consoleplayer++; }\n"
		                           "script 4 { print(\"players \", consoleplayer, \" \", displayplayer, "
		                           "\" \", playeringame(consoleplayer)); }\n";
		const testsupport::FCommandResult r =
		    Run(source, "wait 2; fpuke 1; fpuke 2; fpuke 3; wait 20; fpuke 4; wait 20; quit\n");
		ASSERT_EQ(r.Status, 0) << r.Output;
		for (const char *message : {"Script 1, line 0: 'consoleplayer' is read-only\n",
		                            "Script 2, line 0: 'displayplayer' is read-only\n",
		                            "Script 3, line 0: 'consoleplayer' is read-only\n", "players 0 0 1\n"})
			EXPECT_NE(r.Output.find(message), std::string::npos) << message << r.Output;
	}

	// movecamera on a camera whose angle another script left at an enormous number of turns: the
	// turn toward the target angle is worked out at once, and the game goes on.
	TEST_F(FraggleScriptBinary, MoveCameraTurnsACameraLeftManyTurnsAround)
	{
		const std::string source =
		    "[scripts]\nmobj cam;\n"
		    "script 1 { cam = spawn(\"CommanderKeen\", objx(trigger) + 64, objy(trigger)); }\n"
		    "script 2 { print(\"movecamera \", movecamera(cam, trigger, 0, 0, 90, 5)); }\n";
		const testsupport::FCommandResult r =
		    Run(source, "wait 1; fpuke 1\nwait 5; fpuke 2\nwait 10; quit\n", "+map MAP01",
		        {{"MAPINFO", testsupport::Bytes("gameinfo { AddEventHandlers = \"SpinProbe\" }\n")},
		         {"KSCRIPT", testsupport::Bytes("version \"4.13\"\n"
		                                        "class SpinProbe : EventHandler\n{\n"
		                                        "\toverride void WorldTick()\n\t{\n"
		                                        "\t\tif (level.maptime != 2) return;\n"
		                                        "\t\tlet it = ThinkerIterator.Create(\"CommanderKeen\");\n"
		                                        "\t\tActor a = Actor(it.Next());\n"
		                                        "\t\tif (a != null) a.angle = 1e300;\n"
		                                        "\t}\n}\n")}});
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("movecamera 1\n"), std::string::npos) << r.Output;
	}

	// MAP01 and the IWAD's MAP02 in one hub: a script waiting on MAP01 when the player leaves
	// wakes after the return, with the variables it was left with; the level script does not run
	// again on the return.
	TEST_F(FraggleScriptBinary, AWaitingScriptSleepsThroughAVisitToAnotherHubMapAndWakesOnTheReturn)
	{
		const std::string source = "[scripts]\nint visits = 0; print(\"fshub start\");\n"
		                           "script 1 { print(\"fshub waiting \", visits); wait(200); "
		                           "print(\"fshub woke \", visits); }\n"
		                           "script 2 { visits = visits + 5; }\n";
		const testsupport::FCommandResult r =
		    Run(source,
		        "wait 2; fpuke 2; fpuke 1; wait 20; changemap MAP02; wait 40; changemap MAP01; "
		        "wait 400; quit\n",
		        "+map MAP01",
		        {{"MAPINFO", testsupport::Bytes("map MAP01 \"One\" { cluster = 1 next = \"MAP02\" }\n"
		                                        "map MAP02 \"Two\" { cluster = 1 next = \"MAP01\" }\n"
		                                        "cluster 1 { hub }\n")}});
		ASSERT_EQ(r.Status, 0) << r.Output;
		const std::string &out = r.Output;
		EXPECT_EQ(testsupport::CountInOutput(out, "fshub start\n"), 1u) << out;
		// The last started runs first: script 1 before script 2's addition.
		EXPECT_EQ(testsupport::CountInOutput(out, "fshub waiting 0\n"), 1u) << out;
		EXPECT_EQ(testsupport::CountInOutput(out, "fshub woke 5\n"), 1u) << out;
		// The wake comes after the return to MAP01.
		const size_t visit = out.find("MAP02 - Two\n"), back = out.find("MAP01 - One\n", visit);
		ASSERT_NE(visit, std::string::npos) << out;
		ASSERT_NE(back, std::string::npos) << out;
		EXPECT_GT(out.find("fshub woke 5\n"), back) << out;
	}

	// A sound name no SNDINFO defines becomes a sound of its own, once: the DS-prefixed lump first
	// (Freedoom is a Doom game), then the name itself, and a name with neither lump plays nothing.
	TEST_F(FraggleScriptBinary, SoundNamesWithoutDefinitionsBecomeSoundsOfTheirLumps)
	{
		// A tiny 8-bit sound lump: format 3, 11,025 Hz, four samples.
		const std::vector<uint8_t> sound = {3, 0, 0x11, 0x2b, 4, 0, 0, 0, 128, 160, 128, 96};
		const std::string source = "[scripts]\nscript 1 { startsound(trigger, \"korva\"); "
		                           "startsound(trigger, \"korvaraw\"); ambientsound(\"nosuchsound\"); "
		                           "startsectorsound(0, \"pistol\"); }\n";
		const testsupport::FCommandResult r =
		    Run(source, "wait 2; fpuke 1; wait 2; fpuke 1; wait 2; soundlist; quit\n", "+map MAP01",
		        {{"DSKORVA", sound}, {"KORVARAW", sound}});
		ASSERT_EQ(r.Status, 0) << r.Output;
		// Sound names keep the case the name table first saw them in.
		std::string out = r.Output;
		std::transform(out.begin(), out.end(), out.begin(),
		               [](unsigned char c) { return char(std::tolower(c)); });
		EXPECT_EQ(testsupport::CountInOutput(out, ". korva (dskorva)\n"), 1u) << out;
		EXPECT_EQ(testsupport::CountInOutput(out, ". korvaraw (korvaraw)\n"), 1u) << out;
		EXPECT_EQ(testsupport::CountInOutput(out, ". pistol (dspistol)\n"), 1u) << out;
		EXPECT_EQ(testsupport::CountInOutput(out, ". nosuchsound **not present**\n"), 1u) << out;
	}

	// A map in the engine's own format (it has a BEHAVIOR lump) keeps no line translator, yet its
	// FraggleScript names Doom line types: linetrigger and setlinetrigger read them through the
	// game's default translator, as A_LineEffect does, instead of reaching for the missing one.
	TEST_F(FraggleScriptBinary, LineTriggersOnANativeFormatMapUseTheGamesDefaultTranslator)
	{
		std::string textmap = testsupport::RoomTextMap(256, {{1, 128, 128}});
		textmap.replace(textmap.find("namespace = \"doom\";"), 19, "namespace = \"Korva\";");
		textmap.replace(textmap.find("lightlevel = 160;"), 17, "lightlevel = 160; id = 5;");
		textmap.replace(textmap.find("blocking = true;"), 16, "blocking = true; id = 7;");
		const std::string source = "[scripts]\nprint(\"light before \", lightlevel(5), \"\\n\");\n"
		                           "linetrigger(35, 5);\nprint(\"light after \", lightlevel(5), \"\\n\");\n"
		                           "setlinetrigger(7, 13, 5);\nprint(\"line set\\n\");\n";
		const std::vector<testsupport::WadLump> map = {
		    {"MAP01", testsupport::Bytes(source)},
		    {"TEXTMAP", testsupport::Bytes(textmap)},
		    {"BEHAVIOR", acsasm::Assemble("script 1 open\n EndScript\n")},
		    {"ENDMAP", {}}};
		std::ofstream(home / "native.wad", std::ios::binary) << [&]
		{
			const std::vector<uint8_t> wad = testsupport::BuildWad(map);
			return std::string(wad.begin(), wad.end());
		}();
		std::ofstream(home / "run.cfg") << "wait 5; quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file native.wad -nosound +map MAP01 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("light before 160\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("light after 35\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("line set\n"), std::string::npos) << r.Output;
	}

	std::vector<std::string> DigestLines(const std::string &output)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (line.rfind("fsdigest ", 0) == 0) lines.push_back(line);
		return lines;
	}

	// Numbered scripts spawn imps at the spots of two of the map's, move, push and kill them, move
	// a floor and fade a light, waiting between the steps; another prints the state every 35 tics.
	const char *const DigestSource =
	    "[scripts]\nint t = 0; int step = 0; mobj a; mobj b;\n"
	    "int n = mapthings(); int k; int imp1 = -1; int imp2 = -1;\n"
	    "for (k = 0, k < n, k++) { if (objtype(k) == 11) { if (imp1 < 0) { imp1 = k; } else { imp2 = k; } } "
	    "}\n"
	    "script 1 { fixed x = objx(imp1); fixed y = objy(imp1); removeobj(imp1); a = spawn(11, x, y, 90);\n"
	    " wait(50); setobjposition(a, x + 16, y); step = 1;\n"
	    " wait(50); pushobj(a, 90, 8); step = 2; movefloor(7, 64, 2);\n"
	    " wait(100); fadelight(2, 96, 4); step = 3; x = objx(imp2); y = objy(imp2); removeobj(imp2);\n"
	    " b = spawn(\"DoomImp\", x, y);\n"
	    " wait(100); kill(b); step = 4; }\n"
	    "script 2 { while (1) { t++; print(\"fsdigest \", t, \" \", step, \" \", objx(a), \" \", objy(a), \" "
	    "\", "
	    "objhealth(b), \" \", lightlevel(2), \" \", floorheight(7), \" \", scriptrunning(1)); wait(100); } "
	    "}\n"
	    "startscript(1); startscript(2);\n";

	TEST_F(FraggleScriptBinary, SavedMidWaitAndLoadedTheDigestGoesOnAsTheUnbrokenGame)
	{
		const testsupport::FCommandResult first =
		    Run(DigestSource, "wait 60; save s1; wait 300; quit\n", "+map MAP01 -record d");
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_NE(first.Output.find("Game saved."), std::string::npos) << first.Output;
		const std::vector<std::string> unbroken = DigestLines(first.Output);
		ASSERT_GE(unbroken.size(), 8u) << first.Output;
		EXPECT_NE(first.Output.find("fsdigest 6 4 "), std::string::npos) << first.Output;

		const testsupport::FCommandResult loaded = Run(DigestSource, "wait 200; quit\n", "-loadgame s1");
		ASSERT_EQ(loaded.Status, 0) << loaded.Output;
		const std::vector<std::string> after = DigestLines(loaded.Output);
		ASSERT_GE(after.size(), 4u) << loaded.Output;
		// Each line after the load is the unbroken game's line of the same count.
		for (const std::string &line : after)
		{
			const std::string count = line.substr(0, line.find(' ', 9));
			bool found = false;
			for (const std::string &u : unbroken)
				if (u.substr(0, u.find(' ', 9)) == count)
				{
					EXPECT_EQ(line, u);
					found = true;
				}
			EXPECT_TRUE(found) << line;
		}

		// The recording played back prints the same lines.
		const testsupport::FCommandResult played = Run(DigestSource, "wait 400; quit\n", "-timedemo d.lmp");
		ASSERT_EQ(played.Status, 0) << played.Output;
		const std::vector<std::string> replay = DigestLines(played.Output);
		ASSERT_GE(replay.size() + 1, unbroken.size()) << played.Output;
		for (size_t i = 0; i + 1 < unbroken.size() && i < replay.size(); i++)
			EXPECT_EQ(replay[i], unbroken[i]) << i;
	}
} // namespace

namespace
{
	std::vector<std::string> DigestRunLines(const std::string &args)
	{
		const auto r = testsupport::RunCommand(
		    "bash '" TARVEX_SOURCE_DIR "/tools/digest-run.sh' '" TARVEX_BINARY "' " + args + " 2>&1");
		EXPECT_EQ(r.Status, 0) << r.Output;
		std::vector<std::string> lines;
		std::istringstream in(r.Output);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	}

	// The digest script's FraggleScript game: the walk on MAP01 with FSGLOBAL's scripts, whose
	// waits and variables the state digest takes in. Its recording plays back to the same lines.
	TEST(FraggleScriptDigest, TheFraggleDigestGamePlaysBackToItsRecordedLines)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_fsdigest_");
		const std::string demo = (home / "fraggle.lmp").string();
		const std::vector<std::string> recorded = DigestRunLines("--fraggle --record '" + demo + "'");
		ASSERT_GE(recorded.size(), 30u);
		const std::vector<std::string> played = DigestRunLines("--fraggle --play '" + demo + "'");
		ASSERT_GE(played.size(), recorded.size());
		for (size_t i = 0; i < recorded.size(); i++)
			EXPECT_EQ(played[i], recorded[i]) << i;
		std::filesystem::remove_all(home);
	}
} // namespace
