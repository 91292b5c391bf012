// 3D floors in the running program: a map whose room carries a solid 3D floor from a control
// sector, loaded by tarvex with a mod that reads the floor through the script natives and
// spawns a thing above it.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "roommap.h"

#include <filesystem>
#include <fstream>
#include <string>

// Builds a throwaway home holding a one-map WAD and a script mod, runs the program on them as a
// separate process and judges it by its printed output alone. The probe class replaces the map's
// own MapSpot, so it starts ticking with the level, and it prints its three lines when maptime is
// 1. The files must be complete before the run starts.
TEST(Floors3DBinary, AMapsSolidFloorIsReadByScriptsAndStoodOn)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_ffloors_");
	// The empty MAP01 and ENDMAP lumps are markers that bracket TEXTMAP, as the text map format
	// requires.
	testsupport::WriteWad(home / "floors.wad",
	                      {{"MAP01", ""}, {"TEXTMAP", testsupport::FloorRoomTextMap()}, {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "probe");
	// The unnamed stream is destroyed at the end of the statement, which flushes the script to
	// disk before the run.
	std::ofstream(home / "probe" / "KSCRIPT") << R"(version "4.13"
class FloorProbe : MapSpot replaces MapSpot
{
	override void Tick()
	{
		Super.Tick();
		if (level.maptime != 1) return;
		let ff = CurSector.Get3DFloor(0);
		let high = Spawn("MapSpot", (256, 200, 100));
		let low = Spawn("MapSpot", (256, 320, 0));
		Console.Printf("ffloors %d flags %d alpha %d model %d attached %d none %d floorz %d %d ceilingz %d",
			CurSector.Get3DFloorCount(), ff.flags, ff.alpha, ff.model.Index(),
			ff.model.GetAttachedCount(), CurSector.Get3DFloor(1) == null,
			high.floorz, low.floorz, low.ceilingz);
		Console.Printf("textures %d %d %d", ff.GetTexture(0) == TexMan.CheckForTexture("CEIL1_1"),
			ff.GetTexture(1) == TexMan.CheckForTexture("FLOOR0_1"), ff.GetTexture(5) == ff.GetTexture(1));
		Console.Printf("planes %d %d", ff.top.ZatPoint((256, 256)), ff.bottom.ZatPoint((256, 256)));
	}
}
)";
	const std::string exec = home.string() + "/run.cfg";
	// The wait keeps the program alive past tic 1; quitting at once could end it before the probe
	// prints.
	std::ofstream(exec) << "wait 3; quit\n";
	const auto r = testsupport::FProgramRun(
	                   "-nosound -iwad freedoom2.wad -file floors.wad probe +map MAP01 -exec run.cfg")
	                   .Home(home)
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The slab spans 64 to 80: the thing spawned at 100 gets its top as floorz 80, while the one
	// at 0 keeps floor 0 and gets its underside as ceilingz 64.
	EXPECT_NE(
	    r.Output.find("ffloors 1 flags 15 alpha 255 model 1 attached 1 none 1 floorz 80 0 ceilingz 64\n"),
	    std::string::npos)
	    << r.Output;
	EXPECT_NE(r.Output.find("textures 1 1 1\n"), std::string::npos) << "0 the top's, any other the bottom's";
	EXPECT_NE(r.Output.find("planes 80 64\n"), std::string::npos) << r.Output;
	// Reached even after a mismatch, since EXPECT checks record a failure and carry on.
	std::filesystem::remove_all(home);
}
