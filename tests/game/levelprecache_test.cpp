// The level's texture precache on freedoom2's MAP01 over the base archive: the byte map of the
// textures the map uses, with the frames that can show in their place, and the software
// renderer's caches made for the used textures in the screen's format and given back for the rest.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/screengeometry.h"
#include "framework/textures/animations.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "game/levelprecache.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/definitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "maptest_helpers.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapthingservice.h"
#include "presentation/swrenderer/swrenderer.h"
#include "presentation/swrenderer/swtexture.h"
#include "skipunlessci.h"
#include "spawntest.h"
#include "testfiles.h"

namespace
{
	// Loads Freedoom 2's MAP01 over the base archive for each test and checks the two stages of
	// the precache. BuildLevelPrecacheMap gives one byte of use bits per texture id, and
	// PrecacheLevelTextures makes or unloads the software renderer's pixels for the current video
	// mode. The tests compare the bytes with the level's own sectors, sides and switches, and the
	// pixels with the bytes. Textures, console variables and game info are globals, so TearDown
	// puts back what SetUp and the tests changed.
	class LevelPrecache : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			spawntest::EnsureGame();
			const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
			maptest::Mount({std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex", wad});
			// The base archive is file 0 and the WAD file 1 in the list above, so the IWAD range
			// is 1.
			fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 1;
			V_InitPalette();
			SavedSky = gameinfo.SkyFlatName;
			gameinfo.SkyFlatName = "F_SKY1";
			GameData_InstallDefinitionService();
			R_InitTextureSystem();
			R_InitSpriteFrames();
			// Static because its address is handed to the service, which outlives this call.
			static spawntest::FCapturingSpawner none;
			MapThingService.Install(&none);
			// SetupLevel gets no map name among its arguments, so the name goes in first.
			Level.MapName = "MAP01";
			Level.SetupLevel(0, true);
			// Both skies get a picture by hand, so the sky check has a real id to index the map
			// with.
			Level.skytexture1 = Level.skytexture2 =
			    FTexHandle(TexMan.CheckForTexture("SKY1", ETextureUse::Wall));
			R_InitSoftwareRenderer();
		}
		void TearDown() override
		{
			// A test that stops at a failed assertion may leave playback or another video mode
			// set, and both would reach the next test.
			demoplayback = false;
			FindConsoleVariable("vid_rendermode")->ResetToDefault();
			// The renderer and the level go down before the textures they refer to.
			R_ShutdownSoftwareRenderer();
			Level.FreeLevel(true);
			gameinfo.SkyFlatName = SavedSky;
			TexMan.DeleteAll();
			R_UninstallTextureServices();
			spawntest::ReleaseGame();
		}

		// One byte per texture id, cleared by hand so that no mark is there before the test makes
		// one.
		static TDynArray<uint8_t> NewMap()
		{
			TDynArray<uint8_t> hits;
			hits.Resize(unsigned(TexMan.NumTextures()));
			for (uint8_t &h : hits)
				h = 0;
			return hits;
		}

		// The software texture of an id drawn from an image, or null.
		static FSoftwareTexture *Software(int id)
		{
			FGameTexture *tex = TexMan.GetGameTexture(id);
			// Callers walk the whole table of ids, so empty slots, entries of Null use and
			// textures without an image are sorted out here.
			if (tex == nullptr || tex->UseType == ETextureUse::Null || tex->GetImageSource() == nullptr)
				return nullptr;
			return GetSoftwareTexture(tex);
		}

		FLevelLocals Level;
		FString SavedSky;
	};

	TEST_F(LevelPrecache, TheMapMarksItsWallsFlatsAndSkyAndLeavesTheRestUnused)
	{
		TDynArray<uint8_t> hits;
		// The map goes in empty; the call itself sizes it to the number of textures.
		BuildLevelPrecacheMap(&Level, hits);
		ASSERT_EQ(hits.Size(), unsigned(TexMan.NumTextures()));
		for (const Sector &sector : Level.sectors)
			for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
			{
				// Ids of zero and below stand for no picture and have no byte to check.
				const int id = sector.GetTexture(plane).GetIndex();
				if (id > 0)
				{
					EXPECT_TRUE(hits[id] & PRECACHE_Flat) << TexMan.GetGameTexture(id)->Name.GetText();
				}
			}
		for (const Side &side : Level.sides)
			for (int part : {SIDE_TOP, SIDE_MID, SIDE_BOTTOM})
			{
				const int id = side.GetTexture(part).GetIndex();
				if (id > 0)
				{
					EXPECT_TRUE(hits[id] & PRECACHE_Wall) << TexMan.GetGameTexture(id)->Name.GetText();
				}
			}
		EXPECT_TRUE(hits[Level.skytexture1.GetIndex()] & PRECACHE_Sky);
		unsigned used = 0;
		for (uint8_t h : hits)
			used += h != 0;
		// The two bounds catch a map that marks next to nothing and one that marks everything,
		// which the checks above would let through.
		EXPECT_GT(used, 10u);
		EXPECT_LT(used, hits.Size() / 2) << "a map uses a small part of the IWAD's textures";
		// A wall switch brings the picture it turns into.
		bool sawSwitch = false;
		for (const Side &side : Level.sides)
		{
			// The switch picture may sit on any of the three parts of a side; the first one found
			// is followed.
			const FSwitchSide *sw = TexAnim.FindSwitch(side.GetTexture(SIDE_MID).GetIndex());
			if (sw == nullptr) sw = TexAnim.FindSwitch(side.GetTexture(SIDE_BOTTOM).GetIndex());
			if (sw == nullptr) sw = TexAnim.FindSwitch(side.GetTexture(SIDE_TOP).GetIndex());
			if (sw == nullptr) continue;
			sawSwitch = true;
			for (const FSwitchStep &step : sw->Steps)
				EXPECT_TRUE(hits[step.Picture] & PRECACHE_Wall);
			// The partner's pictures are required as well as the switch's own, so both states are
			// covered whichever one the map starts in.
			ASSERT_NE(sw->Partner, nullptr);
			for (const FSwitchStep &step : sw->Partner->Steps)
				EXPECT_TRUE(hits[step.Picture] & PRECACHE_Wall);
		}
		EXPECT_TRUE(sawSwitch) << "MAP01 has an exit switch";
	}

	TEST_F(LevelPrecache, AnAnimationsFramesAreMarkedFromAnyPictureOfItsRangeOnce)
	{
		// At least three frames, so that the second one, used below, is neither the first nor the
		// last of the range.
		const FTexAnimEntry *range = nullptr;
		for (const FTexAnimEntry &anim : TexAnim.Animations)
			if (!anim.IsList && anim.FrameCount >= 3)
			{
				range = &anim;
				break;
			}
		ASSERT_NE(range, nullptr) << "the IWAD's ANIMATED has ranges";
		TDynArray<uint8_t> hits = NewMap();
		// Marking starts inside the range and must spread both ways. With Target 100 and three
		// frames, id 101 marks 100, 101 and 102, and 103 stays 0.
		MarkPrecacheTextures(hits, range->Target + 1, PRECACHE_Flat);
		for (int i = 0; i < range->FrameCount; i++)
			EXPECT_EQ(hits[range->Target + i], PRECACHE_Flat) << "frame " << i;
		EXPECT_EQ(hits[range->Target + range->FrameCount], 0);
		// Wall and flat make 3; the same bits again change nothing.
		MarkPrecacheTextures(hits, range->Target, PRECACHE_Wall);
		MarkPrecacheTextures(hits, range->Target, PRECACHE_Wall | PRECACHE_Flat);
		for (int i = 0; i < range->FrameCount; i++)
			EXPECT_EQ(hits[range->Target + i], PRECACHE_Wall | PRECACHE_Flat);
		// Ids outside the table are ignored.
		MarkPrecacheTextures(hits, -1, PRECACHE_Wall);
		MarkPrecacheTextures(hits, int(hits.Size()), PRECACHE_Wall);
	}

	// Per mode: whether the used textures get the mode's pixels and only those, whether a
	// cached texture the level does not use is given back and whether the classes' sprites join.
	TEST_F(LevelPrecache, TheSoftwareRendererMakesTheUsedTexturesInTheScreensFormatAndUnloadsTheRest)
	{
		// The imp gives the level an actor whose sprite the map's bytes leave out but the renderer
		// must still prepare.
		AActor *imp = AActor::Spawn(&Level, PClassInfo::FindClass("DoomImp"), DVector3(0, 0, 0), false);
		ASSERT_NE(imp, nullptr);
		const int impPicture = SpriteDefTable[imp->sprite].GetFrameTexture(0, 1);
		ASSERT_GT(impPicture, 0);
		TDynArray<uint8_t> hits;
		BuildLevelPrecacheMap(&Level, hits);
		ASSERT_EQ(hits[impPicture], 0) << "sprites are the renderer's to add";
		// Only wall pictures are considered: an unmarked sprite may still be added by the
		// renderer, as the imp's is.
		int unused = -1;
		for (int id = 1; id < int(hits.Size()) && unused < 0; id++)
			if (hits[id] == 0 && Software(id) != nullptr &&
			    TexMan.GetGameTexture(id)->UseType == ETextureUse::Wall)
				unused = id;
		ASSERT_GT(unused, 0);

		for (const char *mode : {"0", "1"})
		{
			SCOPED_TRACE(std::string("vid_rendermode ") + mode);
			FindConsoleVariable("vid_rendermode")->SetValue(mode);
			const bool trueColor = mode[0] == '1';
			// Emptying all caches keeps the pixels of the previous mode from passing for those of
			// this one.
			for (int id = 1; id < TexMan.NumTextures(); id++)
				if (FSoftwareTexture *sw = Software(id)) sw->Unload();
			// The unused texture is filled in both formats, so both must be given back whichever
			// mode runs.
			ASSERT_NE(Software(unused)->GetPixels(0), nullptr);
			ASSERT_NE(Software(unused)->GetPixelsBgra(), nullptr);

			// The time is printed for information; no check depends on it.
			const auto start = std::chrono::steady_clock::now();
			PrecacheLevelTextures(&Level);
			const double ms =
			    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
			std::printf("MAP01 precache in mode %s: %.1f ms\n", mode, ms);

			EXPECT_EQ(Software(unused)->pixels[0].Size(), 0u);
			EXPECT_EQ(Software(unused)->pixelsBgra.Size(), 0u);
			unsigned made = 0;
			for (int id = 1; id < int(hits.Size()); id++)
			{
				FSoftwareTexture *sw = Software(id);
				if (sw == nullptr || hits[id] == 0) continue;
				// Exactly one format may be filled: pixelsBgra in mode 1, pixels[0] in mode 0.
				EXPECT_EQ(sw->pixelsBgra.Size() > 0, trueColor) << TexMan.GetGameTexture(id)->Name.GetText();
				EXPECT_EQ(sw->pixels[0].Size() > 0, !trueColor) << TexMan.GetGameTexture(id)->Name.GetText();
				made++;
			}
			EXPECT_GT(made, 10u);
			// The imp's byte is 0, so the loop above passed it over and it is checked by itself.
			FSoftwareTexture *impTexture = Software(impPicture);
			ASSERT_NE(impTexture, nullptr);
			EXPECT_EQ(trueColor ? impTexture->pixelsBgra.Size() > 0 : impTexture->pixels[0].Size() > 0, true);
		}
	}

	TEST_F(LevelPrecache, ADemosPlaybackAndTheHardwareModeLeaveTheSoftwareCachesAlone)
	{
		TDynArray<uint8_t> hits;
		BuildLevelPrecacheMap(&Level, hits);
		int used = -1;
		for (int id = 1; id < int(hits.Size()) && used < 0; id++)
			if (hits[id] != 0 && Software(id) != nullptr) used = id;
		ASSERT_GT(used, 0);
		FindConsoleVariable("vid_rendermode")->SetValue("0");
		// Starting from an empty cache, pixels found afterwards could only come from the precache
		// call.
		Software(used)->Unload();
		demoplayback = true;
		PrecacheLevelTextures(&Level);
		EXPECT_EQ(Software(used)->pixels[0].Size(), 0u);
		// Playback ends before the next call, so that the video mode alone must hold the precache
		// back.
		demoplayback = false;
		FindConsoleVariable("vid_rendermode")->SetValue("4");
		PrecacheLevelTextures(&Level);
		EXPECT_EQ(Software(used)->pixels[0].Size(), 0u);
		EXPECT_EQ(Software(used)->pixelsBgra.Size(), 0u);
	}
} // namespace
