// The node cache through the load driver, as a level change uses it: with `gennodes` on and no
// minimum build time the built nodes are cached, and the next load of the same map reads them
// back instead of building again.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <filesystem>

#include "framework/console/cvars.h"
#include "simulation/maploading/compatibility.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/maploading/mapdata.h"
#include "maptest_helpers.h"
#include "testfiles.h"

EXTERN_CVAR(Bool, gennodes);
EXTERN_CVAR(Float, gl_cachetime);

namespace
{
	// A game session whose cache folder is a temporary one.
	class FCacheSession : public FNullGameSessionService
	{
	public:
		explicit FCacheSession(std::string folder) : Folder(std::move(folder)) {}
		FString CachePath(bool create) override
		{
			if (create) std::filesystem::create_directories(Folder);
			return FString(Folder.c_str());
		}
		std::string Folder;
	};

	size_t CountCacheFiles(const std::filesystem::path &folder)
	{
		size_t count = 0;
		if (!std::filesystem::exists(folder)) return 0;
		for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
			count += entry.path().extension() == ".skc";
		return count;
	}
} // namespace

TEST(NodeCacheThroughTheDriver, BuiltNodesAreCachedAndTheReloadReadsThem)
{
	const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
	maptest::EnsureCVars();
	maptest::Mount({path});
	// An entry another test left for this map could force a rebuild on the reload.
	CompatibilityTable.Clear();
	testsupport::TempDir temp;
	FCacheSession session((temp.Path / "cache").string());
	GameSessionService.Install(&session);
	const int oldDeveloper = DeveloperLevel;
	DeveloperLevel = 3;
	*gennodes = true;
	*gl_cachetime = 0;

	FLevelLocals level;
	level.MapName = "MAP01";
	{
		maptest::PrintCapture capture;
		level.SetupLevel(0, true);
		EXPECT_NE(capture.Output().find("BSP generation took "), std::string::npos) << capture.Output();
		EXPECT_NE(capture.Output().find("Caching nodes\n"), std::string::npos) << capture.Output();
	}
	const unsigned builtSegs = level.segs.Size();
	EXPECT_EQ(CountCacheFiles(temp.Path / "cache"), 1u);

	// The stock nodes are kept for the game; the render BSP comes from the cache.
	*gennodes = false;
	{
		maptest::PrintCapture capture;
		level.SetupLevel(0, true);
		EXPECT_EQ(capture.Output().find("BSP generation took "), std::string::npos) << capture.Output();
	}
	EXPECT_EQ(level.segs.Size(), builtSegs);
	EXPECT_GT(level.gameNodes.Size(), 0u);

	*gl_cachetime = 0.6f;
	DeveloperLevel = oldDeveloper;
	GameSessionService.Install(nullptr);
	level.FreeLevel(true);
}
