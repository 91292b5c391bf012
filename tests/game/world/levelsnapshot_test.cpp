// The level document read back into a level it does not fit: a map of another shape, and player,
// zone and scroll counts the writer never makes. Each is refused with its message.
#include "worldtest_helpers.h"

#include "framework/utility/engineerrors.h"
#include "game/gameserializer.h"
#include "game/levelsnapshot.h"
#include "framework/sound/reverbs.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/scriptbindings/spotstate.h"
#include "musicrequests.h"
#include "framework/utility/services/reverbservice.h"

#include <cstring>
#include <vector>

namespace
{
	using namespace worldtest;

	std::string SavedLevel(LoadedMap &map)
	{
		FDoomSerializer arc(map.get());
		EXPECT_TRUE(arc.OpenWriter(false));
		G_SerializeLevel(arc, map.get(), false);
		return arc.GetOutput();
	}

	// The recoverable error's text, or "" when the level was read.
	std::string ReadInto(LoadedMap &map, const std::string &text)
	{
		FDoomSerializer arc(map.get());
		EXPECT_TRUE(arc.OpenReader(text.c_str(), text.size()));
		try
		{
			G_SerializeLevel(arc, map.get(), false);
		}
		catch (const CRecoverableError &error)
		{
			return error.what();
		}
		return "";
	}

	std::string Replaced(std::string text, const std::string &from, const std::string &to)
	{
		const size_t at = text.find(from);
		EXPECT_NE(at, std::string::npos) << from;
		if (at != std::string::npos) text.replace(at, from.size(), to);
		return text;
	}
} // namespace

TEST(LevelSnapshot, ADocumentOfAnotherMapOrWithTooManyPlayersZonesOrScrollsIsRefused)
{
	LoadedMap two(RowMap({{}, {.tag = 1}}));
	const std::string text = SavedLevel(two);
	{
		LoadedMap same(RowMap({{}, {.tag = 1}}));
		EXPECT_EQ(ReadInto(same, text), "");
	}
	// A third room: more lines, sides and sectors than the document holds.
	LoadedMap three(RowMap({{}, {.tag = 1}, {}}));
	EXPECT_EQ(ReadInto(three, text), "Savegame is from a different level");

	const struct
	{
		const char *From, *To;
		const char *Message;
	} cases[] = {
	    {"\"numplayers\":0", "\"numplayers\":9", "Savegame has 9 players; at most 8 fit"},
	    {"\"numplayers\":0", "\"numplayers\":-1", "Savegame has -1 players; at most 8 fit"},
	    // Lists of at most one entry per sector, of the two rooms' two sectors.
	    {"\"zones\":[", "\"zones\":[0,0,", "Savegame has 3 sound zones; the level has 2 sectors"},
	    {"\"zones\":[", "\"scrolls\":[[0,0],[0,0],[0,0]],\"zones\":[",
	     "Savegame has 3 sector scrolls; the level has 2 sectors"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.To);
		LoadedMap same(RowMap({{}, {.tag = 1}}));
		EXPECT_EQ(ReadInto(same, Replaced(text, c.From, c.To)), c.Message);
	}
}

namespace
{
	// Reverb environments found as the sound engine finds them; the tests' default service has none.
	class FReverbLookup : public FNullReverbService
	{
	public:
		FReverbLookup() { ReverbService.Install(this); }
		~FReverbLookup() { ReverbService.Install(nullptr); }
		FReverbEnvironment *FindEnvironmentByID(int id) override { return S_FindEnvironmentByID(id); }
	};

	// The text without the member `key`: its value runs to the matching close or the next ','.
	std::string WithoutKey(std::string text, const std::string &key)
	{
		const std::string pattern = "\"" + key + "\":";
		const size_t at = text.find(pattern);
		EXPECT_NE(at, std::string::npos) << key;
		if (at == std::string::npos) return text;
		size_t end = at + pattern.size();
		if (text[end] == '[' || text[end] == '{')
		{
			int depth = 0;
			do
			{
				depth += text[end] == '[' || text[end] == '{';
				depth -= text[end] == ']' || text[end] == '}';
				end++;
			} while (depth > 0 && end < text.size());
		}
		else
			while (end < text.size() && text[end] != ',' && text[end] != '}')
				end++;
		if (text[end] == ',') end++;
		text.erase(at, end - at);
		return text;
	}

	struct FLevelValues
	{
		uint32_t FadeTo;
		float SkySpeed[2];
		FName DeathSequence;
		int32_t Frozen;
		float SunColor[3], SunDirection[3];
		int ZoneEnvironment;
		double Scroll;
		uint32_t SpotCalls;
	};

	void SetValues(FLevelLocals *level, const FLevelValues &v)
	{
		level->fadeto = v.FadeTo;
		level->skyScrollSpeed[0] = v.SkySpeed[0];
		level->skyScrollSpeed[1] = v.SkySpeed[1];
		level->deathsequence = v.DeathSequence;
		level->frozen = v.Frozen;
		for (int i = 0; i < 3; i++)
		{
			level->lightmapSunColor[i] = v.SunColor[i];
			level->lightmapSunDirection[i] = v.SunDirection[i];
		}
		ASSERT_GE(level->zones.Size(), 1u);
		level->zones[0] = S_FindEnvironmentByID(v.ZoneEnvironment);
		level->PrepareCarryVelocities(0);
		level->Scrolls[1] = DVector2(v.Scroll, -v.Scroll);
		DSpotState *spots = GetSpotState(level, true);
		spots->AddSpot(LinkedThing(level, 48, 32));
		FSpotList *list = spots->FindSpotList(RUNTIME_CLASS(AActor));
		list->NumCalls = v.SpotCalls;
		list->SkipCount = 2;
	}

	void ExpectValues(FLevelLocals *level, const FLevelValues &v, bool readSpots)
	{
		EXPECT_EQ(level->fadeto, v.FadeTo);
		EXPECT_EQ(level->skyScrollSpeed[0], v.SkySpeed[0]);
		EXPECT_EQ(level->skyScrollSpeed[1], v.SkySpeed[1]);
		EXPECT_EQ(level->deathsequence, v.DeathSequence);
		EXPECT_EQ(level->frozen, v.Frozen);
		for (int i = 0; i < 3; i++)
		{
			EXPECT_EQ(level->lightmapSunColor[i], v.SunColor[i]) << i;
			EXPECT_EQ(level->lightmapSunDirection[i], v.SunDirection[i]) << i;
		}
		ASSERT_GE(level->zones.Size(), 1u);
		EXPECT_EQ(level->zones[0], S_FindEnvironmentByID(v.ZoneEnvironment));
		ASSERT_EQ(level->Scrolls.Size(), level->sectors.Size());
		EXPECT_EQ(level->Scrolls[1], DVector2(v.Scroll, -v.Scroll));
		DSpotState *spots = GetSpotState(level, false);
		ASSERT_NE(spots, nullptr);
		ASSERT_EQ(spots->SpotLists.Size(), 1u);
		EXPECT_EQ(spots->SpotLists[0].Type, RUNTIME_CLASS(AActor));
		EXPECT_EQ(spots->SpotLists[0].NumCalls, v.SpotCalls);
		EXPECT_EQ(spots->SpotLists[0].SkipCount, 2u);
		// The spot itself is one of the actors read with the document; a level's own spot state
		// kept through the reading lost its actors to it.
		if (readSpots)
		{
			ASSERT_EQ(spots->SpotLists[0].Spots.Size(), 1u);
			AActor *spot = spots->SpotLists[0].Spots[0];
			ASSERT_NE(spot, nullptr);
			EXPECT_FALSE(spot->IsDestroyed());
			EXPECT_EQ(spot->Level, level);
		}
	}
} // namespace

// The level's own values beside its lines and thinkers: the fade, the sky speeds, the death
// sequence, the freeze, the sun, the sound zones' reverb, the carry accumulators and the spot
// lists come back; an older document without their keys leaves a level's own values as they were.
TEST(LevelSnapshot, TheLevelsValuesComeBackAndAnOlderDocumentWithoutThemLeavesThem)
{
	FReverbLookup reverbs;
	const FLevelValues saved = {
	    0x203040, {1.5f, -2.25f}, FName("Korva"), 3, {0.25f, 0.5f, 0.75f}, {0.5f, -0.5f, 0.25f}, 0x0001, 2.5,
	    7};
	const FLevelValues other = {
	    0x405060, {4.f, 8.f}, FName("Vesi"), 0, {1, 1, 1}, {0.45f, 0.3f, 0.9f}, 0x0200, 0.75, 1};
	ASSERT_NE(S_FindEnvironmentByID(saved.ZoneEnvironment), nullptr);
	ASSERT_NE(S_FindEnvironmentByID(other.ZoneEnvironment), nullptr);
	std::string text;
	{
		LoadedMap map(RowMap({{}, {.tag = 1}}));
		SetValues(map.get(), saved);
		text = SavedLevel(map);
	}
	{
		LoadedMap loaded(RowMap({{}, {.tag = 1}}));
		SetValues(loaded.get(), other);
		ASSERT_EQ(ReadInto(loaded, text), "");
		ExpectValues(loaded.get(), saved, true);
	}
	std::string older = text;
	for (const char *key : {"fadeto", "skyspeed1", "skyspeed2", "deathsequence", "spotstate", "scrolls",
	                        "frozenstate", "suncolor", "sundirection", "zones"})
		older = WithoutKey(older, key);
	// The spot state object itself stays in the objects, as an older writer's could not; nothing
	// names it as the level's.
	LoadedMap loaded(RowMap({{}, {.tag = 1}}));
	SetValues(loaded.get(), other);
	ASSERT_EQ(ReadInto(loaded, older), "");
	ExpectValues(loaded.get(), other, false);
}

// The song playing when the level was saved plays again, and the level keeps its own music for
// when it cannot; a document without a song plays the level's own. The volume comes back too.
TEST(LevelSnapshot, TheSavedSongPlaysAgainAndTheLevelsOwnWhenItCannot)
{
	std::string text;
	{
		LoadedMap map(RowMap({{}, {.tag = 1}}));
		map->MusicVolume = 0.5f;
		text = SavedLevel(map);
	}
	const struct
	{
		const char *Song;
		std::vector<std::string> Asked;
	} cases[] = {
	    {"\"musicname\":\"D_RUNNIN\",\"musicorder\":2,", {"D_RUNNIN/2"}},
	    {"\"musicname\":\"BADSONG\",\"musicorder\":2,", {"BADSONG/2", "D_OWN/0"}},
	    {"", {"D_OWN/0"}},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.Song);
		FMusicRequests player;
		LoadedMap loaded(RowMap({{}, {.tag = 1}}));
		loaded->Music = "D_OWN";
		loaded->musicorder = 0;
		std::string edited = WithoutKey(WithoutKey(text, "musicname"), "musicorder");
		const size_t at = edited.find("\"musicvolume\"");
		ASSERT_NE(at, std::string::npos);
		edited.insert(at, c.Song);
		ASSERT_EQ(ReadInto(loaded, edited), "");
		EXPECT_EQ(player.Asked, c.Asked);
		EXPECT_EQ(loaded->Music, FString("D_OWN"));
		EXPECT_EQ(loaded->MusicVolume, 0.5f);
		EXPECT_EQ(S_GetRelativeMusicVolume(), 0.5f);
	}
}

// A colorization that a script put on a wall part or a plane after the map loaded comes back
// with the level; one the map gave is not written at all.
TEST(LevelSnapshot, ARunTimeColorizationOfAWallOrPlaneComesBackAndAnUnchangedOneIsNotWritten)
{
	const TextureColorization tint = {0x01102030, 0x80405060, 0x40708090, 0.625f};
	std::string untouched;
	std::string text;
	{
		LoadedMap map(RowMap({{}, {.tag = 1}}));
		untouched = SavedLevel(map);
		map->sides[0].textures[SIDE_MID].Colorization = tint;
		map->sectors[1].planes[SECTOR_CEILING].Colorization = tint;
		text = SavedLevel(map);
	}
	EXPECT_EQ(untouched.find("\"texturefx\""), std::string::npos);
	LoadedMap loaded(RowMap({{}, {.tag = 1}}));
	ASSERT_EQ(ReadInto(loaded, text), "");
	EXPECT_EQ(loaded->sides[0].textures[SIDE_MID].Colorization, tint);
	EXPECT_EQ(loaded->sides[0].textures[SIDE_TOP].Colorization, TextureColorization{});
	EXPECT_EQ(loaded->sectors[1].planes[SECTOR_CEILING].Colorization, tint);
	EXPECT_EQ(loaded->sectors[1].planes[SECTOR_FLOOR].Colorization, TextureColorization{});
}
