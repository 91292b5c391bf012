// FraggleScript in the built program: fs.wad is freedoom2's own MAP01 under a marker lump that
// holds the script; its level script counts and queries the map's things, spawns and changes
// actors, and numbered scripts started by fpuke report the built-ins' errors and the emulated
// console commands.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "commandrun.h"
#include "fsmap01.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// Reads a little-endian 16-bit value: the bytes B9 0B give 0x0BB9, which is 3001. Nothing
	// checks the range, so the caller must keep at + 1 inside the vector.
	uint16_t U16(const std::vector<uint8_t> &b, size_t at)
	{
		return uint16_t(b[at] | b[at + 1] << 8);
	}

	// Gives the first lump of that name as a reference into `lumps`, which must therefore outlive
	// it. A missing name gives a static empty vector, so the reference stays valid after the
	// return.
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

		// Puts the script into the map's WAD, writes the console commands to run.cfg and plays
		// both without a display. A failed or timed-out run shows only in the returned status, so
		// callers must check it.
		testsupport::FCommandResult Run(const std::string &source, const std::string &cfg)
		{
			// The lambda turns the bytes into a string that the stream can write whole, zero bytes
			// included. The temporary stream closes the file before the program starts.
			std::ofstream(home / "fs.wad", std::ios::binary) << std::string(
			    [&]
			    {
				    const std::vector<uint8_t> wad = testsupport::BuildWad(fstest::FreedoomMap01(source));
				    return std::string(wad.begin(), wad.end());
			    }());
			std::ofstream(home / "run.cfg") << cfg;
			return testsupport::RunCommand(
			    "cd '" + home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.string() +
			    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 120 '" TARVEX_BINARY
			    "' -iwad freedoom2.wad -file fs.wad -nosound +i_timescale 100000 "
			    "+map MAP01 -exec run.cfg 2>&1");
		}
	};

	TEST_F(FraggleScriptBinary, TheFixturesThingsActorsAndErrors)
	{
		// The same builder makes the map that Run plays, so the expected counts come from the
		// map's own data. `things` and the other lump references point into this vector.
		const std::vector<testsupport::WadLump> lumps = fstest::FreedoomMap01("");
		const std::vector<uint8_t> &things = Lump(lumps, "THINGS");
		ASSERT_FALSE(things.empty());
		// What skill 3 in single play spawns, by editor number.
		std::map<int, int> spawned;
		// A THINGS record is five 16-bit values, 10 bytes, with the editor number at offset 6 and
		// the flags at 8. The bound leaves out a partial record at the end.
		for (size_t at = 0; at + 10 <= things.size(); at += 10)
		{
			const int ednum = U16(things, at + 6), flags = U16(things, at + 8);
			// Bit 2 is the middle skill and bit 16 marks multiplayer only: flags 7 count, flags 23
			// do not.
			if ((flags & 2) && !(flags & 16)) spawned[ednum]++;
		}
		// A point on a one-sided wall: no monster fits there.
		const std::vector<uint8_t> &lines = Lump(lumps, "LINEDEFS");
		const std::vector<uint8_t> &vertexes = Lump(lumps, "VERTEXES");
		int wallX = 0, wallY = 0;
		for (size_t at = 0; at + 14 <= lines.size(); at += 14)
		{
			// A LINEDEFS record is 14 bytes with its second side at offset 12, where 0xffff means
			// that there is none.
			if (U16(lines, at + 12) != 0xffff) continue;
			const int v1 = U16(lines, at), v2 = U16(lines, at + 2);
			// A vertex is two signed 16-bit values, 4 bytes. U16 drops the sign and the cast
			// brings it back: 0xFF80 is -128, and with 64 at the other end the middle is -32.
			wallX = (int16_t(U16(vertexes, v1 * 4)) + int16_t(U16(vertexes, v2 * 4))) / 2;
			wallY = (int16_t(U16(vertexes, v1 * 4 + 2)) + int16_t(U16(vertexes, v2 * 4 + 2))) / 2;
			break;
		}
		// The loop keeps the index of the last imp. Its position is read before it is removed, and
		// the first spawned imp is removed before the second takes the same spot, so that neither
		// spawn is blocked.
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
		    "script 8 { runcommand(\"map MAP02\"); }\n";
		// The bare fpuke asks for the usage line. Script 6 waits 50 hundredths of a second, about
		// 17 tics, so the 40 tics after it are enough for its print. Script 8 leaves the map and
		// must come last.
		const testsupport::FCommandResult r = Run(
		    source,
		    "wait 2; fpuke; fpuke 1; fpuke 2; fpuke 3; fpuke 4; fpuke 7; wait 2; fpuke 5; wait 2; fpuke 6; "
		    "wait 40; fpuke 8; wait 5; quit\n");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const std::string &out = r.Output;
		// mapthings counts every record, whatever its flags, while the counts below take only what
		// spawned.
		EXPECT_NE(out.find("mapthings " + std::to_string(things.size() / 10) + "\n"), std::string::npos)
		    << out;
		// The script's types 11, 1 and 2 are the editor numbers 3001, 3004 and 9.
		EXPECT_NE(out.find("counts " + std::to_string(spawned[3001]) + " " + std::to_string(spawned[3004]) +
		                   " " + std::to_string(spawned[9]) + "\n"),
		          std::string::npos)
		    << out;
		EXPECT_NE(out.find("spawn11 DoomImp\n"), std::string::npos) << out;
		EXPECT_NE(out.find("spawnname DoomImp\n"), std::string::npos) << out;
		// The refused spawn gives the same value as mobjvalue(-1), so the comparison prints 1.
		EXPECT_NE(out.find("wall 1\n"), std::string::npos) << out;
		EXPECT_NE(out.find("objflag30 0 0\n"), std::string::npos) << out;
		// The script gives hundredths of a second and the actor holds tics: 100 become 35.
		EXPECT_NE(out.find("reaction 35\n"), std::string::npos) << out;
		EXPECT_NE(out.find("mobj x-1\n"), std::string::npos) << out;
		// The trigger is player 0, the spawned imp is no player and gives -1, and no player 8 is
		// in the game.
		EXPECT_NE(out.find("player 0 -1 0\n"), std::string::npos) << out;
		EXPECT_NE(out.find(" fpuke <script>\n"), std::string::npos) << out;
		// Each failing script reports its own number. The output of scripts 5, 6 and 8, started
		// later, shows that the errors did not stop the game.
		EXPECT_NE(out.find("Script 1, line 0: objstate: invalid state"), std::string::npos) << out;
		EXPECT_NE(out.find("Script 2, line 0: weaponnum out of range! 9"), std::string::npos) << out;
		EXPECT_NE(out.find("Script 3, line 0: key number out of range: 6"), std::string::npos) << out;
		EXPECT_NE(out.find("Script 4, line 0: ammo number out of range: 4"), std::string::npos) << out;
		EXPECT_NE(out.find("Script 7, line 0: weaponnum out of range! -1"), std::string::npos) << out;
		EXPECT_NE(out.find("pistol 1 selected 1\n"), std::string::npos) << out;
		// The weapon in hand taken, the fist is selected at once.
		EXPECT_NE(out.find("taken 0 selected 0\n"), std::string::npos) << out;
		EXPECT_NE(out.find("rocket 1\n"), std::string::npos) << out;
		// The emulated "map" command leaves for the next map.
		EXPECT_NE(out.find("MAP02 - "), std::string::npos) << out;
		// The map change above shows that the run got through the scripts, so these absences cover
		// all of them.
		EXPECT_EQ(out.find("is not built yet"), std::string::npos) << out;
		EXPECT_EQ(out.find("VM execution aborted"), std::string::npos) << out;
	}
} // namespace
