// Map repairs written as LevelPostProcessor classes, run over a loaded text map of a room with an
// inner sector. The map name picks which class acts, so each case runs the whole class list as
// a map load does and reads back what its class changed; the classes with a missing or
// mis-declared Apply are reported on every run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/maploading/maploader.h"
#include "maptest_helpers.h"
#include "movetest_helpers.h"
#include "nativecalls.h"
#include "enginestart.h"

namespace
{
	// Sector 0 is the room, sector 1 an inner square (tag 5); lines 0-3 are the one-sided outer
	// walls, lines 4-7 the two-sided inner ones with sector 1 behind.
	std::string Fixture()
	{
		// Vertices 0-3 are the 512-unit outer square and 4-7 the inner one, numbered in the order
		// written; the script and the tests address lines, sides and vertices by these positions,
		// so reordering any record changes what they hit.
		std::string map = "namespace = \"Korva\";\n"
		                  "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		                  "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		                  "vertex { x = 128.0; y = 128.0; } vertex { x = 128.0; y = 256.0; }\n"
		                  "vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 128.0; }\n"
		                  "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; "
		                  "textureceiling = \"FLAT\"; }\n"
		                  "sector { heightfloor = 32; heightceiling = 200; texturefloor = \"FLAT\"; "
		                  "textureceiling = \"FLAT\"; id = 5; }\n";
		// Sides 0-3 belong to the outer walls, one for each line.
		for (int i = 0; i < 4; i++)
			map += "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n";
		for (int i = 0; i < 4; i++)
			map += "sidedef { sector = 0; } sidedef { sector = 1; }\n";
		const int outer[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(outer[i][0]) + "; v2 = " + std::to_string(outer[i][1]) +
			       "; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
		const int inner[4][2] = {{5, 4}, {4, 7}, {7, 6}, {6, 5}};
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(inner[i][0]) + "; v2 = " + std::to_string(inner[i][1]) +
			       "; sidefront = " + std::to_string(4 + 2 * i) +
			       "; sideback = " + std::to_string(5 + 2 * i) + "; twosided = true; }\n";
		return map;
	}

	// Each branch mixes edits that must take effect with ones that must be ignored, such as side
	// 2, sector 9999 or a line from a vertex to itself. The C++ side can then check both from a
	// single run. Reads that leave no trace in the map are printed, and the tests look for the
	// printed line.
	const char *const Script = R"(version "4.13"
class PPRepairs : LevelPostProcessor
{
	int calls; // a field past the base class's end: each class runs on an object of its own
	Array<int> seen;

	void Apply(Name checksum, String mapname)
	{
		calls++;
		seen.Push(calls);
		if (mapname == "SIDEREF")
		{
			SetLineSectorRef(4, 2, 0);
			SetLineSectorRef(0, 1, 1);
			SetLineSectorRef(5, 0, 1);
		}
		else if (mapname == "FLIP")
		{
			FlipLineSideRefs(4);
			FlipLineSideRefs(0);
		}
		else if (mapname == "VERTICES")
		{
			double big = 1e308;
			SetLineVertexes(0, 2, 2);
			SetLineVertexes(1, 2, 1);
			SetVertex(6, 250, 260);
			SetVertex(7, big * 10, 0);
		}
		else if (mapname == "PLANES")
		{
			SetSectorPlane(1, 0, (0, 0, 0), 40);
			SetSectorPlane(1, 1, (0, 0, 0), 40);
			SetSectorPlane(0, 0, (0, 0.6, 0.8), 10);
			OffsetSectorPlane(1, 1, 0);
			OffsetSectorPlane(0, 1, 16);
			SetSectorPlane(9999, 0, (0, 0, 1), 5);
		}
		else if (mapname == "TAGS")
		{
			ClearSectorTags(1);
			AddSectorTag(0, 12);
			AddLineID(4, 99);
			AddLineID(9999, 1);
			AddSectorTag(-1, 1);
		}
		else if (mapname == "THINGS")
		{
			int before = GetThingCount();
			int added = AddThing(2007, (64, 32, 8), 90, 7, 0x2000);
			SetThingAngle(0, 70000);
			SetThingArgument(0, 2, 44);
			SetThingArgument(0, 5, 55);
			SetThingSpecial(0, 80);
			SetThingID(0, 123);
			SetThingStringArgument(0, 'Rally');
			SetThingXY(1, 10, 20);
			SetThingZ(1, 30);
			SetThingSkills(1, 0x1ffff);
			SetThingFlags(1, 0x4000);
			vector3 p = GetThingPos(1);
			vector3 none = GetThingPos(9999);
			double z; bool zset;
			[z, zset] = GetVertexZ(0, 1);
			Console.Printf("things %d %d %d %d %d %d %d %d %s %d %.0f %.0f %.0f %d %d %d %d %.0f %d", before, added,
				GetThingCount(), GetThingEdNum(added), GetThingAngle(added), GetThingSkills(added),
				GetThingFlags(added), GetThingAngle(0), GetThingStringArgument(0), GetThingArgument(0, 2),
				p.x, p.y, p.z, GetThingSkills(1), GetThingArgument(0, 5), GetThingEdNum(9999),
				none == (0, 0, 0), z, zset);
		}
		else if (mapname == "DEFAULTS")
		{
			Console.Printf("defaults %d %d %d", GetDefaultActor('Actor') != null,
				GetDefaultActor('NoSuchClassAnywhere') == null, GetDefaultActor('LevelPostProcessor') == null);
		}
		else if (mapname == "FIELDS")
		{
			Console.Printf("fields %d %d %d", calls, seen.Size(), Level.Sectors.Size());
		}
		if (checksum == 'PPSUMA1B2') Console.Printf("checksum matched in %s", mapname);
	}
}

class PPBaseFix : LevelPostProcessor
{
	void Apply(Name checksum, String mapname) {}
}

// Inherits Apply without declaring its own.
class PPInheritedFix : PPBaseFix {}

class PPSwappedFix : LevelPostProcessor
{
	void Apply(String mapname, Name checksum) { Console.Printf("swapped ran"); }
}
)";

	// Compiles the scripts once for the suite but builds a new map for each test, so edits carry
	// over only between Run calls inside one test.
	class LevelPostProcessors : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// The object model and the native struct descriptions are set up before the compiler
			// needs them to resolve the script's classes and natives.
			ObjTest::EnsureObjectModel();
			nativecalls::EnsureNativeStructs();
			Engine.CompileScripts(Script);
		}
		static void TearDownTestSuite() { Engine.Stop(); }

		void SetUp() override
		{
			// Map owns the level and Level only points into it, so Level is valid until Map is
			// reset.
			Map = std::make_unique<movetest::FMoveMap>(Fixture());
			Level = Map->operator->();
			LevelMeshUpdates.Install(&Mesh);
		}
		void TearDown() override
		{
			// The mesh counter is a member of this fixture, so it is uninstalled before the
			// fixture and its counter go away.
			LevelMeshUpdates.Install(nullptr);
			Level->MapName = "MAP01";
			Map.reset();
		}

		// Runs every post-processor as a load of map `name` does, over two loaded things: a
		// zombieman (3004) and a clip (2007).
		std::string Run(const char *name, FName checksum = NAME_None)
		{
			// The name has to be set before the run, because it is what Apply receives as mapname
			// and branches on.
			Level->MapName = name;
			// A new loader for each run starts with its own thing list and rebuild flag. It is
			// kept in a member so that a test can inspect both after Run returns.
			Loader = std::make_unique<MapLoader>(Level);
			// Two things take indices 0 and 1, so the first one a script adds gets index 2.
			Loader->mapThings.Resize(2);
			Loader->mapThings[0].EdNum = 3004;
			Loader->mapThings[1].EdNum = 2007;
			// The capture starts just before the run, so the returned text holds what the
			// post-processors printed and not the output of the setup above.
			maptest::PrintCapture capture;
			Loader->RunLevelPostProcessors(checksum);
			return capture.Output();
		}

		// Counts the texture height notices and leaves the other notifications to the base class.
		struct FCountingMesh : FNullLevelMeshUpdates
		{
			void PlaneTexZChanged(Sector *) override { texZ++; }
			int texZ = 0;
		} Mesh;
		std::unique_ptr<movetest::FMoveMap> Map;
		std::unique_ptr<MapLoader> Loader;
		FLevelLocals *Level = nullptr;
		static inline testsupport::FEngineStart Engine;
	};

	TEST_F(LevelPostProcessors, EachClassIsJudgedByItsOwnApplyAndTheBaseClassSilently)
	{
		// No branch of PPRepairs matches this name, so the output shows only how each class's
		// Apply was judged.
		const std::string out = Run("NOTHING");
		// PPInheritedFix has a usable Apply through its parent, yet it is still reported: the
		// method must be declared in the class itself.
		EXPECT_NE(
		    out.find(
		        "Missing 'Apply' method in class 'PPInheritedFix', level compatibility object ignored\n"),
		    std::string::npos)
		    << out;
		// Both parameter types are right but their order is swapped, which is enough to refuse the
		// class.
		EXPECT_NE(
		    out.find("Wrong signature of 'Apply' method in class 'PPSwappedFix', level compatibility object "
		             "ignored\n"),
		    std::string::npos)
		    << out;
		// The report alone would not prove that the method was left uncalled; the absence of its
		// own output does.
		EXPECT_EQ(out.find("swapped ran"), std::string::npos) << out;
		// The quotes are part of the search, so a class name is matched whole, as the messages
		// print it.
		EXPECT_EQ(out.find("'LevelPostProcessor'"), std::string::npos) << out;
		EXPECT_EQ(out.find("'PPBaseFix'"), std::string::npos) << out;
		EXPECT_EQ(out.find("'PPRepairs'"), std::string::npos) << out;
		EXPECT_FALSE(Loader->RebuildNodesRequested);
	}

	TEST_F(LevelPostProcessors, ARepairMatchesByChecksumNameAndWritesItsOwnFields)
	{
		// The map name MAPX selects no branch, so this line can come only from the checksum
		// comparison.
		EXPECT_NE(Run("MAPX", FName("PPSUMA1B2")).find("checksum matched in MAPX"), std::string::npos)
		    << "the checksum name is compared as the name it is";
		// This is the second run in the test, yet calls and seen.Size() are 1 again: each run
		// creates a new object with zeroed fields and an empty array. The last number is the
		// fixture's two sectors.
		const std::string fields = Run("FIELDS", FName("OTHER"));
		EXPECT_NE(fields.find("fields 1 1 2"), std::string::npos) << fields;
		EXPECT_EQ(fields.find("checksum matched"), std::string::npos) << fields;
	}

	TEST_F(LevelPostProcessors, SideReferencesChangeOnlyRealSidesButAlwaysAskForNodes)
	{
		Sector *room = &Level->sectors[0], *inner = &Level->sectors[1];
		Run("SIDEREF");
		// Two of the three calls in the branch change nothing, but the rebuild is requested all
		// the same.
		EXPECT_TRUE(Loader->RebuildNodesRequested);
		// Side 2 does not exist and line 0 has no back side: both stay as they were.
		EXPECT_EQ(Level->lines[4].frontsector, room);
		EXPECT_EQ(Level->lines[4].backsector, inner);
		EXPECT_EQ(Level->lines[0].backsector, nullptr);
		EXPECT_EQ(Level->lines[0].sidedef[1], nullptr);
		EXPECT_EQ(Level->lines[5].frontsector, inner);
		EXPECT_EQ(Level->lines[5].sidedef[0]->sector, inner);

		Side *front = Level->lines[4].sidedef[0], *back = Level->lines[4].sidedef[1];
		Vertex *v1 = Level->lines[4].v1;
		Run("FLIP");
		EXPECT_TRUE(Loader->RebuildNodesRequested);
		EXPECT_EQ(Level->lines[4].sidedef[0], back);
		EXPECT_EQ(Level->lines[4].sidedef[1], front);
		EXPECT_EQ(Level->lines[4].frontsector, inner);
		EXPECT_EQ(Level->lines[4].backsector, room);
		// Only the sides and sectors trade places; the line keeps its direction.
		EXPECT_EQ(Level->lines[4].v1, v1);
		EXPECT_EQ(Level->lines[0].sidedef[1], nullptr);
	}

	TEST_F(LevelPostProcessors, VerticesMoveButNeverToAPointOrToInfinity)
	{
		Vertex *v0 = Level->lines[0].v1, *v1 = Level->lines[0].v2;
		// Copied by value, since a reference would show the vertex after the run and the
		// comparison below would prove nothing.
		const DVector2 seventh = Level->vertexes[7].p;
		Run("VERTICES");
		EXPECT_TRUE(Loader->RebuildNodesRequested);
		EXPECT_EQ(Level->lines[0].v1, v0);
		EXPECT_EQ(Level->lines[0].v2, v1);
		EXPECT_EQ(Level->lines[1].v1, &Level->vertexes[2]);
		EXPECT_EQ(Level->lines[1].v2, &Level->vertexes[1]);
		EXPECT_EQ(Level->vertexes[6].p, DVector2(250, 260));
		// The script's 1e308 * 10 overflows a double to infinity, and the vertex keeps its loaded
		// position.
		EXPECT_EQ(Level->vertexes[7].p, seventh);
	}

	TEST_F(LevelPostProcessors, PlanesAreSetFlatOrSlopedAndOffsetWithTheirTextureHeight)
	{
		Run("PLANES");
		const Sector &room = Level->sectors[0], &inner = Level->sectors[1];
		// A zero normal asks for a flat plane. The height is -D / normal.Z, so D = 40 gives -40 on
		// the floor, whose normal points up, and 40 on the ceiling, whose normal points down.
		EXPECT_EQ(inner.floorplane.ZatPoint(0.0, 0.0), -40);
		EXPECT_EQ(inner.ceilingplane.ZatPoint(0.0, 0.0), 40);
		EXPECT_EQ(inner.floorplane.normal, DVector3(0, 0, 1));
		EXPECT_EQ(inner.ceilingplane.normal, DVector3(0, 0, -1));
		EXPECT_EQ(room.floorplane.normal, DVector3(0, 0.6, 0.8));
		// negiC caches -1 / normal.Z, here -1.25, and has to be refreshed with the normal because
		// heights are computed from it.
		EXPECT_EQ(room.floorplane.negiC, -1 / 0.8);
		EXPECT_EQ(room.floorplane.D, 10);
		// An offset of 0 leaves the texture height where it was and tells nobody.
		EXPECT_EQ(inner.GetPlaneTexZ(SECTOR_CEILING), 200);
		// The ceiling was loaded at 256 and offset by 16, so plane and texture height both read
		// 272.
		EXPECT_EQ(room.ceilingplane.ZatPoint(0.0, 0.0), 272);
		EXPECT_EQ(room.GetPlaneTexZ(SECTOR_CEILING), 272);
		// The one notice comes from the offset of 16; the SetSectorPlane calls send none.
		EXPECT_EQ(Mesh.texZ, 1);
		EXPECT_FALSE(Loader->RebuildNodesRequested);
	}

	TEST_F(LevelPostProcessors, TagsAndLineIdsGoToTheDirectoryInRangeOnly)
	{
		Run("TAGS");
		EXPECT_EQ(Level->tags.GetFirstSectorTag(0), 12);
		// Tag 5 came from the map text, so this shows that tags set by the loader can be cleared
		// too.
		EXPECT_FALSE(Level->tags.SectorHasTag(1, 5));
		EXPECT_EQ(Level->tags.GetFirstLineID(&Level->lines[4]), 99);
	}

	TEST_F(LevelPostProcessors, ThingsAreAddedAndEditedInTheLoadersList)
	{
		const std::string out = Run("THINGS");
		// Angle 70000 keeps its low 16 bits, skills 0x1ffff theirs; argument 5 and thing 9999 do
		// not exist; a text map without vertex heights has none to give.
		EXPECT_NE(out.find("things 2 2 3 2007 90 7 8192 4464 Rally 44 10 20 30 65535 0 0 1 0 0"),
		          std::string::npos)
		    << out;
		// Asserted rather than expected, because the next line indexes element 2.
		ASSERT_EQ(Loader->mapThings.Size(), 3u);
		const MapThing &added = Loader->mapThings[2];
		EXPECT_EQ(added.pos, DVector3(64, 32, 8));
		// AddThing is given only a number, position, angle, skills and flags. The values from here
		// to SoftShadowRadius are the defaults it fills in for the rest, and several of them are
		// not zero.
		EXPECT_EQ(added.ClassFilter, 0xffff);
		EXPECT_EQ(added.Gravity, 1.0);
		EXPECT_EQ(added.Alpha, -1.0);
		EXPECT_EQ(added.Health, 1.0);
		EXPECT_EQ(added.RenderStyle, 19u);
		EXPECT_EQ(added.FloatbobPhase, -1);
		EXPECT_EQ(added.SoftShadowRadius, 0);
		EXPECT_EQ(Loader->mapThings[0].special, 80);
		EXPECT_EQ(Loader->mapThings[0].thingid, 123);
		EXPECT_EQ(Loader->mapThings[1].flags, 0x4000u);
	}

	TEST_F(LevelPostProcessors, DefaultActorsOfActorClassesOnly)
	{
		const std::string out = Run("DEFAULTS");
		// The script prints comparisons, so all three read 1 when right: Actor has a defaults
		// object, while an unknown name and a class that is not an actor both give null.
		EXPECT_NE(out.find("defaults 1 1 1"), std::string::npos) << out;
	}
} // namespace
