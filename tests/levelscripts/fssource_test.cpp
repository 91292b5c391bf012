// A map's FraggleScript source: where it is read from, how its sections split, what the
// level-information keys change, the preparation's errors, and the line types 270 and 272.
#include <gtest/gtest.h>

#include "fstest_helpers.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/mapgeometry.h"
#include "skipunlessci.h"
#include "simulation/world/levelsky.h"
#include "simulation/world/linespecials.h"

namespace
{
	using fstest::FFsMap;

	// The same FSGLOBAL lump follows both maps, so the marker's text alone decides: with text in
	// it the global source is left unread, and with an empty marker the global one runs and gets a
	// thinker like a map's own.
	TEST(FsSource, TheMarkerLumpComesFirstAndFsglobalOnlyUnderAnEmptyMarker)
	{
		const std::vector<testsupport::WadLump> global = {
		    {"FSGLOBAL", testsupport::Bytes("[scripts]\nprint(\"global\");\n")}};
		FFsMap own("[scripts]\nprint(\"marker\");\n", global);
		EXPECT_EQ(own.Output, "marker\n");
		FFsMap empty("", global);
		EXPECT_EQ(empty.Output, "global\n");
		ASSERT_NE(empty.Thinker(), nullptr);
	}

	TEST(FsSource, HeadersInAnyCaseWithAnythingAfterAndLinesBeforeThemDropped)
	{
		// The header counts by its beginning, in any case and even without its closing bracket.
		// "[other]" is no header the reader knows, so it neither ends the scripts section nor
		// raises an error, and "still" prints too.
		FFsMap map("print(\"before\");\n[ScRiPtSxyz\nprint(\"in\");\n[other]\nprint(\"still\");\n");
		EXPECT_EQ(map.Output, "in\nstill\n");
	}

	TEST(FsSource, HighBytesBecomeSpaces)
	{
		// The literal is split because a hex escape takes all the hex digits after it: joined,
		// "\xff" and "b" would be read as one escape. Each of the two high bytes gives one space,
		// so the string keeps its length.
		FFsMap map("[scripts]\nprint(\"a\xa0\xff"
		           "b\");\n");
		EXPECT_EQ(map.Output, "a  b\n");
	}

	TEST(FsSource, LevelInformationKeysChangeTheLevel)
	{
		// The value of levelname runs up to the "//", which is why the two spaces before it are
		// kept. Gravity is given on another scale than the level stores: 50 becomes 400. The
		// comment lines, the single words without a value and the unknown key are passed over
		// without an error.
		FFsMap map("[level info]\nlevelname = The Hall  // a comment\npartime = 95\ngravity = 50\n"
		           "nextlevel = MAP07\nnextsecret = MAP31\n; a comment line\n# another\nnoequals\n"
		           "levelname\nunknownkey = 5\n");
		EXPECT_EQ(map.LoadError, "");
		EXPECT_STREQ(map->LevelName.GetText(), "The Hall  ");
		EXPECT_EQ(map->partime, 95);
		EXPECT_EQ(map->gravity, 400);
		EXPECT_STREQ(map->NextMap.GetText(), "MAP07");
		EXPECT_STREQ(map->NextSecretMap.GetText(), "MAP31");
		// A block without scripts makes no thinker.
		EXPECT_EQ(map.Thinker(), nullptr);
	}

	// skyname sets both sky textures and then the sky up again, so the renderers' set-up sees the
	// new textures rather than MAPINFO's.
	FTexHandle SkyAtSetUp1, SkyAtSetUp2;
	// The hook in the test below is a lambda that captures nothing, so what it sees has to be kept
	// out here. The test sets the count back to 0 before it loads its map.
	int SkySetUps = 0;
	TEST(FsSource, SkynameSetsTheSkyUpAgainWithItsTexture)
	{
		SkyMapFunc saved = SkyMapHook;
		SkySetUps = 0;
		SkyMapHook = [](FLevelLocals *level)
		{
			// Each set-up overwrites the two handles, so after the load they hold what the last
			// one saw. An earlier set-up with MAPINFO's textures does no harm as long as one with
			// skyname's texture follows it.
			SkySetUps++;
			SkyAtSetUp1 = level->skytexture1;
			SkyAtSetUp2 = level->skytexture2;
		};
		const int before = SkySetUps;
		FFsMap map("[level info]\nskyname = SKYKORVA\n");
		// The hook is global: it is put back before the checks, so that later maps don't call this
		// one.
		SkyMapHook = saved;
		EXPECT_GT(SkySetUps, before);
		EXPECT_EQ(SkyAtSetUp1.GetIndex(), map->skytexture1.GetIndex());
		EXPECT_EQ(SkyAtSetUp2.GetIndex(), map->skytexture1.GetIndex());
		EXPECT_EQ(map->skytexture2.GetIndex(), map->skytexture1.GetIndex());
	}

	TEST(FsSource, IgnoreStopsReadingAndConsolecmdRunsTheEmulation)
	{
		// Keys act in the order they are read: gravity and the first partime are in force when
		// ignore comes, and the second partime and the whole scripts section after it are never
		// seen. Hence 3 rather than 9, no thinker and no output.
		FFsMap map("[level info]\nconsolecmd = gravity 0.5 // half\npartime = 3\nignore = 1\npartime = 9\n"
		           "[scripts]\nprint(\"never\");\n");
		EXPECT_EQ(map->gravity, 400);
		EXPECT_EQ(map->partime, 3);
		EXPECT_EQ(map.Thinker(), nullptr);
		EXPECT_EQ(map.Output, "");
	}

	// The fog a map's source asks for is read before the sectors are: their fade colour, which
	// the renderers draw with, is that colour, in the text format and in Doom's.
	TEST(FsSource, AConsolecmdFogColourIsTheSectorsFadeColour)
	{
		FFsMap map("[level info]\nconsolecmd = gr_fogcolor 804020\n");
		ASSERT_EQ(map.LoadError, "");
		ASSERT_GT(map->sectors.Size(), 0u);
		EXPECT_EQ(map->sectors[0].Colormap.FadeColor, 0x804020u);
	}

	TEST(FsSource, AKeyWithoutItsEqualsSignIsTheScannersError)
	{
		// A known key with a value but no "=" stops the load. The single words without "=" in the
		// level-information test above load without an error.
		FFsMap map("[level info]\npartime 5\n");
		EXPECT_NE(map.LoadError.find("Expected '='"), std::string::npos) << map.LoadError;
	}

	TEST(FsSource, UnbalancedBracesAndAnOpenCommentEndThePreparation)
	{
		// Both errors are thrown while the source is prepared, so they end the level's set-up and
		// are found in LoadError, not in Output. Script -1 is the level's own script, the code
		// outside any numbered one.
		FFsMap brace("[scripts]\nif (1) { print(1);\n");
		EXPECT_EQ(brace.LoadError, "Script -1: section error: no ending brace\n");
		FFsMap comment("[scripts]\nprint(1); /* never closed\n");
		EXPECT_EQ(comment.LoadError, "Script -1, line 0: script terminated inside comment\n");
	}

	// 100,000 nested "if(1){" overflowed the stack while the sections were found.
	TEST(FsSource, SectionsNestedPastTheLimitEndThePreparation)
	{
		auto nested = [](int depth)
		{
			std::string text = "[scripts]\n";
			for (int i = 0; i < depth; i++)
				text += "if(1){";
			// As many closing braces as opening ones, so that the depth is the one thing that can
			// be wrong: a depth of 2 gives "if(1){if(1){}}".
			return text + std::string(size_t(depth), '}') + "\n";
		};
		// 128 is the deepest nesting that loads, and 129 the first that fails. The last depth
		// shows that the search stops at the limit instead of recursing on through the text.
		EXPECT_EQ(FFsMap(nested(128)).LoadError, "");
		EXPECT_EQ(FFsMap(nested(129)).LoadError, "Script -1, line 0: sections nested more than 128 deep\n");
		EXPECT_EQ(FFsMap(nested(100000)).LoadError,
		          "Script -1, line 0: sections nested more than 128 deep\n");
	}

	TEST(FsSource, OnlyOneThinkerPerLevel)
	{
		FFsMap map("[scripts]\nint a;\n");
		ASSERT_NE(map.Thinker(), nullptr);
		try
		{
			// Loading the map has already made the level's thinker, so this direct second read
			// must throw. The 10 is the length of the source, its line end included.
			FS_ReadLevelSource(map.Level.get(), "[scripts]\n", 10);
			// Without this the test would pass when nothing is thrown, as the check of the message
			// is in the handler.
			FAIL() << "a second thinker was made";
		}
		catch (CRecoverableError &error)
		{
			EXPECT_STREQ(error.what(),
			             "Only one FraggleThinker is allowed to exist at a time.\nCheck your code.");
		}
	}

	TEST(FsSource, ASourcePastTheBudgetIsRefused)
	{
		// An empty map has no thinker, so the refusal can't come from the one-thinker rule. The
		// text is a valid header padded with spaces to one byte past the limit, which leaves its
		// size as the reason; the refusal is a false return and a printed notice, not an
		// exception.
		FFsMap map("");
		std::string big = "[scripts]\n";
		big.resize(FS_MAXSOURCESIZE + 1, ' ');
		maptest::PrintCapture capture;
		EXPECT_FALSE(FS_ReadLevelSource(map.Level.get(), big.data(), big.size()));
		EXPECT_NE(capture.Output().find("refused"), std::string::npos);
	}

	// For maps in Doom's format, whose line types go through a translator. The fixture points the
	// global game information at Doom's translator for the length of a test.
	class FsDoomFormat : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
			               "freedoom2.wad is missing");
			SavedTranslator = gameinfo.translator;
			SavedType = gameinfo.gametype;
			gameinfo.translator = "xlat/doom_base.txt";
			gameinfo.gametype = 1;
			// Cleared after the new name is set, so that the next map is translated by that file
			// and not by a translator left from an earlier test.
			ClearLineTranslators();
		}
		void TearDown() override
		{
			gameinfo.translator = SavedTranslator;
			gameinfo.gametype = SavedType;
			ClearLineTranslators();
		}
		// Runs on the bare level before its set-up, so a test can tell a source that sets the air
		// supply to 0 from one that leaves the 700 alone.
		static void Air(FLevelLocals *level) { level->airsupply = 700; }

		FString SavedTranslator;
		int SavedType = 0;
	};

	TEST_F(FsDoomFormat, TheMapsOwnSourceStopsDrowningUnlessDrownSaysSo)
	{
		FFsMap own(fstest::FreedoomMap01("[scripts]\nint a;\n"), true, Air);
		EXPECT_EQ(own->airsupply, 0);
		FFsMap drown(fstest::FreedoomMap01("[level info]\ndrown = 1\n"), true, Air);
		EXPECT_EQ(drown->airsupply, 700);
		// The marker is empty here, so FSGLOBAL is the source read. It has a scripts section like
		// the first map's, yet the air supply stays: where the source comes from matters, not just
		// that there is one.
		std::vector<testsupport::WadLump> global = fstest::FreedoomMap01("");
		global.push_back({"FSGLOBAL", testsupport::Bytes("[scripts]\nint a;\n")});
		FFsMap fromGlobal(global, true, Air);
		EXPECT_EQ(fromGlobal->airsupply, 700);
	}

	TEST_F(FsDoomFormat, AConsolecmdFogColourIsTheSectorsFadeColour)
	{
		// The second argument mounts the engine's base archive in front of the map, which is where
		// the translator file comes from.
		FFsMap map(fstest::FreedoomMap01("[level info]\nconsolecmd = gr_fogcolor 804020\n"), true);
		ASSERT_EQ(map.LoadError, "");
		ASSERT_GT(map->sectors.Size(), 0u);
		for (const Sector &sector : map->sectors)
			EXPECT_EQ(sector.Colormap.FadeColor, 0x804020u) << sector.Index();
	}

	TEST_F(FsDoomFormat, Line272RunsItsScriptOnlyWhenThereAreScripts)
	{
		constexpr int lineIndex = 5;
		{
			FFsMap scripts(
			    fstest::FreedoomMap01("[scripts]\nscript 0 { print(\"line script\"); }\n", lineIndex, 272),
			    true);
			ASSERT_EQ(scripts.LoadError, "");
			Line &line = scripts->lines[lineIndex];
			ASSERT_EQ(line.special, 158);
			// Executing the special queues the script without running it; the line is printed by
			// the next tic.
			ExecuteSpecial(scripts.Level.get(), line.special, &line, nullptr, false, line.args[0],
			               line.args[1], line.args[2], line.args[3], line.args[4]);
			EXPECT_EQ(scripts.Tick(), "line script\n");
		}
		{
			FFsMap none(fstest::FreedoomMap01("", lineIndex, 272), true);
			// Without a source the same line type still translates to a special, but to another
			// one than the script start.
			EXPECT_NE(none->lines[lineIndex].special, 158);
			EXPECT_NE(none->lines[lineIndex].special, 0);
		}
		// And back again: the shared translator follows each map.
		FFsMap again(fstest::FreedoomMap01("[scripts]\n", lineIndex, 272), true);
		// A scripts section with nothing in it is enough to select the script start.
		EXPECT_EQ(again->lines[lineIndex].special, 158);
	}
} // namespace
