// Movers on Freedoom: Phase 2's MAP01, lines triggered by a player on a fresh load and the
// heights checked against the numbers Doom's rules give for the map's own sectors; every mover
// line of MAP01 at once against a recorded digest; every map's movers coming to rest.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "simulation/records/actor.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/world/lineactivation.h"
#include "simulation/records/player.h"
#include "simulation/world/linespecials.h"
#include "skipunlessci.h"
#include "freedoommaps.h"
#include "worldtest_helpers.h"
#include "maplabels.h"
#include "game/netcommands.h"
#include "simulation/maploading/xlat.h"
#include "enginestart.h"

namespace
{
	class FreedoomMap01 : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
			const std::string wad = (data / "freedoom2.wad").string();
			TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad not downloaded");
			// The map asks no game definitions of the level.
			Engine.StartLevelServices(nullptr);
			ASSERT_TRUE(Engine.Mount({wad}));
			ClearLineTranslators();
			level.MapName = "MAP01";
			maptest::PrintCapture capture;
			level.SetupLevel(0, true);
			ASSERT_EQ(level.maptype, MAPTYPE_DOOM) << capture.Output();
		}
		void TearDown() override
		{
			level.Thinkers.DestroyAllThinkers(false);
			level.FreeLevel(true);
			GC::FullGC();
			Engine.Stop();
		}

		// A player triggers the line the way its activation asks for: using or crossing it.
		int Activate(int linenum)
		{
			Line &line = level.lines[linenum];
			auto *player = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
			player->Release();
			player->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			player->player = &players[0];
			const int how = (line.activation & SPAC_Use) ? SPAC_Use : SPAC_Cross;
			const bool done = line.Activate(player, 0, how);
			delete player;
			return done;
		}
		void Tick(int tics)
		{
			for (int i = 0; i < tics; i++)
				level.Thinkers.RunThinkers(&level);
		}

		FLevelLocals level;
		testsupport::FEngineStart Engine;
	};
} // namespace

TEST_F(FreedoomMap01, Line165OpensSector27In12TicsAndClosesAfter150)
{
	Sector &door = level.sectors[27];
	ASSERT_EQ(level.lines[165].backsector, &door);
	EXPECT_EQ(worldtest::CeilingZ(door), -64);
	ASSERT_EQ(Activate(165), 1) << "special " << level.lines[165].special;
	Tick(11);
	EXPECT_LT(worldtest::CeilingZ(door), 28);
	Tick(1);
	EXPECT_EQ(worldtest::CeilingZ(door), 28);
	Tick(150);
	EXPECT_EQ(worldtest::CeilingZ(door), 28);
	Tick(1);
	EXPECT_LT(worldtest::CeilingZ(door), 28);
	Tick(12);
	EXPECT_EQ(worldtest::CeilingZ(door), -64);
	EXPECT_EQ(door.ceilingdata, nullptr);
}

TEST_F(FreedoomMap01, Line498LowersSector34ToMinus64)
{
	Sector &sector = level.sectors[34];
	// Floor_LowerToHighest at 1 unit a tic from -40 to the highest neighbour floor, -64.
	EXPECT_EQ(worldtest::FloorZ(sector), -40);
	ASSERT_EQ(Activate(498), 1) << "special " << level.lines[498].special;
	Tick(23);
	EXPECT_EQ(worldtest::FloorZ(sector), -63);
	Tick(1);
	EXPECT_EQ(worldtest::FloorZ(sector), -64);
	EXPECT_EQ(sector.floordata, nullptr);
}

TEST_F(FreedoomMap01, Line480LowersSector114ToMinus64AndBack)
{
	// A fast lift: 8 units a tic from 96 down to the lowest neighbour floor, -64, in 20 tics,
	// 105 tics of waiting, 20 tics back up.
	Sector &lift = level.sectors[114];
	EXPECT_EQ(worldtest::FloorZ(lift), 96);
	ASSERT_EQ(Activate(480), 1) << "special " << level.lines[480].special;
	Tick(20);
	EXPECT_EQ(worldtest::FloorZ(lift), -64);
	Tick(105);
	EXPECT_EQ(worldtest::FloorZ(lift), -64);
	Tick(1);
	EXPECT_EQ(worldtest::FloorZ(lift), -56);
	Tick(19);
	EXPECT_EQ(worldtest::FloorZ(lift), 96);
	EXPECT_EQ(lift.floordata, nullptr);
}

namespace
{
	// Every line special of the loaded map started at once, then `tics` tics: the planes as text.
	std::string RunEveryLine(FLevelLocals &level, int tics)
	{
		for (Line &line : level.lines)
			if (line.special != 0)
				ExecuteSpecial(&level, line.special, &line, nullptr, false, line.args[0], line.args[1],
				               line.args[2], line.args[3], line.args[4]);
		std::string digest;
		for (int i = 0; i < tics; i++)
		{
			level.Thinkers.RunThinkers(&level);
			if (i % 100 == 99)
				for (const Sector &s : level.sectors)
					digest += std::to_string(s.floorplane.D) + "/" + std::to_string(s.ceilingplane.D) + " ";
		}
		return digest;
	}
} // namespace

namespace
{
	uint64_t Fnv1a(const std::string &text)
	{
		uint64_t hash = 0xcbf29ce484222325ull;
		for (unsigned char c : text)
			hash = (hash ^ c) * 0x100000001b3ull;
		return hash;
	}
} // namespace

// The recorded value catches a change of any plane's path, not whether the path is right; the
// tests above and the Doom-rule comparison of every line say that.
TEST_F(FreedoomMap01, EveryMoverLineStartedRunsTheSameTwiceAndAsRecorded)
{
	const std::string first = RunEveryLine(level, 2000);
	EXPECT_EQ(Fnv1a(first), 0xdee6d37d2b3a5b9full);
	for (const Sector &s : level.sectors)
	{
		EXPECT_TRUE(std::isfinite(s.floorplane.D) && std::isfinite(s.ceilingplane.D)) << s.Index();
		EXPECT_TRUE(std::isfinite(s.GetPlaneTexZ(SECTOR_FLOOR)) &&
		            std::isfinite(s.GetPlaneTexZ(SECTOR_CEILING)));
	}
	level.Thinkers.DestroyAllThinkers(false);
	level.FreeLevel(true);
	level.MapName = "MAP01";
	level.SetupLevel(0, true);
	EXPECT_EQ(RunEveryLine(level, 2000), first);
}

// Every map of the three Freedoom WADs with all its mover lines started at once: 3,000 tics
// later every plane is finite and every mover that is not perpetual has come to rest.
TEST(FreedoomMovers, EveryMapsMoversRunWithFinitePlanes)
{
	int maps = 0;
	worldtest::ForEachFreedoomMap(
	    maps,
	    [](const std::string &, const std::string &, const std::string &, FLevelLocals &level,
	       const std::string &)
	    {
		    RunEveryLine(level, 3000);
		    for (const Sector &s : level.sectors)
			    ASSERT_TRUE(std::isfinite(s.floorplane.D) && std::isfinite(s.ceilingplane.D)) << s.Index();
		    TThinkerIterator<DSectorEffect> it(&level);
		    while (DSectorEffect *effect = it.Next())
		    {
			    const bool perpetual =
			        (effect->IsKindOf(RUNTIME_CLASS(DCeiling)) &&
			         static_cast<DCeiling *>(effect)->m_Type == DCeiling::ceilCrushAndRaise) ||
			        (effect->IsKindOf(RUNTIME_CLASS(DPlat)) &&
			         (static_cast<DPlat *>(effect)->m_Type == DPlat::platPerpetualRaise ||
			          static_cast<DPlat *>(effect)->m_Status == DPlat::waiting));
			    EXPECT_TRUE(perpetual)
			        << effect->GetClass()->GetTypeName() << " in sector " << effect->m_Sector->Index();
		    }
	    });
	EXPECT_EQ(maps, 100);
}

// The console's special as the net-command dispatcher runs it: the door tagged 1 (sector 85)
// opens and rests with its ceiling's d at -84.
TEST_F(FreedoomMap01, TheSpecialNetCommandOpensTheDoorTaggedOne)
{
	FLevelLocals *old = CurrentLevel;
	CurrentLevel = &level;
	players[0].mo = nullptr;
	const Sector &door = level.sectors[85];
	ASSERT_EQ(door.ceilingplane.D, -152);
	// Door_Open (11), two arguments: tag 1, speed 16.
	const uint8_t command[] = {0, 11, 2, 0, 0, 0, 1, 0, 0, 0, 16};
	const uint8_t *stream = command;
	Net_ExecuteCommand(NetRunSpecial, &stream, command + sizeof(command), 0);
	CurrentLevel = old;
	EXPECT_NE(door.ceilingdata, nullptr);
	for (int tic = 0; tic < 60; tic++)
		level.Thinkers.RunThinkers(&level);
	EXPECT_EQ(door.ceilingdata, nullptr);
	EXPECT_EQ(door.ceilingplane.D, -84);
}
