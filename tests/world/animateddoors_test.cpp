// Sliding doors on a text map with an ANIMDEFS door over Freedoom's textures: the frames on both
// door lines tic by tic, the open wait and the close, delay 0, closing by a second use, the lock,
// saves taken in each state and a save whose door texture has gone.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/world/animateddoors.h"
#include "framework/textures/animations.h"
#include "simulation/gamedata/definitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/textures/palette.h"
#include "simulation/records/player.h"
#include "simulation/records/secnode.h"
#include "skipunlessci.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "worldtest_helpers.h"

namespace
{
	using worldtest::LoadedMap;

	// Room A (sector 0), the closed door (sector 1, tag 5, 16 wide) and room B (sector 2) in a
	// row. Line 0 faces A and line 1 faces B, both with the door texture above and the door
	// sector behind them; the door sector's own walls are one-sided.
	std::string DoorMap()
	{
		std::string text = "namespace = \"Korva\";\n";
		for (int x : {0, 128, 144, 272})
			text += "vertex { x = " + std::to_string(x) + ".0; y = 0.0; } vertex { x = " + std::to_string(x) +
			        ".0; y = 128.0; }\n";
		for (const char *heights :
		     {"heightceiling = 128; id = 0;", "heightceiling = 0; id = 5;", "heightceiling = 128; id = 0;"})
			text += std::string("sector { heightfloor = 0; ") + heights +
			        " texturefloor = \"FLOOR0_1\"; textureceiling = \"FLOOR0_1\"; }\n";
		int sides = 0;
		auto line = [&](int v1, int v2, int front, int back, const char *top)
		{
			worldtest::AppendWall(text, sides, v1, v2, front, back,
			                      std::string(" texturetop = \"") + top + "\"; texturemiddle = \"" +
			                          (back < 0 ? "STARTAN2" : "-") +
			                          "\"; offsetx_top = 3.0; scaley_top = 2.0;");
		};
		line(3, 2, 0, 1, "BIGDOOR1");
		line(4, 5, 2, 1, "BIGDOOR1");
		for (auto [v1, v2, sector] : {std::array{1, 3, 0},
		                              {2, 0, 0},
		                              {0, 1, 0},
		                              {3, 5, 1},
		                              {4, 2, 1},
		                              {5, 7, 2},
		                              {6, 4, 2},
		                              {7, 6, 2}})
			line(v1, v2, sector, -1, "-");
		text += "thing { x = 32.0; y = 32.0; type = 1; skill1 = true; skill2 = true; skill3 = true; }\n";
		return text;
	}

	const char DoorDefs[] = "animatedDoor BIGDOOR1 opensound DoorOpen closesound DoorClose\n"
	                        "  pic BIGDOOR2 pic BIGDOOR3 pic BIGDOOR4\n";

	class AnimatedDoors : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TARVEX_REQUIRE(std::filesystem::exists(Data / "freedoom2.wad"), "freedoom2.wad not downloaded");
			SavedIwad[0] = fileSystem.IwadFirstFile;
			SavedIwad[1] = fileSystem.IwadLastFile;
			fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 1;
		}
		void TearDown() override
		{
			TexAnim.DeleteAll();
			TexMan.DeleteAll();
			R_UninstallTextureServices();
			fileSystem.IwadFirstFile = SavedIwad[0];
			fileSystem.IwadLastFile = SavedIwad[1];
		}

		// The door map over the base archive and Freedoom's textures. The textures start once
		// per test: a running door holds its animation, which a second start-up would replace.
		std::unique_ptr<LoadedMap> Load()
		{
			worldtest::MapFiles files;
			files.before = {(Data.parent_path() / "resources" / "tarvex").string(),
			                (Data / "freedoom2.wad").string()};
			files.lumps = {{"ANIMDEFS", testsupport::Bytes(DoorDefs)}};
			files.mounted = [this]
			{
				if (TexturesStarted) return;
				TexturesStarted = true;
				gameinfo.gametype = GAMETYPE_DOOM;
				GameData_InstallDefinitionService();
				maptest::PrintCapture capture;
				V_InitPalette();
				R_InitTextureSystem();
			};
			return std::make_unique<LoadedMap>(DoorMap(), files);
		}

		static int Texture(const char *name) { return TexMan.CheckForTexture(name, ETextureUse::Wall); }

		// The middle textures of both door lines' four sides, when they agree; -2 when not.
		static int DoorMiddle(LoadedMap &map)
		{
			const int shown = map->lines[0].sidedef[0]->GetTexture(SIDE_MID).GetIndex();
			for (int l : {0, 1})
				for (Side *side : map->lines[l].sidedef)
					if (side->GetTexture(SIDE_MID).GetIndex() != shown) return -2;
			return shown;
		}
		static DAnimatedDoor *Door(LoadedMap &map)
		{
			TThinkerIterator<DAnimatedDoor> it(map.get());
			return it.Next();
		}
		static bool Blocking(LoadedMap &map)
		{
			const bool first = (map->lines[0].flags & ML_BLOCKING) != 0;
			EXPECT_EQ(first, (map->lines[1].flags & ML_BLOCKING) != 0);
			return first;
		}
		// Runs the special as a use of line 0 by `thing` would.
		static int Use(LoadedMap &map, int special, AActor *thing, int a0, int a1 = 0, int a2 = 0, int a3 = 0)
		{
			return ExecuteSpecial(map.get(), special, &map->lines[0], thing, false, a0, a1, a2, a3, 0);
		}

		const std::filesystem::path Data{TARVEX_TEST_DATA_DIR};
		int SavedIwad[2] = {};
		bool TexturesStarted = false;
	};

	// A player body to activate with; it goes with the collector.
	AActor *Player()
	{
		auto *actor = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
		actor->player = &players[0];
		return actor;
	}
} // namespace

TEST_F(AnimatedDoors, OpensShowsEachFrameOnBothLinesWaitsAndCloses)
{
	auto map = Load();
	LoadedMap &m = *map;
	const int closed = Texture("BIGDOOR1"),
	          pics[3] = {Texture("BIGDOOR2"), Texture("BIGDOOR3"), Texture("BIGDOOR4")};
	ASSERT_GT(closed, 0);
	ASSERT_NE(TexAnim.FindAnimatedDoor(closed), nullptr);
	const double height = TexMan.GetGameTexture(closed)->DisplayHeight;
	ASSERT_EQ(height, 96);

	// Door_Animated (tag 0, speed 3: a frame every 4 tics, delay 10) through line 0.
	ASSERT_TRUE(Use(m, 14, nullptr, 0, 3, 10));
	DAnimatedDoor *door = Door(m);
	ASSERT_NE(door, nullptr);
	EXPECT_EQ(door->m_Line1, &m->lines[0]);
	EXPECT_EQ(door->m_Line2, &m->lines[1]);
	// The ceiling jumps open at once; the fronts' unset middles take the upper texture and offset.
	EXPECT_EQ(worldtest::CeilingZ(m.sector(1)), height);
	EXPECT_EQ(m->lines[0].sidedef[0]->GetTexture(SIDE_MID).GetIndex(), closed);
	EXPECT_EQ(m->lines[1].sidedef[0]->textures[SIDE_MID].xOffset, 3);
	EXPECT_EQ(m->lines[1].sidedef[0]->textures[SIDE_MID].yScale, 2);
	EXPECT_EQ(m->lines[1].sidedef[0]->textures[SIDE_MID].xScale, 1);
	EXPECT_TRUE(Blocking(m));
	// A second start on a moving door starts nothing.
	EXPECT_FALSE(Use(m, 14, nullptr, 0, 3, 10));

	struct Step
	{
		int tic;
		int status;
		int frame;
		int shown; // index into pics, -1 for none yet
		bool blocking;
	};
	// Frames at 4 and 8, passable after the last at 12, the wait of 10, closing from 23: frames
	// at 27, 31, 35, and the drop at 39.
	const Step steps[] = {
	    {3, 0, 0, -1, true},  {4, 0, 1, 1, true},   {7, 0, 1, 1, true},  {8, 0, 2, 2, true},
	    {12, 1, 3, 2, false}, {22, 1, 3, 2, false}, {23, 2, 3, 2, true}, {26, 2, 3, 2, true},
	    {27, 2, 2, 2, true},  {31, 2, 1, 1, true},  {35, 2, 0, 0, true}, {38, 2, 0, 0, true},
	};
	int tic = 0;
	for (const Step &step : steps)
	{
		SCOPED_TRACE("tic " + std::to_string(step.tic));
		m.Tick(step.tic - tic);
		tic = step.tic;
		ASSERT_EQ(Door(m), door);
		EXPECT_EQ(door->m_Status, step.status);
		EXPECT_EQ(door->m_Frame, step.frame);
		if (step.shown >= 0)
			EXPECT_EQ(DoorMiddle(m), pics[step.shown]);
		else
			EXPECT_EQ(m->lines[0].sidedef[1]->GetTexture(SIDE_MID).GetIndex(), 0);
		EXPECT_EQ(Blocking(m), step.blocking);
		EXPECT_EQ(worldtest::CeilingZ(m.sector(1)), height);
	}
	m.Tick();
	EXPECT_EQ(m.Movers(), 0);
	EXPECT_EQ(m.sector(1).ceilingdata, nullptr);
	EXPECT_EQ(worldtest::CeilingZ(m.sector(1)), 0);
	// The lines were passable before the door, so they are again.
	EXPECT_FALSE(Blocking(m));
	EXPECT_EQ(DoorMiddle(m), pics[0]);
}

TEST_F(AnimatedDoors, DelayZeroStaysOpenAndPassable)
{
	auto map = Load();
	LoadedMap &m = *map;
	// By tag this time: the door sector's first two-sided line with a door texture is line 0.
	ASSERT_TRUE(Use(m, 14, nullptr, 5, 0, 0));
	EXPECT_EQ(Door(m)->m_Line1, &m->lines[0]);
	m.Tick(2);
	EXPECT_EQ(m.Movers(), 1);
	m.Tick();
	EXPECT_EQ(m.Movers(), 0);
	EXPECT_EQ(worldtest::CeilingZ(m.sector(1)), 96);
	EXPECT_FALSE(Blocking(m));
	EXPECT_EQ(DoorMiddle(m), Texture("BIGDOOR4"));
}

TEST_F(AnimatedDoors, ASecondUseClosesTheWaitingDoor)
{
	auto map = Load();
	LoadedMap &m = *map;
	AActor *player = Player();
	ASSERT_TRUE(Use(m, 14, player, 0, 0, 100));
	// While it opens a use does nothing.
	EXPECT_FALSE(Use(m, 14, player, 0, 0, 100));
	m.Tick(4);
	ASSERT_EQ(Door(m)->m_Status, DAnimatedDoor::Waiting);
	// Only a player's use of the door line closes it.
	EXPECT_FALSE(Use(m, 14, nullptr, 0, 0, 100));
	EXPECT_EQ(Door(m)->m_Status, DAnimatedDoor::Waiting);
	EXPECT_TRUE(Use(m, 14, player, 0, 0, 100));
	EXPECT_EQ(Door(m)->m_Status, DAnimatedDoor::Closing);
	EXPECT_TRUE(Blocking(m));
	// The test drop put the ceiling back: it comes down after the frames.
	EXPECT_EQ(worldtest::CeilingZ(m.sector(1)), 96);
	m.Tick(4);
	EXPECT_EQ(m.Movers(), 0);
	EXPECT_EQ(worldtest::CeilingZ(m.sector(1)), 0);
	player->Destroy();
}

TEST_F(AnimatedDoors, AnimatedCloseOnlyClosesWaitingDoors)
{
	auto map = Load();
	LoadedMap &m = *map;
	// Door_AnimatedClose never starts a door.
	EXPECT_FALSE(Use(m, 274, nullptr, 5, 0));
	EXPECT_FALSE(Use(m, 274, nullptr, 0, 0));
	EXPECT_EQ(m.Movers(), 0);
	EXPECT_EQ(worldtest::CeilingZ(m.sector(1)), 0);
	ASSERT_TRUE(Use(m, 14, nullptr, 5, 0, 100));
	m.Tick(4);
	ASSERT_EQ(Door(m)->m_Status, DAnimatedDoor::Waiting);
	// By tag the waiting door is closed; the special reports that it started none.
	EXPECT_FALSE(Use(m, 274, nullptr, 5, 0));
	EXPECT_EQ(Door(m)->m_Status, DAnimatedDoor::Closing);
}

TEST_F(AnimatedDoors, ALockedDoorWithoutTheKeyStartsNothing)
{
	auto map = Load();
	LoadedMap &m = *map;
	// Lock 1, checked locally (tag 0) and remotely (tag 5): nobody holds the key.
	for (int tag : {0, 5})
	{
		EXPECT_EQ(Use(m, 14, nullptr, tag, 3, 10, 1), 0);
		EXPECT_EQ(m.Movers(), 0);
		EXPECT_EQ(worldtest::CeilingZ(m.sector(1)), 0);
		EXPECT_FALSE(Blocking(m));
	}
}

TEST_F(AnimatedDoors, ADoorSavedInEachStateEndsLikeTheUninterruptedOne)
{
	// Opening, waiting and closing.
	for (int tics : {6, 15, 30})
	{
		SCOPED_TRACE("saved after " + std::to_string(tics) + " tics");
		auto saved = Load(), loaded = Load();
		ASSERT_TRUE(Use(*saved, 14, nullptr, 0, 3, 10));
		saved->Tick(tics);
		worldtest::ExpectSameAfterSaveAndLoad(*saved, *loaded);
		EXPECT_EQ(saved->Movers(), 0);
		EXPECT_EQ(DoorMiddle(*loaded), DoorMiddle(*saved));
		EXPECT_EQ(worldtest::CeilingZ(loaded->sector(1)), 0);
	}
}

TEST_F(AnimatedDoors, ASavedDoorWhoseTextureIsGoneRemovesItself)
{
	auto saved = Load(), loaded = Load();
	ASSERT_TRUE(Use(*saved, 14, nullptr, 0, 3, 10));
	saved->Tick(6);
	bool renamed = false;
	worldtest::SaveAndLoad(*saved, *loaded,
	                       [&](std::string &text)
	                       {
		                       for (size_t at; (at = text.find("\"BIGDOOR1\"")) != std::string::npos;)
		                       {
			                       text.replace(at, 10, "\"NOSUCHTX\"");
			                       renamed = true;
		                       }
	                       });
	ASSERT_TRUE(renamed);
	ASSERT_NE(Door(*loaded), nullptr);
	EXPECT_EQ(Door(*loaded)->m_DoorAnim, nullptr);
	loaded->Tick();
	EXPECT_EQ(loaded->Movers(), 0);
	EXPECT_EQ(loaded->sector(1).ceilingdata, nullptr);
	// The ceiling stays where the save left it.
	EXPECT_EQ(worldtest::CeilingZ(loaded->sector(1)), 96);
}

TEST_F(AnimatedDoors, ASavedFramePastTheAnimationIsBroughtBackIntoIt)
{
	auto saved = Load(), loaded = Load();
	ASSERT_TRUE(Use(*saved, 14, nullptr, 0, 3, 10));
	saved->Tick(6);
	worldtest::SaveAndLoad(*saved, *loaded,
	                       [](std::string &text)
	                       {
		                       for (const char *key : {"\"frame\":", "\"status\":"})
		                       {
			                       const size_t at = text.find(key);
			                       ASSERT_NE(at, std::string::npos) << text;
			                       text.replace(at + strlen(key), 1, key[1] == 'f' ? "999" : "2");
		                       }
	                       });
	// Closing from the last frame: the three frames, then the drop.
	ASSERT_EQ(Door(*loaded)->m_Frame, 3);
	loaded->Tick(4);
	EXPECT_EQ(DoorMiddle(*loaded), Texture("BIGDOOR4"));
	loaded->Tick(12);
	EXPECT_EQ(loaded->Movers(), 0);
	EXPECT_EQ(worldtest::CeilingZ(loaded->sector(1)), 0);
}

TEST_F(AnimatedDoors, AThingInTheDoorKeepsItOpenAndItRetriesAfterTheDelay)
{
	auto map = Load();
	LoadedMap &m = *map;
	ASSERT_TRUE(Use(m, 14, nullptr, 0, 0, 5));
	m.Tick(3);
	ASSERT_EQ(Door(m)->m_Status, DAnimatedDoor::Waiting);
	// Something touches the sector: no use closes the door, and the wait starts over.
	FSecnode thing{};
	m.sector(1).touching_thinglist = &thing;
	AActor *player = Player();
	EXPECT_FALSE(Use(m, 14, player, 0, 0, 5));
	m.Tick(6);
	EXPECT_EQ(Door(m)->m_Status, DAnimatedDoor::Waiting);
	EXPECT_EQ(Door(m)->m_Timer, 5);
	EXPECT_FALSE(Blocking(m));
	m.sector(1).touching_thinglist = nullptr;
	m.Tick(5);
	EXPECT_EQ(Door(m)->m_Status, DAnimatedDoor::Waiting);
	m.Tick();
	EXPECT_EQ(Door(m)->m_Status, DAnimatedDoor::Closing);
	player->Destroy();
}
