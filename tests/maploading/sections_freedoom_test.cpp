// The steps after the nodes on every Freedoom and FreeDM map, with the nodes the maps ship:
// miniseg repair, sections and render information, checked for the invariants the renderers
// rely on.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <chrono>
#include <filesystem>

#include "simulation/maploading/maploader.h"
#include "sectionchecks.h"
#include "stocknodes.h"
#include "testlevel.h"

using namespace sectiontest;

// Loads each map of the WADs that are present, runs miniseg repair, CreateSections and
// InitRenderInfo on it in that order, and hands the level to CheckSections and CheckRenderInfo. An
// absent WAD is skipped, but the closing count of 100 covers all three together. A level is made
// afresh for each map, so nothing carries over.
TEST(SectionsOnFreedoomMaps, EveryMapsStockNodesGiveSoundSectionsAndRenderInfo)
{
	int maps = 0;
	double seconds = 0;
	for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
	{
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + wad;
		if (!std::filesystem::exists(path)) continue;
		WadMaps file(path);
		ASSERT_TRUE(file.IsOpen()) << path;
		for (const std::string &map : file.MapNames())
		{
			FLevelLocals level;
			file.Load(map, level);
			// Created after Load, so the counts below see only what the steps and the dump print.
			PrintCapture capture;
			const auto start = std::chrono::steady_clock::now();
			MapLoader loader(&level);
			loader.LinkUnpairedMinisegs();
			loader.FillHoles();
			level.CreateSections();
			loader.InitRenderInfo();
			// Only the four steps are timed; loading, dumping and checking stay outside.
			seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
			level.PrintSections();
			EXPECT_EQ(capture.Count("Warning: Sector"), 0) << wad << " " << map;
			const std::string counts = std::to_string(level.sectors.Size()) + " sectors, " +
			                           std::to_string(level.subsectors.Size()) + " subsectors, " +
			                           std::to_string(level.sections.allSections.Size()) + " sections\n\n";
			// PrintSections must close with these totals, as the last output captured.
			EXPECT_EQ(capture.Lines().back().second, counts) << wad << " " << map;
			CheckSections(level, map);
			CheckRenderInfo(level, map);
			maps++;
		}
	}
	TARVEX_REQUIRE(maps > 0, "no Freedoom WADs in " TARVEX_TEST_DATA_DIR);
	EXPECT_EQ(maps, 100);
	RecordProperty("seconds", std::to_string(seconds));
	printf("sections and render information of %d maps: %.3f s\n", maps, seconds);
}
