// The mug shot in the tarvex program: the face looks toward an attacker standing beyond a linked
// portal where the portal shows him, not where his own room lies on the map.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "linkedportalrooms.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// The linked portal rooms with the player near A's south wall, facing ten degrees right of east.
	std::string PortalRooms()
	{
		return portalrooms::LinkedPortalRooms(
		    "thing { x = 32.0; y = 20.0; type = 1; angle = 350; skill1 = true; "
		    "skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; }\n");
	}

	// A bar on Doom's that names the face it would show each tic, and a handler that has a
	// shooter in room B hurt the player once.
	const char *const FaceProbe = R"(version "4.13"
class FaceProbeBar : DoomStatusBar
{
	override void Tick()
	{
		Super.Tick();
		if (level.maptime == 6) Console.Printf("face %s", TexMan.GetName(GetMugShot(5)));
	}
}
class Shooter : Actor
{
	Default { Radius 8; Height 16; +NOGRAVITY }
	States { Spawn: TNT1 A -1; Stop; }
}
class FaceProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 4) return;
		let shooter = Actor.Spawn("Shooter", (1010, 120, 0));
		players[0].mo.DamageMobj(shooter, shooter, 5, 'None');
	}
}
)";
} // namespace

TEST(MugShotBinary, TheFaceLooksTowardAnAttackerWhereThePortalShowsHim)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_mugshotportal_");
	testsupport::WriteWad(home / "portals.wad", {{"MAP01", ""}, {"TEXTMAP", PortalRooms()}, {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "probe");
	std::ofstream(home / "probe/KSCRIPT") << FaceProbe;
	std::ofstream(home / "probe/MAPINFO")
	    << "gameinfo { AddEventHandlers = \"FaceProbe\" statusbarclass = \"FaceProbeBar\" }\n";
	std::ofstream(home / "run.cfg") << "wait 12; quit\n";
	const auto r = testsupport::FProgramRun(
	                   "-nosound -iwad freedoom2.wad -file portals.wad probe +map MAP01 -exec run.cfg")
	                   .Home(home)
	                   .Run();
	std::filesystem::remove_all(home);
	EXPECT_EQ(r.Status, 0) << r.Output;
	// Through the portal the shooter stands at (138, 120) of room A: 53 degrees to the player's
	// left. On the map he is 1000 units east, 16 degrees left: ahead.
	EXPECT_NE(r.Output.find("face STFTL00\n"), std::string::npos) << r.Output;
}
