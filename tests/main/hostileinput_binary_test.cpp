// Savegames, demos and DeHackEd patches from someone else, made by the tarvex program itself in
// each test and then edited: a refused file is one message, never a crash, a hang or a game that
// quietly loads as something else.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "testhome.h"
#include "skipunlessci.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace
{
	namespace fs = std::filesystem;

	// Rewrites a savegame member by member: SRC DST, then python statements run with `g` the
	// globals document, `level` the current level's document (None when absent) and `drop` a
	// set of member names to leave out.
	constexpr const char *EditScript = "import json, sys, zipfile\n"
	                                   "src = zipfile.ZipFile(sys.argv[1])\n"
	                                   "docs = {i.filename: src.read(i.filename) for i in src.infolist()}\n"
	                                   "g = json.loads(docs['globals.json'])\n"
	                                   "level = json.loads(docs['map01.map.json'])\n"
	                                   "drop = set()\n"
	                                   "objs = level['objects']\n"
	                                   "def index(cls):\n"
	                                   "    return [o['classtype'] for o in objs].index(cls)\n"
	                                   "def add(obj):\n"
	                                   "    objs.append(obj)\n"
	                                   "    return len(objs) - 1\n"
	                                   "player = level['players'][0]\n"
	                                   "exec(open(sys.argv[3]).read())\n"
	                                   "out = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
	                                   "for name, data in docs.items():\n"
	                                   "    if name in drop: continue\n"
	                                   "    if name == 'globals.json': data = json.dumps(g).encode()\n"
	                                   "    if name == 'map01.map.json' and level is not None:\n"
	                                   "        data = json.dumps(level).encode()\n"
	                                   "    out.writestr(name, data)\n"
	                                   "out.close()\n";

	class HostileInputBinary : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TARVEX_REQUIRE(fs::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"), "freedoom2.wad is missing");
			Home = testsupport::MakeHome("tarvex_hostile_").string();
			Write("edit.py", EditScript);
		}
		void TearDown() override { fs::remove_all(Home); }

		void Write(const std::string &name, const std::string &text)
		{
			std::ofstream(Home + "/" + name) << text;
		}

		testsupport::FCommandResult Tarvex(const std::string &args, int seconds = 120)
		{
			return testsupport::RunCommand(
			    "cd '" + Home + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + Home +
			    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout " + std::to_string(seconds) +
			    " '" TARVEX_BINARY "' -iwad freedoom2.wad -file '" TARVEX_SOURCE_DIR
			    "/tests/game/digest_fixture' -rngseed 1 +i_timescale 100000 " +
			    args + " 2>&1");
		}

		// The digest lines by their map time.
		static std::map<int, std::string> Digests(const std::string &output)
		{
			std::map<int, std::string> lines;
			std::istringstream in(output);
			for (std::string line; std::getline(in, line);)
			{
				if (line.rfind("digest MAP01 ", 0) != 0) continue;
				lines[std::atoi(line.c_str() + 13)] = line;
			}
			return lines;
		}

		// A savegame of MAP01 a little way in, as S/good.kds.
		void MakeSavegame()
		{
			Write("save.cfg", "wait 10; +forward\nwait 30; -forward\nwait 100; save good\nwait 150; quit\n");
			const auto r = Tarvex("-savedir S +map MAP01 -exec save.cfg");
			ASSERT_EQ(r.Status, 0) << r.Output;
			ASSERT_TRUE(fs::exists(Home + "/S/good.kds")) << r.Output;
		}

		// S/good.kds edited by the python statements into S/<name>.kds.
		void Edit(const std::string &name, const std::string &statements)
		{
			Write("change.py", statements);
			const auto r = testsupport::RunCommand("cd '" + Home + "' && python3 edit.py S/good.kds S/" +
			                                       name + ".kds change.py 2>&1");
			ASSERT_EQ(r.Status, 0) << statements << "\n" << r.Output;
		}

		std::string Home;
	};

	struct FRefusal
	{
		const char *Name;
		const char *Statements;
		const char *Message;
	};

	// Refusals found before the load touches anything: the game running when the load was asked
	// for goes on exactly as it would have without it.
	TEST_F(HostileInputBinary, ASavegameRefusedBeforeTheLevelLeavesTheRunningGameAsItWas)
	{
		MakeSavegame();
		const FRefusal cases[] = {
		    {"nolevel", "drop.add('map01.map.json')\nlevel = None\n", "Savegame is missing its level"},
		    {"emptylevel", "docs['map01.map.json'] = b''\nlevel = None\n", "Savegame is missing its level"},
		    {"scrollerpawn", "g['playerclasses'] = {'0': 'Scroller'}\n",
		     "Class 'Scroller' for player 0 does not descend from PlayerPawn"},
		    {"manyhubs", "g['hubinfo'] = [{}] * 200000\n", "Savegame has 200000 hub records; at most"},
		};
		// No input: keys reach the game at the pace of the machine, and a slow load would shift them.
		Write("ref.cfg", "wait 300; quit\n");
		const auto reference = Tarvex("-savedir S +map MAP01 -exec ref.cfg");
		ASSERT_EQ(reference.Status, 0) << reference.Output;
		const auto digests = Digests(reference.Output);
		ASSERT_GE(digests.size(), 5u) << reference.Output;
		for (const FRefusal &c : cases)
		{
			Edit(c.Name, c.Statements);
			Write("load.cfg", std::string("wait 50; load ") + c.Name + "\nwait 300; quit\n");
			const auto r = Tarvex("-savedir S +map MAP01 -exec load.cfg");
			EXPECT_EQ(r.Status, 0) << c.Name << "\n" << r.Output;
			EXPECT_EQ(testsupport::CountInOutput(r.Output, c.Message), 1u) << c.Name << "\n" << r.Output;
			EXPECT_EQ(Digests(r.Output), digests) << c.Name << "\n" << r.Output;
		}
	}

	// Refusals found in the level's own document: references of the wrong class and lists that
	// loop. The load stops with the reason and the error recovery takes the program to the
	// console, neither crashed nor held.
	TEST_F(HostileInputBinary, ALevelDocumentWithWrongReferencesOrLoopsIsRefusedWithItsReason)
	{
		MakeSavegame();
		const FRefusal cases[] = {
		    {"layerpawn", "player['mo'] = index('PSprite')\n",
		     "Object reference for 'mo' is of class PSprite, not Actor"},
		    {"objectinterpolation", "level['interpolator'] = {'head': add({'classtype': 'Object'})}\n",
		     "Object reference for 'head' is of class Object, not Interpolation"},
		    {"scrollerinterpolation",
		     "n = index('Scroller')\nobjs[n]['interpolations'] = [n] + objs[n].get('interpolations', "
		     "[])[1:]\n",
		     "is of class Scroller, not Interpolation"},
		    {"selfinterpolation", "n = level['interpolator']['head']\nobjs[n]['next'] = n\n",
		     "The savegame's interpolation list loops back on itself"},
		    {"selfinventory", "objs[player['mo']]['inventory'] = player['mo']\n",
		     "The savegame's inventory chains loop back on themselves"},
		    {"selflayer", "objs[player['psprites']]['next'] = player['psprites']\n",
		     "The weapon layers of a player loop back on themselves"},
		    {"monsterininventory",
		     "n = objs[player['mo']]['inventory']\nwhile objs[n].get('inventory') is not None:\n"
		     "    n = objs[n]['inventory']\nobjs[n]['inventory'] = index('ZombieMan')\n",
		     "The savegame's inventory of a DoomPlayer holds a ZombieMan, which is no Inventory"},
		    {"lineportals", "level['lineportals'] = [{}] * 3\n",
		     "Savegame has 3 line portals; the level has 0"},
		    {"sectorportals", "level['sectorportals'] = [{}] * 100000\n",
		     "Savegame has 100000 sector portals; the level holds at most "},
		    {"sharedinventory", "objs[index('ZombieMan')]['inventory'] = objs[player['mo']]['inventory']\n",
		     "in the inventory of a ZombieMan belongs to another owner"},
		};
		for (const FRefusal &c : cases)
		{
			Edit(c.Name, c.Statements);
			Write("load.cfg", std::string("wait 20; load ") + c.Name + "\nwait 100; quit\n");
			const auto r = Tarvex("-savedir S +map MAP01 -exec load.cfg", 60);
			EXPECT_EQ(r.Status, 0) << c.Name << "\n" << r.Output;
			EXPECT_EQ(testsupport::CountInOutput(r.Output, c.Message), 1u) << c.Name << "\n" << r.Output;
			EXPECT_EQ(r.Output.find("runtime error"), std::string::npos) << c.Name << "\n" << r.Output;
		}
		// The file as made loads, with the game it was saved from.
		Write("load.cfg", "wait 20; load good\nwait 100; quit\n");
		const auto good = Tarvex("-savedir S +map MAP01 -exec load.cfg");
		EXPECT_EQ(good.Status, 0) << good.Output;
		EXPECT_EQ(good.Output.find("Failed to load savegame"), std::string::npos) << good.Output;
	}

	// A demo that cannot be played from the command line ends the program with a failing status
	// after its message, and so does one whose body is refused part way.
	TEST_F(HostileInputBinary, ADemoThatCannotBePlayedFromTheCommandLineFailsTheRun)
	{
		Write("r.cfg", "wait 20; +forward\nwait 60; -forward\nwait 120; stop\nwait 130; quit\n");
		const auto recording = Tarvex("+set demo_compress 0 -record d1 -exec r.cfg");
		ASSERT_EQ(recording.Status, 0) << recording.Output;
		ASSERT_TRUE(fs::exists(Home + "/d1.lmp")) << recording.Output;
		Write("cut.py",
		      "import sys\n"
		      "d = bytearray(open('d1.lmp', 'rb').read())\n"
		      "body = d.index(b'BODY') + 8\n"
		      "open('mangled.lmp', 'wb').write(b'FORM\\xff\\xff\\xff\\x00KDEMKDHD\\x00\\xff\\xff\\xff')\n"
		      "open('noheader.lmp', 'wb').write(d[:12] + d[d.index(b'BODY'):])\n"
		      "open('junk.lmp', 'wb').write(b'not a demo at all')\n"
		      "packed = bytearray(d[:body - 8]) + b'COMP' + (4).to_bytes(4, 'big') + "
		      "(100000).to_bytes(4, 'big') + d[body - 8:]\n"
		      "packed[4:8] = (len(packed) - 8).to_bytes(4, 'big')\n"
		      "open('nopack.lmp', 'wb').write(packed)\n"
		      "d[body] = 200\n"
		      "open('badbody.lmp', 'wb').write(d)\n");
		const auto cut = testsupport::RunCommand("cd '" + Home + "' && python3 cut.py 2>&1");
		ASSERT_EQ(cut.Status, 0) << cut.Output;
		const struct
		{
			const char *Args, *Message;
		} cases[] = {
		    {"-timedemo missing", "Unable to open demo"},
		    {"-playdemo missing", "Unable to open demo"},
		    {"-timedemo junk", "Cannot play non-Tarvex demos"},
		    {"-timedemo mangled", "Demo is mangled!"},
		    {"-playdemo mangled", "Demo is mangled!"},
		    {"-timedemo noheader", "Demo has no header!"},
		    {"-timedemo nopack", "Could not decompress demo! Data Error\n"},
		    {"-timedemo badbody", "Unknown net command: 200"},
		    {"-playdemo badbody", "Unknown net command: 200"},
		};
		for (const auto &c : cases)
		{
			const auto r = Tarvex(c.Args, 60);
			EXPECT_NE(r.Status, 0) << c.Args << "\n" << r.Output;
			// timeout's own status: the run was held, not ended.
			EXPECT_NE(r.Status, 124) << c.Args << "\n" << r.Output;
			EXPECT_NE(r.Output.find(c.Message), std::string::npos) << c.Args << "\n" << r.Output;
		}
		const auto timed = Tarvex("-timedemo d1", 60);
		EXPECT_EQ(timed.Status, 0) << timed.Output;
		EXPECT_NE(timed.Output.find("timed "), std::string::npos) << timed.Output;
	}

	// Every frame of the game a zero-tic state that leads to itself: each loop is reported once,
	// and the actors that ran into one stay where the guard stopped them instead of walking the
	// loop again on every tic.
	TEST_F(HostileInputBinary, SelfLoopingZeroTicFramesAreReportedOncePerLoop)
	{
		std::string patch = "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n";
		for (int frame = 1; frame <= 965; frame++)
			patch += "Frame " + std::to_string(frame) +
			         "\nDuration = 0\nNext frame = " + std::to_string(frame) + "\n\n";
		Write("loop.deh", patch);
		Write("q.cfg", "wait 300; quit\n");
		const auto r = Tarvex("-deh loop.deh +map MAP01 -exec q.cfg", 60);
		EXPECT_EQ(r.Status, 0) << r.Output;
		std::multiset<std::string> reports;
		std::istringstream in(r.Output);
		for (std::string line; std::getline(in, line);)
			if (line.find("zero-tic states; stopped there") != std::string::npos) reports.insert(line);
		EXPECT_GE(reports.size(), 1u) << r.Output;
		for (const std::string &line : reports)
			EXPECT_EQ(reports.count(line), 1u) << line;
		EXPECT_LT(reports.size(), 200u);
	}
} // namespace
