// The statistics screen's background: which definition a level change loads, classic scripts and
// interlevel lumps read from a WAD the test builds, the animations' clock and the drawn layout.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/umapinfo.h"
#include "presentation/menus/interbackground.h"
#include "simulation/records/levelflags.h"
#include "testfiles.h"
#include "declaredcvars.h"

namespace
{
	// Checks how the statistics screen's background picks its definition, steps its animations and
	// draws itself. A test registers named pictures, mounts a directory of lumps it built and adds
	// levels to the global table, then creates a background for one way between two maps.
	// LoadBackground takes false for the level being left and true for the one being entered,
	// updateAnimatedBack runs one tic, and drawBackground adds commands to Screen2D. Results are
	// read from the object's own fields, from the printed text or by counting the commands that
	// carry a texture. Textures, levels, game information and the draw list are globals, so the
	// fixture resets them around each test.
	std::string Printed;
	// Text is added to what is there: a test with two loads sees the messages of both, as Printed
	// is emptied in SetUp alone.
	int Capture(int, const char *text)
	{
		Printed += text;
		return 0;
	}

	class InterBackground : public ::testing::Test
	{
	protected:
		testsupport::TempDir Dir;
		// The hook that was in place before the test, put back by TearDown so that later tests do
		// not print into this buffer.
		PrintStringFunc OldHook = nullptr;
		// Numbers the WADs of one test: the first Mount writes bg1.wad and a second one bg2.wad,
		// so the earlier file is not written over.
		int Serial = 0;

		void SetUp() override
		{
			// The screen geometry reads the video CVars.
			testsupport::RegisterDeclaredCVarsOnce();
			ClearMapInfo();
			// Also drops the flag bits and the border flat that an earlier test set.
			gameinfo = GameInfoStruct{};
			gameinfo.gametype = GAMETYPE_DOOM;
			TexMan.DeleteAll();
			// Takes number 0 right after the table is emptied. Without it the first picture of a
			// test would get that number, which stands for no texture.
			TexMan.AddGameTexture(new FGameTexture(nullptr, "-"));
			Printed.clear();
			OldHook = SetPrintStringHook(Capture);
			Screen2D->Begin(320, 200);
		}
		void TearDown() override
		{
			Screen2D->End();
			Screen2D->ClearCommands();
			SetPrintStringHook(OldHook);
			// Left as the engine has it before the game's textures are read, number 0 the null
			// texture: the next fixture's first texture must not take the number that means none.
			TexMan.InitBuiltinTextures();
			ClearMapInfo();
			gameinfo = GameInfoStruct{};
		}
		// Mounts one PWAD of these lumps as the whole lump directory.
		void Mount(const std::vector<std::pair<std::string, std::string>> &lumps)
		{
			std::vector<testsupport::WadLump> wad;
			for (const auto &[name, text] : lumps)
				wad.push_back({name, testsupport::Bytes(text)});
			const std::string path =
			    Dir.File("bg" + std::to_string(++Serial) + ".wad", testsupport::BuildWad(wad));
			// The list holds this one WAD, so lumps of an earlier Mount are gone. The missing song
			// test depends on that: its second Mount leaves D_INTER out.
			TDynArray<FString> files;
			files.Push(FString(path.c_str()));
			ASSERT_TRUE(fileSystem.Initialize(files));
		}
		// Registers a picture with a name and a size but no image behind it, which is enough
		// because these tests look at draw commands and not at pixels. The returned number is what
		// the background's fields are compared with. TexMan takes the object over, so a test does
		// not delete it.
		static int Picture(const char *name, float w, float h)
		{
			auto *texture = new FGameTexture(nullptr, name);
			texture->UseType = ETextureUse::Patch;
			// The display size matters to the outcome: the layout test gets tiling or another
			// drawing space from it alone.
			texture->DisplayWidth = w;
			texture->DisplayHeight = h;
			return TexMan.AddGameTexture(texture);
		}
		// Appends a level that has a map name and otherwise default values. The reference points
		// into the global array, which may move when it grows, so use it before adding another
		// level or look the level up again with FindLevelInfo.
		static LevelInfo &Level(const char *name)
		{
			LevelInfo &level = LevelInfos[LevelInfos.Reserve(1)];
			level.MapName = name;
			return level;
		}
		// Compares texture pointers over the whole draw list, so a picture drawn twice counts as
		// two, and commands of an earlier drawing count too unless the list was cleared.
		static int DrawnCount(int texture)
		{
			int count = 0;
			for (unsigned i = 0; i < Screen2D->Commands.Size(); i++)
				if (Screen2D->Commands[i].Texture == TexMan.GetGameTexture(texture)) count++;
			return count;
		}
	};

	// One script for several tests: two spots and four animations. The first animation loops over
	// three frames at a period of 10, the second runs once through two frames, and the two Pic
	// lines depend on the way being E1M8 to E2M1.
	const char *const Episode1 = "Background WIMAP0\nSplat WISPLAT\nPointer WIURH0 WIURH1\n"
	                             "Spots\n{\n E1M1 185 164\n E1M2 148 143\n}\n"
	                             "Animation 224 104 10 { WIA00000 WIA00001 WIA00002 }\n"
	                             "Animation 184 160 10 ONCE { WIA00100 WIA00101 }\n"
	                             "IfTravelling E1M8 E2M1 Pic 10 10 TRAVEL\n"
	                             "IfNotTravelling E1M8 E2M1 Pic 20 20 STAY\n";
} // namespace

TEST_F(InterBackground, ADoomEpisodeLevelLoadsItsEpisodesScriptLeavingAndEntering)
{
	const int map = Picture("WIMAP0", 320, 200);
	Picture("WIA00000", 16, 16);
	Mount({{"IN_EPI1", Episode1}});
	Level("E1M5");
	Level("E1M6");
	DInterBackground *bg = DInterBackground::Create("E1M5", "E1M6");
	EXPECT_FALSE(bg->LoadBackground(false));
	EXPECT_EQ(bg->background, map);
	EXPECT_EQ(bg->lnodes.Size(), 2u);
	ASSERT_EQ(bg->layers.Size(), 1u);
	// The two conditional Pic lines count as well, though this way is E1M5 to E1M6: they are read
	// whatever the way, and the condition decides later whether they show.
	EXPECT_EQ(bg->layers[0].anims.Size(), 4u);
	// Wiped so that the next check proves the entering load set the picture itself and did not
	// just leave the old one standing.
	bg->background = 0;
	bg->LoadBackground(true);
	EXPECT_EQ(bg->background, map);
	// No WISPLAT picture is registered here, so the expected value comes from the same lookup
	// instead of from a known number.
	EXPECT_EQ(bg->splat, TexMan.CheckForTexture("WISPLAT", ETextureUse::Patch, 1));
	bg->Destroy();
}

TEST_F(InterBackground, AMAPxxGameShowsINTERPICAndKeepsItOnlyAfterAnExitPicture)
{
	gameinfo.flags |= 1;
	const int interpic = Picture("INTERPIC", 320, 200);
	const int exitpic = Picture("EXITPIC", 320, 200);
	// A directory without any background script, so the registered pictures alone decide what is
	// shown.
	Mount({{"DUMMY", "x"}});
	Level("MAP07");
	Level("MAP08");
	DInterBackground *bg = DInterBackground::Create("MAP07", "MAP08");
	bg->LoadBackground(false);
	EXPECT_EQ(bg->background, interpic);
	bg->LoadBackground(true);
	EXPECT_EQ(bg->background, interpic); // loaded again, not kept
	// Looked up by name because MAP08 was added after MAP07 and may have moved the array.
	FindLevelInfo("MAP07", false)->ExitPic = "EXITPIC";
	bg->LoadBackground(false);
	EXPECT_EQ(bg->background, exitpic);
	// A number no picture here has: if the entering load set the background at all, even to
	// EXITPIC again, this value would be lost.
	bg->background = 12345;
	EXPECT_FALSE(bg->LoadBackground(true));
	EXPECT_EQ(bg->background, 12345); // kept
	bg->Destroy();
}

// Heretic tiles a flat behind the finished level's totals; the entering screen's episode map
// is one picture, drawn whole.
TEST_F(InterBackground, HereticTilesTheFinishedLevelAndDrawsTheEpisodeMapWhole)
{
	gameinfo.gametype = GAMETYPE_HERETIC;
	const int floor = Picture("FLOOR16", 64, 64);
	const int map = Picture("MAPE1", 320, 200);
	// The script belongs to the entering screen in this game: the leaving load below must show the
	// flat although the script can already be found.
	Mount({{"IN_HTC1", "Background MAPE1\n"}});
	Level("E1M1");
	Level("E1M2");
	DInterBackground *bg = DInterBackground::Create("E1M1", "E1M2");
	bg->LoadBackground(false);
	EXPECT_EQ(bg->background, floor);
	EXPECT_TRUE(bg->tileBackground);
	bg->LoadBackground(true);
	EXPECT_EQ(bg->background, map);
	// The tile flag has to follow the picture last loaded. Left over from the flat, it would make
	// the episode map a tiled one.
	EXPECT_FALSE(bg->tileBackground);
	bg->Destroy();
}

// Strife's totals lie on the tiled border flat, which the entering screen keeps, tiled.
TEST_F(InterBackground, AKeptTiledBackgroundStaysTiled)
{
	gameinfo.gametype = GAMETYPE_STRIFE;
	gameinfo.borderFlat = "F_PAVE01";
	const int flat = Picture("F_PAVE01", 64, 64);
	Mount({{"DUMMY", "x"}});
	Level("MAP02");
	Level("MAP03");
	DInterBackground *bg = DInterBackground::Create("MAP02", "MAP03");
	bg->LoadBackground(false);
	EXPECT_FALSE(bg->LoadBackground(true));
	EXPECT_EQ(bg->background, flat);
	// Picture and flag are kept as a pair: keeping the flat but resetting the flag would draw a 64
	// by 64 flat as one picture.
	EXPECT_TRUE(bg->tileBackground);
	bg->Destroy();
}

// The looping animation begins on a tic that may differ from run to run, so the test first finds
// that tic and counts from there.
TEST_F(InterBackground, AClassicAnimationStartsWithinItsPeriodAndOnceStopsOnItsLastFrame)
{
	Picture("WIMAP0", 320, 200);
	for (const char *name : {"WIA00000", "WIA00001", "WIA00002", "WIA00100", "WIA00101"})
		Picture(name, 8, 8);
	Mount({{"IN_EPI1", Episode1}});
	Level("E1M1");
	DInterBackground *bg = DInterBackground::Create("E1M1", "E1M2");
	bg->LoadBackground(false);
	InterBackgroundAnim &loop = bg->layers[0].anims[0];
	InterBackgroundAnim &once = bg->layers[0].anims[1];
	// -1 means that no frame has been shown yet.
	EXPECT_EQ(loop.frameIndex, -1);
	int first = 0;
	for (int tic = 1; tic <= 10 && first == 0; tic++)
	{
		bg->updateAnimatedBack();
		if (loop.frameIndex == 0) first = tic;
	}
	ASSERT_GE(first, 1);
	ASSERT_LE(first, 10);
	// Pass i looks after i further tics, so frame 0 is seen on ten tics in a row, and the tenth
	// update brings frame 1.
	for (int i = 0; i < 10; i++)
	{
		EXPECT_EQ(loop.frameIndex, 0);
		bg->updateAnimatedBack();
	}
	EXPECT_EQ(loop.frameIndex, 1);
	// Far longer than the two frames of 10 tics need, even with the latest start, so the ONCE
	// animation has come to rest on index 1.
	for (int i = 0; i < 100; i++)
		bg->updateAnimatedBack();
	EXPECT_EQ(once.frameIndex, 1);
	bg->Destroy();
}

TEST_F(InterBackground, IfTravellingShowsOnlyOnThatWay)
{
	Picture("WIMAP0", 320, 200);
	const int travel = Picture("TRAVEL", 8, 8);
	const int stay = Picture("STAY", 8, 8);
	Mount({{"IN_EPI1", Episode1}});
	Level("E1M8");
	DInterBackground *bg = DInterBackground::Create("E1M8", "E2M1");
	bg->LoadBackground(false);
	// A Pic line is stored as an animation, and animations get their first frame from the clock,
	// so a tic comes before the drawing.
	bg->updateAnimatedBack();
	bg->drawBackground(1, false, false);
	EXPECT_EQ(DrawnCount(travel), 1);
	EXPECT_EQ(DrawnCount(stay), 0);
	bg->Destroy();
	// Without this the TRAVEL command of the first way would still be counted for the second.
	Screen2D->ClearCommands();
	Screen2D->Begin(320, 200);
	// E1M8 is the destination here and not the start, so the condition must compare both ends in
	// their order.
	bg = DInterBackground::Create("E1M7", "E1M8");
	bg->LoadBackground(false);
	bg->updateAnimatedBack();
	bg->drawBackground(1, false, false);
	EXPECT_EQ(DrawnCount(travel), 0);
	EXPECT_EQ(DrawnCount(stay), 1);
	bg->Destroy();
}

TEST_F(InterBackground, TheSplatMarksVisitedLevelsAndThePointerTheNextOnesSpot)
{
	Picture("WIMAP0", 320, 200);
	const int splat = Picture("WISPLAT", 8, 8);
	const int pointer = Picture("WIURH0", 8, 8);
	Mount({{"IN_EPI1", Episode1}});
	// Of the two levels with a spot only this one is visited, hence one splat. E1M2 is the level
	// being entered and gets the pointer.
	Level("E1M1").flags |= LEVEL_VISITED;
	Level("E1M2");
	DInterBackground *bg = DInterBackground::Create("E1M1", "E1M2");
	bg->LoadBackground(true);
	// Both flags are on, unlike in the animation tests. No tic is needed, since splats and pointer
	// come from the spots.
	bg->drawBackground(1, true, true);
	EXPECT_EQ(DrawnCount(splat), 1);
	EXPECT_EQ(DrawnCount(pointer), 1);
	bg->Destroy();
}

TEST_F(InterBackground, InterlevelFrameTimesRoundToTicsAndAMissingSongFallsBack)
{
	const char *lump = R"({"type": "interlevel", "data": {"music": "D_INTER", "backgroundimage": "JBACK",
	  "layers": [{"anims": [{"x": 1, "y": 2, "frames": [
	    {"duration": 0.01, "type": 2, "image": "JF1"}, {"duration": 0.5, "type": 2, "image": "JF2"}]}]}]}})";
	const int back = Picture("JBACK", 320, 200);
	Picture("JF1", 8, 8);
	Picture("JF2", 8, 8);
	const int exitpic = Picture("EXITPIC", 320, 200);
	Mount({{"JSONANIM", lump}, {"D_INTER", "MUS"}});
	LevelInfo &map = Level("MAP01");
	map.ExitAnim = "JSONANIM";
	DInterBackground *bg = DInterBackground::Create("MAP01", "MAP02");
	bg->LoadBackground(false);
	EXPECT_EQ(bg->background, back);
	EXPECT_TRUE(bg->IsUsingMusic());
	ASSERT_EQ(bg->layers.Size(), 1u);
	ASSERT_EQ(bg->layers[0].anims[0].frames.Size(), 2u);
	// At 35 tics a second 0.01 seconds is 0.35 tics, which is raised to 1 so that the frame lasts
	// at all; 0.5 seconds is 17.5 tics and rounds up to 18.
	EXPECT_EQ(bg->layers[0].anims[0].frames[0].duration, 1);
	EXPECT_EQ(bg->layers[0].anims[0].frames[1].duration, 18);
	EXPECT_EQ(bg->layers[0].anims[0].nextTic, 2);
	bg->Destroy();

	// The same definition without its song. The whole definition is then given up, not just the
	// music, and the level's exit picture takes its place.
	Mount({{"JSONANIM", lump}});
	map.ExitAnim = "JSONANIM";
	map.ExitPic = "EXITPIC";
	bg = DInterBackground::Create("MAP01", "MAP02");
	bg->LoadBackground(false);
	// The escape \x1c ends before the G, which is no hex digit, so G is a character of its own in
	// front of the message.
	EXPECT_NE(
	    Printed.find("\x1cGFailed to parse intermission anim definition JSONANIM: Music lump D_INTER not "
	                 "found!.\nFalling back to non-anim definitions.\n"),
	    std::string::npos)
	    << Printed;
	EXPECT_EQ(bg->background, exitpic);
	// The failed definition's name is emptied in the level itself, so a later load does not try it
	// again.
	EXPECT_TRUE(FindLevelInfo("MAP01", false)->ExitAnim.IsEmpty());
	bg->Destroy();
}

// The song is found as any music is: a short name finds a song in an archive's music folder.
TEST_F(InterBackground, AnInterlevelSongInTheMusicFolderIsFound)
{
	const char *lump = R"({"type": "interlevel", "data": {"music": "INTERSNG", "backgroundimage": "JBACK",
	  "layers": []}})";
	Picture("JBACK", 320, 200);
	// Creates an empty file to get a path in the test's directory; MakeZip then writes the archive
	// there. Mount cannot be used, as it builds WADs.
	const std::string zip = Dir.File("songs.pk3", {});
	ASSERT_TRUE(
	    testsupport::MakeZip(Dir, zip,
	                         {{"jsonanim.txt", testsupport::Bytes(lump)},
	                          {"music/intersng.mus", testsupport::Bytes("MUS\x1a but not much more")}}));
	TDynArray<FString> files;
	files.Push(FString(zip.c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));
	LevelInfo &map = Level("MAP01");
	map.ExitAnim = "JSONANIM";
	DInterBackground *bg = DInterBackground::Create("MAP01", "MAP02");
	bg->LoadBackground(false);
	EXPECT_TRUE(bg->IsUsingMusic()) << Printed;
	// Part of the message that a missing song prints, as the test before this one shows.
	EXPECT_EQ(Printed.find("not found"), std::string::npos) << Printed;
	bg->Destroy();
}

TEST_F(InterBackground, SmallPicturesTileAndWidePicturesKeepTheClassicSpace)
{
	Mount({{"DUMMY", "x"}});
	Picture("TILE64", 64, 64);
	Picture("WIDE", 426, 200);
	Picture("TALL", 640, 480);
	LevelInfo &map = Level("MAP01");
	gameinfo.flags |= 1;
	double w = 0, h = 0;
	// A 64 by 64 picture tiles over the 320 by 200 space. One of 426 by 200 is wider but has the
	// classic height, so positions still count in 320 by 200. One of 640 by 480 brings its own
	// space.
	for (const auto &[pic, tiled, ew, eh] : std::vector<std::tuple<const char *, bool, double, double>>{
	         {"TILE64", true, 320, 200}, {"WIDE", false, 320, 200}, {"TALL", false, 640, 480}})
	{
		map.ExitPic = pic;
		DInterBackground *bg = DInterBackground::Create("MAP01", "MAP02");
		bg->LoadBackground(false);
		EXPECT_EQ(bg->tileBackground, tiled) << pic;
		bg->AnimationSpace(&w, &h);
		EXPECT_EQ(w, ew) << pic;
		EXPECT_EQ(h, eh) << pic;
		bg->Destroy();
	}
}

TEST_F(InterBackground, BadScriptsEndWithTheirErrors)
{
	Picture("WIMAP0", 320, 200);
	Mount({{"IN_EPI1", "IfEntering E1M2 Background X\n"}});
	Level("E1M1");
	DInterBackground *bg = DInterBackground::Create("E1M1", "E1M2");
	// Stays empty if nothing is thrown, and the search below then fails the test.
	std::string error;
	try
	{
		bg->LoadBackground(false);
	}
	catch (std::exception &e)
	{
		error = e.what();
	}
	EXPECT_NE(error.find("Unknown token Background in intermission script"), std::string::npos) << error;
	bg->Destroy();
}

// The base archive's map of episode 2: its tower grows one storey per level, the storey of the
// level being entered shown from the first tics of the count on; the secret level's sign only on
// the entering screen.
TEST_F(InterBackground, EpisodeTwosTowerShowsTheStoreyOfTheLevelBeingEntered)
{
	std::ifstream in(std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex/in_epi2.txt");
	ASSERT_TRUE(in.good());
	// The extra parentheses around the first iterator keep this from being read as the declaration
	// of a function.
	const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	Picture("WIMAP1", 320, 200);
	std::vector<int> storeys;
	// Seven names from WIA10000 to WIA10600, the storey being the digit after WIA10: index 3 is
	// WIA10300.
	for (int i = 0; i <= 6; i++)
		storeys.push_back(Picture(("WIA10" + std::to_string(i) + "00").c_str(), 32, 32));
	const int sign = Picture("WIA10700", 16, 16);
	Picture("WIA10701", 16, 16);
	Picture("WIA10702", 16, 16);
	Mount({{"IN_EPI2", script}});
	for (int m = 1; m <= 9; m++)
		Level(("E2M" + std::to_string(m)).c_str());
	// Entering E2Mn from the main path shows storey n - 2, so E2M5 gives 3. The way to the secret
	// level E2M9 shows storey 4, as the way to E2M6 does, and leaving the episode shows none.
	const struct
	{
		const char *From, *To;
		int Storey; // index into storeys, -1 none
		bool Sign;  // on the entering screen
	} ways[] = {{"E2M1", "E2M2", 0, false}, {"E2M4", "E2M5", 3, false}, {"E2M5", "E2M6", 4, false},
	            {"E2M9", "E2M6", 4, false}, {"E2M7", "E2M8", 6, false}, {"E2M5", "E2M9", 4, true},
	            {"E2M8", "E1M1", -1, false}};
	for (const auto &way : ways)
	{
		for (int state = 0; state < 2; state++)
		{
			DInterBackground *bg = DInterBackground::Create(way.From, way.To);
			bg->LoadBackground(state != 0);
			// Enough tics for the storey to appear and for the sign to run through its three
			// frames and rest on the last.
			for (int tic = 0; tic < 40; tic++)
				bg->updateAnimatedBack();
			Screen2D->ClearCommands();
			Screen2D->Begin(320, 200);
			bg->drawBackground(state, false, false);
			for (int i = 0; i <= 6; i++)
			{
				// With -1 as the storey no index matches, so all seven pictures must be absent.
				EXPECT_EQ(DrawnCount(storeys[size_t(i)]), i == way.Storey ? 1 : 0)
				    << way.From << " to " << way.To << ", state " << state << ", storey " << i;
			}
			EXPECT_EQ(DrawnCount(sign), 0) << way.From << " to " << way.To;
			// The sign's last frame stays once it has flashed through.
			const int lastSign = TexMan.CheckForTexture("WIA10702", ETextureUse::Patch, 1);
			EXPECT_EQ(DrawnCount(lastSign), way.Sign && state != 0 ? 1 : 0) << way.From << " to " << way.To;
			bg->Destroy();
		}
	}
}

// An interlevel lump nested half a million deep, under the size limit, is refused as no JSON at
// all: the recursive reader it was read with before ran out of stack.
TEST_F(InterBackground, ADeeplyNestedInterlevelLumpIsRefusedWithoutExhaustingTheStack)
{
	Mount({{"DEEPANIM", std::string(500000, '[')}});
	LevelInfo &map = Level("MAP01");
	map.ExitAnim = "DEEPANIM";
	DInterBackground *bg = DInterBackground::Create("MAP01", "MAP02");
	bg->LoadBackground(false);
	EXPECT_EQ(bg->background, -1);
	// The first test guards the second: layers[0] may be read only when there is a layer.
	EXPECT_TRUE(bg->layers.Size() == 0 || bg->layers[0].anims.Size() == 0);
	bg->Destroy();
}

// An interlevel lump's map-number conditions compare the number UMAPINFO gave the level within
// its episode: a layer for maps after the first, and one for the third map alone.
TEST_F(InterBackground, MapNumberConditionsCompareTheLevelsNumberInItsEpisode)
{
	// Condition 1 holds for a number above its parameter, condition 2 for an equal one. Level 1
	// thus shows neither layer, level 2 the first, level 3 both.
	const char *lump = R"({"type": "interlevel", "data": {"music": "D_INTER", "backgroundimage": "JBACK",
	  "layers": [
	    {"conditions": [{"condition": 1, "param": 1}],
	     "anims": [{"x": 1, "y": 2, "frames": [{"duration": 1, "type": 1, "image": "JAFTER"}]}]},
	    {"conditions": [{"condition": 2, "param": 3}],
	     "anims": [{"x": 1, "y": 2, "frames": [{"duration": 1, "type": 1, "image": "JTHIRD"}]}]}]}})";
	Picture("JBACK", 320, 200);
	const int after = Picture("JAFTER", 8, 8);
	const int third = Picture("JTHIRD", 8, 8);
	Mount({{"JSONANIM", lump}, {"D_INTER", "MUS"}});
	// Only E1M1 opens an episode; E1M2 and E1M3 follow it and so become its numbers 2 and 3.
	const std::string umapinfo = "MAP E1M1 { episode = \"M_EPI1\", \"One\", \"o\" exitanim = \"JSONANIM\" }\n"
	                             "MAP E1M2 { exitanim = \"JSONANIM\" }\n"
	                             "MAP E1M3 { exitanim = \"JSONANIM\" }\n";
	ParseUMapInfoText("UMAPINFO", umapinfo.data(), umapinfo.size());
	// Parsing alone does not finish the job: the commit has to come before the backgrounds are
	// created.
	CommitUMapInfo(LevelInfo{});
	const struct
	{
		const char *From, *To;
		bool After, Third;
	} ways[] = {{"E1M1", "E1M2", false, false}, {"E1M2", "E1M3", true, false}, {"E1M3", "E1M4", true, true}};
	for (const auto &way : ways)
	{
		SCOPED_TRACE(way.From);
		DInterBackground *bg = DInterBackground::Create(way.From, way.To);
		bg->LoadBackground(false);
		bg->updateAnimatedBack();
		Screen2D->ClearCommands();
		Screen2D->Begin(320, 200);
		bg->drawBackground(0, false, false);
		EXPECT_EQ(DrawnCount(after), way.After ? 1 : 0);
		EXPECT_EQ(DrawnCount(third), way.Third ? 1 : 0);
		bg->Destroy();
	}
}
