// The fixture of the actor-core tests: Freedoom's MAP01 without its things, the fixture classes
// of spawntest.h compiled beside the base archive, and actors spawned at the first sector's
// centre.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "maptest_helpers.h"
#include "skipunlessci.h"
#include "spawntest.h"

class FMap01Actors : public ::testing::Test
{
protected:
	void SetUp() override
	{
		spawntest::EnsureGame();
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
		maptest::Mount({path});
		static spawntest::FCapturingSpawner none;
		MapThingService.Install(&none);
		Level.MapName = "MAP01";
		Level.SetupLevel(0, true);
		Centre = Level.sectors[0].centerspot;
	}
	void TearDown() override
	{
		Level.FreeLevel(true);
		spawntest::ReleaseGame();
	}

	AActor *Make(const char *cls = "SpawnMonster")
	{
		PClassInfo *type = PClassInfo::FindClass(cls);
		EXPECT_NE(type, nullptr) << cls;
		return AActor::Spawn(&Level, type, DVector3(Centre.X, Centre.Y, 0), false);
	}

	FLevelLocals Level;
	DVector2 Centre;
};
