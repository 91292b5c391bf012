// Every map of freedoom1.wad, freedoom2.wad and freedm.wad loaded the way a level change loads
// it (SetupLevel, OpenMapData, LoadLevel), with the geometry invariants checked on each.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <filesystem>

#include "framework/utility/engineerrors.h"
#include "simulation/maploading/mapdata.h"
#include "maplabels.h"
#include "maptest_helpers.h"

namespace
{
	struct RealWad
	{
		const char *File;
		// The number of map labels the WAD must yield once mounted.
		int Maps;
	};

	class RealMaps : public ::testing::TestWithParam<RealWad>
	{
	};

	TEST_P(RealMaps, EveryMapLoadsWithItsInvariants)
	{
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + GetParam().File;
		TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
		maptest::EnsureCVars();
		maptest::Mount({path});
		const std::vector<std::string> labels = maptest::MountedMapLabels();
		// A wrong count is reported without ending the test, so the maps that were found are still
		// loaded and checked.
		EXPECT_EQ(int(labels.size()), GetParam().Maps);

		// One level serves every map of the WAD, so each SetupLevel after the first starts from an
		// object that has already been used, possibly by a load that failed.
		FLevelLocals level;
		for (const std::string &label : labels)
		{
			level.MapName = label.c_str();
			try
			{
				level.SetupLevel(0, true);
			}
			catch (const CRecoverableError &err)
			{
				// The failure is recorded under the map's label and the loop moves on, so one bad
				// map does not hide the results of the others. The checks below are skipped for
				// it.
				ADD_FAILURE() << label << ": " << err.what();
				continue;
			}
			EXPECT_EQ(level.maptype, MAPTYPE_DOOM) << label;
			EXPECT_GT(level.lines.Size(), 0u) << label;
			EXPECT_GT(level.subsectors.Size(), 0u) << label;
			EXPECT_GT(level.nodes.Size(), 0u) << label;
			maptest::ExpectLevelInvariants(level, std::string(GetParam().File) + " " + label);
		}
		level.FreeLevel(true);
	}

	INSTANTIATE_TEST_SUITE_P(Freedoom, RealMaps,
	                         ::testing::Values(RealWad{"freedoom1.wad", 36}, RealWad{"freedoom2.wad", 32},
	                                           RealWad{"freedm.wad", 32}),
	                         [](const auto &info)
	                         {
		                         // Test names cannot contain a dot, so the name is cut at the
		                         // first one: "freedoom1.wad" becomes "freedoom1".
		                         std::string name = info.param.File;
		                         return name.substr(0, name.find('.'));
	                         });

	TEST(SetupLevel, AMissingMapIsARecoverableErrorAndLeavesTheLevelEmpty)
	{
		testsupport::TempDir dir;
		// The archive is valid but holds a single lump that is no map label, so the failure comes
		// from the map lookup and not from mounting.
		maptest::Mount({dir.File("empty.wad", testsupport::BuildWad({{"PLAYPAL", maptest::Bytes("x")}}))});
		FLevelLocals level;
		level.MapName = "MAP07";
		try
		{
			level.SetupLevel(0, true);
			// Reached only if nothing was thrown. It does not stop the test, so the state of the
			// level is still checked below.
			ADD_FAILURE() << "no error";
		}
		catch (const CRecoverableError &err)
		{
			EXPECT_STREQ(err.what(), "Unable to open map 'MAP07'\n");
		}
		EXPECT_EQ(level.lines.Size(), 0u);
		EXPECT_EQ(level.maptype, MAPTYPE_UNKNOWN);
	}
} // namespace
