// The things of the two binary map layouts in the running program: the Doom layout's mode and
// behaviour bits, the Hexen layout's thing id, height, special, arguments and dormancy, each
// read back from the spawned actors by a script, which also wakes the dormant one.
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
	using maprecords::Bytes;
	using maprecords::Name8;
	using maprecords::Shorts;

	// A square room 512 units wide, floor 0 and ceiling 128, with the map's THINGS lump; in the
	// Hexen layout the lines are 16 bytes long and an empty script module marks the format.
	std::vector<std::pair<std::string, std::string>> RoomLumps(const std::string &things, bool hexen)
	{
		std::string linedefs, sidedefs;
		for (int l = 0; l < 4; l++)
		{
			if (hexen)
				linedefs += Shorts({l, (l + 1) % 4, 1}) + Bytes({0, 0, 0, 0, 0, 0}) + Shorts({l, 0xffff});
			else
				linedefs += Shorts({l, (l + 1) % 4, 1, 0, 0, l, 0xffff});
			sidedefs += Shorts({0, 0}) + Name8("-") + Name8("-") + Name8("STARTAN2") + Shorts({0});
		}
		std::vector<std::pair<std::string, std::string>> lumps = {
		    {"MAP01", ""},
		    {"THINGS", things},
		    {"LINEDEFS", linedefs},
		    {"SIDEDEFS", sidedefs},
		    {"VERTEXES", Shorts({0, 0, 0, 512, 512, 512, 512, 0})},
		    {"SECTORS", Shorts({0, 128}) + Name8("FLOOR0_1") + Name8("CEIL1_1") + Shorts({160, 0, 0})}};
		// "ACS\0", the directory at byte 8: no scripts, no strings.
		if (hexen)
			lumps.push_back(
			    {"BEHAVIOR", std::string("ACS\0", 4) + Bytes({8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})});
		return lumps;
	}

	// Each ZombieMan of the map, in spawn order, as the probe prints it.
	std::string RunRoom(const std::string &things, bool hexen)
	{
		const std::filesystem::path home = testsupport::MakeHome("tarvex_binthings_");
		EXPECT_TRUE(testsupport::WriteWad(home / "room.wad", RoomLumps(things, hexen)));
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe" / "MAPINFO") << "gameinfo { AddEventHandlers = \"Probe\" }\n";
		std::ofstream(home / "probe" / "KSCRIPT") << R"(version "4.13"
class Probe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let it = ThinkerIterator.Create("ZombieMan");
		Actor a;
		while ((a = Actor(it.Next())) != null)
		{
			Console.Printf("zombie at %.0f: tid %d, height %.0f, special %d (%d %d %d %d %d), ambush %d, friendly %d, dormant %d",
				a.pos.x, a.tid, a.pos.z - a.floorz, a.special, a.args[0], a.args[1], a.args[2], a.args[3], a.args[4],
				a.bAmbush, a.bFriendly, a.bDormant);
			if (a.bDormant)
			{
				a.Activate(null);
				Console.Printf("zombie at %.0f woken: dormant %d, tics %d", a.pos.x, a.bDormant, a.tics);
			}
		}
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
		std::string zombies;
		for (size_t at = r.Output.find("zombie at "); at != std::string::npos;
		     at = r.Output.find("zombie at ", at + 1))
			zombies += r.Output.substr(at, r.Output.find('\n', at) - at) + "\n";
		return zombies;
	}

	bool HaveFreedoom2()
	{
		return std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad");
	}
} // namespace

TEST(BinaryThings, DoomThingsTakeTheirModeAndBehaviourBits)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// x, y, angle, type, flags: the start, then zombies on every skill with ambush (8), without
	// single player (0x10), friendly (MBF's 0x80), and friendly under the reserved bit (0x100),
	// which voids the three bits below it.
	std::string things = Shorts({64, 64, 0, 1, 7});
	for (const auto &[x, flags] : {std::pair{100, 7 | 8}, {150, 7 | 0x10}, {200, 7 | 0x80}, {250, 7 | 0x180}})
		things += Shorts({x, 256, 0, 3004, flags});
	EXPECT_EQ(RunRoom(things, false),
	          "zombie at 100: tid 0, height 0, special 0 (0 0 0 0 0), ambush 1, friendly 0, dormant 0\n"
	          "zombie at 200: tid 0, height 0, special 0 (0 0 0 0 0), ambush 0, friendly 1, dormant 0\n"
	          "zombie at 250: tid 0, height 0, special 0 (0 0 0 0 0), ambush 0, friendly 0, dormant 0\n");
}

TEST(BinaryThings, HexenThingsTakeTheirIdHeightSpecialAndArguments)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// tid, x, y, height, angle, type, flags, then the special and its five arguments. Flags
	// 0x0707: every skill, single player, cooperative and deathmatch.
	std::string things = Shorts({0, 64, 64, 0, 0, 1, 0x0707}) + Bytes({0, 0, 0, 0, 0, 0});
	things += Shorts({7, 100, 256, 40, 0, 3004, 0x0707 | 0x0008}) + Bytes({80, 1, 2, 3, 4, 5});
	things += Shorts({8, 200, 256, 0, 0, 3004, 0x0707 | 0x2000 | 0x0010}) + Bytes({0, 0, 0, 0, 0, 0});
	// Without single-player presence it stays out of this game.
	things += Shorts({9, 300, 256, 0, 0, 3004, 0x0607}) + Bytes({0, 0, 0, 0, 0, 0});
	EXPECT_EQ(RunRoom(things, true),
	          "zombie at 100: tid 7, height 40, special 80 (1 2 3 4 5), ambush 1, friendly 0, dormant 0\n"
	          "zombie at 200: tid 8, height 0, special 0 (0 0 0 0 0), ambush 0, friendly 1, dormant 1\n"
	          "zombie at 200 woken: dormant 0, tics 1\n");
}
