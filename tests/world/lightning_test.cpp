// Lightning on text maps: a flash beside a brighter sky sector, the indoor sectors' limits and
// fade, forced and stopped lightning, the classic Hexen map without lightning sectors, the
// temporary thunder, a flash saved mid-run into a fresh load, and saved levels of the wrong
// length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/world/lightning.h"
#include "framework/utility/random.h"
#include "nametextures.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/soundservice.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::Room;
using worldtest::RowMap;

namespace
{
	// The level flag bit that shows a flash in progress: set after the first tic of a forced flash
	// and clear again once the lights are back.
	constexpr uint32_t SwapSkies = 0x10000000;

	Room Lit(int light, int special = 0)
	{
		Room room;
		room.light = light;
		room.special = special;
		return room;
	}

	// Rooms 0 and 2 under the sky (250 and 100), 1 with indoor lightning 199, 3 plain, 4 with
	// indoor lightning 198.
	std::string FiveRooms()
	{
		// The tests address these rooms by index, so the order matters. Rooms 1, 2 and 4 share a
		// base light of 100, the value expected once a flash is over.
		return RowMap({Lit(250), Lit(100, 199), Lit(100), Lit(80), Lit(100, 198)});
	}

	// A sky ceiling is what exposes rooms 0 and 2 to a flash, since they have no lightning
	// special. Callers must keep an FNameTexturesInstalled alive, because the handle refers to its
	// sky texture.
	void UnderTheSky(LoadedMap &map, std::initializer_list<int> sectors)
	{
		for (int s : sectors)
			map.sector(s).SetTexture(SECTOR_CEILING, FTexHandle(maptest::FNameTextures::Sky));
	}

	int Lightnings(LoadedMap &map)
	{
		int count = 0;
		TThinkerIterator<DLightningThinker> it(map.get(), STAT_LIGHTNING);
		while (it.Next() != nullptr)
			count++;
		return count;
	}

	// Returns null when the level has no lightning, which LightningDigest relies on.
	DLightningThinker *Lightning(LoadedMap &map)
	{
		TThinkerIterator<DLightningThinker> it(map.get(), STAT_LIGHTNING);
		return it.Next();
	}

	struct FThunder : FNullSoundService
	{
		std::vector<std::string> Played;
		// Only id 7 has a name, matching the FSoundIndex(7) that the test hands to ForceLightning.
		const char *SoundName(int id) override { return id == 7 ? "thunder/once" : nullptr; }
		void StartUnattachedSound(const char *sound, int channel, int, double volume,
		                          double attenuation) override
		{
			// Thunder is heard at full volume without fading over distance. A wrong value fails
			// the test from inside the callback.
			EXPECT_EQ(channel, 0);
			EXPECT_EQ(volume, 1);
			EXPECT_EQ(attenuation, 0);
			Played.push_back(sound);
		}
	};

	struct FHexenGame : FNullGameSessionService
	{
		int GameType() override { return 4; }
	};

	// Puts the visible lights and the thinker's hidden counters into one string, so two levels can
	// be compared tic by tic. Without a thinker the string is shorter, so a lost thinker also
	// shows up as a difference.
	std::string LightningDigest(LoadedMap &map)
	{
		std::string text;
		for (const Sector &s : map->sectors)
			text += std::to_string(s.lightlevel) + " ";
		text += std::to_string(map->flags & SwapSkies) + " ";
		if (DLightningThinker *l = Lightning(map))
		{
			text += std::to_string(l->NextLightningFlash) + ":" + std::to_string(l->LightningFlashCount) +
			        ":" + std::to_string(l->Stopped) + ":";
			for (int16_t saved : l->LightningLightLevels)
				text += std::to_string(saved) + ",";
		}
		return text;
	}

	// Handles both saving and loading. The current light belongs to the sectors and not to the
	// thinker, so a flash in progress needs it carried over separately.
	void SerializeLights(FSerializer &arc, FLevelLocals &level)
	{
		if (!arc.BeginArray("lights")) return;
		for (Sector &s : level.sectors)
			arc(nullptr, s.lightlevel);
		arc.EndArray();
	}
} // namespace

TEST(Lightning, FlashKeepsABrighterSkySectorAndLimitsAndFadesTheIndoorSectors)
{
	maptest::FNameTexturesInstalled textures;
	LoadedMap map(FiveRooms());
	UnderTheSky(map, {0, 2});
	// Mode 0 leaves the thinker in place after the flash, so its saved levels can still be
	// inspected at the end.
	ForceLightning(map.get(), 0, FSoundIndex());
	std::vector<int> indoor;
	map.Tick();
	EXPECT_TRUE(map->flags & SwapSkies);
	// The flash level is random within 200 to 231, which is why room 0 at 250 is always the
	// brighter one.
	EXPECT_GE(map.sector(2).lightlevel, 200);
	EXPECT_LE(map.sector(2).lightlevel, 231);
	EXPECT_EQ(map.sector(4).lightlevel, 164) << "198 goes at most 64 above its own light";
	const int flashed = map.sector(2).lightlevel;
	// Room 1 returns to 100 only when the flash ends. The cap of 40 tics turns an endless flash
	// into a failed length check instead of a hang.
	for (int tic = 0; tic < 40 && map.sector(1).lightlevel != 100; tic++)
	{
		indoor.push_back(map.sector(1).lightlevel);
		EXPECT_EQ(map.sector(0).lightlevel, 250) << "the brighter sky sector keeps its light";
		EXPECT_EQ(map.sector(3).lightlevel, 80) << "an indoor sector without lightning is left alone";
		map.Tick();
	}
	ASSERT_GE(indoor.size(), 8u);
	ASSERT_LE(indoor.size(), 15u) << "a flash lasts 8 to 15 tics";
	// Special 199 adds 32 to the room's own 100, then loses 4 a tic down to 104: 132, 128 and so
	// on, reaching 104 at index 7. It stays there until the flash ends, so even the shortest flash
	// of 8 tics shows the whole fade.
	EXPECT_EQ(indoor[0], 132);
	for (size_t i = 1; i < indoor.size(); i++)
		EXPECT_EQ(indoor[i], std::max(indoor[i - 1] - 4, 104)) << "tic " << i;
	EXPECT_EQ(map.sector(1).lightlevel, 100);
	EXPECT_EQ(map.sector(2).lightlevel, 100);
	EXPECT_EQ(map.sector(4).lightlevel, 100);
	EXPECT_EQ(map.sector(0).lightlevel, 250);
	EXPECT_FALSE(map->flags & SwapSkies);
	EXPECT_GT(flashed, 100);
	// Once the flash is over, no sector may keep a remembered level.
	for (int16_t saved : Lightning(map)->LightningLightLevels)
		EXPECT_EQ(saved, DLightningThinker::NotLit);
}

TEST(Lightning, ForcedOnceFlashesOnceThenEndsAndStoppedNeverFlashes)
{
	FThunder thunder;
	SoundService.Install(&thunder);
	LoadedMap map(FiveRooms());
	ForceLightning(map.get(), 1, FSoundIndex(7));
	EXPECT_EQ(Lightnings(map), 1);
	int flashes = 0, previous = map.sector(1).lightlevel;
	for (int tic = 0; tic < 400; tic++)
	{
		map.Tick();
		// Fading only lowers the light, so a rise marks the start of a flash: 100 to 132 counts
		// once, the steps back down do not.
		if (map.sector(1).lightlevel > previous) flashes++;
		previous = map.sector(1).lightlevel;
	}
	EXPECT_EQ(flashes, 1);
	EXPECT_EQ(Lightnings(map), 0) << "destroyed at the first idle tic after the flash";
	EXPECT_EQ(thunder.Played, std::vector<std::string>{"thunder/once"})
	    << "the level has no thunder of its own";

	// Mode 2 is the stop request: with no lightning running, it must leave neither a thinker nor a
	// changed light.
	ForceLightning(map.get(), 2, FSoundIndex());
	map.Tick();
	EXPECT_EQ(Lightnings(map), 0);
	EXPECT_EQ(map.sector(1).lightlevel, 100);
	// The service points at a local object, so it is uninstalled before that object goes out of
	// scope.
	SoundService.Install(nullptr);
}

TEST(Lightning, ClassicHexenMapWithoutLightningSectorsDropsItsRequest)
{
	FHexenGame hexen;
	GameSessionService.Install(&hexen);
	{
		LoadedMap map(RowMap({Lit(100), Lit(120)}));
		map->flags2 |= LEVEL2_HEXENHACK;
		map->flags |= LEVEL_STARTLIGHTNING;
		StartLevelLightning(map.get());
		EXPECT_EQ(Lightnings(map), 0);
		EXPECT_FALSE(map->flags & LEVEL_STARTLIGHTNING);
	}
	{
		// One sector with special 198 is enough to keep lightning, even though the start flag is
		// not set here.
		LoadedMap map(RowMap({Lit(100), Lit(120, 198)}));
		map->flags2 |= LEVEL2_HEXENHACK;
		StartLevelLightning(map.get());
		StartLevelLightning(map.get());
		EXPECT_EQ(Lightnings(map), 1) << "one per level";
	}
	GameSessionService.Install(nullptr);
}

TEST(Lightning, FlashSavedMidRunRunsTheSameAfterLoading)
{
	maptest::FNameTexturesInstalled textures;
	LoadedMap saved(FiveRooms()), loaded(FiveRooms());
	UnderTheSky(saved, {0, 2});
	UnderTheSky(loaded, {0, 2});
	ForceLightning(saved.get(), 0, FSoundIndex());
	// A flash lasts at least 8 tics, so after 4 the save catches it halfway through its fade.
	saved.Tick(4);
	worldtest::SaveAndLoadThinkers(saved, loaded,
	                               [](FSerializer &arc, FLevelLocals &level)
	                               {
		                               SerializeLights(arc, level);
		                               arc("flags", level.flags);
	                               });
	EXPECT_EQ(LightningDigest(loaded), LightningDigest(saved));
	TDynArray<FRNGSavedState> rngs;
	// Lightning draws random numbers. The generator state is taken before the first run and put
	// back before the second, so both levels draw the same values; otherwise their flashes would
	// drift apart.
	FNamedRNG::GetSavedStates(rngs);
	std::string expected;
	for (int tic = 0; tic < 200; tic++)
	{
		saved.Tick();
		expected += LightningDigest(saved) + "\n";
	}
	FNamedRNG::RestoreSavedStates(rngs);
	std::string got;
	for (int tic = 0; tic < 200; tic++)
	{
		loaded.Tick();
		got += LightningDigest(loaded) + "\n";
	}
	EXPECT_EQ(got, expected);
}

TEST(Lightning, SavedLevelsOfTheWrongLengthAreDropped)
{
	LoadedMap saved(FiveRooms()), loaded(FiveRooms());
	ForceLightning(saved.get(), 0, FSoundIndex());
	saved.Tick(2);
	// No extra state is passed, so the loaded sectors keep the map's own lights while the thinker
	// is read from the edited text.
	worldtest::SaveAndLoadThinkers(saved, loaded, {},
	                               [](std::string &text)
	                               {
		                               const size_t at = text.find("\"levels\"");
		                               ASSERT_NE(at, std::string::npos) << text;
		                               const size_t end = text.find(']', at);
		                               // Replaces everything from the key to the closing bracket,
		                               // leaving two levels for a map of five sectors.
		                               text.replace(at, end + 1 - at, "\"levels\": [100, 100]");
	                               });
	DLightningThinker *lightning = Lightning(loaded);
	ASSERT_NE(lightning, nullptr);
	ASSERT_EQ(lightning->LightningLightLevels.Size(), loaded->sectors.Size());
	for (int16_t level : lightning->LightningLightLevels)
		EXPECT_EQ(level, DLightningThinker::NotLit);
	// 40 tics outlast the longest flash of 15, so room 1 must be back at its own light.
	loaded.Tick(40);
	EXPECT_EQ(loaded.sector(1).lightlevel, 100);
}
