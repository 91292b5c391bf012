// MAPINFO lumps as a whole: the two syntaxes and how a lump decides between them, map headers,
// defaults, includes, the top-level keywords and their errors, and the order of lumps at start-up.
#include "mapinfotest.h"

#include <string>

#include "simulation/gamedata/actors/damagetypes.h"
#include "scalingtest.h"
#include "framework/utility/services/menuservice.h"
#include "framework/utility/services/statusbarservice.h"

using MapInfoTest::Files;
using MapInfoTest::MapInfoFixture;
using MapInfoTest::MinimalBase;
using MapInfoTest::Printed;

namespace
{
	class MapInfoParserTest : public MapInfoFixture
	{
	};
} // namespace

TEST_F(MapInfoParserTest, AnOldStyleNumberedMapIsDeclaredTheHexenWay)
{
	// The numbers become names, so map 1 is found as MAP01 although no lump text says so.
	Parse("map 1 \"x\"\nnext 2\nwarptrans 1\nmap 2 \"y\"\nwarptrans 2\n");
	LevelInfo *map01 = FindLevelInfo("MAP01", false);
	ASSERT_NE(map01, nullptr);
	EXPECT_EQ(map01->LevelName, "x");
	// The full words are compared, so any change to the set of flags a numbered map starts with
	// fails here.
	EXPECT_EQ(map01->flags, 0x00081801u);
	EXPECT_EQ(map01->flags2, 0x00810114u);
	EXPECT_EQ(map01->vertwallshade, 0);
	EXPECT_EQ(map01->horizwallshade, 0);
	EXPECT_EQ(map01->levelnum, 1);
	// When "next 2" is read, map 2 has not been declared yet. The number is therefore kept as a
	// reference and only turned into a name on demand.
	EXPECT_EQ(map01->NextMap, "&wt@02");
	// ResolveWarpTransMapName overwrites its argument, so a copy is passed to leave the record's
	// own reference alone.
	FString next = map01->NextMap;
	EXPECT_TRUE(ResolveWarpTransMapName(next, false));
	EXPECT_EQ(next, "MAP02");
}

TEST_F(MapInfoParserTest, TheFirstBlockDecidesTheSyntax)
{
	// A brace after the first map header: the new syntax, where "=" and "," are tokens.
	Parse("map MAP01 \"a\" { par = 30 music = \"D_X\", 2 }\nmap MAP02 \"b\" { par = 40 }\n");
	EXPECT_EQ(FindLevelInfo("MAP01", false)->partime, 30);
	// The 2 after the comma is the track order, the same field other music options fill.
	EXPECT_EQ(FindLevelInfo("MAP01", false)->musicorder, 2);
	EXPECT_EQ(FindLevelInfo("MAP02", false)->partime, 40);

	// A plain keyword after it: the old syntax, where the first unknown word ends the block.
	ClearMapInfo();
	Parse("map MAP03 \"c\" par 50 nointermission\nmap MAP04 \"d\" par 60\n");
	// The word that ends MAP03's block is the next "map", which is then read as a top-level
	// keyword; MAP04 being found shows that it was not swallowed.
	EXPECT_EQ(FindLevelInfo("MAP03", false)->partime, 50);
	EXPECT_EQ(FindLevelInfo("MAP03", false)->flags & LEVEL_NOINTERMISSION, LEVEL_NOINTERMISSION);
	EXPECT_EQ(FindLevelInfo("MAP04", false)->partime, 60);

	// A leading gameinfo block puts the lump in the new syntax, so an old-style map after it
	// is refused at its first keyword.
	ClearMapInfo();
	std::string error = ErrorOf([&] { Parse("gameinfo { x = 1 }\nmap MAP05 \"e\" par 70\n"); });
	EXPECT_NE(error.find("Expected '{', got 'par'."), std::string::npos) << error;
}

TEST_F(MapInfoParserTest, TitlesMayBeStringTableKeys)
{
	// The text must be in the table before the parse, because the header decides at once whether a
	// title becomes a key. For MAP03 the title equals the part of its own entry before the tab, so
	// the literal is replaced by the key MAP03.
	GStringTable.InsertString(0, LANGID_Default, FName("MAP03"), FString("The Title\tand more"));
	GStringTable.UpdateLanguage("enu");
	Parse("map MAP01 \"$HUSTR_1\" { }\nmap MAP02 lookup \"HUSTR_2\" { }\n"
	      "map MAP03 \"The Title\" { }\nmap MAP04 \"Plain\" { }\n");
	static const struct
	{
		const char *Map;
		const char *Name;
		bool Key;
	} cases[] = {{"MAP01", "HUSTR_1", true},
	             {"MAP02", "HUSTR_2", true},
	             {"MAP03", "MAP03", true},
	             {"MAP04", "Plain", false}};
	for (const auto &c : cases)
	{
		LevelInfo *info = FindLevelInfo(c.Map, false);
		ASSERT_NE(info, nullptr);
		// The leading "$" and the word lookup are two spellings of the same thing: both store the
		// bare key and set the flag. "Plain" matches no entry and stays a literal title.
		EXPECT_EQ(info->LevelName, c.Name) << c.Map;
		EXPECT_EQ((info->flags & LEVEL_LOOKUPLEVELNAME) != 0, c.Key) << c.Map;
	}
}

TEST_F(MapInfoParserTest, DefaultsApplyToTheMapsThatFollowThem)
{
	// Two layers are at work. gamedefaults lies beneath everything, defaultmap starts afresh from
	// it, and adddefaultmap builds on the defaults in force. So MAP03 keeps the air supply of 5
	// and gains gravity 400, while the empty defaultmap takes MAP04 back to 20 and 0 but keeps the
	// par of 10.
	Parse("gamedefaults { par = 10 }\n"
	      "map MAP01 \"a\" { }\n"
	      "defaultmap { airsupply = 5 }\n"
	      "map MAP02 \"b\" { }\n"
	      "adddefaultmap { gravity = 400 }\n"
	      "map MAP03 \"c\" { }\n"
	      "defaultmap { }\n"
	      "map MAP04 \"d\" { }\n");
	static const struct
	{
		const char *Map;
		int Par;
		int Air;
		double Gravity;
	} cases[] = {{"MAP01", 10, 20, 0}, {"MAP02", 10, 5, 0}, {"MAP03", 10, 5, 400}, {"MAP04", 10, 20, 0}};
	for (const auto &c : cases)
	{
		LevelInfo *info = FindLevelInfo(c.Map, false);
		EXPECT_EQ(info->partime, c.Par) << c.Map;
		EXPECT_EQ(info->airsupply, c.Air) << c.Map;
		EXPECT_EQ(info->gravity, c.Gravity) << c.Map;
	}
}

TEST_F(MapInfoParserTest, ALaterDeclarationRebuildsTheMapAndTakesItsLevelNumber)
{
	Parse("map MAP01 \"first\" { par = 30 sky1 = \"SKY2\" }\n"
	      "map MAP01 \"second\" { }\n"
	      "map E1M1 \"a\" { levelnum = 7 }\n"
	      "map E1M2 \"b\" { levelnum = 7 }\n");
	// Four declarations but three records: the second MAP01 reuses the slot of the first.
	ASSERT_EQ(LevelInfos.Size(), 3u);
	LevelInfo *map01 = FindLevelInfo("MAP01", false);
	EXPECT_EQ(map01->LevelName, "second");
	// Nothing of the first declaration is inherited; par and sky are back to the defaults, not 30
	// and SKY2.
	EXPECT_EQ(map01->partime, 0);
	EXPECT_EQ(map01->SkyPic1, "-NOFLAT-");
	// A level number belongs to one map at a time. E1M2 claims 7 later, so E1M1 is set to 0 and a
	// look-up by number has one answer.
	EXPECT_EQ(FindLevelInfo("E1M1", false)->levelnum, 0);
	EXPECT_EQ(FindLevelInfo("E1M2", false)->levelnum, 7);
	EXPECT_EQ(FindLevelInfo("E1M2", false)->interlevelnum, 7);
	EXPECT_EQ(FindLevelByNum(7), FindLevelInfo("E1M2", false));
}

TEST_F(MapInfoParserTest, TheSecondSkyDefaultsToTheFirst)
{
	Parse("map MAP01 \"a\" { sky1 = \"SKY3\" }\nmap MAP02 \"b\" { sky1 = \"SKY3\" sky2 = \"SKY4\" }\n");
	// Filled in although sky2 was never written; MAP02 shows that an explicit sky2 is not
	// overwritten.
	EXPECT_EQ(FindLevelInfo("MAP01", false)->SkyPic2, "SKY3");
	EXPECT_EQ(FindLevelInfo("MAP02", false)->SkyPic2, "SKY4");
}

TEST_F(MapInfoParserTest, TopLevelErrorsArePositioned)
{
	static const struct
	{
		const char *Text;
		const char *Message;
	} cases[] = {
	    {"map MAP01 \"a\" { }\n\nbogus\n", "\"MAPINFO\" line 3:\nbogus: Unknown top level keyword"},
	    {"map MAP01 \"a\" par 1\ngameinfo { }\n",
	     "gameinfo definitions not supported with old MAPINFO syntax"},
	    // In an old-style map block "intermission" is a level flag, so the block ends first.
	    {"clusterdef 1\nintermission x { }\n",
	     "intermission definitions not supported with old MAPINFO syntax"},
	    {"map MAP01 \"a\" par 1\ndoomednums { }\n",
	     "doomednums definitions not supported with old MAPINFO syntax"},
	    {"map MAP01 \"a\" par 1\ndamagetype Fire { }\n",
	     "damagetype definitions not supported with old MAPINFO syntax"},
	    {"map MAP01 \"a\" par 1\nautomap { }\n",
	     "automap colorset definitions not supported with old MAPINFO syntax"},
	    {"map MAP01 \"a\" { par = 1\n", "Unexpected end of file in map definition"},
	    {"map MAP01 \"a\" { edata = \"E\" }\nmap MAP02 \"b\" { ", "Unexpected end of file in map definition"},
	    {"include \"NOSUCH\"\n", "include file 'NOSUCH' not found"},
	};
	for (const auto &c : cases)
	{
		// A failing case stops part-way through its lump, so what it had already declared is
		// cleared before the next one.
		ClearMapInfo();
		std::string error = ErrorOf([&] { Parse(c.Text); });
		// Matches a part of the message only; the first row is the one that includes the lump name
		// and line.
		EXPECT_NE(error.find(c.Message), std::string::npos) << c.Text << "\n" << error;
	}
}

TEST_F(MapInfoParserTest, BlocksOfOtherSubsystemsAreSkippedOrHandedOver)
{
	Parse("damagetype Fire { factor = 0.5 obituary = \"burnt\" }\n"
	      "intermission Inter_X { image { pic = \"A\" } }\n"
	      "automap_overlay { wallcolor = \"ff 00 00\" }\n"
	      "map MAP01 \"a\" { par = 5 }\n");
	// MAP01 is declared after all the foreign blocks, so finding its par shows that skipping
	// matched nested braces, such as the image block, and ended in the right place.
	EXPECT_EQ(FindLevelInfo("MAP01", false)->partime, 5);

	// Without an intermission reader or an automap their blocks are skipped whole; the damage
	// types' own reader reads its block.
	EXPECT_NE(DamageTypeTable.CheckKey(FName("Fire")), nullptr);

	// An installed intermission reader is handed its blocks, the end-game forms and the reset.
	struct FIntermissionReader : FNullMenuService
	{
		int Blocks = 0, Clears = 0;
		bool ParseIntermission(FMapInfoParser &parser) override
		{
			// A reader that returns true has claimed the block and must consume it whole, here the
			// name and both braces. Otherwise the parser would carry on in the middle of it.
			Blocks++;
			parser.sc.MustGetString();
			parser.sc.MustGetStringName("{");
			parser.sc.MustGetStringName("}");
			return true;
		}
		bool ParseEndGame(FMapInfoParser &parser, FName &descriptor) override
		{
			// Looks at the current token without reading on, as the parser has already fetched the
			// value of `next`. The descriptor handed back ends up in the map's NextMap.
			descriptor = parser.sc.CurrentEquals("endgame") ? FName("Inter_Own") : FName(NAME_None);
			return true;
		}
		void ClearIntermissionDescriptors() override { Clears++; }
	} reader;
	// And an installed automap its colour blocks, told which set each one fills.
	struct FAutomapReader : FNullStatusBarService
	{
		std::string Sets;
		bool ParseAutomapColors(FMapInfoParser &parser, bool overlay) override
		{
			// Records the order of the calls as well as the flag, so the string compared below
			// shows that each keyword reached the right set.
			Sets += overlay ? "overlay;" : "normal;";
			parser.sc.MustGetStringName("{");
			parser.sc.MustGetStringName("}");
			return true;
		}
	} automap;
	MenuService.Install(&reader);
	StatusBarService.Install(&automap);
	// Runs after the reader is installed, which is what makes the expected count of one reset
	// possible.
	ClearMapInfo();
	Parse("intermission Inter_Own { }\nautomap { }\nautomap_overlay { }\n"
	      "map MAP02 \"b\" { par = 6 next = \"endgame\" }\n");
	// Both services are local objects and are taken out before they go out of scope.
	MenuService.Install(nullptr);
	StatusBarService.Install(nullptr);
	EXPECT_EQ(automap.Sets, "normal;overlay;");
	EXPECT_EQ(reader.Blocks, 1);
	EXPECT_EQ(reader.Clears, 1);
	EXPECT_EQ(FindLevelInfo("MAP02", false)->partime, 6);
	// The descriptor is encoded as the name's index in at least four hexadecimal digits. The index
	// is handed out at run time, so the expected string is computed, not written down.
	EXPECT_EQ(FindLevelInfo("MAP02", false)->NextMap,
	          FString::MakeFormatted("enDSeQ%04x", FName("Inter_Own").GetIndex()));
}

// The end-game words belong to the intermission reader (the menus' tests pin them down); without
// one a `next` is the map name it says, and a number is a MAPxx name.
TEST_F(MapInfoParserTest, NextWithoutAnIntermissionReaderIsAMapName)
{
	Parse("map MAP01 \"a\" { next = \"EndGameC\" }\n"
	      "map MAP02 \"b\" { next = 5 }\n");
	// Without a reader the word gets no special treatment, and its spelling is kept as written.
	EXPECT_EQ(FindLevelInfo("MAP01", false)->NextMap, "EndGameC");
	EXPECT_EQ(FindLevelInfo("MAP02", false)->NextMap, "MAP05");
}

TEST_F(MapInfoParserTest, IncludedLumpsShareTheDefaults)
{
	// MAPINFO includes MOREMAPS before declaring MAP02, so the par of 90 has to travel both into
	// the included map and back out to the including lump.
	Load(MinimalBase, {{{"MAPINFO", "include \"MOREMAPS\"\nmap MAP02 \"b\" { }\n"},
	                    {"MOREMAPS", "defaultmap { par = 90 }\nmap MAP01 \"a\" { }\n"}}});
	EXPECT_EQ(FindLevelInfo("MAP01", false)->partime, 90);
	// The defaults an included lump leaves stay in force after it.
	EXPECT_EQ(FindLevelInfo("MAP02", false)->partime, 90);
}

TEST_F(MapInfoParserTest, IncludeLoopsAreRefusedWithThePositionOfTheInclude)
{
	// Without the check a lump that includes itself recursed until the stack ran out.
	std::string error = ErrorOf([&] { Load(MinimalBase, {{{"MAPINFO", "\n\ninclude \"MAPINFO\"\n"}}}); });
	EXPECT_NE(error.find("line 3:\ninclude file 'MAPINFO' includes itself"), std::string::npos) << error;

	ClearMapInfo();
	error = ErrorOf(
	    [&]
	    {
		    Load(MinimalBase, {{{"MAPINFO", "include \"PARTA\"\n"},
		                        {"PARTA", "include \"PARTB\"\n"},
		                        {"PARTB", "include \"PARTA\"\n"}}});
	    });
	// In a loop through two lumps the error is raised where the loop closes: PARTB asks for PARTA
	// while PARTA is still being read. PARTA's own include is legitimate.
	EXPECT_NE(error.find("PARTB\" line 1:\ninclude file 'PARTA' includes itself"), std::string::npos)
	    << error;
}

TEST_F(MapInfoParserTest, IncludesNestOnlyAFixedDepth)
{
	Files lumps = {{"MAPINFO", "include \"PART1\"\n"}};
	// With a limit of 16 this makes PART1 to PART17, each including its successor, and PART18
	// holds the map. PART17 would be the seventeenth level, so the chain fails before its end.
	for (int i = 1; i <= FMapInfoParser::MaxIncludeDepth + 1; i++)
		lumps.push_back({"PART" + std::to_string(i), "include \"PART" + std::to_string(i + 1) + "\"\n"});
	lumps.push_back({"PART" + std::to_string(FMapInfoParser::MaxIncludeDepth + 2), "map MAP01 \"a\" { }\n"});
	std::string error = ErrorOf([&] { Load(MinimalBase, {lumps}); });
	EXPECT_NE(error.find("nested more than 16 levels deep"), std::string::npos) << error;

	ClearMapInfo();
	// Keeps MAPINFO and PART1 to PART15, 16 entries in all. PART16 then ends the chain with a map,
	// exactly at the limit, which must still be accepted.
	lumps.resize(FMapInfoParser::MaxIncludeDepth);
	lumps.push_back({"PART" + std::to_string(FMapInfoParser::MaxIncludeDepth), "map MAP01 \"a\" { }\n"});
	EXPECT_EQ(ErrorOf([&] { Load(MinimalBase, {lumps}); }), "");
	EXPECT_NE(FindLevelInfo("MAP01", false), nullptr);
}

TEST_F(MapInfoParserTest, IncludeFanOutStopsAtTheIncludeLimitNamingTheFile)
{
	// Fifteen levels, each lump including the next one `fan` times: within the depth limit and
	// free of loops, yet fan^14 includes without the limit.
	auto run = [&](int fan)
	{
		ClearMapInfo();
		Files lumps = {{"MAPINFO", "include \"FAN1\"\n"}};
		// Builds FAN1 to FAN14; FAN15 is the leaf. At a fan of 8 that would be 8^14, about 4.4 *
		// 10^12 includes, so only a limit on their total number can end the run in reasonable
		// time.
		for (int level = 1; level < 15; level++)
		{
			std::string text;
			for (int i = 0; i < fan; i++)
				text += "include \"FAN" + std::to_string(level + 1) + "\"\n";
			lumps.push_back({"FAN" + std::to_string(level), text});
		}
		lumps.push_back({"FAN15", "map MAP01 \"a\" { par = 1 }\n"});
		std::string error;
		// Times the load alone, not the building of the lumps or the check. The message is
		// captured by reference so it can be examined outside the timed part.
		const double seconds =
		    scalingtest::SecondsOf([&] { error = ErrorOf([&] { Load(MinimalBase, {lumps}); }); });
		EXPECT_NE(error.find("include file 'FAN15' goes past the limit of 1024 includes in one lump"),
		          std::string::npos)
		    << error;
		return seconds;
	};
	scalingtest::ExpectLinear(8, run, "include fan-out");

	// Repeats below the limit are all read: each include of a lump reads it again.
	ClearMapInfo();
	// Reading TWICE a second time is no loop, because the first reading has ended by then. MAP01
	// is simply declared again and rebuilt.
	Files lumps = {{"MAPINFO", "include \"TWICE\"\ninclude \"TWICE\"\n"},
	               {"TWICE", "defaultmap { par = 5 }\nmap MAP01 \"a\" { }\n"}};
	EXPECT_EQ(ErrorOf([&] { Load(MinimalBase, {lumps}); }), "");
	EXPECT_EQ(FindLevelInfo("MAP01", false)->partime, 5);
}

TEST_F(MapInfoParserTest, MissingEpisodesOrSkillsStopTheStartUp)
{
	// Whether new episodes follow can only be known once the lumps are read, so this message
	// carries no lump name or line. The comparison is exact for that reason.
	std::string error = ErrorOf([&] { Load(MinimalBase, {{{"MAPINFO", "clearepisodes\n"}}}); });
	EXPECT_EQ(error,
	          "You cannot use clearepisodes in a MAPINFO if you do not define any new episodes after it.");
	ClearMapInfo();
	error = ErrorOf([&] { Load(MinimalBase, {{{"MAPINFO", "clearskills\n"}}}); });
	EXPECT_EQ(error, "You cannot use clearskills in a MAPINFO if you do not define any new skills after it.");
	ClearMapInfo();
	error = ErrorOf(
	    [&] {
		    Load(MinimalBase, {{{"MAPINFO", "clearepisodes\nepisode MAP02 { name = \"again\" }\n"}}});
	    });
	EXPECT_EQ(error, "");
	// Just the newly defined episode is left after the clearing.
	ASSERT_EQ(EpisodeInfos.Size(), 1u);
	EXPECT_EQ(EpisodeInfos[0].MapName, "MAP02");
}

TEST_F(MapInfoParserTest, AResourceFileContributesItsKMapInfoOverItsMapInfo)
{
	// The choice is made per resource file: the first has both lumps and only its KMAPINFO counts,
	// while the second has a MAPINFO alone, which is still read.
	Load(MinimalBase, {{{"MAPINFO", "map MAP01 \"from mapinfo\" { }\n"},
	                    {"KMAPINFO", "map MAP02 \"from kmapinfo\" { }\n"}},
	                   {{"MAPINFO", "map MAP03 \"alone\" { }\n"}}});
	EXPECT_EQ(FindLevelInfo("MAP01", false), nullptr);
	EXPECT_NE(FindLevelInfo("MAP02", false), nullptr);
	EXPECT_NE(FindLevelInfo("MAP03", false), nullptr);
}

TEST_F(MapInfoParserTest, KMapInfoIsAlwaysTheNewSyntax)
{
	// The same text in a MAPINFO lump would select the old syntax. Here the syntax is fixed
	// beforehand, so the missing brace is an error.
	std::string error = ErrorOf([&] { Load(MinimalBase, {{{"KMAPINFO", "map MAP01 \"a\" par 3\n"}}}); });
	EXPECT_NE(error.find("Expected '{', got 'par'."), std::string::npos) << error;
}

TEST_F(MapInfoParserTest, AFileOtherThanTheBaseArchiveCannotReplaceTheBaseMapInfo)
{
	// Both folders hold identical text, so the refusal depends on which archive supplies the lump,
	// not on what it says.
	std::string base = Folder({{"mapinfo/base.txt", MinimalBase}});
	std::string other = Folder({{"mapinfo/base.txt", MinimalBase}});
	// The order matters: the folder mounted later overrides the first, so the look-up finds the
	// wrong copy.
	Mount({base, other});
	std::string error = ErrorOf([&] { G_ParseMapInfo("mapinfo/base.txt"); });
	EXPECT_NE(error.find("is overriding core lump mapinfo/base.txt."), std::string::npos) << error;
}

TEST_F(MapInfoParserTest, CompatibilityLevelLumpsAddTheirFlagsToEveryMap)
{
	// The text is compared as a whole but without regard to case: "BOOM" works, while "mbf21"
	// followed by a newline matches nothing and yields zero, like the unknown "doom".
	static const struct
	{
		const char *Text;
		uint32_t Flags;
		uint32_t Flags2;
	} cases[] = {
	    {"vanilla", 0xAA193B07, 0x410A},
	    {"BOOM", 0x8009A800, 0x4108},
	    {"mbf", 0x8589A800, 0x7108},
	    {"mbf21", 0x8089A800, 0x3108},
	    {"mbf21\n", 0, 0},
	    {"doom", 0, 0},
	};
	for (const auto &c : cases)
	{
		ClearMapInfo();
		Load(MinimalBase, {{{"COMPLVL", c.Text}, {"MAPINFO", "map MAP01 \"a\" { }\n"}}});
		LevelInfo *info = FindLevelInfo("MAP01", false);
		EXPECT_EQ(info->compatflags, c.Flags) << c.Text;
		// The mask holds just the bits switched on. Bits the level leaves off are not forced off,
		// unlike those named with "= 0" in a map block.
		EXPECT_EQ(info->compatmask, c.Flags) << c.Text;
		EXPECT_EQ(info->compatflags2, c.Flags2) << c.Text;
		EXPECT_EQ(info->compatmask2, c.Flags2) << c.Text;
	}
	// Only Doom reads it.
	ClearMapInfo();
	gameinfo.gametype = GAMETYPE_HERETIC;
	Load(MinimalBase, {{{"COMPLVL", "vanilla"}, {"MAPINFO", "map MAP01 \"a\" { }\n"}}});
	EXPECT_EQ(FindLevelInfo("MAP01", false)->compatflags, 0u);
}

TEST_F(MapInfoParserTest, MapsNamedAsSecretExitsAreMarkedSecret)
{
	Load(MinimalBase, {{{"MAPINFO", "map MAP01 \"a\" { next = \"MAP02\" secretnext = \"MAP09\" }\n"
	                                "map MAP02 \"b\" { next = \"MAP03\" secretnext = \"MAP03\" }\n"
	                                "map MAP03 \"c\" { }\nmap MAP09 \"s\" { }\n"}}});
	// MAP09 is declared after the map that names it, so the marking has to wait until the records
	// are complete.
	EXPECT_EQ(FindLevelInfo("MAP09", false)->flags3 & LEVEL3_SECRET, LEVEL3_SECRET);
	// MAP02 names MAP03 as both its normal and its secret exit, and such a destination does not
	// count as secret.
	EXPECT_EQ(FindLevelInfo("MAP03", false)->flags3 & LEVEL3_SECRET, 0u);
}

TEST_F(MapInfoParserTest, ALumpReadTwiceIsReported)
{
	Load(MinimalBase, {{{"MAPINFO", "map MAP01 \"a\" { }\n"}}});
	// Drops the output of the first, regular reading, so the message can only come from the
	// second.
	Printed.clear();
	// This parser is new, so the knowledge that the lump was already read must be kept outside any
	// single parser. The repeat is printed and not raised as an error.
	FMapInfoParser parser;
	LevelInfo gamedefaults, defaultinfo;
	parser.ParseMapInfo(fileSystem.CheckNumForName("MAPINFO"), gamedefaults, defaultinfo);
	EXPECT_NE(Printed.find("MAPINFO file is processed more than once"), std::string::npos) << Printed;
}

// Found by fuzzing: a map named by an empty string put an empty name in the name index, and the
// next map header's index update compared a null name against it.
TEST_F(MapInfoParserTest, AnEmptyMapNameBesideOthersIsNoNullComparison)
{
	// The lengths are passed explicitly because some of the inputs contain zero bytes, at which
	// the constructor taking only a pointer would stop. Editing a string means adjusting its
	// length too.
	const std::string inputs[] = {
	    std::string(" MAP\042\042\042\042 map MAPmmap map s\0121", 28),
	    std::string("map\042\000E\220automap map E1M1  \042]\242\242\242\242\242\242automap map E1M1  "
	                "\042]\242\242\242\242\242\242\242\242\242\134Xendppi]\134\134\242",
	                74),
	    std::string("map\042\000\000\000\000\000\000\000x\042 {map \042t\042o;\000\000\000\007t =endchess "
	                "E\020\000.M",
	                45),
	};
	for (const std::string &input : inputs)
	{
		// Each input runs once with the syntax to be detected and once with the new syntax forced,
		// since the two take different paths through the map header.
		for (int format : {FMapInfoParser::FMT_Unknown, FMapInfoParser::FMT_New})
		{
			ClearMapInfo();
			// The message is thrown away: an input may be refused or accepted, and the point is
			// that neither outcome crashes.
			ErrorOf([&] { Parse(input, format); });
			// Goes over whatever records a broken-off parse left behind, including one with an
			// empty name.
			MarkSecretLevels();
		}
	}
	ClearMapInfo();
	Parse("map \"\" \"empty\" { }\nmap MAP01 \"one\" { }\n", FMapInfoParser::FMT_New);
	ASSERT_EQ(LevelInfos.Size(), 2u);
	// An empty name is an ordinary key here and finds its own record, which must not disturb the
	// look-up of MAP01 beside it.
	EXPECT_EQ(FindLevelInfo("", false), &LevelInfos[0]);
	EXPECT_EQ(FindLevelInfo("MAP01", false), &LevelInfos[1]);
}
