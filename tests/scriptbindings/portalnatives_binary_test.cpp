// The portal natives in the running program: a room below a room joined by linked floor and
// ceiling portals, with a visual line portal from one room's east wall to the other's. A script
// prints what the level, sector, line, screen and HUD natives answer, then clears the ceiling
// portal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "roommap.h"

namespace
{
	// One wall of the map: its end points as indexes into the vertex table, the sector its front
	// faces, and extra keys. The keys are pasted into the linedef block as they stand, so each one
	// must bring its own semicolon.
	struct FWall
	{
		int v1, v2, sector;
		const char *keys;
	};

	// Builds the text map that both tests play. Vertices, sectors, sides and lines have no numbers
	// of their own in the text; they count from 0 in the order written, so reordering an entry
	// changes what the scripts' indexes and the expected output refer to.
	std::string StackedMap()
	{
		// Room L (sector 0, tag 1) at floor 0, room U (sector 1, tag 2) far off at floor 128;
		// L's ceiling leads up into U, U's floor down into L.
		const double verts[][2] = {{0, 0},    {0, 128},    {128, 128},  {128, 0},
		                           {1000, 0}, {1000, 128}, {1128, 128}, {1128, 0}};
		// Vertices run clockwise round each room, which turns every front side inwards. Walls 0
		// and 4 serve the ceiling of tag 1, walls 7 and 3 the floor of tag 2, and the partners lie
		// 1000 units apart along x: hence the offsets 1000,0 and -1000,0 in the output. Wall 2
		// looks for the line with id 2, which is wall 6, so the probe prints "dest 6".
		const FWall walls[] = {
		    {0, 1, 0, "special = 57; arg0 = 1; arg1 = 6; arg2 = 1;"},
		    {1, 2, 0, ""},
		    {2, 3, 0, "id = 1; special = 156; arg0 = 2;"},
		    {3, 0, 0, "special = 57; arg0 = 2; arg1 = 6; arg3 = 1;"},
		    {4, 5, 1, "special = 57; arg0 = 1; arg1 = 6; arg2 = 1; arg3 = 1;"},
		    {5, 6, 1, ""},
		    {6, 7, 1, "id = 2;"},
		    {7, 4, 1, "special = 57; arg0 = 2; arg1 = 6;"},
		};
		std::string text = "namespace = \"Korva\";\n";
		for (const auto &v : verts)
			text += "vertex { x = " + std::to_string(v[0]) + "; y = " + std::to_string(v[1]) + "; }\n";
		text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		        "textureceiling = \"CEIL1_1\"; lightlevel = 160; id = 1; }\n";
		// This floor lies at the height of the lower room's ceiling, so both portal planes answer
		// z 128.
		text += "sector { heightfloor = 128; heightceiling = 256; texturefloor = \"FLOOR0_1\"; "
		        "textureceiling = \"CEIL1_1\"; lightlevel = 160; id = 2; }\n";
		// Each wall writes exactly one sidedef, so this counter stays equal to the wall's index
		// and no two lines share a side.
		int side = 0;
		for (const FWall &w : walls)
		{
			text += "sidedef { sector = " + std::to_string(w.sector) + "; texturemiddle = \"STARTAN2\"; }\n";
			text += "linedef { v1 = " + std::to_string(w.v1) + "; v2 = " + std::to_string(w.v2) +
			        "; sidefront = " + std::to_string(side++) + "; blocking = true; " + w.keys + " }\n";
		}
		// Without these marks a thing is left out of the game: they admit it at all five skills
		// and in single play. The leading space parts them from the key before.
		const char *skills =
		    " skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true;";
		// The player's start is needed for the map to run; the second thing is the map spot that
		// the probe classes replace.
		text += std::string("thing { x = 32.0; y = 32.0; type = 1;") + skills + " }\n";
		text += std::string("thing { x = 96.0; y = 96.0; type = 9001;") + skills + " }\n";
		return text;
	}

	// Replacing MapSpot puts the probe on the map without a spawn command. Its first Tick prints
	// one labelled line per query and then sets nothing going again, because done is already true.
	// The clearing comes last, since the earlier lines need the portal whole. Plane 7 does not
	// exist; the "cleared" line after it shows that the script survived the call.
	const char *const Probe = R"(version "4.13"
class PortalNativeProbe : MapSpot replaces MapSpot
{
	bool done;

	String Plane(Sector s, int plane)
	{
		Vector2 d = s.GetPortalDisplacement(plane);
		return String.Format("type %d linked %d z %g offset %g,%g opposite %d view %d sight %d move %d sound %d",
		                     s.GetPortalType(plane), s.PortalIsLinked(plane), s.GetPortalPlaneZ(plane), d.x, d.y,
		                     s.GetOppositePortalGroup(plane), s.PortalBlocksView(plane), s.PortalBlocksSight(plane),
		                     s.PortalBlocksMovement(plane), s.PortalBlocksSound(plane));
	}

	String Wall(Line l)
	{
		Line dest = l.getPortalDestination();
		Vector2 d = l.getPortalDisplacement();
		return String.Format("dest %d offset %g,%g angle %g type %d flags %d align %d visual %d passable %d",
		                     dest ? dest.Index() : -1, d.x, d.y, l.getPortalAngleDiff(), l.getPortalType(),
		                     l.getPortalFlags(), l.getPortalAlignment(), l.isVisualPortal(), l.isLinePortal());
	}

	override void Tick()
	{
		Super.Tick();
		if (done) return;
		done = true;
		Sector lower = level.Sectors[0];
		Sector upper = level.Sectors[1];
		Vector2 d = level.GetDisplacement(1, 2);
		Vector2 same = level.GetDisplacement(2, 2);
		Console.Printf("groups %d from 1 to 2 %g,%g same %g,%g", level.GetPortalGroupCount(), d.x, d.y, same.x, same.y);
		Console.Printf("lower ceiling %s", Plane(lower, 1));
		Console.Printf("lower floor %s", Plane(lower, 0));
		Console.Printf("upper floor %s", Plane(upper, 0));
		Console.Printf("portal wall %s", Wall(level.Lines[2]));
		Console.Printf("plain wall %s", Wall(level.Lines[1]));
		int x, y, w, h;
		[x, y, w, h] = Screen.GetViewWindow();
		Console.Printf("view window %d %d %d %d", x, y, w, h);
		int severity, local, arbitrator;
		[severity, local, arbitrator] = AltHUD.GetLatency();
		Console.Printf("latency %d %d %d", severity, local, arbitrator);
		lower.SetEnvironmentID(0x0101);
		lower.ClearPortal(1);
		lower.ClearPortal(7);
		Console.Printf("cleared %s", Plane(lower, 1));
	}
}
)";
} // namespace

// Runs the whole program on a throwaway home folder and compares what the script printed, so the
// natives are reached through real map loading and not through a fixture.
TEST(PortalNativesBinary, ScriptsReadTheSectorLineAndLevelPortalsAndClearOne)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_portalnatives_");
	// The text map format wants this order: the map's name, TEXTMAP, then ENDMAP to close it.
	testsupport::WriteWad(home / "stacked.wad", {{"MAP01", ""}, {"TEXTMAP", StackedMap()}, {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "probe");
	// The stream is a temporary, closed at the end of the statement, so the script is fully on
	// disk before the program starts.
	std::ofstream(home / "probe/KSCRIPT") << Probe;
	// The wait lets the map tick so that the probe can print; the quit ends the program and lets
	// Run return.
	std::ofstream(home / "run.cfg") << "wait 3; quit\n";
	const auto r = testsupport::FProgramRun(
	                   "-nosound -iwad freedoom2.wad -file stacked.wad probe +map MAP01 -exec run.cfg")
	                   .Home(home)
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	// Each entry is searched for by itself, so other output may stand between them. The closing
	// newline keeps a longer number from matching: "sound 1" would also be found in "sound 10". A
	// plane without a portal answers the largest float as its height and its own sector's group as
	// the opposite one, here 1 for the lower room.
	const char *const expected[] = {
	    "groups 3 from 1 to 2 1000,0 same 0,0\n",
	    "lower ceiling type 3 linked 1 z 128 offset 1000,0 opposite 2 view 0 sight 0 move 0 sound 0\n",
	    // The floor has the default sky box only.
	    "lower floor type 0 linked 0 z 3.40282e+38 offset 0,0 opposite 1 view 0 sight 1 move 1 sound 1\n",
	    "upper floor type 3 linked 1 z 128 offset -1000,0 opposite 1 view 0 sight 0 move 0 sound 0\n",
	    // Two walls running the same way: looking through turns the view half round.
	    "portal wall dest 6 offset 0,0 angle 180 type 0 flags 1 align 0 visual 1 passable 0\n",
	    "plain wall dest -1 offset 0,0 angle 0 type 0 flags 0 align 0 visual 0 passable 0\n",
	    // Nothing is drawn without a screen.
	    "view window 0 0 0 0\n",
	    // A single player's node waits on no one.
	    "latency 0 0 0\n",
	    // The plane keeps its linked mark, so only sight and movement tests see it as open.
	    "cleared type 0 linked 0 z 3.40282e+38 offset 0,0 opposite 1 view 0 sight 0 move 0 sound 0\n",
	};
	// The checks do not stop at the first miss, so one run reports every line that is absent.
	for (const char *line : expected)
		EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
	// After a failure the home folder stays, with the map, script and configuration that produced
	// it.
	if (!HasFailure()) std::filesystem::remove_all(home);
}

namespace
{
	// Asks for heights at matching points of the two rooms: (1032, 32) is (32, 32) moved by the
	// portal's 1000. The sector is printed beside the height to show which room the answer came
	// from.
	const char *const PlaneProbe = R"(version "4.13"
class PortalPlaneProbe : MapSpot replaces MapSpot
{
	bool done;

	override void Tick()
	{
		Super.Tick();
		if (done) return;
		done = true;
		double h;
		Sector s;
		[h, s] = level.Sectors[0].HighestCeilingAt((32, 32));
		Console.Printf("ceiling above the lower room %d in sector %d", int(h), s.Index());
		[h, s] = level.Sectors[1].LowestFloorAt((1032, 32));
		Console.Printf("floor below the upper room %d in sector %d", int(h), s.Index());
		Console.Printf("spot sees floor %d ceiling %d", int(GetZAt(flags: GZF_NO3DFLOOR)),
		               int(GetZAt(flags: GZF_CEILING | GZF_NO3DFLOOR)));
	}
}
)";
} // namespace

// The same map as above, but here the searches have to pass through the portals instead of only
// describing them.
TEST(PortalNativesBinary, TheHighestCeilingAndLowestFloorFollowLinkedPlanePortals)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_portalplanes_");
	testsupport::WriteWad(home / "stacked.wad", {{"MAP01", ""}, {"TEXTMAP", StackedMap()}, {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "probe");
	std::ofstream(home / "probe/KSCRIPT") << PlaneProbe;
	std::ofstream(home / "run.cfg") << "wait 3; quit\n";
	const auto r = testsupport::FProgramRun(
	                   "-nosound -iwad freedoom2.wad -file stacked.wad probe +map MAP01 -exec run.cfg")
	                   .Home(home)
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	// Stopping at the room's own planes would give 128 in the first two lines. Going through, the
	// ceiling is the upper room's 256 and the floor the lower room's 0.
	const char *const expected[] = {
	    "ceiling above the lower room 256 in sector 1\n",
	    "floor below the upper room 0 in sector 0\n",
	    // The map spot stands in the lower room at (96, 96): its ceiling lies in the room above.
	    "spot sees floor 0 ceiling 256\n",
	};
	for (const char *line : expected)
		EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
	if (!HasFailure()) std::filesystem::remove_all(home);
}
