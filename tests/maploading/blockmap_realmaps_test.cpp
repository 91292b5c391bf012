// The blockmap on every Freedoom and FreeDM map: the maps' own BLOCKMAP lumps pass the check,
// and a built blockmap lists every line in every block the line runs through.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <filesystem>

#include "simulation/maploading/blockmap.h"
#include "framework/filesystem/filesystem.h"
#include "linelevel.h"
#include "simulation/maploading/mapdata.h"

namespace
{
	// The vertices and lines of a binary map, read straight from its lumps (every line given sector
	// 0 on its front: the blockmap looks only at the geometry).
	void ReadGeometry(FOpenedMap &map, FLevelLocals &level)
	{
		const FileData verts = map.Read(MAPLUMP_VERTEXES), lines = map.Read(MAPLUMP_LINEDEFS);
		const size_t linesize = map.HasBehavior ? 16 : 14;
		std::vector<DVector2> v;
		for (size_t i = 0; i + 4 <= verts.size(); i += 4)
		{
			const uint8_t *p = verts.bytes() + i;
			v.push_back({double(int16_t(p[0] | p[1] << 8)), double(int16_t(p[2] | p[3] << 8))});
		}
		std::vector<linelevel::LineDesc> l;
		for (size_t i = 0; i + linesize <= lines.size(); i += linesize)
		{
			const uint8_t *p = lines.bytes() + i;
			l.push_back({p[0] | p[1] << 8, p[2] | p[3] << 8, 0});
		}
		linelevel::Build(level, v, 1, l);
	}

	// Every map label the three WADs can hold.
	std::vector<std::string> MapLabels()
	{
		std::vector<std::string> maps;
		for (int e = 1; e <= 4; e++)
			for (int m = 1; m <= 9; m++)
				maps.push_back("E" + std::to_string(e) + "M" + std::to_string(m));
		for (int m = 1; m <= 32; m++)
			maps.push_back((m < 10 ? "MAP0" : "MAP") + std::to_string(m));
		return maps;
	}
} // namespace

TEST(BlockMapRealMaps, StockLumpsPassAndBuiltBlockmapsCoverEveryLine)
{
	int maps = 0;
	for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
	{
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + wad;
		TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
		TDynArray<FString> files;
		files.Push(FString(path.c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));
		for (const std::string &name : MapLabels())
		{
			std::unique_ptr<FOpenedMap> map = OpenMapData(name.c_str(), true);
			if (map == nullptr) continue;
			maps++;
			FLevelLocals level;
			ReadGeometry(*map, level);
			MapLoader loader(&level);

			const FileData lump = map->Read(MAPLUMP_BLOCKMAP);
			TDynArray<int32_t> words;
			ConvertBlockMapLump(lump.bytes(), lump.size(), words);
			EXPECT_TRUE(VerifyBlockMap(&words[0], int(words.Size()), int(level.lines.Size())))
			    << wad << " " << name;

			loader.CreateBlockMap();
			const TDynArray<int32_t> &built = level.blockmapLump;
			ASSERT_TRUE(VerifyBlockMap(&built[0], int(built.Size()), int(level.lines.Size()))) << name;
			const int ox = built[0], oy = built[1], width = built[2];
			// Every block holding a point strictly inside a line lists that line.
			for (unsigned i = 0; i < level.lines.Size(); i++)
			{
				const Line &line = level.lines[i];
				for (int step = 0; step < 64; step++)
				{
					const double t = (step + 0.5) / 64;
					const double fx = (line.v1->fX() + line.delta.X * t - ox) / 128;
					const double fy = (line.v1->fY() + line.delta.Y * t - oy) / 128;
					if (std::abs(fx - std::round(fx)) < 0.01 || std::abs(fy - std::round(fy)) < 0.01)
						continue;
					int32_t at = built[4 + int(fx) + int(fy) * width] + 1;
					while (built[at] != -1 && built[at] != int32_t(i))
						at++;
					ASSERT_EQ(built[at], int32_t(i)) << wad << " " << name << " line " << i;
				}
			}
		}
	}
	EXPECT_EQ(maps, 100);
}
