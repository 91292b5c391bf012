// The player's tic in the tarvex program, on a room of two halves, the west one a water zone
// (every body in it fully under water) and the east one dry: an add-on's player class takes
// over single steps of the tic.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modrun.h"
#include "testfiles.h"

namespace
{
	// West half x 0..256 (the water zone), east half x 256..512, both floor 0 and ceiling 128,
	// with the player start at (startX, 64) facing east.
	std::string WaterRoomMap(int startX)
	{
		std::string text = "namespace = \"Korva\";\n";
		const int verts[][2] = {{0, 0}, {0, 128}, {256, 128}, {256, 0}, {512, 128}, {512, 0}};
		for (const auto &v : verts)
			text += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		        "textureceiling = \"CEIL1_1\"; lightlevel = 160; waterzone = true; }\n";
		text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		        "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		const int walls[][3] = {{0, 1, 0}, {1, 2, 0}, {3, 0, 0}, {2, 4, 1}, {4, 5, 1}, {5, 3, 1}};
		int side = 0;
		for (const auto &w : walls)
		{
			text += "sidedef { sector = " + std::to_string(w[2]) + "; texturemiddle = \"STARTAN2\"; }\n";
			text += "linedef { v1 = " + std::to_string(w[0]) + "; v2 = " + std::to_string(w[1]) +
			        "; sidefront = " + std::to_string(side++) + "; blocking = true; }\n";
		}
		text += "sidedef { sector = 0; }\nsidedef { sector = 1; }\n";
		text += "linedef { v1 = 2; v2 = 3; sidefront = " + std::to_string(side) +
		        "; sideback = " + std::to_string(side + 1) + "; twosided = true; }\n";
		text += "thing { x = " + std::to_string(startX) +
		        ".0; y = 64.0; type = 1; skill1 = true; skill2 = true; skill3 = true; skill4 = true; "
		        "skill5 = true; single = true; }\n";
		return text;
	}

	class PlayerTicBinary : public FModRunTest
	{
	protected:
		// The program on the room for `tics` tics, with the add-on of a KScript and a MAPINFO.
		testsupport::FCommandResult RunRoom(int startX, const std::string &kscript,
		                                    const std::string &mapinfo, const std::string &keys, int tics)
		{
			testsupport::WriteWad(Home / "room.wad",
			                      {{"MAP01", ""}, {"TEXTMAP", WaterRoomMap(startX)}, {"ENDMAP", ""}});
			Write("KSCRIPT", "version \"4.13\"\n" + kscript);
			Write("MAPINFO", mapinfo);
			std::ofstream(Home / "run.cfg") << keys << "wait " << tics << "; quit\n";
			return Run("-nosound -file room.wad +map MAP01 -exec run.cfg");
		}
	};

	// An add-on's class takes over the fire, the pitch and the weapon switch of the tic and
	// leaves the rest as it was: the held trigger asks its FireWeapon and nothing is shot, the
	// pitch is its own, the fist it chose never replaces the pistol, and it still turns with the
	// keys.
	TEST_F(PlayerTicBinary, AnAddOnsPlayerClassTakesOverSingleStepsOfTheTic)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const testsupport::FCommandResult r =
		    RunRoom(384, R"(
class StepsPlayer : DoomPlayer
{
	int Fires;
	override void FireWeapon(State stat) { Fires++; }
	override void CheckPitch() { pitch = 12; }
	override void CheckWeaponChange() {}
	override void Tick()
	{
		Super.Tick();
		if (level.maptime == 2) player.PendingWeapon = Weapon(FindInventory("Fist"));
		if (level.maptime == 150)
			Console.Printf("steps fires %d ammo %d pitch %.0f health %d turned %d in hand %s", Fires > 0,
				CountInv("Clip"), pitch, health, angle != 0, player.ReadyWeapon.GetClassName());
	}
}
)",
		            "gameinfo { PlayerClasses = \"StepsPlayer\" }\n", "wait 5; +attack; +right\n", 155);
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("steps fires 1 ammo 50 pitch 12 health 100 turned 1 in hand Pistol\n"),
		          std::string::npos)
		    << r.Output;
	}
} // namespace
