// Sections and render information of every Freedoom and FreeDM map loaded the way a level change
// loads it, through the load driver and a texture service that knows the maps' texture names: no
// section-list warning, the dump's closing counts, the invariants the renderers rely on, and a
// digest of everything derived after the nodes, recorded so that work on the driver's speed
// cannot change what it derives unnoticed.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <filesystem>
#include <map>

#include "framework/utility/engineerrors.h"
#include "loaddigest.h"
#include "simulation/maploading/mapdata.h"
#include "maplabels.h"
#include "maptest_helpers.h"
#include "nametextures.h"
#include "sectionchecks.h"
#include "testlevel.h"

using namespace sectiontest;

namespace
{
	// "WAD MAP" to the digest of the level the driver derived from its stock nodes. A digest catches
	// change, not correctness: it was recorded from what the driver derived at the time, right or
	// wrong, and only the checks beside it say that a load is sound. A new digest needs a reason
	// the old derivation was wrong.
	const std::map<std::string, std::string> RecordedDigests = {
#include "loaddigests.inc"
	};
} // namespace

TEST(SectionsThroughTheLoadDriver, EveryFreedoomMapHasSoundSections)
{
	maptest::FNameTexturesInstalled textures;
	int maps = 0;
	// Sectors under the sky, and transparent doors among them (none may be).
	int outdoors = 0, skyDoors = 0;
	// Sectors one unit above all their neighbours that the lower textures on the neighbours' sides
	// keep from being transparent doors (MAP16's are under the sky too); with every texture the
	// null one they were doors.
	const std::pair<std::string, int> noDoors[] = {
	    {"freedoom1.wad E2M2", 269}, {"freedoom2.wad MAP16", 159}, {"freedoom2.wad MAP16", 161}};
	int candidates = 0;
	for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
	{
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + wad;
		if (!std::filesystem::exists(path)) continue;
		maptest::EnsureCVars();
		maptest::Mount({path});
		FLevelLocals level;
		for (const std::string &label : maptest::MountedMapLabels())
		{
			const std::string where = std::string(wad) + " " + label;
			level.MapName = label.c_str();
			PrintCapture capture;
			try
			{
				level.SetupLevel(0, true);
			}
			catch (const CRecoverableError &err)
			{
				ADD_FAILURE() << where << ": " << err.what();
				continue;
			}
			level.PrintSections();
			EXPECT_EQ(capture.Count("Warning: Sector"), 0) << where;
			EXPECT_EQ(capture.Lines().back().second,
			          std::to_string(level.sectors.Size()) + " sectors, " +
			              std::to_string(level.subsectors.Size()) + " subsectors, " +
			              std::to_string(level.sections.allSections.Size()) + " sections\n\n")
			    << where;
			CheckSections(level, where);
			CheckRenderInfo(level, where);
			for (const Sector &sector : level.sectors)
			{
				const bool sky = sector.GetTexture(SECTOR_CEILING).GetIndex() == maptest::FNameTextures::Sky;
				outdoors += sky;
				skyDoors += sky && sector.transparentDoor;
			}
			for (const auto &[map, sector] : noDoors)
			{
				if (map != where) continue;
				candidates++;
				EXPECT_FALSE(level.sectors[unsigned(sector)].transparentDoor)
				    << where << " sector " << sector;
			}
			const auto recorded = RecordedDigests.find(where);
			const std::string digest = loaddigest::DerivedLevelDigest(level);
			if (recorded == RecordedDigests.end())
				ADD_FAILURE() << "no digest recorded for " << where << ": {\"" << where << "\", \"" << digest
				              << "\"},";
			else
				EXPECT_EQ(digest, recorded->second) << where;
			maps++;
		}
		level.FreeLevel(true);
	}
	TARVEX_REQUIRE(maps > 0, "no Freedoom WADs in " TARVEX_TEST_DATA_DIR);
	EXPECT_EQ(maps, 100);
	EXPECT_GT(outdoors, 0);
	EXPECT_EQ(skyDoors, 0);
	EXPECT_EQ(candidates, 3);
}
