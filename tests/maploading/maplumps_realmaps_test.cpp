// The binary readers on every Freedoom and FreeDM map: each loads without an error, and the
// records it leaves refer only to what exists.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "framework/filesystem/filesystem.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"

namespace
{
	std::string Printed;

	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// This compares addresses only, so it does not prove that p sits on a record boundary. An
	// empty array contains no p, since its range has no length.
	template <class T> bool InArray(const TDynArray<T> &array, const T *p)
	{
		return p >= array.Data() && p < array.Data() + array.Size();
	}
} // namespace

TEST(MapLumpsRealMaps, EveryMapLoadsWithItsReferencesInRange)
{
	// The files are looked for in a loop of their own, before the print hook is installed and
	// before one of them is opened.
	for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
	{
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + wad;
		TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
	}
	PrintStringFunc oldhook = SetPrintStringHook(Capture);
	int maps = 0;
	for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
	{
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + wad;
		TDynArray<FString> files;
		files.Push(FString(path.c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));
		// A map's label is the lump before its THINGS.
		for (int lump = 1; lump < int(fileSystem.NumEntries); lump++)
		{
			// The search starts at lump 1 so that lump - 1, the label, is a valid number even for
			// the first hit.
			if (!fileSystem.CheckLumpName(lump, "THINGS")) continue;
			const std::string name = fileSystem.GetShortName(lump - 1);
			std::unique_ptr<FOpenedMap> map = OpenMapData(name.c_str(), true);
			ASSERT_NE(map, nullptr) << wad << " " << name;
			maps++;

			FLevelLocals level;
			level.maptype = map->HasBehavior ? MAPTYPE_HEXEN : MAPTYPE_DOOM;
			MapLoader loader(&level);
			MissingTextureTracker missing;
			// Text from the map before must go, or the searches below would blame this map for it.
			Printed.clear();
			// Lines refer to vertexes and sidedefs refer to sectors, so those two come first; the
			// lines are finished once their sides are filled in.
			loader.LoadVertexes(map.get());
			loader.LoadSectors(map.get(), missing);
			if (map->HasBehavior)
				loader.LoadHexenLineDefs(map.get());
			else
				loader.LoadLineDefs(map.get());
			loader.LoadSideDefs(map.get(), missing);
			loader.FinishLoadingLineDefs();
			if (map->HasBehavior)
				loader.LoadHexenThings(map.get());
			else
				loader.LoadThings(map.get());

			const std::string where = std::string(wad) + " " + name;
			// Without a texture manager every name is unknown; nothing else may be repaired.
			EXPECT_EQ(Printed.find("has a bad"), std::string::npos) << where << Printed;
			// This catches both "has no first side" and "has no front sector", as the search above
			// catches bad sidedefs and bad sectors.
			EXPECT_EQ(Printed.find("has no"), std::string::npos) << where << Printed;
			// The divisors are record sizes in bytes: 4 for two 16-bit coordinates, 26 for a
			// sector, 10 for a thing of five 16-bit numbers.
			EXPECT_EQ(level.vertexes.Size(), unsigned(map->Size(MAPLUMP_VERTEXES) / 4)) << where;
			EXPECT_EQ(level.sectors.Size(), unsigned(map->Size(MAPLUMP_SECTORS) / 26)) << where;
			EXPECT_EQ(loader.mapThings.Size(), unsigned(map->Size(MAPLUMP_THINGS) / 10)) << where;
			// No exact count here, because zero-length lines are removed while loading and the
			// lump may hold more records than remain.
			EXPECT_GT(level.lines.Size(), 0u) << where;
			for (const Line &line : level.lines)
			{
				ASSERT_TRUE(InArray(level.vertexes, line.v1) && InArray(level.vertexes, line.v2)) << where;
				ASSERT_TRUE(InArray(level.sides, line.sidedef[0])) << where;
				ASSERT_TRUE(line.sidedef[1] == nullptr || InArray(level.sides, line.sidedef[1])) << where;
				ASSERT_TRUE(InArray(level.sectors, line.frontsector)) << where;
				EXPECT_EQ(line.sidedef[1] != nullptr, line.backsector != nullptr) << where;
			}
			for (const Side &side : level.sides)
			{
				ASSERT_TRUE(InArray(level.sectors, side.sector)) << where;
				// This must end the test on failure, since the next check reads through
				// side.linedef.
				ASSERT_TRUE(InArray(level.lines, side.linedef)) << where;
				EXPECT_TRUE(side.linedef->sidedef[0] == &side || side.linedef->sidedef[1] == &side) << where;
			}
		}
	}
	SetPrintStringHook(oldhook);
	// The fixed total keeps the test from passing when the search finds too few maps or none.
	EXPECT_EQ(maps, 100);
}
