// The tarvex program saving, loading, recording and playing back Freedoom 2's MAP01 with the
// state-digest mod: a loaded game and a played demo must go on to the same digest lines as the
// game they came from, and the savegame file must hold its members in order.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// A home folder of its own for each test, with only the tree's data folder searched.
	class SaveDemoBinary : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TARVEX_REQUIRE(fs::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"), "freedoom2.wad is missing");
			char pattern[] = "/tmp/tarvex-savedemo-XXXXXX";
			ASSERT_NE(mkdtemp(pattern), nullptr);
			Home = pattern;
			fs::create_directories(Home + "/.config/tarvex");
			std::ofstream(Home + "/.config/tarvex/tarvex.ini")
			    << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n[FileSearch.Directories]\nPath=$DOOMWADDIR\n";
		}
		void TearDown() override { fs::remove_all(Home); }

		void Write(const std::string &name, const std::string &text)
		{
			std::ofstream(Home + "/" + name) << text;
		}

		// The game with an add-on (by default the state-digest mod) and the given arguments.
		testsupport::FCommandResult
		Tarvex(const std::string &args,
		       const std::string &addon = TARVEX_SOURCE_DIR "/tests/game/digest_fixture", int seconds = 120)
		{
			return testsupport::FProgramRun("-iwad freedoom2.wad -file '" + addon + "' +i_timescale 100000 " +
			                                args)
			    .TimeLimit(seconds)
			    .Home(Home)
			    .Run();
		}

		// Records the demo `name` of the game the console script `script` plays, from seed 1.
		testsupport::FCommandResult RecordFromSeed(const std::string &name, const std::string &script)
		{
			Write(name + ".cfg", script);
			return Tarvex("-rngseed 1 -record " + name + " -exec " + name + ".cfg");
		}

		// The lines that start with `prefix` and go on with a map time, by that time.
		static std::map<int, std::string> LinesByMapTime(const std::string &output, const std::string &prefix)
		{
			std::map<int, std::string> lines;
			std::istringstream in(output);
			for (std::string line; std::getline(in, line);)
			{
				if (line.rfind(prefix, 0) != 0) continue;
				lines[std::atoi(line.c_str() + prefix.size())] = line;
			}
			return lines;
		}
		// The digest lines by their map time.
		static std::map<int, std::string> Digests(const std::string &output)
		{
			return LinesByMapTime(output, "digest MAP01 ");
		}
		// Every line a recording printed is printed again, at the same map time, by its playback
		// (whose whole output `played` is shown when a time is missing).
		static void ExpectEveryLineAgain(const std::map<int, std::string> &recorded,
		                                 const std::map<int, std::string> &replayed,
		                                 const std::string &played)
		{
			for (const auto &[time, line] : recorded)
			{
				ASSERT_TRUE(replayed.count(time)) << "maptime " << time << "\n" << played;
				EXPECT_EQ(replayed.at(time), line) << "maptime " << time;
			}
		}

		// An add-on (folder "snap") whose thinker prints, every 35 tics, "snap MAPTIME FROZEN X Y Z
		// OFFSET": whether the level is frozen, the console player's position and the floor offset
		// of MAP01's first tag 7 sector. With `stop` it freezes the level at maptime 35 and sets
		// those floors scrolling, the world standing still while the scroller goes on.
		void WriteSnapWatch(bool stop)
		{
			fs::create_directories(Home + "/snap");
			Write("snap/KSCRIPT", std::string(R"(version "4.13"
class SnapWatch : Thinker
{
	override void Tick()
	{
		int t = level.maptime;
		if ()") + (stop ? "true" : "false") +
			                          R"( && t == 35)
		{
			level.setFrozen(true);
			// Scroll_Floor: tag 7, 64 units east, the texture and what stands on it.
			level.ExecuteSpecial(223, null, null, false, 7, 64, 0, 2);
		}
		if (t % 35 != 0) return;
		let mo = players[consoleplayer].mo;
		int index = level.CreateSectorTagIterator(7).Next();
		double offset = index >= 0 ? level.Sectors[index].GetXOffset(0) : 0;
		Console.Printf("snap %d %d %.3f %.3f %.3f %.3f", t, level.isFrozen(), mo.pos.x, mo.pos.y, mo.pos.z,
		               offset);
	}
}
class SnapWatchStarter : TeleportDest replaces TeleportDest
{
	bool checked;
	override void Tick()
	{
		Super.Tick();
		if (checked) return;
		checked = true;
		let it = ThinkerIterator.Create("SnapWatch");
		if (it.Next() == null) new("SnapWatch");
	}
}
)");
		}

		// The "snap" lines by their map time.
		static std::map<int, std::string> SnapLines(const std::string &output)
		{
			return LinesByMapTime(output, "snap ");
		}

		// A game of MAP01 with the add-on folder `addon` that plays the console script `before`
		// (from its first tic) and saves "s1" at its end, then a game that loads it and plays
		// `tics` tics: the two runs. The first goes on for 400 tics after the save.
		std::pair<testsupport::FCommandResult, testsupport::FCommandResult>
		SaveThenLoad(const std::string &addon, const std::string &before, int tics)
		{
			Write("a.cfg", before + "save s1\nwait 400; quit\n");
			auto first = Tarvex("-file " + addon + " -savedir S +map MAP01 -exec a.cfg");
			EXPECT_TRUE(fs::exists(Home + "/S/s1.kds")) << first.Output;
			Write("b.cfg", "wait " + std::to_string(tics) + "; quit\n");
			auto second = Tarvex("-file " + addon + " -savedir S -loadgame s1 -exec b.cfg");
			fs::remove_all(Home + "/S");
			return {first, second};
		}

		std::string Home;
	};

	// "opensaves" makes the savegame folder and hands it to the desktop's opener, here a stand-in
	// on PATH that records its argument.
	TEST_F(SaveDemoBinary, OpenSavesMakesTheFolderAndOpensIt)
	{
		fs::create_directories(Home + "/bin");
		Write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"\n");
		fs::permissions(Home + "/bin/xdg-open", fs::perms::owner_all);
		const auto r = testsupport::FProgramRun("-iwad '" TARVEX_TEST_DATA_DIR
		                                        "/freedoom2.wad' -savedir mysaves +opensaves +quit")
		                   .Home(Home)
		                   .WadDir({})
		                   .Environment("PATH='" + Home + "/bin:/usr/bin:/bin'")
		                   .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		ASSERT_TRUE(fs::is_directory(Home + "/mysaves")) << r.Output;
		std::ifstream opened(Home + "/bin/opened");
		const std::string folder((std::istreambuf_iterator<char>(opened)), std::istreambuf_iterator<char>());
		EXPECT_EQ(folder, fs::canonical(Home + "/mysaves").string()) << r.Output;
	}

	// "openscreenshots" does the same for the screenshot folder: the switch, else the setting, else
	// the user's own folder.
	TEST_F(SaveDemoBinary, OpenScreenshotsMakesTheChosenFolderAndOpensIt)
	{
		fs::create_directories(Home + "/bin");
		Write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"\n");
		fs::permissions(Home + "/bin/xdg-open", fs::perms::owner_all);
		const struct
		{
			const char *Args, *Folder;
		} cases[] = {
		    // The setting is archived, so the run without one comes first.
		    {"", ".config/tarvex/screenshots"},
		    {"-shotdir byswitch +set screenshot_dir bysetting", "byswitch"},
		    {"+set screenshot_dir bysetting/", "bysetting"},
		};
		for (const auto &c : cases)
		{
			fs::remove(Home + "/bin/opened");
			const auto r =
			    testsupport::FProgramRun(std::string("-iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' ") +
			                             c.Args + " +openscreenshots +quit")
			        .Home(Home)
			        .WadDir({})
			        .Environment("PATH='" + Home + "/bin:/usr/bin:/bin'")
			        .Run();
			EXPECT_EQ(r.Status, 0) << r.Output;
			ASSERT_TRUE(fs::is_directory(Home + "/" + c.Folder)) << c.Args << r.Output;
			std::ifstream opened(Home + "/bin/opened");
			const std::string folder((std::istreambuf_iterator<char>(opened)),
			                         std::istreambuf_iterator<char>());
			EXPECT_EQ(folder, fs::canonical(Home + "/" + c.Folder).string()) << c.Args << r.Output;
		}
	}

	TEST_F(SaveDemoBinary, LoadedGameGoesOnWithTheDigestLinesOfTheUnbrokenGame)
	{
		// Input only before the save: after it both runs see the same (empty) commands.
		Write("a.cfg", "wait 10; +attack\nwait 40; -attack; +forward\nwait 80; -forward\nwait 100; save s1\n"
		               "wait 700; quit\n");
		const auto first = Tarvex("-savedir S +map MAP01 -exec a.cfg");
		ASSERT_EQ(first.Status, 0) << first.Output;
		EXPECT_NE(first.Output.find("Game saved."), std::string::npos) << first.Output;
		ASSERT_TRUE(fs::exists(Home + "/S/s1.kds")) << first.Output;

		const auto listing = testsupport::RunCommand("cd '" + Home + "/S' && unzip -Z1 s1.kds");
		EXPECT_EQ(listing.Output, "savepic.png\ninfo.json\nglobals.json\nmap01.map.json\n");
		const auto info = testsupport::RunCommand("cd '" + Home + "/S' && unzip -p s1.kds info.json");
		EXPECT_NE(info.Output.find("\"Engine\": \"TARVEX\""), std::string::npos) << info.Output;
		EXPECT_NE(info.Output.find("\"Save Version\": 4560"), std::string::npos) << info.Output;

		Write("b.cfg", "wait 400; quit\n");
		const auto second = Tarvex("-savedir S -loadgame s1 -exec b.cfg");
		ASSERT_EQ(second.Status, 0) << second.Output;
		const auto before = Digests(first.Output);
		const auto after = Digests(second.Output);
		ASSERT_GE(after.size(), 8u) << second.Output;
		for (const auto &[time, line] : after)
		{
			ASSERT_TRUE(before.count(time)) << line;
			EXPECT_EQ(line, before.at(time)) << "maptime " << time;
		}

		// An absolute path opens that very file, whatever the save folder is.
		const auto third = Tarvex("-savedir Elsewhere -loadgame '" + Home + "/S/s1.kds' -exec b.cfg");
		ASSERT_EQ(third.Status, 0) << third.Output;
		EXPECT_EQ(Digests(third.Output), after);
	}

	// The demo may have shown another of its players on the status bar; when the playback ends the
	// bar is given back to player 0, whose game the program is left with.
	TEST_F(SaveDemoBinary, TheEndOfAPlaybackGivesTheStatusBarToPlayerZero)
	{
		fs::create_directories(Home + "/bar");
		Write("bar/KSCRIPT", "version \"4.13\"\n"
		                     "class EndProbeBar : DoomStatusBar\n{\n"
		                     "\toverride void AttachToPlayer(PlayerInfo player)\n\t{\n"
		                     "\t\tSuper.AttachToPlayer(player);\n"
		                     "\t\tConsole.Printf(\"bar takes up player %d at %d\", player.mo ? "
		                     "player.mo.PlayerNumber() : -1,\n"
		                     "\t\t\tlevel.maptime);\n"
		                     "\t}\n}\n");
		Write("bar/MAPINFO", "gameinfo { StatusBarClass = \"EndProbeBar\" }\n");
		Write("r.cfg", "wait 10; stop; wait 2; quit\n");
		const auto recording = Tarvex("-record d1 -exec r.cfg", Home + "/bar");
		ASSERT_EQ(recording.Status, 0) << recording.Output;
		ASSERT_NE(recording.Output.find("Demo d1.lmp recorded"), std::string::npos) << recording.Output;
		Write("q.cfg", "wait 40; quit\n");
		const auto played = Tarvex("-playdemo d1 -exec q.cfg", Home + "/bar");
		EXPECT_EQ(played.Status, 0) << played.Output;
		// Taken up when the level started, at map time 0, and again when the playback ends.
		const size_t ended = played.Output.find("Demo ended.\n");
		ASSERT_NE(ended, std::string::npos) << played.Output;
		const std::string taken = "bar takes up player 0 at ";
		const size_t line = played.Output.rfind(taken, ended);
		ASSERT_NE(line, std::string::npos) << played.Output;
		const std::string last = played.Output.substr(line, ended - line);
		EXPECT_EQ(last.find('\n'), last.size() - 1) << played.Output;
		EXPECT_GT(atoi(last.c_str() + taken.size()), 0) << played.Output;
	}

	TEST_F(SaveDemoBinary, PlayedBackDemoPrintsTheDigestLinesOfTheRecording)
	{
		Write("r.cfg", "wait 20; +forward\nwait 90; -forward; +right\nwait 130; -right; +attack\n"
		               "wait 200; -attack; +forward\nwait 300; -forward\nwait 380; stop\nwait 382; quit\n");
		const auto recording = Tarvex("-record d1 -exec r.cfg");
		ASSERT_EQ(recording.Status, 0) << recording.Output;
		EXPECT_NE(recording.Output.find("Demo d1.lmp recorded"), std::string::npos) << recording.Output;
		ASSERT_TRUE(fs::exists(Home + "/d1.lmp"));
		// KDHD: version 545 (02 21), then the oldest reader's version 515 (02 03).
		const auto header = testsupport::RunCommand("cd '" + Home + "' && od -An -tx1 -j20 -N4 d1.lmp");
		EXPECT_EQ(header.Output, " 02 21 02 03\n");

		// The end of the demo leaves the program at the console; the script quits it after.
		Write("q.cfg", "wait 450; quit\n");
		const auto played = Tarvex("-playdemo d1 -exec q.cfg");
		const auto recorded = Digests(recording.Output);
		const auto replayed = Digests(played.Output);
		EXPECT_NE(played.Output.find("Demo ended."), std::string::npos) << played.Output;
		ASSERT_GE(recorded.size(), 10u) << recording.Output;
		ExpectEveryLineAgain(recorded, replayed, played.Output);

		// Quitting during a recording still writes it.
		Write("r2.cfg", "wait 20; +forward\nwait 60; quit\n");
		const auto quitting = Tarvex("-record d2 -exec r2.cfg");
		EXPECT_EQ(quitting.Status, 0) << quitting.Output;
		EXPECT_GT(fs::file_size(Home + "/d2.lmp"), 40u);

		const auto timed = Tarvex("-timedemo d1");
		EXPECT_EQ(timed.Status, 0) << timed.Output;
		EXPECT_NE(timed.Output.find("timed "), std::string::npos) << timed.Output;
		EXPECT_EQ(Digests(timed.Output), replayed);
	}

	// A timed playback without drawing builds no level mesh (the renderers' alone), and plays the
	// game as the playback that draws does.
	TEST_F(SaveDemoBinary, TimedDemoWithoutDrawingBuildsNoLevelMeshAndPlaysTheSameGame)
	{
		const auto recording =
		    RecordFromSeed("short", "wait 20; +forward\nwait 60; -forward; +attack\n"
		                            "wait 90; -attack; +right\nwait 140; stop\nwait 142; quit\n");
		ASSERT_EQ(recording.Status, 0) << recording.Output;
		// Without a mesh the command says so: a run without a window builds none for a level
		// without lightmaps, -nodraw or not.
		Write("m.cfg", "wait 40; invalidatelightmap\n");
		const auto drawing = Tarvex("-timedemo short -exec m.cfg");
		const auto blind = Tarvex("-timedemo short -nodraw -exec m.cfg");
		for (const auto *run : {&drawing, &blind})
		{
			EXPECT_EQ(run->Status, 0) << run->Output;
			EXPECT_NE(run->Output.find("timed "), std::string::npos) << run->Output;
		}
		EXPECT_NE(drawing.Output.find("No level mesh."), std::string::npos) << drawing.Output;
		EXPECT_NE(blind.Output.find("No level mesh."), std::string::npos) << blind.Output;
		const auto digests = Digests(drawing.Output);
		EXPECT_GE(digests.size(), 4u) << drawing.Output;
		EXPECT_EQ(Digests(blind.Output), digests);
	}

	// Cheats in deathmatch need sv_cheats: set at once at start-up, or as the held-back command
	// that reaches the game, and the demo, as a net command of the first tic.
	TEST_F(SaveDemoBinary, DeathmatchCheatsFollowSvCheatsInTheRecordingAndItsPlayback)
	{
		struct
		{
			const char *Args;
			bool Cheats;
		} cases[] = {{"+set sv_cheats 1", true}, {"+sv_cheats 1", true}, {"", false}};
		Write("god.cfg", "wait 20; god\nwait 60; stop\nwait 62; quit\n");
		for (const auto &c : cases)
		{
			const auto recording =
			    Tarvex(std::string("-deathmatch ") + c.Args + " +map MAP01 -record dm -exec god.cfg");
			ASSERT_EQ(recording.Status, 0) << c.Args << recording.Output;
			const auto played = Tarvex("-timedemo dm");
			for (const auto *run : {&recording, &played})
				EXPECT_EQ(run->Output.find("God mode on.") != std::string::npos, c.Cheats) << c.Args << "\n"
				                                                                           << run->Output;
			fs::remove(Home + "/dm.lmp");
		}
	}

	// With a fixed seed MAP01's zombies hit the player within the first ten seconds; their dice
	// come from generators the scripts made after start-up, which the recording must start from
	// the demo's seed as the playback does.
	TEST_F(SaveDemoBinary, ADemoOfAFightReplaysTheMonstersDice)
	{
		const auto recording = RecordFromSeed(
		    "fight", "wait 20; +forward\nwait 90; -forward; +right\nwait 130; -right; +attack\n"
		             "wait 200; -attack; +forward\nwait 300; -forward\nwait 450; stop\nwait 452; quit\n");
		ASSERT_EQ(recording.Status, 0) << recording.Output;
		Write("p.cfg", "wait 520; quit\n");
		const auto played = Tarvex("-playdemo fight -exec p.cfg");
		const auto recorded = Digests(recording.Output);
		const auto replayed = Digests(played.Output);
		ASSERT_GE(recorded.size(), 12u) << recording.Output;
		ExpectEveryLineAgain(recorded, replayed, played.Output);
	}

	TEST_F(SaveDemoBinary, BrokenSavegameFilesGiveTheirMessagesOnly)
	{
		fs::create_directories(Home + "/S");
		std::ofstream(Home + "/S/junk.kds") << "not a zip at all";
		Write("c.cfg", "wait 5; load junk\nwait 10; load missing\nwait 15; load ../x\nwait 20; save /abs\n"
		               "wait 25; quit\n");
		const auto run = Tarvex("-savedir S -exec c.cfg");
		EXPECT_EQ(run.Status, 0) << run.Output;
		EXPECT_NE(run.Output.find("Cannot read savegame"), std::string::npos) << run.Output;
		EXPECT_NE(run.Output.find("'..' not allowed in file names"), std::string::npos) << run.Output;
		EXPECT_NE(run.Output.find("saving to an absolute path is not allowed"), std::string::npos)
		    << run.Output;

		const auto missing = Tarvex("-savedir S -loadgame nothere");
		EXPECT_NE(missing.Status, 0);
		EXPECT_NE(missing.Output.find("Cannot find savegame"), std::string::npos) << missing.Output;
	}

	// A map that MAPINFO does not name is played under the default entry: its saved level is
	// named after the map, so the game loads again where it was saved. Files that named it after
	// the default entry's empty name load too.
	TEST_F(SaveDemoBinary, AMapWithoutItsOwnEntryLoadsFromItsSavegame)
	{
		ASSERT_TRUE(testsupport::WriteWad(
		    Home + "/room.wad",
		    {{"ROOMX", ""}, {"TEXTMAP", testsupport::RoomTextMap(1024, {{1, 64, 512}})}, {"ENDMAP", ""}}));
		Write("s.cfg", "wait 5; +forward\nwait 25; -forward\nwait 60; save unnamed\nwait 65; quit\n");
		const auto saved = Tarvex("-savedir S +map ROOMX -exec s.cfg", Home + "/room.wad");
		ASSERT_EQ(saved.Status, 0) << saved.Output;
		const auto members = testsupport::RunCommand("cd '" + Home + "/S' && unzip -Z1 unnamed.kds");
		EXPECT_NE(members.Output.find("roomx.mapd.json\n"), std::string::npos) << members.Output;
		const auto renamed = testsupport::RunCommand(
		    "cd '" + Home +
		    "/S' && python3 -c 'import zipfile\n"
		    "src = zipfile.ZipFile(\"unnamed.kds\")\n"
		    "out = zipfile.ZipFile(\"old.kds\", \"w\", zipfile.ZIP_DEFLATED)\n"
		    "for n in src.namelist():\n"
		    "    out.writestr(\".mapd.json\" if n.endswith(\".mapd.json\") else n, src.read(n))\n"
		    "out.close()' 2>&1");
		ASSERT_EQ(renamed.Status, 0) << renamed.Output;

		for (const char *file : {"unnamed", "old"})
		{
			Write("l.cfg", std::string("wait 5; load ") + file + "\nwait 10; currentpos\nwait 12; quit\n");
			const auto loaded = Tarvex("-savedir S -file '" + Home + "/room.wad' +map MAP01 -exec l.cfg");
			EXPECT_EQ(loaded.Status, 0) << loaded.Output;
			EXPECT_EQ(loaded.Output.find("missing its level"), std::string::npos) << file << "\n"
			                                                                      << loaded.Output;
			// The player walked away from the start at x 64 before the save.
			const size_t at = loaded.Output.find("Current player position: (");
			ASSERT_NE(at, std::string::npos) << file << "\n" << loaded.Output;
			EXPECT_GT(std::atof(loaded.Output.c_str() + at + 26), 200.0) << file << "\n" << loaded.Output;
			EXPECT_LT(loaded.Output.find("ROOMX - "), at) << file << "\n" << loaded.Output;
		}
	}

	// A savegame of a map the loaded files do not hold is refused before anything of the running
	// game goes: the game goes on where it was instead of failing at the level start.
	TEST_F(SaveDemoBinary, ASavegameOfAMapThatIsNotLoadedIsRefusedAndTheGameGoesOn)
	{
		ASSERT_TRUE(testsupport::WriteWad(
		    Home + "/room.wad",
		    {{"ROOMX", ""}, {"TEXTMAP", testsupport::RoomTextMap(1024, {{1, 64, 512}})}, {"ENDMAP", ""}}));
		Write("s.cfg", "wait 20; save elsewhere\nwait 25; quit\n");
		const auto saved = Tarvex("-savedir S +map ROOMX -exec s.cfg", Home + "/room.wad");
		ASSERT_EQ(saved.Status, 0) << saved.Output;
		ASSERT_TRUE(fs::exists(Home + "/S/elsewhere.kds")) << saved.Output;

		// A new version of the add-on, under the same file name, no longer has the map.
		ASSERT_TRUE(testsupport::WriteWad(
		    Home + "/room.wad",
		    {{"ROOMY", ""}, {"TEXTMAP", testsupport::RoomTextMap(1024, {{1, 64, 512}})}, {"ENDMAP", ""}}));
		Write("l.cfg", "wait 5; load elsewhere\nwait 10; currentpos\nwait 12; quit\n");
		const auto loaded = Tarvex("-savedir S +map ROOMY -exec l.cfg", Home + "/room.wad");
		EXPECT_EQ(loaded.Status, 0) << loaded.Output;
		EXPECT_NE(loaded.Output.find("Savegame's map ROOMX is not in the loaded files"), std::string::npos)
		    << loaded.Output;
		EXPECT_EQ(loaded.Output.find("Could not find map"), std::string::npos) << loaded.Output;
		// Still in ROOMY, and never in ROOMX.
		const size_t at = loaded.Output.find("Current player position: (");
		ASSERT_NE(at, std::string::npos) << loaded.Output;
		EXPECT_EQ(loaded.Output.find("ROOMX - "), std::string::npos) << loaded.Output;
	}

	// A savegame of an older writer: its "importantcvars" text wins over "servercvars" but sets
	// only server settings, and a tic rate of 0 is read as 35 rather than dividing by it.
	TEST_F(SaveDemoBinary, AnOlderSavegamesSettingsTextSetsOnlyServerSettingsAndTicRateZeroLoads)
	{
		Write("a.cfg", "wait 20; save s1\nwait 60; quit\n");
		const auto first = Tarvex("-savedir S +map MAP01 -exec a.cfg");
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_TRUE(fs::exists(Home + "/S/s1.kds")) << first.Output;
		// The members are written again in their order, globals.json with the older keys.
		Write("older.py", "import json, sys, zipfile\n"
		                  "src = zipfile.ZipFile(sys.argv[1])\n"
		                  "out = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
		                  "for info in src.infolist():\n"
		                  "    data = src.read(info.filename)\n"
		                  "    if info.filename == 'globals.json':\n"
		                  "        g = json.loads(data)\n"
		                  "        g['ticrate'] = 0\n"
		                  "        g['leveltime'] = 70\n"
		                  "        g['importantcvars'] = '\\\\sv_cheats\\\\1\\\\autosavecount\\\\7'\n"
		                  "        data = json.dumps(g).encode()\n"
		                  "    out.writestr(info.filename, data)\n"
		                  "out.close()\n");
		const auto rewrite =
		    testsupport::RunCommand("cd '" + Home + "' && python3 older.py S/s1.kds S/old.kds 2>&1");
		ASSERT_EQ(rewrite.Status, 0) << rewrite.Output;

		Write("b.cfg", "wait 100; sv_cheats; autosavecount\nwait 200; quit\n");
		const auto second = Tarvex("-savedir S -loadgame old -exec b.cfg");
		EXPECT_EQ(second.Status, 0) << second.Output;
		EXPECT_NE(second.Output.find("\"sv_cheats\" is \"true\""), std::string::npos) << second.Output;
		EXPECT_NE(second.Output.find("\"autosavecount\" is \"4\""), std::string::npos) << second.Output;
		EXPECT_FALSE(Digests(second.Output).empty()) << second.Output;
	}

	// Every named random source of the play code is in a savegame made before anything drew from
	// it: one made on its first draw would be missing from such a save (its state lost on loading)
	// and would miss the game seed of the game it first drew in. The sound choice and texture
	// animation sources are not among them: those draws are the presentation's own.
	TEST_F(SaveDemoBinary, ASavegameBeforeAnyFightCarriesEveryNamedRandomSource)
	{
		Write("a.cfg", "wait 20; save s1\nwait 60; quit\n");
		const auto run = Tarvex("-savedir S +map MAP01 -exec a.cfg");
		ASSERT_EQ(run.Status, 0) << run.Output;
		ASSERT_TRUE(fs::exists(Home + "/S/s1.kds")) << run.Output;
		Write("names.py",
		      "import json, sys, zipfile, zlib\n"
		      "names = ('BotDoFire BotSpawn BotOpenDoor BotTryWalk BotNewChaseDir BotMove BBAnnounce '\n"
		      "  'PickRandomTeam DMSpawn PlayerSpawn RandomPlayerClassChoice ACS CustomActorfire '\n"
		      "  'CustomBullet CustomWpJump CustomWpPunch ThrowGrenade CustomRailgun SpawnDebris '\n"
		      "  'SpawnItemEx Burst MonsterRefire A_Teleport BFGSelfDamage CustomJump SeekerMissile '\n"
		      "  'VerticalShadowAim RandomSpeech RailTrail CheckMissileRange OpenDoor TryWalk '\n"
		      "  'NewChaseDir LookForMonsters LookForPlayers Anubis Chase FaceTarget RailFace '\n"
		      "  'LookyLooky IGotHooky SlooK Dropoff Defect AvoidCrush StayOnLift SkipTarget '\n"
		      "  'EnemyStrafe BotRespawn ActorDie ActorTakeDamage LightningDamage PoisonDamage '\n"
		      "  'SwitchTarget GlassBreak TraceBleed CheckThing LineAttack DoCrunch ExplodeMissile '\n"
		      "  'Reflect NightmareRespawn BotSpawnActor SpawnMapThing SpawnPuff SpawnBlood '\n"
		      "  'BloodSplatter TakeDamage FAxeSplatter RipperBlood Chunk CheckMissileSpawn '\n"
		      "  'MissileDamage MultiClassChoice RocketTrail UniqueTID SpawnActor Bounce SpawnMissile '\n"
		      "  'RestorePos PlayerInSpecialSector LeadTarget SkullPop TorchFlicker SndSeq DecalChoice '\n"
		      "  'Decal StateTics Lightning Quake Flicker LightFlash StrobeFlash FireFlicker DoPlat '\n"
		      "  'SpecialSpot BotCheckSight CheckSight AnimSwitch Teleport FScript SoundPitch '\n"
		      "  'EX_Random').split()\n"
		      "g = json.loads(zipfile.ZipFile(sys.argv[1]).read('globals.json'))\n"
		      "saved = {r['crc'] for r in g['rngs']}\n"
		      "print('missing:' + ''.join(' ' + n for n in names if zlib.crc32(n.encode()) not in saved))\n");
		const auto check = testsupport::RunCommand("cd '" + Home + "' && python3 names.py S/s1.kds 2>&1");
		ASSERT_EQ(check.Status, 0) << check.Output;
		EXPECT_EQ(check.Output, "missing:\n");
	}

	// A savegame of a frozen level whose ACS scripts are mid-delay and whose floors scroll: the
	// loaded game is as frozen, and it goes on to the digest and watch lines of the unbroken game.
	TEST_F(SaveDemoBinary, AFrozenLevelWithScriptsMidDelayAndAScrollerLoadsAndGoesOnAlike)
	{
		WriteSnapWatch(true);
		const std::string addons =
		    "-file '" TARVEX_SOURCE_DIR "/tests/game/acs_digest_fixture' '" + Home + "/snap' ";
		Write("a.cfg", "wait 10; +forward\nwait 30; -forward\nwait 90; save s1\nwait 500; quit\n");
		const auto first = Tarvex(addons + "-savedir S +map MAP01 -exec a.cfg");
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_TRUE(fs::exists(Home + "/S/s1.kds")) << first.Output;

		Write("b.cfg", "wait 300; quit\n");
		const auto second = Tarvex(addons + "-savedir S -loadgame s1 -exec b.cfg");
		ASSERT_EQ(second.Status, 0) << second.Output;
		for (auto lines : {&Digests, &SnapLines})
		{
			const auto before = lines(first.Output);
			const auto after = lines(second.Output);
			ASSERT_GE(after.size(), 5u) << second.Output;
			for (const auto &[time, line] : after)
			{
				ASSERT_TRUE(before.count(time)) << line;
				EXPECT_EQ(line, before.at(time)) << "maptime " << time;
			}
		}
		// Frozen all along, with the floors going on scrolling.
		std::set<std::string> offsets;
		for (const auto &[time, line] : SnapLines(second.Output))
		{
			std::istringstream fields(line.substr(5));
			int maptime = 0, frozen = 0;
			double x, y, z;
			std::string offset;
			fields >> maptime >> frozen >> x >> y >> z >> offset;
			EXPECT_EQ(frozen, 1) << line;
			offsets.insert(offset);
		}
		EXPECT_GE(offsets.size(), 5u);
	}

	// The warp cheat goes through the net command stream: recorded into a demo, the playback puts
	// the player on the same spot at the same tic.
	TEST_F(SaveDemoBinary, AWarpInARecordedDemoReplaysToTheSameSpot)
	{
		WriteSnapWatch(false);
		const std::string addon = "-file '" + Home + "/snap' ";
		Write("r.cfg", "wait 20; warp -160 -128\nwait 150; stop\nwait 152; quit\n");
		const auto recording = Tarvex(addon + "-record w1 -exec r.cfg");
		ASSERT_EQ(recording.Status, 0) << recording.Output;
		Write("q.cfg", "wait 250; quit\n");
		const auto played = Tarvex(addon + "-playdemo w1 -exec q.cfg");
		const auto recorded = SnapLines(recording.Output);
		const auto replayed = SnapLines(played.Output);
		ASSERT_GE(recorded.size(), 3u) << recording.Output;
		EXPECT_NE(recorded.rbegin()->second.find(" -160.000 -128.000 "), std::string::npos)
		    << recorded.rbegin()->second;
		ExpectEveryLineAgain(recorded, replayed, played.Output);
	}

	// A death in single player starts the level again, or reloads the last savegame when there is
	// one, with use held the whole time: the playback of such a demo goes on through every
	// reload and ends at the demo's end, timed or not.
	TEST_F(SaveDemoBinary, ADemoThatDiesAndStartsItsLevelAgainPlaysToItsEnd)
	{
		const struct
		{
			const char *Name;
			const char *Before; // what the game does before the death
		} cases[] = {{"restart", "wait 20"}, {"reload", "wait 10; save s1; wait 10"}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.Name);
			const auto recording = RecordFromSeed(
			    c.Name, std::string(c.Before) + "; kill; +use; wait 60; -use; wait 20; stop; wait 2; quit\n");
			ASSERT_EQ(recording.Status, 0) << recording.Output;
			const std::string title = "MAP01 - Hydroelectric Plant";
			const auto entries = [&](const std::string &output)
			{
				size_t n = 0;
				for (size_t at = output.find(title); at != std::string::npos; at = output.find(title, at + 1))
					n++;
				return n;
			};
			ASSERT_GE(entries(recording.Output), 2u) << recording.Output;

			const auto timed = Tarvex(std::string("-timedemo ") + c.Name + " -nodraw",
			                          TARVEX_SOURCE_DIR "/tests/game/digest_fixture", 30);
			EXPECT_EQ(timed.Status, 0) << timed.Output;
			EXPECT_NE(timed.Output.find("timed 100 gametics"), std::string::npos) << timed.Output;
			EXPECT_EQ(entries(timed.Output), entries(recording.Output)) << timed.Output;

			Write("q.cfg", "wait 150; quit\n");
			const auto played = Tarvex(std::string("-playdemo ") + c.Name + " -exec q.cfg",
			                           TARVEX_SOURCE_DIR "/tests/game/digest_fixture", 30);
			EXPECT_NE(played.Output.find("Demo ended."), std::string::npos) << played.Output;
		}
	}

	// Two maps of one hub whose script thinker changes level back and forth: each return finds
	// the map's clock and the thinker's own count as they were left, also through a savegame.
	TEST_F(SaveDemoBinary, HubLevelsKeepTheirStateAcrossVisitsAndSavegames)
	{
		fs::create_directories(Home + "/hub");
		Write("hub/MAPINFO",
		      "cluster 5\n{\n\thub\n}\nmap MAP01 \"One\"\n{\n\tnext = \"MAP02\"\n\tcluster = 5\n}\n"
		      "map MAP02 \"Two\"\n{\n\tnext = \"MAP01\"\n\tcluster = 5\n}\n");
		Write("hub/KSCRIPT", R"(version "4.13"
class HubHopper : Thinker
{
	int visits;
	int ticks;
	override void Tick()
	{
		if (ticks == 0) visits++;
		ticks++;
		if (ticks == 1) Console.Printf("hop %s enter maptime %d visits %d", level.MapName, level.maptime, visits);
		if (level.MapName ~== "MAP01" && ticks == 60) { ticks = 0; level.ChangeLevel("MAP02"); }
		else if (level.MapName ~== "MAP02" && ticks == 30) { ticks = 0; level.ChangeLevel("MAP01"); }
	}
}
class HubHopperStarter : TeleportDest replaces TeleportDest
{
	bool checked;
	States
	{
	Spawn:
		TNT1 A -1;
		Stop;
	}
	override void Tick()
	{
		Super.Tick();
		if (checked) return;
		checked = true;
		let it = ThinkerIterator.Create("HubHopper");
		if (it.Next() == null) new("HubHopper");
	}
}
)");
		auto run = [&](const std::string &args) { return Tarvex("-savedir S " + args, Home + "/hub"); };
		Write("h.cfg", "wait 110; save h1\nwait 200; quit\n");
		const auto first = run("+map MAP01 -exec h.cfg");
		ASSERT_EQ(first.Status, 0) << first.Output;
		for (const char *line :
		     {"hop MAP01 enter maptime 0 visits 1\n", "hop MAP02 enter maptime 0 visits 1\n",
		      "hop MAP01 enter maptime 60 visits 2\n", "hop MAP02 enter maptime 30 visits 2\n"})
			EXPECT_NE(first.Output.find(line), std::string::npos) << line << first.Output;

		const auto listing = testsupport::RunCommand("cd '" + Home + "/S' && unzip -Z1 h1.kds");
		EXPECT_NE(listing.Output.find("map02.map.json"), std::string::npos) << listing.Output;
		Write("l.cfg", "wait 100; quit\n");
		const auto loaded = run("-loadgame h1 -exec l.cfg");
		ASSERT_EQ(loaded.Status, 0) << loaded.Output;
		// The savegame was written on the second visit of MAP01: MAP02 comes back as it was left.
		EXPECT_NE(loaded.Output.find("hop MAP02 enter maptime 30 visits 2\n"), std::string::npos)
		    << loaded.Output;
	}

	// A body of another class than the map's start gave (here swapped in by a script) has its own
	// weapon slots once its savegame is loaded, although the map's start set up the slots of the
	// body it put down first.
	TEST_F(SaveDemoBinary, ALoadedBodyOfAnotherClassHasItsOwnWeaponSlots)
	{
		fs::create_directories(Home + "/swap");
		Write("swap/KSCRIPT", R"(version "4.13"
class SlotSwapBody : PlayerPawn
{
	Default
	{
		Player.WeaponSlot 5, "Chainsaw";
		Player.WeaponSlot 7, "PlasmaRifle", "BFG9000";
	}
}
class BodySwap : Thinker
{
	override void Tick()
	{
		if (level.maptime != 5) return;
		let mo = players[consoleplayer].mo;
		let body = Actor.Spawn("SlotSwapBody", mo.pos);
		bool swapped = mo.MorphInto(body);
		Console.Printf("swapped %d %s", swapped, players[consoleplayer].mo.GetClassName());
	}
}
class BodySwapStarter : TeleportDest replaces TeleportDest
{
	bool checked;
	override void Tick()
	{
		Super.Tick();
		if (checked) return;
		checked = true;
		if (ThinkerIterator.Create("BodySwap").Next() == null) new("BodySwap");
	}
}
)");
		const std::string addon = "-savedir S -file '" + Home + "/swap' ";
		// The save rides a tic the fast clock's builder may have made up to a ring's length (36
		// tics) ahead of the game: the quit waits well past that.
		Write("a.cfg", "wait 20; save b1\nwait 120; quit\n");
		const auto first = Tarvex(addon + "+map MAP01 -exec a.cfg");
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_NE(first.Output.find("swapped 1 SlotSwapBody\n"), std::string::npos) << first.Output;
		ASSERT_TRUE(fs::exists(Home + "/S/b1.kds")) << first.Output;

		Write("b.cfg", "wait 10; setslot\nwait 20; quit\n");
		const auto loaded = Tarvex(addon + "-loadgame b1 -exec b.cfg");
		ASSERT_EQ(loaded.Status, 0) << loaded.Output;
		const size_t listed = loaded.Output.find("Current slot assignments:\n");
		ASSERT_NE(listed, std::string::npos) << loaded.Output;
		const std::string slots = loaded.Output.substr(listed);
		// The body's own two slots; the weapons that name a slot of their own fill in the rest.
		EXPECT_NE(slots.find("Slot[5]=RocketLauncher Chainsaw \n"), std::string::npos) << slots;
		EXPECT_NE(slots.find("Slot[7]=PlasmaRifle BFG9000 \n"), std::string::npos) << slots;
		EXPECT_EQ(slots.find("Slot[6]="), std::string::npos) << slots;
	}

	// The writer's switches: the save message names the file only with longsavemessages, and
	// globals.json is indented only with save_formatted (info.json always is).
	TEST_F(SaveDemoBinary, TheSaveSwitchesShapeTheMessageAndTheGlobals)
	{
		const struct
		{
			const char *sets, *message;
			bool indented;
		} cases[] = {
		    {"", "\nGame saved.\n", false},
		    {"+set longsavemessages 1 +set save_formatted 1", "\nGame saved. (S/s1.kds)\n", true},
		};
		Write("a.cfg", "wait 20; save s1\nwait 120; quit\n");
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.sets);
			fs::remove_all(Home + "/S");
			const auto run = Tarvex(std::string("-savedir S +map MAP01 ") + c.sets + " -exec a.cfg");
			ASSERT_EQ(run.Status, 0) << run.Output;
			EXPECT_NE(run.Output.find(c.message), std::string::npos) << run.Output;
			const auto info = testsupport::RunCommand("cd '" + Home + "/S' && unzip -p s1.kds info.json");
			EXPECT_NE(info.Output.find("\n"), std::string::npos) << info.Output;
			const auto globals =
			    testsupport::RunCommand("cd '" + Home + "/S' && unzip -p s1.kds globals.json");
			ASSERT_NE(globals.Output.find("\"servercvars\""), std::string::npos) << globals.Output;
			EXPECT_EQ(globals.Output.find("{\n    \"servercvars\"") != std::string::npos, c.indented)
			    << globals.Output.substr(0, 200);
		}
	}

	// A save asked for just before a quit is written, not lost: its command may still be on its
	// way in a tic built ahead of the game (as it is soon after a load) or not yet sent at all.
	TEST_F(SaveDemoBinary, ASaveAskedForJustBeforeAQuitIsWritten)
	{
		Write("a.cfg", "wait 5; save s1\nwait 40; quit\n");
		ASSERT_EQ(Tarvex("-savedir S +map MAP01 -exec a.cfg").Status, 0);
		ASSERT_TRUE(fs::exists(Home + "/S/s1.kds"));
		const struct
		{
			const char *what, *start, *script;
		} cases[] = {
		    {"after a load", "-loadgame s1", "wait 30; save s2\nwait 41; quit\n"},
		    {"same line", "+map MAP01", "wait 10; save s2; quit\n"},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.what);
			fs::remove(Home + "/S/s2.kds");
			Write("b.cfg", c.script);
			const auto run = Tarvex(std::string("-savedir S ") + c.start + " -exec b.cfg");
			EXPECT_EQ(run.Status, 0) << run.Output;
			EXPECT_EQ(testsupport::CountInOutput(run.Output, "Game saved."), 1u) << run.Output;
			const auto info = testsupport::RunCommand("cd '" + Home + "/S' && unzip -p s2.kds info.json");
			EXPECT_NE(info.Output.find("\"Title\": \"s2\""), std::string::npos) << info.Output;
		}
	}

	// A savegame whose map came from a file that is not loaded names it and is not loaded; the
	// game's own file is looked for once when the map comes from it too.
	TEST_F(SaveDemoBinary, ASavegameNeedingAnAbsentFileNamesItAndLoadsNothing)
	{
		Write("a.cfg", "wait 20; save s1\nwait 120; quit\n");
		ASSERT_EQ(Tarvex("-savedir S +map MAP01 -exec a.cfg").Status, 0);
		Write("other.py", "import json, sys, zipfile\n"
		                  "src = zipfile.ZipFile(sys.argv[1])\n"
		                  "out = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
		                  "for info in src.infolist():\n"
		                  "    data = src.read(info.filename)\n"
		                  "    if info.filename == 'info.json':\n"
		                  "        i = json.loads(data)\n"
		                  "        i['Map WAD'] = 'elsewhere.wad'\n"
		                  "        data = json.dumps(i).encode()\n"
		                  "    out.writestr(info.filename, data)\n"
		                  "out.close()\n");
		const auto rewrite =
		    testsupport::RunCommand("cd '" + Home + "' && python3 other.py S/s1.kds S/other.kds 2>&1");
		ASSERT_EQ(rewrite.Status, 0) << rewrite.Output;
		Write("b.cfg", "wait 5; load other\nwait 105; echo still here\nwait 110; quit\n");
		const auto run = Tarvex("-savedir S -exec b.cfg");
		EXPECT_EQ(run.Status, 0) << run.Output;
		EXPECT_NE(run.Output.find("This savegame needs these files:\nelsewhere.wad\n"), std::string::npos)
		    << run.Output;
		EXPECT_EQ(run.Output.find("freedoom2.wad\n"), std::string::npos) << run.Output;
		EXPECT_TRUE(Digests(run.Output).empty()) << run.Output;
	}

	// A save the recording made runs again on playback, into "demosave" whatever name it had.
	TEST_F(SaveDemoBinary, ASaveInARecordedDemoIsWrittenAsDemosaveOnPlayback)
	{
		const auto recording = RecordFromSeed("d1", "wait 20; save mine\nwait 120; stop\nwait 122; quit\n");
		ASSERT_EQ(recording.Status, 0) << recording.Output;
		ASSERT_TRUE(fs::exists(Home + "/d1.lmp")) << recording.Output;
		fs::remove_all(Home + "/S");
		Write("q.cfg", "wait 150; quit\n");
		const auto played = Tarvex("-savedir S -playdemo d1 -exec q.cfg");
		EXPECT_NE(played.Output.find("Demo ended."), std::string::npos) << played.Output;
		EXPECT_TRUE(fs::exists(Home + "/S/demosave.kds")) << played.Output;
		EXPECT_FALSE(fs::exists(Home + "/S/mine.kds")) << played.Output;
	}

	// "stop" ends the recording under way; one given while nothing was recorded is not kept for
	// the next recording, which goes on until its own stop.
	TEST_F(SaveDemoBinary, AStopGivenBeforeARecordingLeavesItRunning)
	{
		Write("r.cfg", "wait 5; stop\nwait 10; recordmap early MAP01\nwait 60; echo still recording\n"
		               "wait 62; stop\nwait 64; quit\n");
		const auto r = Tarvex("-exec r.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const size_t still = r.Output.find("still recording");
		const size_t recorded = r.Output.find("Demo early.lmp recorded");
		ASSERT_NE(still, std::string::npos) << r.Output;
		ASSERT_NE(recorded, std::string::npos) << r.Output;
		EXPECT_LT(still, recorded) << r.Output;
	}

	// A demo recorded from a savegame holds no map name; played back over the same savegame it
	// goes on as the recording did.
	TEST_F(SaveDemoBinary, ADemoRecordedFromASavegamePlaysBackOverIt)
	{
		Write("a.cfg", "wait 10; +forward\nwait 40; -forward\nwait 60; save s1\nwait 160; quit\n");
		ASSERT_EQ(Tarvex("-rngseed 1 -savedir S +map MAP01 -exec a.cfg").Status, 0);
		ASSERT_TRUE(fs::exists(Home + "/S/s1.kds"));
		Write("r.cfg", "wait 10; +right; +attack\nwait 50; -right; -attack; +forward\nwait 120; -forward\n"
		               "wait 300; stop\nwait 302; quit\n");
		const auto recording = Tarvex("-savedir S -loadgame s1 -record d3 -exec r.cfg");
		ASSERT_EQ(recording.Status, 0) << recording.Output;
		EXPECT_NE(recording.Output.find("Demo d3.lmp recorded"), std::string::npos) << recording.Output;
		// KDHD's map name is empty: the byte after the two versions ends it.
		const auto header = testsupport::RunCommand("cd '" + Home + "' && od -An -tx1 -j24 -N1 d3.lmp");
		EXPECT_EQ(header.Output, " 00\n");

		Write("q.cfg", "wait 400; quit\n");
		const auto played = Tarvex("-savedir S -loadgame s1 -playdemo d3 -exec q.cfg");
		EXPECT_NE(played.Output.find("Demo ended."), std::string::npos) << played.Output;
		const auto recorded = Digests(recording.Output);
		const auto replayed = Digests(played.Output);
		ASSERT_GE(recorded.size(), 6u) << recording.Output;
		ExpectEveryLineAgain(recorded, replayed, played.Output);

		// Without the savegame there is no level to play it in.
		const auto alone = Tarvex("-playdemo d3");
		EXPECT_NE(alone.Output.find("Cannot play demo without its savegame"), std::string::npos)
		    << alone.Output;
	}

	// The settings of the recording (skill, a server setting) come from the demo, whatever the
	// player's are, and the player's own come back when the demo ends.
	TEST_F(SaveDemoBinary, ADemoPlaysWithItsOwnSettingsAndGivesThePlayersBack)
	{
		Write("d4.cfg",
		      "wait 10; +forward; +attack\nwait 150; -forward; -attack\nwait 250; stop\nwait 252; quit\n");
		const auto recording = Tarvex("-rngseed 1 -skill 4 +set sv_fastmonsters 1 -record d4 -exec d4.cfg");
		ASSERT_EQ(recording.Status, 0) << recording.Output;
		Write("q.cfg", "wait 350; skill; sv_fastmonsters\nwait 352; quit\n");
		const auto played = Tarvex("+set skill 0 +set sv_fastmonsters 0 -playdemo d4 -exec q.cfg");
		EXPECT_NE(played.Output.find("Demo ended."), std::string::npos) << played.Output;
		EXPECT_NE(played.Output.find("\"skill\" is \"0\""), std::string::npos) << played.Output;
		EXPECT_NE(played.Output.find("\"sv_fastmonsters\" is \"false\""), std::string::npos) << played.Output;
		const auto recorded = Digests(recording.Output);
		const auto replayed = Digests(played.Output);
		ASSERT_GE(recorded.size(), 6u) << recording.Output;
		ExpectEveryLineAgain(recorded, replayed, played.Output);
	}

	// A new game begun during a demo's playback leaves the demo behind: the player's own settings
	// and name come back, not the recording's.
	TEST_F(SaveDemoBinary, ANewGameDuringPlaybackTakesBackThePlayersSettingsAndName)
	{
		Write("d5.cfg", "wait 150; stop\nwait 152; quit\n");
		const auto recording =
		    Tarvex("-rngseed 1 +set sv_fastmonsters 1 +name Recorder -record d5 +map MAP01 -exec d5.cfg");
		ASSERT_EQ(recording.Status, 0) << recording.Output;
		Write("q5.cfg", "wait 20; map MAP02\nwait 100; sv_fastmonsters; playerinfo\nwait 102; quit\n");
		const auto played = Tarvex("+set sv_fastmonsters 0 +name Local -playdemo d5 -exec q5.cfg");
		EXPECT_EQ(played.Status, 0) << played.Output;
		EXPECT_NE(played.Output.find("MAP02 - "), std::string::npos) << played.Output;
		EXPECT_NE(played.Output.find("\"sv_fastmonsters\" is \"false\""), std::string::npos) << played.Output;
		EXPECT_NE(played.Output.find("0. Local\n"), std::string::npos) << played.Output;
	}

	// A skill change waiting for the next map is saved with the game and, after the load, takes
	// effect at the next map as it would have (a hub, so no intermission stands between).
	TEST_F(SaveDemoBinary, ASkillChangeForTheNextMapSurvivesTheSavegame)
	{
		fs::create_directories(Home + "/hub");
		Write("hub/MAPINFO",
		      "cluster 1 { hub }\nmap MAP01 \"One\" { cluster = 1 }\nmap MAP02 \"Two\" { cluster = 1 }\n");
		Write("a.cfg", "wait 5; changeskill 4\nwait 20; save s1\nwait 120; quit\n");
		const auto first = Tarvex("-file hub -savedir S -skill 2 +map MAP01 -exec a.cfg");
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_NE(first.Output.find("Skill 4 will take effect on the next map."), std::string::npos)
		    << first.Output;
		const auto globals = testsupport::RunCommand("cd '" + Home + "/S' && unzip -p s1.kds globals.json");
		EXPECT_NE(globals.Output.find("\"nextskill\":4"), std::string::npos) << globals.Output;

		Write("b.cfg", "wait 10; skill; changemap MAP02\nwait 110; skill\nwait 112; quit\n");
		const auto second = Tarvex("-file hub -savedir S -skill 2 -loadgame s1 -exec b.cfg");
		EXPECT_EQ(second.Status, 0) << second.Output;
		const size_t before = second.Output.find("\"skill\" is \"1\"");
		const size_t entered = second.Output.find("MAP02 - Two");
		const size_t after = second.Output.find("\"skill\" is \"4\"");
		ASSERT_NE(before, std::string::npos) << second.Output;
		ASSERT_NE(entered, std::string::npos) << second.Output;
		ASSERT_NE(after, std::string::npos) << second.Output;
		EXPECT_LT(before, entered);
		EXPECT_LT(entered, after);
	}

	// The level's clock (in a hub it runs on from the levels before) comes back with the
	// savegame: whatever acts every so many tics by it keeps its phase after a load.
	TEST_F(SaveDemoBinary, ALoadedGameKeepsTheLevelClock)
	{
		fs::create_directories(Home + "/hub");
		Write("hub/MAPINFO", "cluster 1 { hub }\nmap MAP01 \"One\" { cluster = 1 }\n"
		                     "map MAP02 \"Two\" { cluster = 1 }\n"
		                     "gameinfo { AddEventHandlers = \"ClockWatch\" }\n");
		Write("hub/KSCRIPT",
		      "version \"4.13\"\n"
		      "class ClockWatch : EventHandler\n{\n"
		      "\toverride void WorldTick()\n\t{\n"
		      "\t\tif (level.maptime % 35 == 0)\n"
		      "\t\t\tConsole.Printf(\"clock %s %d %d\", level.MapName, level.maptime, level.time);\n"
		      "\t}\n}\n");
		const struct
		{
			const char *Name;
			const char *Map;
			const char *Before;
		} cases[] = {{"first level", "MAP01", ""},
		             {"second level of the hub", "MAP02", "changemap MAP02\nwait 120; "}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.Name);
			const auto [first, second] = SaveThenLoad("hub", std::string("wait 50; ") + c.Before, 200);
			ASSERT_EQ(first.Status, 0) << first.Output;
			ASSERT_EQ(second.Status, 0) << second.Output;
			const std::string prefix = std::string("clock ") + c.Map + " ";
			const auto before = LinesByMapTime(first.Output, prefix);
			const auto after = LinesByMapTime(second.Output, prefix);
			ASSERT_GE(after.size(), 4u) << second.Output;
			for (const auto &[time, line] : after)
			{
				ASSERT_TRUE(before.count(time)) << line << "\n" << first.Output;
				EXPECT_EQ(line, before.at(time)) << "maptime " << time;
			}
		}
	}

	// A script map's entry whose object is null (or gone) is still an entry after a load.
	TEST_F(SaveDemoBinary, AScriptMapKeepsItsEntriesWithoutObjects)
	{
		fs::create_directories(Home + "/maps");
		Write("maps/MAPINFO", "gameinfo { AddEventHandlers = \"MapWatch\" }\n");
		Write("maps/KSCRIPT",
		      "version \"4.13\"\n"
		      "class MapWatch : EventHandler\n{\n"
		      "\tMap<String, Actor> byName;\n\tMap<int, Object> byNumber;\n"
		      "\toverride void WorldTick()\n\t{\n"
		      "\t\tif (level.maptime == 5)\n\t\t{\n"
		      "\t\t\tbyName.Insert(\"nobody\", null);\n"
		      "\t\t\tbyName.Insert(\"me\", players[0].mo);\n"
		      "\t\t\tbyNumber.Insert(-3, null);\n\t\t}\n"
		      "\t\tif (level.maptime % 35 == 0)\n"
		      "\t\t\tConsole.Printf(\"entries %d %d %d %d\", level.maptime, byName.CountUsed(),\n"
		      "\t\t\t\tbyName.CheckKey(\"nobody\"), byNumber.CheckKey(-3));\n"
		      "\t}\n}\n");
		const auto [first, second] = SaveThenLoad("maps", "wait 50; ", 80);
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_EQ(second.Status, 0) << second.Output;
		const auto after = LinesByMapTime(second.Output, "entries ");
		ASSERT_FALSE(after.empty()) << second.Output;
		for (const auto &[time, line] : after)
			EXPECT_EQ(line, "entries " + std::to_string(time) + " 2 1 1");
	}

	// A script's references to the level, to a sector's planes, to a 3D floor and a line trace's
	// findings (with the 3D floor it hit) are saved as what they name and point there again
	// after a load, and a second save writes them as the first did.
	TEST_F(SaveDemoBinary, ScriptReferencesToTheLevelPlanesAnd3DFloorsSurviveSaveAndLoad)
	{
		testsupport::WriteWad(Home + "/floors.wad",
		                      {{"MAP01", ""}, {"TEXTMAP", testsupport::FloorRoomTextMap()}, {"ENDMAP", ""}});
		fs::create_directories(Home + "/refs");
		Write("refs/MAPINFO", "gameinfo { AddEventHandlers = \"KeepRefs\" }\n");
		Write("refs/KSCRIPT", R"(version "4.13"
class KeepRefs : EventHandler
{
	LevelLocals lvl, none;
	Secplane floor, ceiling, unset;
	F3DFloor ff;
	FLineTraceData trace;
	override void WorldTick()
	{
		let room = level.Sectors[0];
		if (level.maptime == 5)
		{
			lvl = level;
			floor = room.floorplane;
			ceiling = level.Sectors[1].ceilingplane;
			ff = room.Get3DFloor(0);
			// Straight up from the player's start, into the 3D floor's bottom.
			players[0].mo.LineTrace(0, 200, -90, data: trace);
		}
		if (level.maptime % 35 == 0)
			Console.Printf("refs %d %d %d %d %d %d %d %d %d %d", level.maptime, lvl == level, none == null,
				floor == room.floorplane, ceiling == level.Sectors[1].ceilingplane, unset == null,
				ff != null && ff == room.Get3DFloor(0), trace.Hit3DFloor != null && trace.Hit3DFloor == ff,
				trace.HitType, trace.HitSector == room);
	}
}
)");
		Write("a.cfg", "wait 50; save s1\nwait 120; quit\n");
		Write("b.cfg", "wait 40; save s2\nwait 80; quit\n");
		const std::string files = "-file floors.wad -file refs -savedir S ";
		const auto first = Tarvex(files + "+map MAP01 -exec a.cfg");
		ASSERT_EQ(first.Status, 0) << first.Output;
		EXPECT_EQ(first.Output.find("Attempt to save"), std::string::npos) << first.Output;
		ASSERT_TRUE(fs::exists(Home + "/S/s1.kds")) << first.Output;
		const auto second = Tarvex(files + "-loadgame s1 -exec b.cfg");
		ASSERT_EQ(second.Status, 0) << second.Output;
		ASSERT_TRUE(fs::exists(Home + "/S/s2.kds")) << second.Output;
		// The hit is on the ceiling side of the trace: the 3D floor's bottom.
		const std::string whole = " 1 1 1 1 1 1 1 2 1";
		for (const auto *run : {&first, &second})
		{
			const auto lines = LinesByMapTime(run->Output, "refs ");
			ASSERT_FALSE(lines.empty()) << run->Output;
			for (const auto &[time, line] : lines)
			{
				if (time < 35) continue;
				EXPECT_EQ(line, "refs " + std::to_string(time) + whole) << run->Output;
			}
		}
		EXPECT_EQ(LinesByMapTime(second.Output, "refs ").begin()->first, 70) << second.Output;
		// The handler's own fields in the two documents.
		auto fields = [this](const std::string &save)
		{
			const auto map =
			    testsupport::RunCommand("cd '" + Home + "/S' && unzip -p " + save + ".kds map01.map.json");
			const size_t at = map.Output.find("\"class:KeepRefs\":");
			return at == std::string::npos ? std::string()
			                               : map.Output.substr(at, map.Output.find("\"Order\"", at) - at);
		};
		const std::string saved = fields("s1");
		for (const char *member :
		     {"\"lvl\":true", "\"None\":null", "\"Floor\":{\"sector\":0,\"plane\":0}",
		      "\"Ceiling\":{\"sector\":1,\"plane\":1}", "\"unset\":null", "\"ff\":{\"sector\":0,\"index\":0}",
		      "\"Hit3DFloor\":{\"sector\":0,\"index\":0}"})
		{
			EXPECT_NE(saved.find(member), std::string::npos) << member << "\n" << saved;
		}
		EXPECT_EQ(fields("s2"), saved);
	}

	// A script field of a type whose references have no saved form does not stop a save while it
	// is unset; set, the save fails with the type's name.
	TEST_F(SaveDemoBinary, AnUnsetFieldOfATypeWithNoSavedFormLetsTheGameBeSaved)
	{
		fs::create_directories(Home + "/unset");
		Write("unset/MAPINFO", "gameinfo { AddEventHandlers = \"KeepDrop\" }\n");
		Write("unset/KSCRIPT", "version \"4.13\"\nclass KeepDrop : EventHandler\n{\n\tKeyBindings drop;\n"
		                       "\toverride void WorldTick()\n\t{\n"
		                       "\t\tif (level.maptime == 60) drop = Bindings;\n"
		                       "\t}\n}\n");
		Write("t.cfg", "wait 30; save unset\nwait 90; save set\nwait 130; quit\n");
		const auto run = Tarvex("-file unset -savedir S +map MAP01 -exec t.cfg");
		EXPECT_EQ(run.Status, 0) << run.Output;
		EXPECT_TRUE(fs::exists(Home + "/S/unset.kds")) << run.Output;
		EXPECT_FALSE(fs::exists(Home + "/S/set.kds")) << run.Output;
		EXPECT_EQ(testsupport::CountInOutput(
		              run.Output, "Attempt to save pointer to unhandled type NativeStruct<KeyBindings>"),
		          1u)
		    << run.Output;
		const auto map = testsupport::RunCommand("cd '" + Home + "/S' && unzip -p unset.kds map01.map.json");
		EXPECT_NE(map.Output.find("\"class:KeepDrop\":{\"Drop\":null}"), std::string::npos) << map.Output;
	}

	// A script's references into the game's tables (a terrain, a team, a player class, a map) and
	// to the level's sector portals are saved as their places in the tables and name the same
	// records after a load.
	TEST_F(SaveDemoBinary, ScriptReferencesToTablesAndPortalsSurviveALoad)
	{
		fs::create_directories(Home + "/tables");
		Write("tables/MAPINFO", "gameinfo { AddEventHandlers = \"KeepTables\" }\n");
		Write("tables/KSCRIPT", R"(version "4.13"
class KeepTables : EventHandler
{
	TerrainDef terrain, noTerrain;
	Team team;
	FPlayerClass cls;
	LevelInfo info;
	SectorPortal portal;
	override void WorldTick()
	{
		int last = Terrains.Size() - 1;
		if (level.maptime == 5)
		{
			terrain = Terrains[last];
			team = Teams[1];
			cls = PlayerClasses[0];
			info = LevelInfo.FindLevelInfo("MAP02");
			portal = level.sectorPortals[1];
		}
		if (level.maptime % 35 == 0)
			Console.Printf("tables %d %d %d %d %d %d %d", level.maptime, terrain == Terrains[last], noTerrain == null,
				team == Teams[1], cls == PlayerClasses[0], info != null && info.MapName == "MAP02",
				portal == level.sectorPortals[1]);
	}
}
)");
		const auto [first, second] = SaveThenLoad("tables", "wait 50; ", 80);
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_EQ(second.Status, 0) << second.Output;
		EXPECT_EQ(first.Output.find("Attempt to save"), std::string::npos) << first.Output;
		const auto after = LinesByMapTime(second.Output, "tables ");
		ASSERT_FALSE(after.empty()) << second.Output;
		for (const auto &[time, line] : after)
			EXPECT_EQ(line, "tables " + std::to_string(time) + " 1 1 1 1 1 1");
	}

	// A script's references to a class's drop item, a health group, the game's settings and the
	// music playing name the same records after a load; a trace's results, which live only while
	// a trace fills them, come back as null.
	TEST_F(SaveDemoBinary, ScriptReferencesToDropItemsHealthGroupsAndTracesSurviveALoad)
	{
		std::string map = testsupport::RoomTextMap(256, {{1, 64, 64}});
		for (const auto &[from, to] :
		     {std::pair<std::string, std::string>{"namespace = \"doom\";", "namespace = \"Korva\";"},
		      {"v1 = 0; v2 = 1;", "v1 = 0; v2 = 1; health = 100; healthgroup = 3;"}})
			map.replace(map.find(from), from.size(), to);
		testsupport::WriteWad(Home + "/group.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		fs::create_directories(Home + "/drops");
		Write("drops/MAPINFO", "gameinfo { AddEventHandlers = \"KeepDrops\" }\n");
		Write("drops/KSCRIPT", R"(version "4.13"
class KeepDrops : EventHandler
{
	DropItem drop, noDrop;
	HealthGroup group;
	TraceResults results;
	DamageTypeDefinition damage;
	GameInfoStruct info, noInfo;
	MusPlayingInfo music;
	StrifeDialogueReply reply;
	WBStartStruct start;
	override void WorldTick()
	{
		if (level.maptime == 5)
		{
			drop = GetDefaultByType('ShotgunGuy').GetDropItems();
			group = level.FindHealthGroup(3);
			results = new("LineTracer").Results;
			info = gameinfo;
			music = musplaying;
		}
		if (level.maptime % 35 == 0)
			Console.Printf("drops %d %d %d %d %d %d %d %d %d %d %d", level.maptime, drop != null &&
				drop == GetDefaultByType('ShotgunGuy').GetDropItems(), noDrop == null,
				group != null && group == level.FindHealthGroup(3), results == null, damage == null,
				info != null && info == gameinfo, noInfo == null, music != null && music == musplaying,
				reply == null, start == null);
	}
}
)");
		const auto [first, second] = SaveThenLoad("drops -file group.wad", "wait 50; ", 80);
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_EQ(second.Status, 0) << second.Output;
		EXPECT_EQ(first.Output.find("Attempt to save"), std::string::npos) << first.Output;
		EXPECT_NE(first.Output.find("drops 35 1 1 1 0 1 1 1 1 1 1\n"), std::string::npos) << first.Output;
		const auto after = LinesByMapTime(second.Output, "drops ");
		ASSERT_FALSE(after.empty()) << second.Output;
		for (const auto &[time, line] : after)
			EXPECT_EQ(line, "drops " + std::to_string(time) + " 1 1 1 1 1 1 1 1 1 1");
	}

	// A script's reference to a dialogue reply names the same reply of the same page after a load.
	TEST_F(SaveDemoBinary, AScriptReferenceToADialogueReplySurvivesALoad)
	{
		testsupport::WriteWad(
		    Home + "/talk.wad",
		    {{"MAP01", ""},
		     {"TEXTMAP", testsupport::RoomTextMap(512, {{1, 64, 64}})},
		     {"DIALOGUE", "namespace = \"Selkan\";\nconversation { actor = \"Talker\"; page { "
		                  "dialog = \"Hello.\"; choice { text = \"First\"; } choice { text = "
		                  "\"Second\"; } } }\n"},
		     {"ENDMAP", ""}});
		fs::create_directories(Home + "/talk");
		Write("talk/MAPINFO", "gameinfo { AddEventHandlers = \"KeepReply\" }\n");
		Write("talk/KSCRIPT", R"(version "4.13"
class Talker : Actor { Default { Radius 16; Height 56; +SOLID; } States { Spawn: TNT1 A -1; Stop; } }
class KeepReply : EventHandler
{
	ui StrifeDialogueReply reply;
	override void WorldTick()
	{
		if (level.maptime != 3) return;
		let t = Actor.Spawn("Talker", (160, 64, 0));
		t.ChangeTid(5);
		level.ExecuteSpecial(18, players[consoleplayer].mo, null, false, 5, 0);
	}
	override void UiTick()
	{
		let m = ConversationMenu(Menu.GetCurrentMenu());
		if (reply == null && m != null && level.maptime < 30) reply = m.mCurNode.Children.Next;
		if (level.maptime % 35 == 0)
			Console.Printf("reply %d %s", level.maptime, reply != null ? reply.Reply : "none");
	}
}
)");
		const auto [first, second] = SaveThenLoad("talk -file talk.wad", "wait 50; ", 80);
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_EQ(second.Status, 0) << second.Output;
		EXPECT_EQ(first.Output.find("Attempt to save"), std::string::npos) << first.Output;
		EXPECT_NE(first.Output.find("reply 35 Second\n"), std::string::npos) << first.Output;
		const auto after = LinesByMapTime(second.Output, "reply ");
		ASSERT_FALSE(after.empty()) << second.Output;
		for (const auto &[time, line] : after)
			EXPECT_EQ(line, "reply " + std::to_string(time) + " Second");
	}

	// Autosaves on entering the levels of a hub: each in the slot after the last one, the slot of
	// a level marked noautosavehint taken again by the next, and none at all with
	// disableautosave. Entering the first map of a new game makes none.
	TEST_F(SaveDemoBinary, AutosavesOnEnteringLevelsTakeTheirSlotsInTurn)
	{
		const struct
		{
			const char *what, *map02, *sets;
			std::set<std::string> files;
		} cases[] = {
		    {"in turn", "", "", {"auto01.kds", "auto02.kds"}},
		    {"hint", "noautosavehint", "", {"auto01.kds"}},
		    {"disabled", "", "+set disableautosave 1", {}},
		};
		Write("d.cfg", "wait 30; changemap MAP02\nwait 140; changemap MAP03\nwait 250; quit\n");
		fs::create_directories(Home + "/hub");
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.what);
			Write("hub/MAPINFO", std::string("cluster 1 { hub }\nmap MAP01 \"One\" { cluster = 1 }\n") +
			                         "map MAP02 \"Two\" { cluster = 1 " + c.map02 +
			                         " }\nmap MAP03 \"Three\" { cluster = 1 }\n");
			// Each run starts from the default slot numbers, not from the last run's configuration.
			std::ofstream(Home + "/.config/tarvex/tarvex.ini")
			    << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n[FileSearch.Directories]\nPath=$DOOMWADDIR\n";
			fs::remove_all(Home + "/S");
			const auto run =
			    Tarvex(std::string("-file hub -savedir S ") + c.sets + " +map MAP01 -exec d.cfg");
			EXPECT_EQ(run.Status, 0) << run.Output;
			ASSERT_NE(run.Output.find("MAP03 - Three"), std::string::npos) << run.Output;
			std::set<std::string> files;
			if (fs::exists(Home + "/S"))
				for (const auto &entry : fs::directory_iterator(Home + "/S"))
					files.insert(entry.path().filename().string());
			EXPECT_EQ(files, c.files);
		}
	}

	// Rotating quicksaves start at slot 0 and go round quicksaverotationcount slots, quicksavenum
	// naming the last one used.
	TEST_F(SaveDemoBinary, QuicksavesGoRoundTheirSlotsFromTheFirst)
	{
		Write("q.cfg",
		      "wait 20; quicksave\nwait 130; quicksave\nwait 240; quicksave\nwait 350; quicksavenum\n"
		      "wait 360; quit\n");
		const auto run = Tarvex("-savedir S +set quicksaverotationcount 2 +map MAP01 -exec q.cfg");
		EXPECT_EQ(run.Status, 0) << run.Output;
		std::set<std::string> files;
		for (const auto &entry : fs::directory_iterator(Home + "/S"))
			files.insert(entry.path().filename().string());
		EXPECT_EQ(files, (std::set<std::string>{"quick00.kds", "quick01.kds"}));
		EXPECT_NE(run.Output.find("\"quicksavenum\" is \"0\""), std::string::npos) << run.Output;
		const auto info = testsupport::RunCommand("cd '" + Home + "/S' && unzip -p quick00.kds info.json");
		EXPECT_NE(info.Output.find("\"Title\": \"Quicksave "), std::string::npos) << info.Output;
	}

	// Game data may not start a demo: an alias a mod's KEYCONF made asks for a timed and a plain
	// playback of a demo that is there, and both are refused while the game goes on.
	TEST_F(SaveDemoBinary, GameDataCannotStartADemo)
	{
		const auto recording = RecordFromSeed("d1", "wait 20; +forward\nwait 60; stop\nwait 62; quit\n");
		ASSERT_EQ(recording.Status, 0) << recording.Output;
		ASSERT_TRUE(fs::exists(Home + "/d1.lmp")) << recording.Output;
		fs::create_directories(Home + "/aliases");
		Write("aliases/KEYCONF", "alias probetime \"timedemo d1\"\nalias probeplay \"playdemo d1\"\n");
		Write("run.cfg", "wait 5; probetime\nwait 10; probeplay\nwait 150; quit\n");
		const auto run = Tarvex("-file aliases +map MAP01 -exec run.cfg");
		EXPECT_EQ(run.Status, 0) << run.Output;
		for (const char *command : {"timedemo", "playdemo"})
		{
			// The terminal shows the message without its colour escapes.
			EXPECT_NE(run.Output.find("Cannot execute unsafe command " + std::string(command) + "\n"),
			          std::string::npos)
			    << run.Output;
		}
		EXPECT_EQ(run.Output.find("timed "), std::string::npos) << run.Output;
		EXPECT_TRUE(Digests(run.Output).count(140)) << run.Output;
	}
} // namespace
