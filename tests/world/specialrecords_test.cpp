// Hostile special calls: a seeded stream of records (special, arguments, line, activator, tics
// to run) on a row of rooms with a sloped floor, a sloped ceiling and a sector without lines,
// through the dispatch and through line activation. Every plane must stay finite; the sanitizer
// builds run the same stream for undefined behaviour.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "simulation/records/actor.h"
#include "simulation/world/lineactivation.h"
#include "simulation/records/player.h"
#include "worldtest_helpers.h"

namespace
{
	// A small generator of its own, so the stream is the same everywhere.
	struct Stream
	{
		uint64_t State;
		uint32_t Next()
		{
			State = State * 6364136223846793005ull + 1442695040888963407ull;
			return uint32_t(State >> 33);
		}
		int Pick(int n) { return int(Next() % uint32_t(n)); }
	};

	std::string SlopedRooms()
	{
		std::string text = worldtest::RowMap(
		    {{128, 0, 128, 1, 160}, {128, 0, 128, 2, 160}, {128, 0, 128, 2, 160}, {128, -32, 64, 4, 160}});
		// The second room's floor and the third room's ceiling slope along x.
		auto slope = [&](int which, const char *keys)
		{
			size_t at = 0;
			for (int i = 0; i <= which; i++)
				at = text.find("sector {", at) + 1;
			text.insert(at - 1 + std::string("sector {").size(), keys);
		};
		slope(1, " floorplane_a = 0.1; floorplane_b = 0.0; floorplane_c = 1.0; floorplane_d = -10.0;");
		slope(2,
		      " ceilingplane_a = 0.1; ceilingplane_b = 0.0; ceilingplane_c = -1.0; ceilingplane_d = 80.0;");
		text += "sector { heightfloor = 0; heightceiling = 64; id = 3; texturefloor = \"FLAT\"; "
		        "textureceiling = \"FLAT\"; }\n";
		return text;
	}

	bool Finite(const Sector &s)
	{
		return std::isfinite(s.floorplane.D) && std::isfinite(s.ceilingplane.D) &&
		       std::isfinite(s.GetPlaneTexZ(SECTOR_FLOOR)) && std::isfinite(s.GetPlaneTexZ(SECTOR_CEILING));
	}
} // namespace

namespace
{
	// Runs `records` records of the stream seeded with `seed` on a fresh load; the number of
	// calls that took effect.
	int RunStream(uint64_t seed, int records)
	{
		int started = 0;
		worldtest::LoadedMap map(SlopedRooms());
		EXPECT_EQ(map->sectors.Size(), 5u);
		EXPECT_EQ(map.sector(4).linecount, 0) << "the last sector has no lines";
		EXPECT_TRUE(map.sector(1).floorplane.isSlope());
		EXPECT_TRUE(map.sector(2).ceilingplane.isSlope());
		auto *player = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
		player->Release();
		player->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		player->player = &players[0];

		std::vector<int> specials;
		for (int i = 0; i < NUM_LINE_SPECIALS; i++)
			if (LineSpecials[i] != LineSpecials[0]) specials.push_back(i);
		EXPECT_GT(specials.size(), 90u);
		const int32_t values[] = {0,   1,   2,   3,    4,  7,  8,    16,        24,       64,
		                          128, 255, 256, 1000, -1, -8, -128, INT32_MIN, INT32_MAX};
		Stream stream{seed};
		for (int record = 0; record < records; record++)
		{
			const int special = specials[stream.Pick(int(specials.size()))];
			int32_t args[5];
			args[0] = stream.Pick(4) == 0 ? values[stream.Pick(19)] : stream.Pick(6) - 1; // tags -1..4
			for (int a = 1; a < 5; a++)
				args[a] = stream.Pick(3) == 0 ? int32_t(stream.Next()) : values[stream.Pick(19)];
			Line *line = stream.Pick(3) == 0 ? nullptr : &map->lines[stream.Pick(int(map->lines.Size()))];
			AActor *activator = stream.Pick(2) == 0 ? nullptr : player;
			SCOPED_TRACE("record " + std::to_string(record) + " special " + std::to_string(special));
			if (line != nullptr && stream.Pick(2) == 0)
			{
				line->special = special;
				for (int a = 0; a < 5; a++)
					line->args[a] = args[a];
				line->activation = 1u << stream.Pick(11);
				line->flags |= ML_REPEAT_SPECIAL;
				started += line->Activate(activator, stream.Pick(2), int(1u << stream.Pick(11)));
			}
			else
			{
				started += ExecuteSpecial(map.get(), special, line, activator, stream.Pick(2) == 0, args[0],
				                          args[1], args[2], args[3], args[4]) != 0;
			}
			const int tics = stream.Pick(8);
			for (int t = 0; t < tics; t++)
			{
				map.Tick();
				for (const Sector &s : map->sectors)
					if (!Finite(s))
					{
						ADD_FAILURE() << "sector " << s.Index() << " after record " << record;
						delete player;
						return started;
					}
			}
		}
		map.Tick(2000);
		for (const Sector &s : map->sectors)
			EXPECT_TRUE(Finite(s)) << "sector " << s.Index();
		delete player;
		return started;
	}
} // namespace

TEST(SpecialRecords, StreamsOfHostileCallsLeaveEveryPlaneFinite)
{
	for (uint64_t seed : {1ull, 2ull, 3ull, 20261228ull})
	{
		SCOPED_TRACE("seed " + std::to_string(seed));
		EXPECT_GT(RunStream(seed, 5000), 150) << "the stream should start a fair share of its calls";
	}
}
