// The map definitions the base archive ships, each chosen through the IWAD catalogue as start-up
// chooses it, read over the real Freedoom IWADs and over no IWAD at all.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>

#include "game/iwads.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "presentation/menus/menuservice.h"
#include "framework/utility/printf.h"
#include "framework/utility/stringtable.h"
#include "framework/filesystem/textlumps.h"

namespace
{
	const std::string DataDir = TARVEX_TEST_DATA_DIR;
	// In the source tree: data/ may be a link into another tree.
	const std::string ResourceDir =
	    (std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string();

	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return 0;
	}

	// A file that cannot be opened reads as empty text; GameRecord then finds no record and fails
	// the test with the game's name.
	std::string ReadText(const std::string &path)
	{
		std::string text;
		if (FILE *f = fopen(path.c_str(), "rb"))
		{
			char buf[4096];
			for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
				text.append(buf, n);
			fclose(f);
		}
		return text;
	}

	// The catalogue's record of a game.
	FIWADInfo GameRecord(const char *name)
	{
		IwadCatalog catalog;
		std::string text = ReadText(ResourceDir + "/IWADINFO");
		catalog.ParseIwadInfo("IWADINFO", text.data(), int(text.size()));
		for (const FIWADInfo &info : catalog.IwadInfos)
		{
			// Returned by value, since the catalogue it sits in dies with this call. A name that
			// matches nothing yields an empty record after the failure is noted, so the caller
			// still runs on.
			if (info.Name.CompareNoCase(name) == 0) return info;
		}
		ADD_FAILURE() << "no IWADINFO record " << name;
		return FIWADInfo();
	}

	// Reads the game's map definitions over the base archive and, when given, the IWAD. Returns
	// what was printed; a raised error fails the test.
	std::string LoadGame(const char *game, const char *iwad)
	{
		// The end-game words of the maps' `next` belong to the menus' intermission reader.
		M_InstallMenus();
		FIWADInfo record = GameRecord(game);
		TDynArray<FString> files;
		files.Push(FString(ResourceDir.c_str()));
		if (iwad != nullptr) files.Push(FString((DataDir + "/" + iwad).c_str()));
		// The archive must be mounted before the strings and the definitions are read, as both
		// come out of fileSystem.
		EXPECT_TRUE(fileSystem.Initialize(files));
		LoadStrings(GStringTable, fileSystem, "enu");
		// The definitions and gameinfo are globals shared by the tests here: without these resets
		// the exact counts and the title fields could still hold something of the game loaded
		// before.
		ClearMapInfo();
		gameinfo = GameInfoStruct{};
		gameinfo.gametype = record.GameType;
		gameinfo.flags = record.Flags;
		Printed.clear();
		PrintStringFunc old = SetPrintStringHook(Capture);
		try
		{
			G_ParseMapInfo(record.MapInfo.GetText());
		}
		catch (const CEngineError &error)
		{
			ADD_FAILURE() << game << ": " << error.what();
		}
		// Reached after a CEngineError as well, so a failed load does not leave Capture installed
		// for the next test.
		SetPrintStringHook(old);
		return Printed;
	}

	// Every map's next map is declared or an end sequence, and its cluster exists.
	void ExpectConnected()
	{
		for (const LevelInfo &info : LevelInfos)
		{
			// A `next` that names an end sequence is stored with this prefix and is no map, so it
			// is not looked up.
			if (strncmp(info.NextMap.GetText(), "enDSeQ", 6) != 0)
			{
				EXPECT_NE(FindLevelInfo(info.NextMap.GetText(), false), nullptr) << info.MapName.GetText();
			}
			if (!info.NextSecretMap.IsEmpty())
			{
				EXPECT_NE(FindLevelInfo(info.NextSecretMap.GetText(), false), nullptr)
				    << info.MapName.GetText();
			}
			// An unknown cluster number yields the address of DefaultClusterInfo rather than null,
			// so that address is what a missing cluster looks like.
			EXPECT_NE(FindClusterInfo(info.cluster), &DefaultClusterInfo) << info.MapName.GetText();
			EXPECT_TRUE(info.flags & LEVEL_LOOKUPLEVELNAME) << info.MapName.GetText();
			// LevelName holds the string table's key. Getting the key itself back means the table
			// has no text for it.
			EXPECT_NE(info.LookupLevelName(), info.LevelName) << "no text for " << info.LevelName.GetText();
		}
		EXPECT_EQ(SkillInfos.Size(), 5u);
		// The index counts from 0, so 2 is the third of the five skills.
		EXPECT_EQ(DefaultSkillIndex, 2);
	}
} // namespace

TEST(ShippedMapInfo, FreedoomPhase1HasFourEpisodesOfNineMaps)
{
	TARVEX_REQUIRE(std::filesystem::exists(DataDir + "/freedoom1.wad"), "freedoom1.wad is missing");
	std::string printed = LoadGame("Freedoom: Phase 1", "freedoom1.wad");
	EXPECT_EQ(printed, "");
	// An ASSERT, as the loop below indexes the array by episode.
	ASSERT_EQ(EpisodeInfos.Size(), 4u);
	for (int e = 0; e < 4; e++)
	{
		EXPECT_EQ(EpisodeInfos[e].MapName, FString::MakeFormatted("E%dM1", e + 1));
		EXPECT_EQ(EpisodeInfos[e].Name, FString::MakeFormatted("$EPISODE_FREEDOOM%d", e + 1));
		for (int m = 1; m <= 9; m++)
		{
			LevelInfo *info = FindLevelInfo(FString::MakeFormatted("E%dM%d", e + 1, m).GetText(), false);
			ASSERT_NE(info, nullptr);
			EXPECT_EQ(info->cluster, e + 1);
			// Since e counts from 0, E1M1 has number 1, E2M3 has 1 * 10 + 3 = 13 and E4M9 has 39.
			EXPECT_EQ(info->levelnum, e * 10 + m);
		}
	}
	// Four times nine: the total shows that no map beyond those looked up above is declared.
	EXPECT_EQ(LevelInfos.Size(), 36u);
	EXPECT_EQ(ClusterInfos.Size(), 4u);
	EXPECT_EQ(FindLevelInfo("E1M3", false)->NextSecretMap, "E1M9");
	EXPECT_EQ(FindLevelInfo("E1M9", false)->NextMap, "E1M4");
	EXPECT_TRUE(FindLevelInfo("E1M9", false)->flags3 & LEVEL3_SECRET);
	EXPECT_EQ(FindLevelInfo("E1M1", false)->partime, 30);
	EXPECT_EQ(FindLevelInfo("E1M1", false)->Music, "$MUSIC_E1M1");
	EXPECT_EQ(FindLevelInfo("E4M1", false)->SkyPic1, "SKY4");
	// The cluster keeps only the key; the flag marks that the text is to be fetched from the
	// string table.
	EXPECT_EQ(FindClusterInfo(1)->ExitText, "E1TEXT");
	EXPECT_TRUE(FindClusterInfo(1)->flags & CLUSTER_LOOKUPEXITTEXT);
	ExpectConnected();
}

TEST(ShippedMapInfo, FreedoomPhase2HasThirtyTwoMaps)
{
	TARVEX_REQUIRE(std::filesystem::exists(DataDir + "/freedoom2.wad"), "freedoom2.wad is missing");
	std::string printed = LoadGame("Freedoom: Phase 2", "freedoom2.wad");
	EXPECT_EQ(printed, "");
	EXPECT_EQ(LevelInfos.Size(), 32u);
	ASSERT_EQ(EpisodeInfos.Size(), 1u);
	EXPECT_EQ(EpisodeInfos[0].MapName, "MAP01");
	// Six records, although MAP31 is in cluster 9 and a cluster 10 exists: the numbers have gaps,
	// so a cluster is found by its number and not by its index.
	EXPECT_EQ(ClusterInfos.Size(), 6u);
	EXPECT_EQ(FindLevelInfo("MAP15", false)->NextSecretMap, "MAP31");
	EXPECT_EQ(FindLevelInfo("MAP31", false)->cluster, 9);
	EXPECT_TRUE(FindLevelInfo("MAP32", false)->flags3 & LEVEL3_SECRET);
	EXPECT_EQ(FindLevelInfo("MAP07", false)->flags & LEVEL_MAP07SPECIAL, LEVEL_MAP07SPECIAL);
	EXPECT_EQ(FindLevelInfo("MAP12", false)->SkyPic1, "SKY2");
	EXPECT_EQ(FindLevelInfo("MAP02", false)->LookupLevelName(), "Underhalls");
	EXPECT_EQ(FindClusterInfo(10)->EnterText, "C6TEXT");
	ExpectConnected();
}

TEST(ShippedMapInfo, FreeDMLoopsBackWithoutClusterTexts)
{
	TARVEX_REQUIRE(std::filesystem::exists(DataDir + "/freedm.wad"), "freedm.wad is missing");
	std::string printed = LoadGame("FreeDM", "freedm.wad");
	EXPECT_EQ(printed, "");
	EXPECT_EQ(LevelInfos.Size(), 32u);
	ASSERT_EQ(EpisodeInfos.Size(), 1u);
	EXPECT_EQ(EpisodeInfos[0].Name, "$EPISODE_FREEDM");
	// ExpectConnected would accept an end sequence here too, so the way back to the first map is
	// checked by name.
	EXPECT_EQ(FindLevelInfo("MAP30", false)->NextMap, "MAP01");
	for (const ClusterInfo &cluster : ClusterInfos)
	{
		EXPECT_EQ(cluster.ExitText, "");
		EXPECT_EQ(cluster.EnterText, "");
	}
	ExpectConnected();
}

TEST(ShippedMapInfo, TheCommercialGamesLoadWithoutTheirIwads)
{
	static const struct
	{
		const char *Game;
		unsigned Maps;
		unsigned Episodes;
		const char *Map02Name;
	} cases[] = {
	    // The fourth episode is there only when its first map is.
	    {"The Ultimate DOOM", 36, 3, "Nuclear Plant"},
	    {"DOOM 2: Hell on Earth", 32, 1, "Underhalls"},
	    {"Final Doom: TNT - Evilution", 32, 1, "Human BBQ"},
	    {"Final Doom: Plutonia Experiment", 32, 1, "Well of Souls"},
	};
	for (const auto &c : cases)
	{
		// With no IWAD mounted, definitions and names come from the base archive alone.
		// ExpectConnected still applies, as it compares the records with each other.
		std::string printed = LoadGame(c.Game, nullptr);
		EXPECT_EQ(printed, "") << c.Game;
		EXPECT_EQ(LevelInfos.Size(), c.Maps) << c.Game;
		EXPECT_EQ(EpisodeInfos.Size(), c.Episodes) << c.Game;
		// The second map declared: MAP02, or E1M2 for The Ultimate DOOM. The index relies on the
		// definitions listing their maps in that order.
		const LevelInfo &second = LevelInfos[1];
		EXPECT_EQ(second.LookupLevelName(), c.Map02Name) << c.Game;
		ExpectConnected();
	}
}

TEST(ShippedMapInfo, GamesWithoutTheirOwnDefinitionsGetTheMinimalOnes)
{
	TARVEX_REQUIRE(std::filesystem::exists(DataDir + "/freedoom1.wad"), "freedoom1.wad is missing");
	FIWADInfo record = GameRecord("Heretic");
	EXPECT_EQ(record.MapInfo, "mapinfo/mindefaults.txt");
	TDynArray<FString> files;
	files.Push(FString(ResourceDir.c_str()));
	files.Push(FString((DataDir + "/freedoom1.wad").c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));
	ClearMapInfo();
	// Called without LoadGame's catch, so a raised error leaves the test body and gtest reports it
	// as a failure.
	G_ParseMapInfo(record.MapInfo.GetText());
	ASSERT_EQ(EpisodeInfos.Size(), 1u);
	EXPECT_EQ(EpisodeInfos[0].MapName, "E1M1");
	EXPECT_EQ(SkillInfos.Size(), 5u);
	// Twelve seconds at 35 tics a second, 420 tics, on the last of the five skills.
	EXPECT_EQ(SkillInfos[4].RespawnCounter, 12 * 35);
}

TEST(ShippedMapInfo, EveryGameHoldsItsTitlePagesForSeconds)
{
	// A page time of 0 moves the title cycle on at every tic: 35 pages a second.
	static const struct
	{
		const char *Game;
		const char *Iwad;
		// In seconds: 5 is 175 tics and 11 is 385.
		float TitleTime;
		const char *TitleMusic;
	} cases[] = {
	    {"Freedoom: Phase 1", "freedoom1.wad", 5, "$MUSIC_INTRO"},
	    {"Freedoom: Phase 2", "freedoom2.wad", 11, "$MUSIC_DM2TTL"},
	    {"FreeDM", "freedm.wad", 11, "$MUSIC_DM2TTL"},
	    {"The Ultimate DOOM", nullptr, 5, "$MUSIC_INTRO"},
	    {"Final Doom: TNT - Evilution", nullptr, 11, "$MUSIC_DM2TTL"},
	    {"Final Doom: Plutonia Experiment", nullptr, 11, "$MUSIC_DM2TTL"},
	    // A game without definitions of its own, over maps it can start on.
	    {"Heretic", "freedoom1.wad", 5, ""},
	};
	for (const auto &c : cases)
	{
		if (c.Iwad != nullptr)
		{
			TARVEX_REQUIRE(std::filesystem::exists(DataDir + "/" + c.Iwad), c.Iwad << " is missing");
		}
		// Only a raised error counts here, and LoadGame reports it; what was printed is not
		// compared.
		LoadGame(c.Game, c.Iwad);
		EXPECT_FLOAT_EQ(gameinfo.titleTime, c.TitleTime) << c.Game;
		EXPECT_FLOAT_EQ(gameinfo.pageTime, 5.f) << c.Game;
		EXPECT_EQ(gameinfo.titleMusic, c.TitleMusic) << c.Game;
		// The minimal definitions name no title music, so the empty entry also picks out the game
		// whose credit page is not checked.
		if (*c.TitleMusic != 0)
		{
			ASSERT_EQ(gameinfo.creditPages.Size(), 1u) << c.Game;
			EXPECT_EQ(gameinfo.creditPages[0], FName("CREDIT")) << c.Game;
		}
	}
}
