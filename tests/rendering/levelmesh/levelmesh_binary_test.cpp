// The level mesh in the tarvex program: Freedoom 2's MAP01 gets a mesh when it loads; its OBJ
// export names only vertices it wrote, the ray structure reports its blocks, the surface under the
// player's aim is found, a map without lightmaps refuses to save one, and the
// lightmap scale sets the texel size of the tiles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include <zlib.h>

#include "commandrun.h"
#include "roommap.h"
#include "testfiles.h"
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
	const auto r =
	    testsupport::FProgramRun("-nosound -iwad freedoom2.wad +map MAP01 -exec run.cfg").Home(home).Run();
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

namespace
{
	std::vector<uint8_t> FileBytes(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
	}

	uint32_t Long(const uint8_t *p)
	{
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}

	// The lump names of a PWAD, in order, and the LIGHTMAP lump's bytes when there is one.
	std::vector<std::string> LumpNames(const std::vector<uint8_t> &wad,
	                                   std::vector<uint8_t> *lightmap = nullptr)
	{
		std::vector<std::string> names;
		if (wad.size() < 12) return names;
		const uint32_t count = Long(&wad[4]), directory = Long(&wad[8]);
		for (uint32_t i = 0; i < count && directory + 16 * (i + 1) <= wad.size(); i++)
		{
			const uint8_t *entry = &wad[directory + 16 * i];
			const std::string name(reinterpret_cast<const char *>(entry + 8),
			                       strnlen(reinterpret_cast<const char *>(entry + 8), 8));
			names.push_back(name);
			if (name == "LIGHTMAP" && lightmap != nullptr)
				lightmap->assign(wad.begin() + Long(entry), wad.begin() + Long(entry) + Long(entry + 4));
		}
		return names;
	}

	// MAP01 of the folder "mod" in `home`: a room with the lightmap thing 9890, so that the level
	// uses lightmaps, and the player at (64, 64) facing east.
	std::filesystem::path WriteLightmappedRoom(const std::filesystem::path &home,
	                                           const std::string &sectorKeys = "")
	{
		const std::filesystem::path mapFile = home / "mod" / "maps" / "MAP01.wad";
		std::filesystem::create_directories(mapFile.parent_path());
		std::string map = testsupport::RoomTextMap(256, {{1, 64, 64}, {9890, 128, 128}});
		const std::string floor = "heightfloor = 0;";
		map.replace(map.find(floor), floor.size(), floor + " " + sectorKeys);
		testsupport::WriteWad(mapFile, {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		return mapFile;
	}

	// The script of the mod in `home`: an event handler `name` with the members `body`, which the
	// mod's MAPINFO adds to the game.
	void WriteEventHandler(const std::filesystem::path &home, const std::string &name,
	                       const std::string &body)
	{
		std::ofstream(home / "mod" / "MAPINFO") << "gameinfo { AddEventHandlers = \"" << name << "\" }\n";
		std::ofstream(home / "mod" / "KSCRIPT")
		    << "version \"4.13\"\nclass " << name << " : EventHandler\n{\n"
		    << body << "}\n";
	}

	// The program with the mod of `home` and then `args`.
	testsupport::FCommandResult RunMod(const std::filesystem::path &home, const std::string &args)
	{
		return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod " + args)
		    .TimeLimit(20)
		    .Home(home)
		    .Run();
	}
} // namespace

TEST(LevelMeshBinary, WithoutAWindowTheMeshIsBuiltOnlyForACommandThatReadsIt)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_levelmesh_");
	// cpublasinfo reports the ray structure of the mesh the level has, and builds none.
	std::ofstream(home / "run.cfg") << "wait 2; cpublasinfo; echo asked; dumplevelmesh; cpublasinfo; quit\n";
	const auto r =
	    testsupport::FProgramRun("-nosound -iwad freedoom2.wad +map MAP01 -exec run.cfg").Home(home).Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t asked = r.Output.find("asked\n");
	ASSERT_NE(asked, std::string::npos) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output.substr(0, asked), "#0 "), 0u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output.substr(asked), "#0 avg="), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "Level mesh exported.\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

TEST(LevelMeshBinary, SaveAndDeleteTheLightmapLumpOfAMapInAMountedFolder)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_lightmaplump_");
	const std::filesystem::path mapFile = WriteLightmappedRoom(home);
	auto run = [&](const char *commands)
	{
		std::ofstream(home / "run.cfg") << "wait 2; " << commands << "; quit\n";
		return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod +map MAP01 -exec run.cfg")
		    .TimeLimit(20)
		    .Home(home)
		    .Run();
	};

	auto r = run("savelightmap");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Saving LIGHTMAP lump into mod/maps/MAP01.wad\n"), std::string::npos) << r.Output;
	std::vector<uint8_t> lump;
	EXPECT_EQ(LumpNames(FileBytes(mapFile), &lump),
	          (std::vector<std::string>{"MAP01", "TEXTMAP", "LIGHTMAP", "ENDMAP"}));
	std::vector<uint8_t> data(1 << 22);
	uLongf size = uLongf(data.size());
	ASSERT_EQ(uncompress(data.data(), &size, lump.data(), uLong(lump.size())), Z_OK);
	ASSERT_GE(size, 12u);
	EXPECT_EQ(Long(&data[0]), 3u);
	const uint32_t tiles = Long(&data[4]), texels = Long(&data[8]);
	EXPECT_GE(tiles, 6u) << "four walls, a floor and a ceiling at least";
	EXPECT_EQ(size, 12u + 56u * tiles + 6u * texels);

	// A baked lump (every texel half-float 0.5) loads with the map: no tile needs a bake until
	// invalidated, and saving again writes its texels back, replacing the lump, not adding one.
	for (uint32_t i = 12u + 56u * tiles; i + 1 < size; i += 2)
	{
		data[i] = 0x00;
		data[i + 1] = 0x38;
	}
	std::vector<uint8_t> baked(compressBound(size));
	uLongf bakedSize = uLongf(baked.size());
	ASSERT_EQ(compress2(baked.data(), &bakedSize, data.data(), size, 9), Z_OK);
	ASSERT_TRUE(testsupport::WriteWad(
	    mapFile, {{"MAP01", ""},
	              {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 64}, {9890, 128, 128}})},
	              {"LIGHTMAP", std::string(reinterpret_cast<const char *>(baked.data()), bakedSize)},
	              {"ENDMAP", ""}}));
	r = run("savelightmap; invalidatelightmap; invalidatelightmap");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const std::string all = std::to_string(tiles);
	EXPECT_NE(r.Output.find("Marked " + all + " out of " + all + " tiles for update.\n"), std::string::npos)
	    << r.Output;
	EXPECT_NE(r.Output.find("Marked 0 out of " + all + " tiles for update.\n"), std::string::npos)
	    << r.Output;
	lump.clear();
	EXPECT_EQ(LumpNames(FileBytes(mapFile), &lump),
	          (std::vector<std::string>{"MAP01", "TEXTMAP", "LIGHTMAP", "ENDMAP"}));
	size = uLongf(data.size());
	ASSERT_EQ(uncompress(data.data(), &size, lump.data(), uLong(lump.size())), Z_OK);
	ASSERT_EQ(size, 12u + 56u * tiles + 6u * texels);
	size_t notHalf = 0;
	for (uint32_t i = 12u + 56u * tiles; i + 1 < size; i += 2)
		notHalf += data[i] != 0x00 || data[i + 1] != 0x38;
	EXPECT_EQ(notHalf, 0u);

	// A map's script asks for a fresh bake: the loaded tiles all need one again.
	std::ofstream(home / "mod" / "MAPINFO") << "gameinfo { AddEventHandlers = \"Relight\" }\n";
	std::ofstream(home / "mod" / "KSCRIPT") << "version \"4.13\"\n"
	                                           "class Relight : EventHandler\n{\n"
	                                           "\toverride void NetworkProcess(ConsoleEvent e)\n\t{\n"
	                                           "\t\tif (e.Name != \"relight\") return;\n"
	                                           "\t\tLightmap.SetSunColor((1, 0.5, 0.25));\n"
	                                           "\t\tLightmap.SetSunDirection((90, 30));\n"
	                                           "\t\tLightmap.Invalidate();\n"
	                                           "\t\tConsole.Printf(\"relit\");\n"
	                                           "\t}\n}\n";
	r = run("netevent relight; wait 3; invalidatelightmap");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("relit\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Marked 0 out of " + all + " tiles for update.\n"), std::string::npos)
	    << r.Output;

	// Then deleted, and a second delete changes nothing.
	r = run("deletelightmap");
	EXPECT_NE(r.Output.find("Deleting LIGHTMAP lump from "), std::string::npos) << r.Output;
	EXPECT_EQ(LumpNames(FileBytes(mapFile)), (std::vector<std::string>{"MAP01", "TEXTMAP", "ENDMAP"}));
	const std::vector<uint8_t> before = FileBytes(mapFile);
	r = run("deletelightmap");
	EXPECT_EQ(FileBytes(mapFile), before);
	std::filesystem::remove_all(home);
}

// lm_scale divides the map's sample distance: twice the scale gives the wall's tile half the
// texel size, and a scale below a quarter counts as a quarter.
// A lightmapped map loaded as a WAD of its own, not from a mounted folder, has no map WAD the
// commands could rewrite: each says so and the game goes on (the surface query still finds the
// level's mesh), rather than ending it.
TEST(LevelMeshBinary, AMapOutsideAFolderFailsOnlyTheLightmapCommands)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_lightmaplump_");
	const std::filesystem::path mapFile = WriteLightmappedRoom(home);
	const std::vector<uint8_t> before = FileBytes(mapFile);
	std::ofstream(home / "run.cfg") << "wait 2; savelightmap\nwait 3; deletelightmap\nwait 4; echo still; "
	                                   "surfaceinfo\nwait 5; quit\n";
	const auto r =
	    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod/maps/MAP01.wad +map MAP01 "
	                             "-exec run.cfg")
	        .TimeLimit(20)
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "Could not find map lump\n"), 2u) << r.Output;
	const size_t still = r.Output.find("still\n");
	ASSERT_NE(still, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Surface ", still), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("No level mesh", still), std::string::npos) << r.Output;
	EXPECT_EQ(FileBytes(mapFile), before);
	std::filesystem::remove_all(home);
}

TEST(LevelMeshBinary, TheLightmapScaleSetsTheTexelSizeOfTheWallInSight)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_lightmapscale_");
	// The player faces the room's east wall.
	WriteLightmappedRoom(home);
	std::ofstream(home / "run.cfg") << "wait 2; surfaceinfo; quit\n";
	auto sampleDimension = [&](const char *scale)
	{
		const auto r =
		    testsupport::FProgramRun(std::string("-nosound -iwad freedoom2.wad -file mod +lm_scale ") +
		                             scale + " +map MAP01 -exec run.cfg")
		        .TimeLimit(20)
		        .Home(home)
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("    Type: 1, TypeIndex: "), std::string::npos)
		    << "a middle wall: " << r.Output;
		const size_t at = r.Output.find("    Sample dimension: ");
		return at == std::string::npos ? -1 : std::atoi(r.Output.c_str() + at + 22);
	};
	const int plain = sampleDimension("1");
	ASSERT_GE(plain, 4);
	EXPECT_EQ(sampleDimension("2"), plain / 2);
	EXPECT_EQ(sampleDimension("0.5"), plain * 2);
	EXPECT_EQ(sampleDimension("0.01"), plain * 4);
	std::filesystem::remove_all(home);
}

// A surface belongs to the group of sectors its side or flat is reached from: of two rooms that
// no line joins, the second's walls are in group 2.
TEST(LevelMeshBinary, TheSurfaceInSightNamesTheSectorGroupOfItsRoom)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_sectorgroup_");
	// Two closed rooms, x 0..256 (sector 0) and x 512..768 (sector 1); the player stands in the
	// second and faces its east wall.
	std::string map = "namespace = \"doom\";\n";
	for (const int x0 : {0, 512})
	{
		const int corners[4][2] = {{x0, 0}, {x0, 256}, {x0 + 256, 256}, {x0 + 256, 0}};
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
	}
	for (int room = 0; room < 2; room++)
	{
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(room * 4 + i) +
			       "; v2 = " + std::to_string(room * 4 + (i + 1) % 4) +
			       "; sidefront = " + std::to_string(room * 4 + i) + "; blocking = true; }\n";
			map += "sidedef { sector = " + std::to_string(room) + "; texturemiddle = \"STARTAN2\"; }\n";
		}
	}
	for (int room = 0; room < 2; room++)
	{
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
	}
	map += "thing { x = 640.0; y = 128.0; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
	       "skill4 = true; skill5 = true; single = true; coop = true; dm = true; }\n";
	const std::filesystem::path mapFile = home / "mod" / "maps" / "MAP01.wad";
	std::filesystem::create_directories(mapFile.parent_path());
	testsupport::WriteWad(mapFile, {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
	std::ofstream(home / "run.cfg") << "wait 2; surfaceinfo; quit\n";
	const auto r = testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod +map MAP01 -exec run.cfg")
	                   .TimeLimit(20)
	                   .Home(home)
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("    Type: 1, TypeIndex: "), std::string::npos) << "a middle wall: " << r.Output;
	EXPECT_NE(r.Output.find("    Sector group: 2\n"), std::string::npos) << r.Output;
	std::filesystem::remove_all(home);
}

// A damaged LIGHTMAP lump of a lightmapped map is refused with its reason and the map is lit
// afresh: the level still loads, its mesh has its tiles, and every one of them needs a bake.
TEST(LevelMeshBinary, ADamagedLightmapLumpIsRefusedAndTheLevelBakesAfresh)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_badlightmap_");
	const std::filesystem::path mapFile = WriteLightmappedRoom(home);
	auto compressed = [](const std::vector<uint8_t> &raw)
	{
		std::vector<uint8_t> out(compressBound(uLong(raw.size())));
		uLongf size = uLongf(out.size());
		EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
		return std::string(reinterpret_cast<const char *>(out.data()), size);
	};
	auto header = [](uint32_t version, uint32_t tiles, uint32_t texels)
	{
		std::vector<uint8_t> raw(12);
		const uint32_t values[3] = {version, tiles, texels};
		for (int i = 0; i < 12; i++)
			raw[size_t(i)] = uint8_t(values[i / 4] >> (8 * (i % 4)));
		return raw;
	};
	// A tile record for side 0's middle part, 4 x 4 texels from texel 0.
	auto withTile = [](std::vector<uint8_t> raw, uint16_t width, uint16_t height, uint32_t offset)
	{
		std::vector<uint8_t> record(56, 0);
		record[0] = 1;
		record[8] = record[9] = record[10] = record[11] = 0xFF;
		record[12] = uint8_t(width);
		record[13] = uint8_t(width >> 8);
		record[14] = uint8_t(height);
		record[15] = uint8_t(height >> 8);
		for (int i = 0; i < 4; i++)
			record[size_t(16 + i)] = uint8_t(offset >> (8 * i));
		raw.insert(raw.end(), record.begin(), record.end());
		raw.resize(raw.size() + 6 * 16, 0);
		return raw;
	};
	const std::string good = compressed(withTile(header(3, 1, 16), 4, 4, 0));
	struct Case
	{
		const char *what;
		std::string lump;
		const char *message;
		int loaded = 0;
	};
	const Case cases[] = {
	    {"whole, as a control", good, nullptr, 1},
	    {"not a zlib stream", "LIGHTMAP", nullptr},
	    {"truncated", good.substr(0, good.size() / 2), nullptr},
	    {"an old version", compressed(header(2, 0, 0)),
	     "LoadLightmap: This is an old unsupported version of the lightmap lump."},
	    {"a newer version", compressed(header(4, 0, 0)), "LoadLightmap: unsupported lightmap lump version\n"},
	    {"counts past its data", compressed(header(3, 0x7FFFFFFF, 0x7FFFFFFF)), nullptr},
	    {"a tile past its texels", compressed(withTile(header(3, 1, 16), 4, 4, 40)), nullptr},
	    {"a tile left empty for a wall the level has", compressed(withTile(header(3, 1, 16), 0, 4, 0)),
	     "Pre-calculated LIGHTMAP surfaces do not match current level surfaces. Restart this level with "
	     "'developer 1' for further details.\nPerhaps you forget to rebuild lightmaps after modifying the "
	     "map?\n"},
	    {"a tile wider than a page", compressed(withTile(header(3, 1, 16), 0xFFFF, 0xFFFF, 0)), nullptr},
	};
	std::ofstream(home / "run.cfg") << "wait 2; invalidatelightmap; echo alive; quit\n";
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(testsupport::WriteWad(
		    mapFile, {{"MAP01", ""},
		              {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 64}, {9890, 128, 128}})},
		              {"LIGHTMAP", c.lump},
		              {"ENDMAP", ""}}));
		const auto r =
		    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod +map MAP01 -exec run.cfg")
		        .TimeLimit(20)
		        .Home(home)
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("alive\n"), std::string::npos) << r.Output;
		if (c.message != nullptr)
		{
			EXPECT_NE(r.Output.find(c.message), std::string::npos) << r.Output;
		}
		const size_t marked = r.Output.find("Marked ");
		ASSERT_NE(marked, std::string::npos) << r.Output;
		int count = -1, total = -2;
		ASSERT_EQ(std::sscanf(r.Output.c_str() + marked, "Marked %d out of %d tiles", &count, &total), 2);
		EXPECT_GE(total, 6) << r.Output;
		// Only the tiles taken from the lump are newly marked: the others still wait for their bake.
		EXPECT_EQ(count, c.loaded) << r.Output;
	}
	std::filesystem::remove_all(home);
}

// A game is loaded into a level set up from its map, and the level mesh is built from that map
// before the saved world is read back: the mesh must show the world as saved, not as the map drew
// it. The room's east wall, retextured by a script before saving, keeps its new texture.
TEST(LevelMeshBinary, ALoadedGameShowsTheSavedTexturesInTheLevelMesh)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_loadedmesh_");
	WriteLightmappedRoom(home);
	// Side 2 is the east wall's, which the player faces.
	WriteEventHandler(home, "Retexture",
	                  "\toverride void NetworkProcess(ConsoleEvent e)\n\t{\n"
	                  "\t\tif (e.Name != \"retexture\") return;\n"
	                  "\t\tlevel.sides[2].SetTexture(Side.mid, TexMan.CheckForTexture(\"BIGDOOR1\", "
	                  "TexMan.Type_Wall));\n"
	                  "\t}\n");
	std::ofstream(home / "save.cfg")
	    << "wait 2; netevent retexture; wait 3; surfaceinfo; save s1; wait 3; quit\n";
	std::ofstream(home / "load.cfg") << "wait 3; surfaceinfo; quit\n";
	const auto saved = RunMod(home, "-savedir S +map MAP01 -exec save.cfg");
	ASSERT_EQ(saved.Status, 0) << saved.Output;
	ASSERT_NE(saved.Output.find("    Texture: 'BIGDOOR1'\n"), std::string::npos) << saved.Output;
	const auto loaded = RunMod(home, "-savedir S -loadgame s1.kds -exec load.cfg");
	EXPECT_EQ(loaded.Status, 0) << loaded.Output;
	EXPECT_NE(loaded.Output.find("    Type: 1, TypeIndex: 2,"), std::string::npos) << loaded.Output;
	EXPECT_NE(loaded.Output.find("    Texture: 'BIGDOOR1'\n"), std::string::npos) << loaded.Output;
	std::filesystem::remove_all(home);
}

// Without a window no frame brings the mesh up to date: the export does, so that a floor lowered
// since the level began is exported where it is now (heights are written at a tenth).
TEST(LevelMeshBinary, TheExportShowsAFloorLoweredSinceTheLevelBegan)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_loweredexport_");
	WriteLightmappedRoom(home, "id = 1;");
	// Floor_LowerInstant: the floor of the sectors tagged 1 goes down by 64 × 8 units.
	WriteEventHandler(home, "Lower",
	                  "\toverride void NetworkProcess(ConsoleEvent e)\n\t{\n"
	                  "\t\tif (e.Name == \"lower\") level.ExecuteSpecial(66, null, null, false, 1, 0, 64);\n"
	                  "\t}\n");
	std::ofstream(home / "run.cfg") << "wait 2; netevent lower; wait 3; dumplevelmesh; quit\n";
	const auto r = RunMod(home, "+map MAP01 -exec run.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	ASSERT_NE(r.Output.find("Level mesh exported.\n"), std::string::npos) << r.Output;
	std::ifstream obj(home / "levelmesh.obj");
	std::string line;
	unsigned lowered = 0;
	while (std::getline(obj, line))
	{
		float x, y, height;
		if (std::sscanf(line.c_str(), "v %f %f %f", &x, &y, &height) != 3) continue;
		lowered += std::fabs(height + 51.2f) < 0.01f;
	}
	EXPECT_GE(lowered, 4u) << "the floor's corners where it went";
	std::filesystem::remove_all(home);
}

// The lightmap thing's sample distance out of range is kept on the level as written, but the mesh
// holds it to 4..64: a thing asking for 1 gets the texels of 4, one asking for 200 those of 64.
TEST(LevelMeshBinary, TheLightmapThingsSampleDistanceIsHeldToItsRangeInTheMesh)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_lightmapdistance_");
	std::ofstream(home / "run.cfg") << "wait 2; surfaceinfo; quit\n";
	auto sampleDimension = [&](int distance)
	{
		const std::filesystem::path mapFile = WriteLightmappedRoom(home);
		std::string map = testsupport::RoomTextMap(256, {{1, 64, 64}, {9890, 128, 128}});
		// The thing's lightmap keys are the engine's own namespace's.
		map.replace(map.find("namespace = \"doom\";"), 19, "namespace = \"korva\";");
		const std::string lightmapThing = "type = 9890;";
		map.replace(map.find(lightmapThing), lightmapThing.size(),
		            lightmapThing + " lm_sampledist = " + std::to_string(distance) + ";");
		testsupport::WriteWad(mapFile, {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		const auto r = RunMod(home, "+map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t at = r.Output.find("    Sample dimension: ");
		EXPECT_NE(at, std::string::npos) << r.Output;
		return at == std::string::npos ? -1 : std::atoi(r.Output.c_str() + at + 22);
	};
	EXPECT_EQ(sampleDimension(1), sampleDimension(4));
	EXPECT_EQ(sampleDimension(200), sampleDimension(64));
	EXPECT_NE(sampleDimension(4), sampleDimension(64));
	std::filesystem::remove_all(home);
}

// A line's sample distance of one part reaches that part of its sides alone, whichever part it is:
// the middle wall in sight takes the line's middle distance, and not its top or bottom one.
TEST(LevelMeshBinary, EachSampleDistanceOfALineReachesItsOwnPartOfTheWall)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_linesampledistance_");
	std::ofstream(home / "run.cfg") << "wait 2; surfaceinfo; quit\n";
	auto sampleDimension = [&](const std::string &lineKeys)
	{
		const std::filesystem::path mapFile = WriteLightmappedRoom(home);
		std::string map = testsupport::RoomTextMap(256, {{1, 64, 64}, {9890, 128, 128}});
		map.replace(map.find("namespace = \"doom\";"), 19, "namespace = \"korva\";");
		// The third line is the east wall the player faces.
		const std::string eastLine = "linedef { v1 = 2; v2 = 3; sidefront = 2; blocking = true;";
		map.replace(map.find(eastLine), eastLine.size(), eastLine + " " + lineKeys);
		testsupport::WriteWad(mapFile, {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		const auto r = RunMod(home, "+map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("    Type: 1, TypeIndex: 2, "), std::string::npos) << r.Output;
		const size_t at = r.Output.find("    Sample dimension: ");
		EXPECT_NE(at, std::string::npos) << r.Output;
		return at == std::string::npos ? -1 : std::atoi(r.Output.c_str() + at + 22);
	};
	const int plain = sampleDimension("");
	ASSERT_NE(plain, 32);
	EXPECT_EQ(sampleDimension("lm_sampledist_mid = 32;"), 32);
	EXPECT_EQ(sampleDimension("lm_sampledist_bot = 16; lm_sampledist_mid = 32;"), 32);
	EXPECT_EQ(sampleDimension("lm_sampledist_top = 32;"), plain);
	EXPECT_EQ(sampleDimension("lm_sampledist_bot = 32;"), plain);
	std::filesystem::remove_all(home);
}

// The lightmap thing is read by the map loader (the sun, the sample distance, lightmaps on); in
// the level it is nothing a player sees: no placeholder of an unknown thing stands in its place.
TEST(LevelMeshBinary, TheLightmapThingLeavesNoUnknownThingInTheLevel)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_lightmapthing_");
	WriteLightmappedRoom(home);
	WriteEventHandler(home, "CountUnknown",
	                  "\toverride void WorldLoaded(WorldEvent e)\n\t{\n"
	                  "\t\tint count = 0;\n"
	                  "\t\tlet it = ThinkerIterator.Create(\"Unknown\");\n"
	                  "\t\twhile (it.Next() != null) count++;\n"
	                  "\t\tConsole.Printf(\"unknown things: %d\", count);\n"
	                  "\t}\n");
	std::ofstream(home / "run.cfg") << "wait 2; invalidatelightmap; quit\n";
	const auto r = RunMod(home, "+map MAP01 -exec run.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Marked "), std::string::npos) << "the level uses lightmaps: " << r.Output;
	EXPECT_NE(r.Output.find("unknown things: 0\n"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Unknown type 9890"), std::string::npos) << r.Output;
	std::filesystem::remove_all(home);
}
