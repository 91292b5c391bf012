// The node readers on the real maps: every Freedoom and FreeDM map's classic nodes, and GL nodes
// that Debian's glbsp writes into a ".gwa" companion (versions 2, 3 and 5) for a map stripped
// of its own nodes.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <strings.h>

#include "framework/filesystem/filesystem.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "nodetest.h"
#include "framework/filesystem/resourcefile.h"
#include "testfiles.h"
#include "stocknodes.h"

using namespace nodetest;

namespace
{
	const char *const Wads[] = {"freedoom1.wad", "freedoom2.wad", "freedm.wad"};

	std::string DataPath(const char *wad)
	{
		return std::string(TARVEX_TEST_DATA_DIR) + "/" + wad;
	}

	// The entry of a lump of the map whose label is entry `label`, or -1.
	int MapLump(FileSys::FResourceFile *file, uint32_t label, const char *name)
	{
		for (uint32_t i = label + 1; i < file->EntryCount && i <= label + 11; i++)
		{
			if (strncasecmp(file->Entries[i].FileName, name, 8) == 0 &&
			    strlen(file->Entries[i].FileName) == strlen(name))
				return int(i);
		}
		return -1;
	}

	// Every node reference lies inside the level's arrays, every seg names a line and one of its
	// sides, and each subsector's segs lie inside the seg array.
	void ExpectBspInvariants(const FLevelLocals &level)
	{
		const Seg *segs = level.segs.Data();
		for (const Subsector &sub : level.subsectors)
		{
			ASSERT_GT(sub.numlines, 0u);
			ASSERT_GE(sub.firstline, segs);
			ASSERT_LE(sub.firstline + sub.numlines, segs + level.segs.Size());
		}
		for (const Seg &seg : level.segs)
		{
			if (seg.linedef == nullptr) continue;
			ASSERT_GE(seg.linedef, level.lines.Data());
			ASSERT_LT(seg.linedef, level.lines.Data() + level.lines.Size());
			ASSERT_TRUE(seg.sidedef == seg.linedef->sidedef[0] || seg.sidedef == seg.linedef->sidedef[1]);
			ASSERT_NE(seg.sidedef, nullptr);
		}
		for (const BspNode &node : level.nodes)
		{
			for (const void *child : node.children)
			{
				if (BspNode::IsSubsector(child))
				{
					const Subsector *sub = BspNode::ToSubsector(child);
					ASSERT_GE(sub, level.subsectors.Data());
					ASSERT_LT(sub, level.subsectors.Data() + level.subsectors.Size());
				}
				else
				{
					const BspNode *n = static_cast<const BspNode *>(child);
					ASSERT_GE(n, level.nodes.Data());
					ASSERT_LT(n, level.nodes.Data() + level.nodes.Size());
				}
			}
		}
	}

	// freedoom2's MAP01 without its node lumps, as a one-map PWAD in `dir`.
	std::string StrippedMap01(const testsupport::TempDir &dir)
	{
		std::unique_ptr<FileSys::FResourceFile> file(
		    FileSys::FResourceFile::OpenResourceFile(DataPath("freedoom2.wad").c_str(), true));
		if (file == nullptr) return std::string();
		uint32_t label = 0;
		while (label < file->EntryCount && strcasecmp(file->Entries[label].FileName, "MAP01") != 0)
			label++;
		std::vector<testsupport::WadLump> lumps = {{"MAP01", {}}};
		for (const char *name : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS"})
		{
			FileData data = file->Read(uint32_t(MapLump(file.get(), label, name)));
			const uint8_t *bytes = static_cast<const uint8_t *>(data.data());
			lumps.push_back({name, std::vector<uint8_t>(bytes, bytes + data.size())});
		}
		return dir.File("map01.wad", testsupport::BuildWad(lumps));
	}

	bool HaveGlbsp()
	{
		return system("command -v glbsp >/dev/null 2>&1") == 0;
	}

	class FreedoomNodes : public NodesFixture
	{
	};
} // namespace

// The classic readers against an independent reading of the same lumps, on all 100 maps.
TEST_F(FreedoomNodes, EveryMapsClassicNodesLoad)
{
	int maps = 0;
	for (const char *wad : Wads)
	{
		const std::string path = DataPath(wad);
		TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
		sectiontest::WadMaps reference(path);
		std::unique_ptr<FileSys::FResourceFile> file(
		    FileSys::FResourceFile::OpenResourceFile(path.c_str(), true));
		ASSERT_NE(file, nullptr);
		for (const std::string &name : reference.MapNames())
		{
			SCOPED_TRACE(std::string(wad) + " " + name);
			FLevelLocals level;
			reference.Load(name, level);
			const unsigned segs = level.segs.Size(), subs = level.subsectors.Size(),
			               nodes = level.nodes.Size();
			std::vector<int> segLines;
			for (const Seg &seg : level.segs)
				segLines.push_back(seg.linedef != nullptr ? seg.linedef->Index() : -1);
			level.segs = TDynArray<Seg>();
			level.subsectors = TDynArray<Subsector>();
			level.nodes = TDynArray<BspNode>();

			uint32_t label = 0;
			while (label < file->EntryCount && strcasecmp(file->Entries[label].FileName, name.c_str()) != 0)
				label++;
			FileReader ss = file->GetEntryReader(MapLump(file.get(), label, "SSECTORS"));
			FileReader sg = file->GetEntryReader(MapLump(file.get(), label, "SEGS"));
			FileReader nd = file->GetEntryReader(MapLump(file.get(), label, "NODES"));
			MapLoader loader(&level);
			ASSERT_FALSE(MapLoader::NodesLumpIsWide(nd));
			ASSERT_TRUE(loader.LoadSubsectorsFrom(&ss, &sg, false) && loader.LoadNodesFrom(&ss, &nd, false) &&
			            loader.LoadSegsFrom(&sg, false))
			    << Printed();
			EXPECT_EQ(level.segs.Size(), segs);
			EXPECT_EQ(level.subsectors.Size(), subs);
			EXPECT_EQ(level.nodes.Size(), nodes);
			for (unsigned i = 0; i < level.segs.Size() && i < segLines.size(); i++)
				ASSERT_EQ(level.segs[i].linedef->Index(), segLines[i]) << "seg " << i;
			ExpectBspInvariants(level);
			maps++;
		}
	}
	EXPECT_EQ(maps, 100);
	EXPECT_EQ(Printed().find("rebuilt"), std::string::npos) << Printed();
}

// glbsp writes GL nodes for MAP01 without its stock nodes; each version loads from the ".gwa"
// with every side covered (no "missing segs") and closed subsectors.
TEST_F(FreedoomNodes, GlbspCompanionsLoadInEveryVersion)
{
	TARVEX_REQUIRE(std::filesystem::exists(DataPath("freedoom2.wad")), "freedoom2.wad is missing");
	TARVEX_REQUIRE(HaveGlbsp(), "glbsp is not installed");
	testsupport::TempDir dir;
	const std::string wad = StrippedMap01(dir);
	ASSERT_FALSE(wad.empty());
	sectiontest::WadMaps reference(wad);

	for (int version : {2, 3, 5})
	{
		SCOPED_TRACE(version);
		const std::string gwa = dir.Path.string() + "/map01.gwa";
		std::filesystem::remove(gwa);
		const std::string command =
		    "glbsp -q -xp -v" + std::to_string(version) + " '" + wad + "' -o '" + gwa + "' >/dev/null 2>&1";
		ASSERT_EQ(system(command.c_str()), 0);

		FLevelLocals level;
		reference.Load("MAP01", level);
		level.segs = TDynArray<Seg>();
		level.subsectors = TDynArray<Subsector>();
		level.nodes = TDynArray<BspNode>();
		MapLoader loader(&level);
		FOpenedMap map;
		memcpy(map.MapLumps[MAPLUMP_LABEL].Name, "MAP01", 5);
		map.resource = FileSys::FResourceFile::OpenResourceFile(gwa.c_str(), true);
		ASSERT_NE(map.resource, nullptr);
		Printed().clear();
		ASSERT_TRUE(loader.LoadGLNodes(&map)) << Printed();
		EXPECT_EQ(Printed(), "");
		EXPECT_GT(level.nodes.Size(), 0u);
		EXPECT_EQ(loader.CountMissingSegs(), 0);
		EXPECT_TRUE(loader.NodesAreGLCompatible());
		ExpectBspInvariants(level);
	}
}

// A map in the lump directory finds its GL nodes in the ".gwa" beside its WAD, through the opened
// map the driver hands over.
TEST_F(FreedoomNodes, GwaBesideTheMountedWadIsFound)
{
	TARVEX_REQUIRE(std::filesystem::exists(DataPath("freedoom2.wad")), "freedoom2.wad is missing");
	TARVEX_REQUIRE(HaveGlbsp(), "glbsp is not installed");
	testsupport::TempDir dir;
	const std::string wad = StrippedMap01(dir);
	ASSERT_FALSE(wad.empty());
	const std::string gwa = dir.Path.string() + "/map01.gwa";
	ASSERT_EQ(system(("glbsp -q -xp -v5 '" + wad + "' -o '" + gwa + "' >/dev/null 2>&1").c_str()), 0);

	ASSERT_TRUE(fileSystem.InitializeSingleFile(wad.c_str()));
	std::unique_ptr<FOpenedMap> map = OpenMapData("MAP01", true);
	ASSERT_NE(map, nullptr);
	EXPECT_TRUE(map->InWad);
	FLevelLocals level;
	sectiontest::WadMaps(wad).Load("MAP01", level);
	level.segs = TDynArray<Seg>();
	level.subsectors = TDynArray<Subsector>();
	level.nodes = TDynArray<BspNode>();
	MapLoader loader(&level);
	const bool loaded = loader.LoadGLNodes(map.get());
	map.reset();
	fileSystem.Clear();
	ASSERT_TRUE(loaded) << Printed();
	EXPECT_EQ(loader.CountMissingSegs(), 0);
	ExpectBspInvariants(level);
}
