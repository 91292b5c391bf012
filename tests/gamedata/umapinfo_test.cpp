// UMAPINFO: what each key leaves in the level record after the commit, how entries merge with
// MAPINFO maps and with each other, episodes and map numbering, and the reader's errors.
#include "mapinfotest.h"

#include <functional>

#include "simulation/gamedata/mapinfo/umapinfo.h"
#include "scalingtest.h"

using MapInfoTest::MapInfoFixture;
using MapInfoTest::MinimalBase;

namespace
{
	class UMapInfoTest : public MapInfoFixture
	{
	protected:
		// The record that a map unknown to MAPINFO starts from. Tests change it before calling
		// Read, as the commit takes its values from here.
		LevelInfo GameDefaults;

		// Reads one UMAPINFO text and commits it over whatever MAPINFO already defined.
		void Read(const std::string &text)
		{
			// Parsing gathers the map entries in UMapInfoEntries and the commit merges them into
			// the level records. Episodes are the exception: they change during the parse.
			ParseUMapInfoText("UMAPINFO", text.data(), text.size());
			CommitUMapInfo(GameDefaults);
		}
		// A MAPINFO text in the new syntax, as a PWAD's MAPINFO would have been read earlier.
		void ReadMapInfo(const std::string &text) { Parse(text, FMapInfoParser::FMT_New); }

		LevelInfo &Map(const char *name)
		{
			LevelInfo *info = FindLevelInfo(name, false);
			EXPECT_NE(info, nullptr) << name;
			// Stands in for a missing map, so the test reports a failure and carries on instead of
			// dereferencing null. It is shared by all calls, so nothing should be written to it.
			static LevelInfo none;
			return info != nullptr ? *info : none;
		}
	};

	FString EndSequence(const char *descriptor)
	{
		// The exit name carries the index of the descriptor's name in at least four hex digits:
		// index 419 gives "enDSeQ01a3". The index depends on the names registered so far, so
		// expected values have to be computed here and can't be written out.
		return FString::MakeFormatted("enDSeQ%04x", unsigned(FName(descriptor).GetIndex()));
	}
} // namespace

TEST_F(UMapInfoTest, EachKeyLandsInTheLevelRecord)
{
	// MAPINFO's MAP01 goes to MAP02, so that an entry without `next` shows it keeps that exit.
	static const struct
	{
		// The text between the braces of MAP01's entry; Check then receives the record after the
		// commit.
		const char *Block;
		std::function<void(const LevelInfo &)> Check;
	} cases[] = {
	    {"levelname = \"Hall\" author = \"Me\" label = \"L1\"",
	     [](const LevelInfo &l)
	     {
		     EXPECT_EQ(l.LevelName, "Hall");
		     EXPECT_EQ(l.AuthorName, "Me");
		     EXPECT_EQ(l.MapLabel, "L1");
		     // A level name alone must not invent a title picture.
		     EXPECT_EQ(l.TitlePatch, "");
	     }},
	    {"levelpic = \"wilv00\" next = \"map05\" nextsecret = \"map31\"",
	     [](const LevelInfo &l)
	     {
		     // Lump and map names are stored in upper case, unlike the texts in the case above,
		     // which keep their spelling.
		     EXPECT_EQ(l.TitlePatch, "WILV00");
		     EXPECT_EQ(l.NextMap, "MAP05");
		     EXPECT_EQ(l.NextSecretMap, "MAP31");
	     }},
	    {"levelpic = \"\\x61bcdefgh\"", [](const LevelInfo &l) { EXPECT_EQ(l.TitlePatch, "ABCDEFGH"); }},
	    {"music = \"d_runnin\" skytexture = \"sky2\" partime = 90",
	     [](const LevelInfo &l)
	     {
		     EXPECT_EQ(l.Music, "D_RUNNIN");
		     EXPECT_EQ(l.musicorder, 0);
		     EXPECT_EQ(l.SkyPic1, "SKY2");
		     EXPECT_EQ(l.SkyPic2, "");
		     // `skytexture` sets the first sky alone: no second sky and no scrolling.
		     EXPECT_EQ(l.skyspeed1, 0.f);
		     EXPECT_EQ(l.partime, 90);
	     }},
	    {"partime = 0 exitpic = \"a\" enterpic = \"b\" exitanim = \"c\" enteranim = \"d\"",
	     [](const LevelInfo &l)
	     {
		     // A par time of 0 counts as not given, so the 30 from MAPINFO stays.
		     EXPECT_EQ(l.partime, 30);
		     EXPECT_EQ(l.ExitPic, "A");
		     EXPECT_EQ(l.EnterPic, "B");
		     EXPECT_EQ(l.ExitAnim, "C");
		     EXPECT_EQ(l.EnterAnim, "D");
	     }},
	    // The end picture wins over `next`; `endgame` leaves neither an exit nor a sequence.
	    {"next = \"MAP05\" endpic = \"credit\"",
	     [](const LevelInfo &l) { EXPECT_EQ(l.NextMap, EndSequence("@EndPic_CREDIT")); }},
	    {"next = \"MAP05\" endgame = true", [](const LevelInfo &l) { EXPECT_EQ(l.NextMap, "MAP02"); }},
	    {"endcast = true", [](const LevelInfo &l) { EXPECT_EQ(l.NextMap, EndSequence("Inter_Cast")); }},
	    {"endbunny = true nextsecret = \"MAP09\"",
	     [](const LevelInfo &l)
	     {
		     EXPECT_EQ(l.NextMap, EndSequence("Inter_Bunny"));
		     // An end sequence also discards the secret exit, even though `nextsecret` comes after
		     // it in the entry.
		     EXPECT_EQ(l.NextSecretMap, "");
	     }},
	    // A false end key replaces an earlier end picture with the picture "-".
	    {"endpic = \"credit\" endcast = false",
	     [](const LevelInfo &l) { EXPECT_EQ(l.NextMap, EndSequence("@EndPic_-")); }},
	    {"nointermission = true",
	     [](const LevelInfo &l) { EXPECT_EQ(l.flags & LEVEL_NOINTERMISSION, LEVEL_NOINTERMISSION); }},
	    {"nointermission = false", [](const LevelInfo &l) { EXPECT_EQ(l.flags & LEVEL_NOINTERMISSION, 0u); }},
	    // Keys of other engines are skipped with all their values.
	    {"bogus = 1, -2, 3.5, name, \"text\", true levelname = \"After\"",
	     [](const LevelInfo &l) { EXPECT_EQ(l.LevelName, "After"); }},
	    {"intertext = \"one\", \"two\" intertextsecret = clear",
	     [](const LevelInfo &l)
	     {
		     const ExitMapText *normal = l.ExitMapTexts.CheckKey(FName("Normal"));
		     ASSERT_NE(normal, nullptr);
		     // Several strings after one key become the lines of a single text.
		     EXPECT_EQ(normal->text, "one\ntwo");
		     // Without `intermusic` the text falls back to gameinfo.intermissionMusic, which the
		     // loop below sets to this name.
		     EXPECT_EQ(normal->music, "D_GAMEINFO");
		     EXPECT_EQ(normal->backdrop, "FLOOR4_8");
		     EXPECT_EQ(normal->flags, 0x7);
		     EXPECT_EQ(normal->musicorder, 0);
		     const ExitMapText *secret = l.ExitMapTexts.CheckKey(FName("Secret"));
		     ASSERT_NE(secret, nullptr);
		     // `clear` leaves a record with no text and no flags rather than removing it, so code
		     // that only checks for the key would still find one.
		     EXPECT_EQ(secret->flags, 0);
		     EXPECT_EQ(secret->text, "");
		     EXPECT_EQ(secret->musicorder, 0);
	     }},
	    {"intertextsecret = \"s\" intermusic = \"d_read_m\" interbackdrop = \"slime16\"",
	     [](const LevelInfo &l)
	     {
		     const ExitMapText *secret = l.ExitMapTexts.CheckKey(FName("Secret"));
		     ASSERT_NE(secret, nullptr);
		     EXPECT_EQ(secret->music, "D_READ_M");
		     EXPECT_EQ(secret->backdrop, "SLIME16");
		     // A secret text on its own doesn't create a normal one; the music and backdrop go to
		     // the text that exists.
		     EXPECT_EQ(l.ExitMapTexts.CheckKey(FName("Normal")), nullptr);
	     }},
	};
	for (const auto &c : cases)
	{
		// Every case starts from nothing, because a commit merges into existing records and would
		// otherwise carry over the previous case's keys.
		ClearMapInfo();
		gameinfo.intermissionMusic = "D_GAMEINFO";
		// These are the values the cases fall back to: MAP02 is the exit seen after `endgame =
		// true`, and 30 the par time seen after `partime = 0`.
		ReadMapInfo("map MAP01 \"mapinfo\" { next = \"MAP02\" par = 30 }\n");
		Read(std::string("map MAP01 {\n") + c.Block + "\n}\n");
		SCOPED_TRACE(c.Block);
		c.Check(Map("MAP01"));
	}
}

TEST_F(UMapInfoTest, BossActionsReplaceTheMapInfoBossSpecials)
{
	ReadMapInfo("map MAP01 \"a\" { baronspecial cyberdemonspecial specialaction_lowerfloor e1m8special "
	            "e4m6special minotaurspecial specialaction_killmonsters noclustertext }\n"
	            "map MAP02 \"b\" { baronspecial e2m8special }\n");
	// MAP01 only clears its actions, while MAP02 lists three without a `clear`. Both must lose the
	// boss flags from MAPINFO.
	Read("map MAP01 {\n bossaction = clear\n}\n"
	     "map MAP02 {\n bossaction = ZombieMan, 23, 0\n bossaction = DoomImp, 11, 0\n"
	     " bossaction = Demon, 23, 7\n}\n");

	const LevelInfo &map01 = Map("MAP01");
	// The masks here and below cover the flag bits that must be gone; the 0x800 that `e1m8special`
	// sets in the next test lies within 0xF800.
	EXPECT_EQ(map01.flags & 0x00F003F0u, 0u);
	EXPECT_EQ(map01.flags3 & 0xF800u, 0u);
	EXPECT_EQ(map01.SpecialActions.Size(), 0u);

	// A special other than an exit is dropped without a tag; the kept ones are Doom-numbered.
	const LevelInfo &map02 = Map("MAP02");
	EXPECT_EQ(map02.flags & 0x00F003F0u, 0u);
	EXPECT_EQ(map02.flags3 & 0xF800u, 0u);
	// Of the three lines, `ZombieMan, 23, 0` is dropped for its missing tag. `DoomImp, 11, 0`
	// stays because 11 is an exit, and `Demon, 23, 7` because it has a tag. The elements are
	// indexed next, hence the ASSERT.
	ASSERT_EQ(map02.SpecialActions.Size(), 2u);
	EXPECT_EQ(map02.SpecialActions[0].Type, FName("DoomImp"));
	// The high bit marks the number as a Doom line type. Without it, 11 would read as an action
	// special of the same number, which is a different action.
	EXPECT_EQ(map02.SpecialActions[0].Action, 0x40000000 | 11);
	EXPECT_EQ(map02.SpecialActions[0].Args[0], 0);
	EXPECT_EQ(map02.SpecialActions[1].Type, FName("Demon"));
	EXPECT_EQ(map02.SpecialActions[1].Action, 0x40000000 | 23);
	EXPECT_EQ(map02.SpecialActions[1].Args[0], 7);
}

TEST_F(UMapInfoTest, AMapWithoutBossActionsKeepsItsMapInfoSpecials)
{
	ReadMapInfo("map MAP01 \"a\" { baronspecial e1m8special }\n");
	// The entry has no `bossaction` key, which is what separates it from the test above: only that
	// key touches the boss flags.
	Read("map MAP01 { levelname = \"b\" }\n");
	EXPECT_EQ(Map("MAP01").flags & LEVEL_BRUISERSPECIAL, LEVEL_BRUISERSPECIAL);
	EXPECT_EQ(Map("MAP01").flags3 & 0x800u, 0x800u);
}

TEST_F(UMapInfoTest, ANewMapStartsFromTheGameDefaultsWithoutClusterText)
{
	// Set before Read, with values that can be recognised in the new record.
	GameDefaults.partime = 77;
	GameDefaults.levelnum = 5;
	ReadMapInfo("map MAP01 \"a\" { needclustertext }\n");
	Read("map E9M1 { levelname = \"only here\" }\nmap MAP01 { }\n");

	LevelInfo &added = Map("e9m1");
	EXPECT_EQ(added.LevelName, "only here");
	EXPECT_EQ(added.partime, 77);
	// The level number is copied from the defaults as it stands; the commit doesn't work one out
	// from the map's name.
	EXPECT_EQ(added.levelnum, 5);
	// Neither the entry nor the defaults set this flag, so it comes from the commit. It is added
	// for maps that don't ask for cluster text.
	EXPECT_EQ(added.flags2 & LEVEL2_NOCLUSTERTEXT, LEVEL2_NOCLUSTERTEXT);
	// A map that asks for its cluster text keeps it.
	EXPECT_EQ(Map("MAP01").flags2 & LEVEL2_NOCLUSTERTEXT, 0u);
	// The commit empties the pending list, so a later commit can't apply the same entries again.
	EXPECT_EQ(UMapInfoEntries.Size(), 0u);
}

TEST_F(UMapInfoTest, ALaterEntryOfTheSameMapReplacesTheEarlierWhole)
{
	// Two kinds of merging meet here. The second MAP01 entry replaces the first completely, so its
	// name and author are lost. The `map01` entry stays separate until the commit, then adds its
	// par time to the same record, leaving the label in place.
	Read("map MAP01 { levelname = \"first\" author = \"A\" }\nmap MAP01 { label = \"second\" }\n"
	     // Names compare case-sensitively among pending entries; the commit then finds one map.
	     "map map01 { partime = 12 }\n");
	EXPECT_EQ(LevelInfos.Size(), 1u);
	const LevelInfo &map = Map("MAP01");
	EXPECT_EQ(map.LevelName, "");
	EXPECT_EQ(map.AuthorName, "");
	EXPECT_EQ(map.MapLabel, "second");
	EXPECT_EQ(map.partime, 12);
}

TEST_F(UMapInfoTest, EpisodesTakeEffectWhileReadingAndNumberTheirMaps)
{
	ReadMapInfo("episode MAP01 { name = \"old\" }\nepisode MAP20 { name = \"other\" }\n");
	Read("map MAP05 { }\n"
	     "map MAP06 { }\n"
	     "map MAP01 { episode = \"M_EPI1\", \"Knee\\tDeep\", \"Kn\" }\n"
	     "map MAP02 { }\n"
	     "map MAP10 { episode = \"M_EPI2\" }\n"
	     "map MAP11 { }\n");
	// MAP01's episode replaces the one from MAPINFO in its old position, MAP20's is untouched, and
	// MAP10's is new and goes to the end.
	ASSERT_EQ(EpisodeInfos.Size(), 3u);
	EXPECT_EQ(EpisodeInfos[0].MapName, "MAP01");
	EXPECT_EQ(EpisodeInfos[0].PicName, "M_EPI1");
	EXPECT_EQ(EpisodeInfos[0].Name, "Knee\tDeep");
	// The key is the first character of "Kn" in lower case.
	EXPECT_EQ(EpisodeInfos[0].Key, 'k');
	EXPECT_EQ(EpisodeInfos[1].MapName, "MAP20");
	EXPECT_EQ(EpisodeInfos[2].MapName, "MAP10");
	EXPECT_EQ(EpisodeInfos[2].Name, "");
	// With only a picture given, the episode has no name and no key.
	EXPECT_EQ(EpisodeInfos[2].Key, 0);

	static const struct
	{
		const char *Map;
		int Number;
	} numbers[] = {{"MAP05", 2}, {"MAP06", 3}, {"MAP01", 1}, {"MAP02", 2}, {"MAP10", 1}, {"MAP11", 2}};
	for (const auto &n : numbers)
		EXPECT_EQ(Map(n.Map).interlevelnum, n.Number) << n.Map;
}

TEST_F(UMapInfoTest, ClearingEpisodesBeforeANewOneLeavesOnlyThatOne)
{
	ReadMapInfo("episode MAP01 { name = \"a\" }\nepisode MAP10 { name = \"b\" }\n");
	// `clear` takes effect as soon as it is read and removes both MAPINFO episodes. The episode of
	// MAP03 comes after it and therefore survives.
	Read("map MAP01 { episode = clear }\nmap MAP03 { episode = \"PIC\", \"Third\" }\n");
	ASSERT_EQ(EpisodeInfos.Size(), 1u);
	EXPECT_EQ(EpisodeInfos[0].MapName, "MAP03");
	EXPECT_EQ(EpisodeInfos[0].Name, "Third");
}

TEST_F(UMapInfoTest, ErrorsArePositionedAndAbortTheLump)
{
	static const struct
	{
		std::string Text;
		const char *Message;
	} cases[] = {
	    {"map MAP01 {\n levelpic = \"ABCDEFGHI\"\n}\n",
	     "\"UMAPINFO\" line 2:\nString too long. Maximum size is 8 characters."},
	    // Characters are counted once the escapes are resolved.
	    {"map MAP01 {\n next = \"\\x41BCDEFGHI\"\n}\n",
	     "line 2:\nString too long. Maximum size is 8 characters."},
	    {"map MAP01 { }\n\nmaps MAP02 { }\n", "line 3:\nExpected 'map' but got"},
	    {"map MAP01 {\n intertext = bogus\n}\n", "line 2:\nEither 'clear' or string constant expected"},
	    {"map MAP01 {\n nointermission = 1\n}\n", "line 2:\nExpected true or false"},
	    {"map MAP01 {\n bogus = 1, {\n}\n", "line 2:\nIdentifier or value expected"},
	    {"map MAP01 {\n partime = \"x\"\n}\n", "line 2:\nInteger constant expected"},
	    {"map MAP01 {\n bossaction = Demon, 23\n}\n", "line 3:\nExpected ','"},
	    {"map MAP01 {\n levelname \"x\"\n}\n", "line 2:\nExpected '='"},
	    {"map \"MAP01\" { }\n", "line 1:\nExpected identifier"},
	    {"map MAP01 {\n levelname = \"x\"\n", "Missing token (unexpected end of file)."},
	};
	for (const auto &c : cases)
	{
		// A case that aborts halfway may have read something already, so each one starts clean.
		ClearMapInfo();
		// There is no commit here: these errors must come from the reading itself.
		std::string error = ErrorOf([&] { ParseUMapInfoText("UMAPINFO", c.Text.data(), c.Text.size()); });
		EXPECT_NE(error.find(c.Message), std::string::npos) << c.Text << "\n-> " << error;
	}
}

TEST_F(UMapInfoTest, StartUpMergesUMapInfoInLumpOrder)
{
	// Each inner list is one file, loaded in this order. UMAPINFO entries stay pending until a
	// later MAPINFO needs them or the loading ends, so the order of the files decides which
	// definition of a map wins.
	Load(MinimalBase,
	     {
	         // A UMAPINFO beside a MAPINFO in one file adds nothing.
	         {{"MAPINFO", "map MAP01 \"from mapinfo\" { }\n"},
	          {"UMAPINFO", "map MAP01 { levelname = \"u\" }\n"}},
	         {{"UMAPINFO", "map MAP02 { levelname = \"umapinfo\" }\nmap MAP03 { levelname = \"three\" }\n"}},
	         // The later MAPINFO sees MAP03 committed, and declaring it again rebuilds it.
	         {{"MAPINFO", "map MAP03 \"redeclared\" { }\n"}},
	         {{"UMAPINFO", "map MAP04 { levelname = \"last\" nextsecret = \"MAP02\" }\n"}},
	     });
	EXPECT_EQ(Map("MAP01").LevelName, "from mapinfo");
	EXPECT_EQ(Map("MAP02").LevelName, "umapinfo");
	EXPECT_EQ(Map("MAP03").LevelName, "redeclared");
	EXPECT_EQ(Map("MAP04").LevelName, "last");
	// The last commit comes before the secret levels are marked.
	EXPECT_EQ(Map("MAP02").flags3 & LEVEL3_SECRET, LEVEL3_SECRET);
	EXPECT_EQ(UMapInfoEntries.Size(), 0u);
}

TEST_F(UMapInfoTest, StartUpStopsAtAUMapInfoError)
{
	std::string error = ErrorOf(
	    [&] {
		    Load(MinimalBase, {{{"UMAPINFO", "map MAP01 {\n\n levelpic = \"TOOLONGXX\"\n}\n"}}});
	    });
	EXPECT_NE(error.find(":UMAPINFO\" line 3:\nString too long. Maximum size is 8 characters."),
	          std::string::npos)
	    << error;

	// Episodes cleared by UMAPINFO alone leave nothing to start.
	ClearMapInfo();
	error = ErrorOf([&] { Load(MinimalBase, {{{"UMAPINFO", "map MAP01 { episode = clear }\n"}}}); });
	EXPECT_NE(error.find("You cannot use clearepisodes in a MAPINFO"), std::string::npos) << error;
}

TEST_F(UMapInfoTest, ManyMapsWithEpisodesReadInLinearTime)
{
	// Each entry used to walk the entries and the episodes before it.
	auto run = [&](int n)
	{
		ClearMapInfo();
		std::string text;
		for (int i = 0; i < n; i++)
			text += "map M" + std::to_string(i) + " { levelname = \"L" + std::to_string(i) +
			        "\" episode = \"PIC\", \"E" + std::to_string(i) + "\" }\n";
		// A later entry of a name replaces the earlier one whole, in its place.
		text += "map M0 { levelname = \"Again\" episode = \"PIC\", \"Again\" }\n";
		// Only reading and committing are timed, not the building of the text.
		const double seconds = scalingtest::SecondsOf([&] { Read(text); });
		EXPECT_EQ(Map("M0").LevelName, "Again");
		EXPECT_EQ(Map(("M" + std::to_string(n - 1)).c_str()).LevelName,
		          ("L" + std::to_string(n - 1)).c_str());
		// The repeated M0 entry must not add an episode: the count stays at n and the new name
		// appears in position 0.
		EXPECT_EQ(EpisodeInfos.Size(), unsigned(n));
		EXPECT_EQ(EpisodeInfos[0].Name, "Again");
		EXPECT_EQ(EpisodeInfos[1].MapName, "M1");
		return seconds;
	};
	scalingtest::ExpectLinear(20000, run, "UMAPINFO maps");
}
