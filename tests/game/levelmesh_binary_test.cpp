// The level mesh in the tarvex program: Freedoom 2's MAP01 gets a mesh when it loads; its OBJ
// export names only vertices it wrote, the ray structure reports its blocks, the surface under the
// player's aim is found, and a map without lightmaps refuses to save one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

TEST(LevelMeshBinary, Map01ExportsItsMeshAndRefusesToSaveALightmap)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_levelmesh_");
	std::ofstream(home / "run.cfg")
	    << "wait 2; dumplevelmesh; savelightmap; deletelightmap; invalidatelightmap; "
	       "cpublasinfo; surfaceinfo; quit\n";
	const auto r = testsupport::RunCommand(
	    "cd '" + home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.string() +
	    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 60 '" TARVEX_BINARY
	    "' -nosound -iwad freedoom2.wad +map MAP01 -exec run.cfg 2>&1");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "Level mesh exported.\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "Lightmap is not enabled in this level.\n"), 3u)
	    << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "#0 avg="), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, " unused\n") +
	              testsupport::CountInOutput(r.Output, " buildtime="),
	          32u)
	    << r.Output;
	// The player starts facing a wall or a step of the opening room: some surface is hit.
	EXPECT_NE(r.Output.find("Surface "), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("    Texture: '"), std::string::npos) << r.Output;

	std::ifstream obj(home / "levelmesh.obj");
	ASSERT_TRUE(obj.good());
	std::string line;
	std::getline(obj, line);
	EXPECT_EQ(line, "# DoomLevelMesh debug export");
	std::getline(obj, line);
	unsigned declared = 0, indexes = 0, surfaces = 0;
	ASSERT_EQ(
	    sscanf(line.c_str(), "# Vertices: %u, Indexes: %u, Surfaces: %u", &declared, &indexes, &surfaces), 3);
	std::getline(obj, line);
	EXPECT_EQ(line, "mtllib levelmesh.mtl");
	unsigned vertices = 0, coords = 0, faces = 0, groups = 0, badIndex = 0, outOfRange = 0;
	while (std::getline(obj, line))
	{
		if (line.rfind("v ", 0) == 0)
			vertices++;
		else if (line.rfind("vt ", 0) == 0)
			coords++;
		else if (line.rfind("o Surface[", 0) == 0)
		{
			groups++;
			badIndex += line.find("(bad index)") != std::string::npos;
		}
		else if (line.rfind("f ", 0) == 0)
		{
			faces++;
			unsigned a, a2, b, b2, c, c2;
			ASSERT_EQ(sscanf(line.c_str(), "f %u/%u %u/%u %u/%u", &a, &a2, &b, &b2, &c, &c2), 6) << line;
			for (unsigned v : {a, b, c})
				outOfRange += v < 1 || v > declared;
		}
	}
	EXPECT_EQ(vertices, declared);
	EXPECT_EQ(coords, declared);
	EXPECT_EQ(faces, indexes / 3);
	EXPECT_GT(faces, 1000u);
	EXPECT_GT(groups, 100u);
	EXPECT_EQ(badIndex, 0u);
	EXPECT_EQ(outOfRange, 0u);
	std::ifstream mtl(home / "levelmesh.mtl");
	std::getline(mtl, line);
	EXPECT_EQ(line, "# DoomLevelMesh debug export");
	std::filesystem::remove_all(home);
}
