// The game flow on real maps: the game ticker's actions and states, the error recovery of the tic
// loop, player starts and the body queue, entering and leaving levels (banner, missing maps,
// exits, the deathmatch time limit, travel), the title cycle and the demos it plays, the
// sector marker's bounded steps and the lump fix-ups of a Raven IWAD.
#include <gtest/gtest.h>

#include "skipunlessci.h"
#include "testfiles.h"
#include "testscope.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "maptest_helpers.h"
#include "simulation/records/actor.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/utilitycommands.h"
#include "framework/console/notifybuffer.h"
#include "framework/console/output.h"
#include "framework/scriptruntime/objects/collector.h"
#include "game/enginemain.h"
#include "game/demo.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "game/framedisplay.h"
#include "game/gameflow.h"
#include "gameflowreset.h"
#include "simulation/records/interpolation.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/actorflags.h"
#include "gamesoundrecorder.h"
#include "simulation/scriptbindings/levelsupport.h"
#include "game/lumpfixups.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "objtest_env.h"
#include "simulation/records/player.h"
#include "simulation/records/polyobj.h"
#include "game/savegame.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/actors/mapthings.h"
#include "simulation/records/mapthingservice.h"
#include "statedigest.h"
#include "simulation/gamedata/thingnumbers.h"
#include "game/ticrunner.h"
#include "game/userinfo.h"
#include "framework/filesystem/resourcefile.h"
#include "framework/utility/zipwriter.h"

namespace
{
	std::string DataPath(const char *file)
	{
		return std::string(TARVEX_TEST_DATA_DIR) + "/" + file;
	}

	void SetCVar(const char *name, const char *value)
	{
		C_SetCVarFromString(name, value);
	}

	// A game flow with nothing going on: the full console, player 0 alone, the rules at their
	// defaults and the map definitions empty.
	class GameFlow : public ::testing::Test
	{
	protected:
		void Mount(const char *wad)
		{
			const std::string path = DataPath(wad);
			TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
			maptest::Mount({path});
		}

		void SetUp() override
		{
			// The flow runs without the base archive's scripts: a registry that another suite's
			// compile filled goes down first, as at a restart.
			PrepareRegistryForBaseArchive();
			ObjTest::EnsureObjectModel();
			// The collector must see the thinker lists: level changes collect in between.
			World_InstallService();
			// Level entry gives the players their bodies through the game flow.
			G_InstallGameFlow();
			maptest::EnsureCVars();
			ClearMapInfo();
			G_ResetForNewGame();
			FLevelLocals *level = G_PrimaryLevel();
			level->FreeLevel(true);
			level->ClearStartSpots();
			level->compatflags2 = 0;
			for (auto &body : level->corpseQueue)
				body = nullptr;
			level->corpseQueueSlot = 0;
			ResetGameFlowState();
			SetCVar("deathmatch", "0");
			SetCVar("timelimit", "0");
			SetCVar("dmflags", "0");
		}

		void TearDown() override
		{
			PlayerBodyClass = nullptr;
			G_ResetForNewGame();
			G_PrimaryLevel()->FreeLevel(true);
			SetCVar("deathmatch", "0");
			SetCVar("timelimit", "0");
		}

		// Starts a new game at the map the way the console command does and runs the two tics it
		// takes.
		void StartGame(const char *map)
		{
			G_DeferedInitNew(map);
			G_RunTic();
			G_RunTic();
		}

		static PlayerStartSpot Spot(double x, double y, int16_t type = 1)
		{
			PlayerStartSpot spot;
			spot.pos.X = x;
			spot.pos.Y = y;
			spot.type = type;
			return spot;
		}

		static AActor *NewBody()
		{
			auto *a = static_cast<AActor *>(G_PrimaryLevel()->NewThinker(RUNTIME_CLASS(AActor), STAT_PLAYER));
			a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			a->health = 100;
			return a;
		}
	};

	// ---- the game ticker ----

	TEST_F(GameFlow, ANewGameRequestStartsTheGameOneTicLaterAndNothingElseRunsThatTic)
	{
		Mount("freedoom2.wad");
		G_DeferedInitNew("MAP01");
		ASSERT_EQ(gameaction, GameAction_NewGameNextTic);
		G_RunTic();
		EXPECT_EQ(gameaction, GameAction_NewGame);
		EXPECT_EQ(gamestate, GameState_FullConsole);
		EXPECT_TRUE(G_PrimaryLevel()->MapName.IsEmpty());
		G_RunTic();
		EXPECT_EQ(gameaction, GameAction_None);
		EXPECT_EQ(gamestate, GameState_Level);
		EXPECT_STREQ(G_PrimaryLevel()->MapName.GetText(), "MAP01");
		// The play ticker ran in the tic the level was entered.
		EXPECT_EQ(G_PrimaryLevel()->maptime, 1);
		EXPECT_TRUE(userstartedgame);
	}

	TEST_F(GameFlow, AStartUpThatRequestedNothingEndsInTheFullConsole)
	{
		gamestate = GameState_Startup;
		G_RunTic();
		EXPECT_EQ(gamestate, GameState_FullConsole);
		EXPECT_EQ(gameaction, GameAction_FullConsole);
		G_RunTic();
		EXPECT_EQ(gameaction, GameAction_None);
		EXPECT_EQ(gamestate, GameState_FullConsole);
	}

	TEST_F(GameFlow, ActionsWithoutAHandlerAreDroppedAndTheLoopNeverSpins)
	{
		for (int action : {1, 13, 22, -1, 1000})
		{
			gameaction = action;
			G_RunTic();
			EXPECT_EQ(gameaction, GameAction_None) << action;
		}
	}

	// ---- player starts and the body queue ----

	TEST_F(GameFlow, ARandomDeathmatchStartIsAlwaysAmongTheFirst256)
	{
		FLevelLocals *level = G_PrimaryLevel();
		for (int i = 0; i < 300; i++)
		{
			level->deathmatchstarts.Push(Spot(i, 0, 11));
			level->AllPlayerStarts.Push(Spot(i, 1000));
		}
		bool cooperativeReachedTheRest = false;
		for (int draw = 0; draw < 3000; draw++)
		{
			const PlayerStartSpot *dm = level->PickDeathmatchStart();
			ASSERT_NE(dm, nullptr);
			ASSERT_LT(dm - &level->deathmatchstarts[0], 256);
			const PlayerStartSpot *coop = level->PickPlayerStart(0, 2);
			if (coop - &level->AllPlayerStarts[0] >= 256) cooperativeReachedTheRest = true;
		}
		EXPECT_TRUE(cooperativeReachedTheRest);
	}

	TEST_F(GameFlow, SpawningWithoutDeathmatchStartsIsARecoverableError)
	{
		try
		{
			G_PrimaryLevel()->DeathMatchSpawnPlayer(0);
			FAIL() << "no error";
		}
		catch (const CRecoverableError &error)
		{
			EXPECT_STREQ(error.what(), "No deathmatch starts");
		}
	}

	TEST_F(GameFlow, RandomPlayerStartsNeverTakeThePlayersOwnStartDirectly)
	{
		FLevelLocals *level = G_PrimaryLevel();
		level->playerstarts[0] = Spot(0, 0);
		level->AllPlayerStarts.Push(Spot(0, 0));
		level->AllPlayerStarts.Push(Spot(128, 0));
		level->AllPlayerStarts.Push(Spot(256, 0));
		EXPECT_EQ(level->PickPlayerStart(0, 0), &level->playerstarts[0]);

		level->flags2 |= 0x1; // randomplayerstarts
		std::set<double> places;
		for (int i = 0; i < 200; i++)
		{
			const PlayerStartSpot *spot = level->PickPlayerStart(0, 0);
			ASSERT_NE(spot, &level->playerstarts[0]);
			places.insert(spot->pos.X);
		}
		EXPECT_EQ(places.size(), 3u);
		level->flags2 &= ~0x2u;
	}

	TEST_F(GameFlow, PlayersWithoutBodiesAtOneStartLetOnlyTheLowestNumberIn)
	{
		FLevelLocals *level = G_PrimaryLevel();
		const PlayerStartSpot spot = Spot(64, 64);
		EXPECT_TRUE(level->IsStartFree(0, &spot));
		EXPECT_TRUE(level->IsStartFree(1, &spot));
		AActor *body = NewBody();
		body->pos = DVector3(64, 64, 0);
		players[0].mo = body;
		EXPECT_FALSE(level->IsStartFree(1, &spot));
		PlayerStartSpot none;
		EXPECT_FALSE(level->IsStartFree(0, &none));
		players[0].mo = nullptr;
		body->Destroy();
	}

	TEST_F(GameFlow, AStartIsFreeOnlyWhereTheBodyPassesThePositionCheck)
	{
		Mount("freedoom2.wad");
		StartGame("MAP01");
		FLevelLocals *level = G_PrimaryLevel();
		AActor *body = NewBody();
		body->radius = 16;
		body->Height = 56;
		players[0].mo = body;
		const DVector3 oldpos = body->pos;
		const uint32_t oldflags = body->flags;
		// A one-sided wall, and a spot in front of it that clears it.
		const Line *wall = nullptr;
		for (const Line &line : level->lines)
		{
			if (line.backsector == nullptr && (line.v2->p - line.v1->p).Length() >= 64)
			{
				wall = &line;
				break;
			}
		}
		ASSERT_NE(wall, nullptr);
		const DVector2 delta = wall->v2->p - wall->v1->p, mid = wall->v1->p + delta * 0.5;
		const DVector2 along = delta * (1 / delta.Length());
		const DVector2 inward(along.Y, -along.X); // the front side is on the right
		const PlayerStartSpot onWall = Spot(mid.X, mid.Y),
		                      inFront = Spot(mid.X + inward.X * 24, mid.Y + inward.Y * 24);
		EXPECT_TRUE(level->IsStartFree(0, &inFront));
		// Astride the wall no actor is in the way, but the wall is.
		EXPECT_FALSE(level->IsStartFree(0, &onWall));
		// A solid actor standing there.
		auto *post = static_cast<AActor *>(level->NewThinker(RUNTIME_CLASS(AActor), STAT_DEFAULT));
		post->flags |= AF1_SOLID;
		post->radius = 20;
		post->Height = 56;
		post->pos = DVector3(inFront.pos.X, inFront.pos.Y,
		                     wall->frontsector->floorplane.ZatPoint(DVector2(inFront.pos.X, inFront.pos.Y)));
		post->LinkToWorld(nullptr);
		EXPECT_FALSE(level->IsStartFree(0, &inFront));
		EXPECT_EQ(body->pos, oldpos) << "the test height is put back";
		EXPECT_EQ(body->flags, oldflags);
		post->UnlinkFromWorld();
		post->Destroy();
		players[0].mo = nullptr;
		body->Destroy();
	}

	TEST_F(GameFlow, TheBodyQueueDestroysOnlyTheLastSlotsEarlierBodyWhenItWraps)
	{
		FLevelLocals *level = G_PrimaryLevel();
		std::vector<AActor *> bodies;
		for (int i = 0; i < 64; i++)
			bodies.push_back(NewBody());
		for (int i = 0; i < 32; i++)
			level->AddToBodyQueue(bodies[i]);
		for (int i = 0; i < 32; i++)
			EXPECT_EQ(level->corpseQueue[i], bodies[i]) << i;
		// The 33rd takes the first slot and leaves its body lying; so on up to the 63rd.
		for (int i = 32; i < 63; i++)
			level->AddToBodyQueue(bodies[i]);
		for (int i = 0; i < 63; i++)
			EXPECT_FALSE(bodies[i]->IsDestroyed()) << i;
		EXPECT_EQ(level->corpseQueue[0], bodies[32]);
		// The 64th reuses the last slot: the 32nd body goes.
		level->AddToBodyQueue(bodies[63]);
		for (int i = 0; i < 64; i++)
		{
			EXPECT_EQ(bodies[i]->IsDestroyed(), i == 31) << i;
		}
		EXPECT_EQ(level->corpseQueue[31], bodies[63]);
		EXPECT_EQ(level->corpseQueueSlot, 32);
		for (AActor *body : bodies)
		{
			if (!body->IsDestroyed()) body->Destroy();
		}
	}

	TEST_F(GameFlow, AFreshBodyKeepsTheScoresAndResetsTheRest)
	{
		player_t &p = players[0];
		p.fragcount = 3;
		p.killcount = 7;
		p.inconsistent = 99;
		p.cheats = 0x21;
		G_PrimaryLevel()->GiveDefaultInventory(0);
		EXPECT_EQ(p.fragcount, 3);
		EXPECT_EQ(p.killcount, 7);
		EXPECT_EQ(p.inconsistent, 0);
		EXPECT_EQ(p.cheats, 0x20u);
		EXPECT_EQ(p.oldbuttons, ~0u);
		EXPECT_TRUE(p.attackdown);
		EXPECT_EQ(p.playerstate, PST_LIVE);
		EXPECT_EQ(p.playernum, 0);
	}

	TEST_F(GameFlow, APlayerLeavingWithoutABodyOnlyLeaves)
	{
		playeringame[1] = true;
		players[1].UserName = "Second";
		players[1].fragcount = 4;
		SetCVar("deathmatch", "1");
		ObjTest::FCapture capture;
		PlayerLeaveGame(1);
		EXPECT_FALSE(playeringame[1]);
		// Without the string table the key stands for its text.
		EXPECT_EQ(ObjTest::Printed, "TXT_LEFTWITHFRAGS\n");
	}

	// ---- entering levels ----

	TEST_F(GameFlow, TheTicsSnapshotKeepsAPlayersFieldOfViewAndACamerasOwn)
	{
		Mount("freedoom2.wad");
		StartGame("MAP01");
		AActor *body = NewBody();
		AActor *camera = NewBody();
		body->player = &players[0];
		players[0].FOV = 110;
		body->CameraFOV = camera->CameraFOV = 75;
		G_RunTic();
		EXPECT_EQ(body->PrevFOV, 110);
		EXPECT_EQ(camera->PrevFOV, 75);
		body->player = nullptr;
		players[0].FOV = 90;
	}

	TEST_F(GameFlow, EachLevelCountsThePlayersKillsItemsAndSecretsAfreshUnlessASaveIsRestored)
	{
		Mount("freedoom2.wad");
		StartGame("MAP01");
		for (const bool restoring : {false, true})
		{
			players[0].killcount = 5;
			players[0].itemcount = 6;
			players[0].secretcount = 7;
			savegamerestore = restoring;
			G_PrimaryLevel()->EnterLevel("MAP02", 0, false, false);
			savegamerestore = false;
			EXPECT_EQ(players[0].killcount, restoring ? 5 : 0) << restoring;
			EXPECT_EQ(players[0].itemcount, restoring ? 6 : 0) << restoring;
			EXPECT_EQ(players[0].secretcount, restoring ? 7 : 0) << restoring;
		}
	}

	TEST_F(GameFlow, EnteringALevelPrintsTheBanner)
	{
		Mount("freedoom2.wad");
		AddLevelInfo("MAP01").LevelName = "Entryway";
		ObjTest::FCapture capture;
		StartGame("map01");
		const std::string expected = "\n\x1c-" + std::string(40, '-') + "\n\n\x1c+MAP01 - Entryway\n\n";
		EXPECT_NE(ObjTest::Printed.find(expected), std::string::npos) << ObjTest::Printed;
	}

	TEST_F(GameFlow, MapStarRestartsTheCurrentMapAndOpenTakesAFilePath)
	{
		Mount("freedoom2.wad");
		StartGame("MAP03");
		C_DoCommand("map *");
		EXPECT_EQ(gameaction, GameAction_NewGameNextTic);
		EXPECT_STREQ(newgamemapname.GetText(), "MAP03");
		gameaction = GameAction_None;

		// A map file of one text-map square, opened by path.
		const std::string path =
		    (std::filesystem::temp_directory_path() / ("tarvex_open_" + std::to_string(getpid()) + ".wad"))
		        .string();
		const std::string textmap =
		    "namespace = \"Doom\";\n"
		    "vertex { x = 0; y = 0; } vertex { x = 64; y = 0; } vertex { x = 64; y = 64; }\n"
		    "vertex { x = 0; y = 64; }\n"
		    "sector { heightceiling = 128; texturefloor = \"F\"; textureceiling = \"C\"; }\n"
		    "sidedef { sector = 0; } sidedef { sector = 0; } sidedef { sector = 0; }\n"
		    "sidedef { sector = 0; }\n"
		    "linedef { v1 = 0; v2 = 1; sidefront = 0; } linedef { v1 = 1; v2 = 2; sidefront = 1; }\n"
		    "linedef { v1 = 2; v2 = 3; sidefront = 2; } linedef { v1 = 3; v2 = 0; sidefront = 3; }\n";
		const std::vector<uint8_t> wad =
		    testsupport::BuildWad({{"MAP01", {}}, {"TEXTMAP", testsupport::Bytes(textmap)}, {"ENDMAP", {}}});
		std::ofstream(path, std::ios::binary)
		    .write(reinterpret_cast<const char *>(wad.data()), std::streamsize(wad.size()));
		ObjTest::FCapture capture;
		C_DoCommand("open /nonexistent/none.wad");
		EXPECT_EQ(ObjTest::Printed, "No map file:/nonexistent/none.wad\n");
		C_DoCommand(("open " + path).c_str());
		EXPECT_EQ(gameaction, GameAction_NewGameNextTic);
		EXPECT_EQ(std::string(newgamemapname.GetText()), "file:" + path);
		G_RunTic();
		G_RunTic();
		EXPECT_EQ(gamestate, GameState_Level);
		EXPECT_EQ(G_PrimaryLevel()->sectors.Size(), 1u);
		// Where a level exit leads is the definitions' word: no path on disk is opened for it.
		G_ChangeLevel(G_PrimaryLevel(), ("file:" + path).c_str(), 0, 0, -1);
		EXPECT_THROW(G_RunTic(), CRecoverableError);
		std::filesystem::remove(path);
	}

	TEST_F(GameFlow, MissingMapsAreReportedByTheCommandAndByTheNewGame)
	{
		Mount("freedoom2.wad");
		ObjTest::FCapture capture;
		C_DoCommand("map NOSUCHMAP");
		EXPECT_EQ(ObjTest::Printed, "No map NOSUCHMAP\n");
		EXPECT_EQ(gameaction, GameAction_None);
		C_DoCommand("map");
		EXPECT_EQ(ObjTest::Printed, "No map NOSUCHMAP\nUsage: map <map name> [coop|dm]\n");
		try
		{
			G_BeginNewGame("NOSUCHMAP", false);
			FAIL() << "no error";
		}
		catch (const CRecoverableError &error)
		{
			EXPECT_STREQ(error.what(), "Could not find map NOSUCHMAP\n");
		}
	}

	TEST_F(GameFlow, ARedirectFollowsTheCarrierOrTheCVarToAnExistingMap)
	{
		Mount("freedoom2.wad");
		AddLevelInfo("MAP05");
		std::unique_ptr<FBaseCVar> flag(C_CreateCVar("gameflow_test_redirect", CVAR_Bool, 0));
		std::unique_ptr<FBaseCVar> number(C_CreateCVar("gameflow_test_number", CVAR_Int, 0));
		std::unique_ptr<FBaseCVar> hidden(C_CreateCVar("gameflow_test_hidden", CVAR_Bool, CVF_Hidden));
		for (const char *name : {"gameflow_test_redirect", "gameflow_test_number", "gameflow_test_hidden"})
			SetCVar(name, "1");
		AActor *body = NewBody();
		AActor *item = NewBody();
		playeringame[1] = true;
		players[1].mo = body;
		struct Case
		{
			const char *What;
			FName Item;
			const char *ItemMap;
			const char *CVar;
			const char *CVarMap;
			bool Carried;
			const char *Expected; // null: no redirect
		};
		for (const Case &c : {
		         Case{"the carrier's item", FName("Actor"), "MAP05", nullptr, nullptr, true, "MAP05"},
		         Case{"an item nobody carries", FName("Actor"), "MAP05", nullptr, nullptr, false, nullptr},
		         Case{"an item leading nowhere", FName("Actor"), "MAP77", nullptr, nullptr, true, nullptr},
		         Case{"a class that is no actor", FName("Object"), "MAP05", nullptr, nullptr, true, nullptr},
		         Case{"a set boolean CVar", NAME_None, nullptr, "gameflow_test_redirect", "MAP05", false,
		              "MAP05"},
		         Case{"a CVar leading nowhere", NAME_None, nullptr, "gameflow_test_redirect", "MAP77", false,
		              nullptr},
		         Case{"an integer CVar", NAME_None, nullptr, "gameflow_test_number", "MAP05", false, nullptr},
		         Case{"a hidden CVar", NAME_None, nullptr, "gameflow_test_hidden", "MAP05", false, nullptr},
		         Case{"a missing CVar", NAME_None, nullptr, "gameflow_test_missing", "MAP05", false, nullptr},
		     })
		{
			SCOPED_TRACE(c.What);
			LevelInfo info;
			info.RedirectType = c.Item;
			if (c.ItemMap != nullptr) info.RedirectMapName = c.ItemMap;
			if (c.CVar != nullptr) info.RedirectCVar = FName(c.CVar);
			if (c.CVarMap != nullptr) info.RedirectCVarMapName = c.CVarMap;
			body->Inv = c.Carried ? item : nullptr;
			const LevelInfo *to = info.CheckLevelRedirect();
			if (c.Expected == nullptr)
				EXPECT_EQ(to, nullptr);
			else
				EXPECT_STREQ(to != nullptr ? to->MapName.GetText() : "(none)", c.Expected);
		}
		body->Inv = nullptr;
		players[1].mo = nullptr;
		playeringame[1] = false;
		body->Destroy();
		item->Destroy();
	}

	TEST_F(GameFlow, ALevelChangeGoesWhereTheNextLevelRedirects)
	{
		Mount("freedoom2.wad");
		std::unique_ptr<FBaseCVar> flag(C_CreateCVar("gameflow_test_redirect", CVAR_Bool, 0));
		AddLevelInfo("MAP01").NextMap = "MAP02";
		LevelInfo &second = AddLevelInfo("MAP02");
		second.RedirectCVar = FName("gameflow_test_redirect");
		second.RedirectCVarMapName = "MAP05";
		AddLevelInfo("MAP05");
		StartGame("MAP01");
		G_ExitLevel(G_PrimaryLevel(), 0, false);
		EXPECT_STREQ(pendingmapname.GetText(), "MAP02");
		gameaction = GameAction_None;
		SetCVar("gameflow_test_redirect", "1");
		G_ExitLevel(G_PrimaryLevel(), 0, false);
		EXPECT_STREQ(pendingmapname.GetText(), "MAP05");
		G_RunTic();
		G_RunTic();
		EXPECT_STREQ(G_PrimaryLevel()->MapName.GetText(), "MAP05");
	}

	TEST_F(GameFlow, ASinglePlayerDeathReloadsTheLastSaveUnlessTheLevelIsToRestart)
	{
		Mount("freedoom2.wad");
		AddLevelInfo("MAP01");
		StartGame("MAP01");
		FLevelLocals *level = G_PrimaryLevel();
		const std::string save = (std::filesystem::temp_directory_path() /
		                          ("gameflow_reborn_" + std::to_string(getpid()) + ".kds"))
		                             .string();
		std::ofstream(save) << "stand-in";
		struct Case
		{
			const char *What;
			const char *Last;
			const char *Restart;
			bool Reloads;
		};
		for (const Case &c : {Case{"after a save", save.c_str(), "0", true},
		                      Case{"with the restart setting", save.c_str(), "1", false},
		                      Case{"without a save", "", "0", false},
		                      Case{"when the save is gone", "/nonexistent/gone.kds", "0", false}})
		{
			SCOPED_TRACE(c.What);
			SetCVar("cl_restartondeath", c.Restart);
			lastsavegamefile = c.Last;
			pendingloadfile = "";
			gameaction = GameAction_None;
			level->maptime = 77;
			players[0].playerstate = PST_REBORN;
			level->DoReborn(0);
			if (c.Reloads)
			{
				EXPECT_EQ(gameaction, GameAction_LoadGameKeepDemo);
				EXPECT_STREQ(pendingloadfile.GetText(), save.c_str());
				EXPECT_EQ(level->maptime, 77);
			}
			else
			{
				// The level started again, and a later death has no save to go back to.
				EXPECT_NE(gameaction, GameAction_LoadGameKeepDemo);
				EXPECT_EQ(level->maptime, 0);
				EXPECT_TRUE(lastsavegamefile.IsEmpty());
			}
		}
		SetCVar("cl_restartondeath", "0");
		lastsavegamefile = "";
		pendingloadfile = "";
		gameaction = GameAction_None;
		std::filesystem::remove(save);
	}

	// A notify buffer that keeps what it is given, as long as the test lasts.
	struct FKeptNotifyLines : FNotifyBufferBase
	{
		FNotifyBufferBase *Previous = NotifyBuffer;
		FKeptNotifyLines() { C_SetNotifyBuffer(this); }
		~FKeptNotifyLines() override { C_SetNotifyBuffer(Previous); }
		void Print(int, const FString &text) override
		{
			FNotifyLine line{};
			line.Lifetime = 100;
			line.Text = text;
			Lines.Push(line);
		}
		void DrawLines() override {}
	};

	TEST_F(GameFlow, EnteringALevelLeavesNoEarlierTextInTheNotifyLines)
	{
		Mount("freedoom2.wad");
		FKeptNotifyLines notify;
		notify.Print(2, "W_Init: Init WADfiles.");
		StartGame("MAP01");
		EXPECT_EQ(notify.Lines.Size(), 0u) << "the start-up log stays over the new level";
		notify.Print(2, "Picked up a clip.");
		G_DeferedInitNew("MAP02");
		G_RunTic();
		G_RunTic();
		EXPECT_EQ(notify.Lines.Size(), 0u) << "the last level's message stays over the next";
	}

	TEST_F(GameFlow, ATravellerWithNowhereToGoIsARecoverableError)
	{
		Mount("freedoom2.wad");
		StartGame("MAP01");
		AActor *body = NewBody();
		body->player = &players[0];
		players[0].mo = body;
		players[0].health = 100;
		G_PrimaryLevel()->PrepareTravel();
		players[0].mo = nullptr;
		// The map's starts are not recorded, so the travelling body finds none.
		try
		{
			G_EnterLevel(FString("MAP02"), 0, false, false);
			FAIL() << "no error";
		}
		catch (const CRecoverableError &error)
		{
			EXPECT_STREQ(error.what(), "no start for player 1 found.");
		}
	}

	TEST_F(GameFlow, ATravellerTakesItsStartUnlessItKeepsFacing)
	{
		Mount("freedoom2.wad");
		StartGame("MAP01");
		FLevelLocals *level = G_PrimaryLevel();
		AActor *body = NewBody();
		body->player = &players[0];
		body->angle = 45;
		players[0].mo = body;
		players[0].health = 100;
		level->PrepareTravel();
		EXPECT_TRUE(body->IsLinked());
		level->playerstarts[0] = Spot(32, 48);
		level->playerstarts[0].angle = 90;
		level->AllPlayerStarts.Push(level->playerstarts[0]);
		players[0].mo = nullptr;
		pendingchangeflags = 0;
		EXPECT_EQ(level->CompleteTravel(), 0);
		EXPECT_EQ(players[0].mo, body);
		EXPECT_EQ(body->pos.X, 32);
		EXPECT_EQ(body->pos.Y, 48);
		EXPECT_EQ(body->angle, 90);
		EXPECT_EQ(level->Thinkers.FirstThinker(STAT_PLAYER), body);
	}

	TEST_F(GameFlow, WithStartHeightsAPawnStandsThatHighAboveTheFloorOfItsStart)
	{
		Mount("freedoom2.wad");
		StartGame("MAP01");
		FLevelLocals *level = G_PrimaryLevel();
		PlayerBodyClass = RUNTIME_CLASS(AActor);
		playeringame[0] = true;
		PlayerStartSpot spot = level->playerstarts[0];
		const double floor =
		    level->PointInSector(spot.pos.X, spot.pos.Y)->floorplane.ZatPoint(spot.pos.X, spot.pos.Y);
		spot.pos.Z = 24;
		players[0].playerstate = PST_ENTER;
		AActor *plain = level->SpawnPlayer(&spot, 0, 0);
		ASSERT_NE(plain, nullptr);
		EXPECT_EQ(plain->pos.Z, floor);
		level->flags |= 0x8000000; // useplayerstartz
		players[0].playerstate = PST_ENTER;
		AActor *raised = level->SpawnPlayer(&spot, 0, 0);
		ASSERT_NE(raised, nullptr);
		EXPECT_EQ(raised->pos.Z, floor + 24);
		EXPECT_EQ(raised->floorz, floor);
	}

	TEST_F(GameFlow, ATravellerIsLinkedIntoTheNewMapAndKeepsItsThingId)
	{
		Mount("freedoom2.wad");
		StartGame("MAP01");
		FLevelLocals *level = G_PrimaryLevel();
		AActor *body = NewBody();
		body->player = &players[0];
		body->ChangeTid(7);
		body->pos.Z = 5000;
		players[0].mo = body;
		players[0].health = 100;
		level->PrepareTravel();
		// Between maps the body is in no map's ID hash, but keeps its number.
		EXPECT_FALSE(level->IsTIDUsed(7));
		EXPECT_EQ(body->tid, 7);
		// The map's starts are not recorded: the body gets one at a corner of the map.
		const DVector2 corner = level->vertexes[0].p;
		level->playerstarts[0] = Spot(corner.X, corner.Y);
		level->AllPlayerStarts.Push(level->playerstarts[0]);
		players[0].mo = nullptr;
		EXPECT_EQ(level->CompleteTravel(), 0);
		ASSERT_EQ(players[0].mo, body);
		EXPECT_TRUE(level->IsTIDUsed(7));
		ASSERT_NE(body->CurSector, nullptr);
		EXPECT_EQ(body->pos.Z, body->floorz);
		EXPECT_LT(body->floorz, 5000);
		players[0].mo = nullptr;
	}

	TEST_F(GameFlow, ATravellerWithoutAStartTakesTheLevelsBodysPlaceAndThatBodyGoes)
	{
		Mount("freedoom2.wad");
		StartGame("MAP01");
		FLevelLocals *level = G_PrimaryLevel();
		AActor *traveller = NewBody();
		traveller->player = &players[0];
		players[0].mo = traveller;
		players[0].health = 100;
		level->PrepareTravel();
		// The body the new level made for the player, with no start left to choose.
		AActor *made = NewBody();
		made->pos = DVector3(96, -64, 8);
		made->player = &players[0];
		players[0].mo = made;
		ObjTest::FCapture capture;
		EXPECT_EQ(level->CompleteTravel(), 0);
		EXPECT_NE(ObjTest::Printed.find("\x1cGNo player 1 start to travel to!\n"), std::string::npos)
		    << ObjTest::Printed;
		EXPECT_EQ(players[0].mo, traveller);
		EXPECT_EQ(players[0].camera, traveller);
		EXPECT_EQ(traveller->pos.X, 96);
		EXPECT_EQ(traveller->pos.Y, -64);
		EXPECT_TRUE(made->IsDestroyed());
		EXPECT_EQ(made->player, nullptr);
		EXPECT_EQ(level->Thinkers.FirstThinker(STAT_TRAVELLING), nullptr);
		players[0].mo = nullptr;
	}

	TEST_F(GameFlow, InDeathmatchNobodyTravels)
	{
		FLevelLocals *level = G_PrimaryLevel();
		AActor *body = NewBody();
		body->player = &players[0];
		players[0].mo = body;
		players[0].health = 100;
		SetCVar("deathmatch", "1");
		level->PrepareTravel();
		EXPECT_EQ(level->Thinkers.FirstThinker(STAT_TRAVELLING), nullptr);
		EXPECT_EQ(level->Thinkers.FirstThinker(STAT_PLAYER), body);
		SetCVar("deathmatch", "0");
		level->PrepareTravel();
		EXPECT_EQ(level->Thinkers.FirstThinker(STAT_TRAVELLING), body);
		players[0].mo = nullptr;
		body->Destroy();
	}

	// ---- leaving levels ----

	TEST_F(GameFlow, FreedmWithATimeLimitOfHalfAMinuteLeavesMap01AtMaptime1050ForMap02)
	{
		// The world leaves the level through the game flow the start-up installs.
		G_InstallGameFlow();
		Mount("freedm.wad");
		AddLevelInfo("MAP01").NextMap = "MAP02";
		AddLevelInfo("MAP02").NextMap = "MAP03";
		SetCVar("deathmatch", "1");
		SetCVar("timelimit", "0.5");
		// The deathmatch starts as the base archive numbers them: a deathmatch game needs one.
		MapThingTypeEntry deathmatchStart;
		deathmatchStart.Special = 9;
		EditorNumberTable[11] = deathmatchStart;
		Actors_InstallMapThingService();
		StartGame("MAP01");
		FLevelLocals *level = G_PrimaryLevel();
		int exitAt = -1;
		for (int tic = 0; tic < 1100 && exitAt < 0; tic++)
		{
			const int before = level->maptime;
			G_RunTic();
			if (gameaction == GameAction_Completed) exitAt = before;
		}
		EXPECT_EQ(exitAt, 1050);
		EXPECT_STREQ(pendingmapname.GetText(), "MAP02");
		G_RunTic();
		EXPECT_STREQ(level->MapName.GetText(), "MAP02");
		EXPECT_EQ(gamestate, GameState_Level);
		EXPECT_EQ(level->maptime, 1);
		MapThingService.Install(nullptr);
		EditorNumberTable.Remove(11);
	}

	TEST_F(GameFlow, WithoutDeathmatchTheTimeLimitNeverEndsALevel)
	{
		Mount("freedm.wad");
		SetCVar("timelimit", "0.5");
		StartGame("MAP01");
		for (int tic = 0; tic < 1200; tic++)
			G_RunTic();
		EXPECT_EQ(gameaction, GameAction_None);
		EXPECT_EQ(G_PrimaryLevel()->maptime, 1201);
	}

	TEST_F(GameFlow, AnEmptyChangeLevelEndsTheGameIntoTheTitleCycle)
	{
		Mount("freedoom2.wad");
		AddLevelInfo("MAP01").NextMap = "MAP02";
		StartGame("MAP01");
		G_ChangeLevel(G_PrimaryLevel(), "", 0, 0, -1);
		EXPECT_TRUE(G_IsEndSequence(pendingmapname.GetText()));
		EXPECT_EQ(gameaction, GameAction_Completed);
		G_RunTic();
		EXPECT_EQ(gameaction, GameAction_None);
		EXPECT_TRUE(page_advance_requested);
		EXPECT_EQ(page_sequence, -1);
		D_AdvancePageCycle();
		EXPECT_EQ(gamestate, GameState_TitlePage);
		EXPECT_FALSE(userstartedgame);
	}

	TEST_F(GameFlow, ASecretExitToAMissingMapTakesTheNextMap)
	{
		Mount("freedoom2.wad");
		LevelInfo &info = AddLevelInfo("MAP01");
		info.NextMap = "MAP02";
		info.NextSecretMap = "MAP77";
		StartGame("MAP01");
		G_SecretExitLevel(G_PrimaryLevel(), 0);
		EXPECT_STREQ(pendingmapname.GetText(), "MAP02");
		// A marker is taken without looking for a map.
		gameaction = GameAction_None;
		G_PrimaryLevel()->NextSecretMap = "enDSeQ0001";
		EXPECT_STREQ(G_PrimaryLevel()->GetSecretExitMapName(), "enDSeQ0001");
	}

	TEST_F(GameFlow, ASecondExitInOneTicIsDroppedUnlessMultipleExitsAreAllowed)
	{
		Mount("freedoom2.wad");
		AddLevelInfo("MAP01").NextMap = "MAP02";
		StartGame("MAP01");
		FLevelLocals *level = G_PrimaryLevel();
		G_ExitLevel(level, 0, false);
		G_ChangeLevel(level, "MAP05", 2, 0, -1);
		EXPECT_STREQ(pendingmapname.GetText(), "MAP02");
		EXPECT_EQ(pendingstartposition, 0);
		level->compatflags2 |= 1u << 4;
		G_ChangeLevel(level, "MAP05", 2, 0, -1);
		EXPECT_STREQ(pendingmapname.GetText(), "MAP05");
		EXPECT_EQ(pendingstartposition, 2);
		G_RunTic();
		EXPECT_STREQ(level->MapName.GetText(), "MAP05");
		EXPECT_EQ(pendingstartposition, 0);
	}

	TEST_F(GameFlow, TwoRunsOfTheSameGameHashTheSame)
	{
		Mount("freedoom2.wad");
		uint64_t digests[2];
		use_staticrng = true;
		staticrngseed = 1234;
		for (uint64_t &digest : digests)
		{
			StartGame("MAP01");
			for (int tic = 0; tic < 100; tic++)
				G_RunTic();
			digest = statedigest::LevelDigest(*G_PrimaryLevel());
		}
		use_staticrng = false;
		EXPECT_EQ(digests[0], digests[1]);
	}

	// A single-player world holds while a menu that pauses is open or the console is down or
	// coming down, once the game's state has been shown; its sound pauses (the song only where
	// the map asks) and plays on once the world moves, unless a player's time freezer holds it.
	// Actors marked for new lights get them while the world holds.
	TEST_F(GameFlow, AMenuOrTheOpenConsoleHoldsTheWorldAndPausesItsSound)
	{
		Mount("freedoom2.wad");
		StartGame("MAP01");
		// The game's sound engine over a recording back end, and the song's pause and resume.
		FGameSoundRecorder sound;
		static std::string calls;
		void (*const savedPause)() = S_PauseMusicHook;
		void (*const savedResume)() = S_ResumeMusicHook;
		S_PauseMusicHook = [] { calls += "song paused;"; };
		S_ResumeMusicHook = [] { calls += "song resumed;"; };
		FLevelLocals *level = G_PrimaryLevel();
		const int savedMenu = menuactive;
		const EConsoleState savedConsole = ConsoleState;
		const int32_t savedWipe = wipe_from_state;

		const struct
		{
			int Menu;
			EConsoleState Console;
			bool Shown, PauseMusic, Freezer;
			bool Held;
			const char *Calls;
		} cases[] = {
		    {1, ConsoleUp, true, false, false, true, "paused;"},
		    {1, ConsoleUp, true, true, false, true, "song paused;paused;"},
		    {0, ConsoleDown, true, false, false, true, "paused;"},
		    {0, ConsoleFalling, true, false, false, true, "paused;"},
		    // A menu that does not pause, a console going up, a state not shown yet.
		    {3, ConsoleUp, true, false, false, false, "song resumed;resumed;"},
		    {0, ConsoleRising, true, false, false, false, "song resumed;resumed;"},
		    {1, ConsoleDown, false, false, false, false, "song resumed;resumed;"},
		    {0, ConsoleUp, true, false, false, false, "song resumed;resumed;"},
		    {0, ConsoleUp, true, false, true, false, ""},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(testing::Message() << "menu " << c.Menu << " console " << int(c.Console) << " shown "
			                                << c.Shown << " freezer " << c.Freezer);
			menuactive = c.Menu;
			ConsoleState = c.Console;
			wipe_from_state = c.Shown ? gamestate : GameState_FullConsole;
			level->flags2 = c.PauseMusic ? level->flags2 | LEVEL2_PAUSEMUSICINMENUS
			                             : level->flags2 & ~uint32_t(LEVEL2_PAUSEMUSICINMENUS);
			players[0].timefreezer = c.Freezer ? 1 : 0;
			// The fixture's game has no classes of things: the view is set by hand, the mark put
			// on a plain actor.
			players[0].viewz = 41;
			AActor *body = NewBody();
			body->flags8 |= AF8_LIGHTSDIRTY;
			level->Thinkers.ActorLightsPending = true;
			calls.clear();
			sound.Back.SfxPauses.clear();
			const int before = level->maptime;
			P_RunTic();
			EXPECT_EQ(level->maptime, before + (c.Held ? 0 : 1));
			EXPECT_EQ(calls + sound.Back.SfxPauses, c.Calls);
			EXPECT_EQ(body->flags8 & AF8_LIGHTSDIRTY, 0u);
		}
		players[0].timefreezer = 0;
		level->flags2 &= ~uint32_t(LEVEL2_PAUSEMUSICINMENUS);
		menuactive = savedMenu;
		ConsoleState = savedConsole;
		wipe_from_state = savedWipe;
		S_PauseMusicHook = savedPause;
		S_ResumeMusicHook = savedResume;
	}

	// ---- the title cycle ----

	TEST_F(GameFlow, ADemoLumpOfAWadIsFoundByItsOwnName)
	{
		Mount("freedoom2.wad");
		// Found, then refused as a recording of another engine: not a file that cannot be opened.
		singledemo = true;
		G_DeferedPlayDemo("DEMO1");
		std::string message;
		try
		{
			G_RunTic();
		}
		catch (const CRecoverableError &error)
		{
			message = error.what();
		}
		singledemo = false;
		EXPECT_EQ(message, "Cannot play non-Tarvex demos.\n");
		EXPECT_FALSE(demoplayback);
	}

	// The title picture for 5 seconds, no advisory page, the credit page for 4.
	void SetTitlePages()
	{
		gameinfo.titlePage = "TITLEPIC";
		gameinfo.titleTime = 5;
		gameinfo.advisoryTime = 0;
		gameinfo.pageTime = 4;
		gameinfo.creditPages.Clear();
		gameinfo.creditPages.Push(FName("CREDIT"));
	}

	// Runs `tics` tics the way the tic runner does (a requested step, then the tic) and notes
	// each step as "tic page/demo", with "+play" when the step asked for a demo.
	std::vector<std::string> RunTitleCycle(int tics)
	{
		std::vector<std::string> steps;
		for (int tic = 0; tic < tics; tic++)
		{
			if (page_advance_requested)
			{
				D_AdvancePageCycle();
				steps.push_back(std::to_string(tic) + " " + page_name.GetText() + "/" +
				                demo_queued.GetText() + (gameaction == GameAction_PlayDemo ? "+play" : ""));
			}
			G_RunTic();
		}
		return steps;
	}

	// The cycle's demo counter goes on from the cycles before (as the game's does after an end of
	// game); a cycle over a directory without demos finds none and starts it again at the first.
	void ForgetEarlierTitleCycles()
	{
		maptest::Mount({std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex"});
		SetTitlePages();
		D_StartTitleCycle();
		D_AdvancePageCycle();
		D_AdvancePageCycle();
		ASSERT_EQ(demo_queued, FString(""));
	}

	TEST_F(GameFlow, TheTitleCycleAsksForFreedoomsDemosAndMovesOnWhenTheyAreRefused)
	{
		ForgetEarlierTitleCycles();
		Mount("freedoom2.wad");
		SetTitlePages();
		D_StartTitleCycle();
		const std::vector<std::string> steps = RunTitleCycle(1000);
		// Each demo step asks for the demo; the player refuses Freedoom's recordings, which are
		// not ours, so the run-out page timer brings the credits one tic later.
		const std::vector<std::string> expected = {
		    "0 TITLEPIC/",      "176 TITLEPIC/DEMO1+play", "177 CREDIT/DEMO1",        "318 CREDIT/DEMO2+play",
		    "319 CREDIT/DEMO2", "460 CREDIT/DEMO3+play",   "461 CREDIT/DEMO3",        "602 CREDIT/DEMO4+play",
		    "603 CREDIT/DEMO4", "744 TITLEPIC/DEMO4",      "920 TITLEPIC/DEMO1+play", "921 CREDIT/DEMO1"};
		EXPECT_EQ(steps, expected);
		EXPECT_FALSE(demoplayback);
		EXPECT_EQ(gamestate, GameState_TitlePage);
		gameinfo.creditPages.Clear();
	}

	// A demo of MAP01 holding player 0 and `tics` tics of an unchanged command.
	std::vector<uint8_t> ShortDemo(int tics)
	{
		std::vector<uint8_t> chunks;
		auto chunk = [&](const char *id, std::vector<uint8_t> data)
		{
			chunks.insert(chunks.end(), id, id + 4);
			for (int s = 24; s >= 0; s -= 8)
				chunks.push_back(uint8_t(data.size() >> s));
			if (data.size() & 1) data.push_back(0);
			chunks.insert(chunks.end(), data.begin(), data.end());
		};
		// Version 545, oldest 515, the map, the seed 7, console player 0.
		std::vector<uint8_t> header = {0x02, 0x21, 0x02, 0x03, 'M', 'A', 'P', '0', '1', 0, 0, 0, 0, 7, 0};
		chunk("KDHD", header);
		const std::string info = "\\name\\Ann";
		std::vector<uint8_t> uinf = {0};
		uinf.insert(uinf.end(), info.begin(), info.end());
		uinf.push_back(0);
		chunk("UINF", uinf);
		std::vector<uint8_t> body(size_t(tics), 2); // the unchanged command
		body.push_back(7);                          // the end of the demo
		chunk("BODY", body);
		std::vector<uint8_t> form = {'F', 'O', 'R', 'M'};
		for (int s = 24; s >= 0; s -= 8)
			form.push_back(uint8_t((chunks.size() + 4) >> s));
		form.insert(form.end(), {'K', 'D', 'E', 'M'});
		form.insert(form.end(), chunks.begin(), chunks.end());
		return form;
	}

	TEST_F(GameFlow, TheTitleCyclePlaysADemoOfOursAndShowsTheCreditsWhenItEnds)
	{
		testsupport::TempDir dir;
		// Under every number Freedoom has: the cycle's demo counter goes on from earlier cycles.
		const std::vector<uint8_t> demo = ShortDemo(20);
		const std::string wad = dir.File(
		    "demo.wad",
		    testsupport::BuildWad({{"DEMO1", demo}, {"DEMO2", demo}, {"DEMO3", demo}, {"DEMO4", demo}}));
		const std::string iwad = DataPath("freedoom2.wad");
		TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
		maptest::Mount({iwad, wad});
		SetTitlePages();
		D_StartTitleCycle();
		const int32_t olddup = dupfactor;
		dupfactor = 1; // the game ticker takes the players' commands
		RunTitleCycle(177);
		EXPECT_TRUE(demoplayback);
		EXPECT_EQ(gamestate, GameState_Level);
		EXPECT_STREQ(G_PrimaryLevel()->MapName.GetText(), "MAP01");
		// The demo's end asks the cycle for its next step: the credit page.
		for (int tic = 0; tic < 40 && demoplayback; tic++)
			G_RunTic();
		EXPECT_FALSE(demoplayback);
		EXPECT_TRUE(page_advance_requested);
		D_AdvancePageCycle();
		EXPECT_EQ(gamestate, GameState_TitlePage);
		EXPECT_STREQ(page_name.GetText(), "CREDIT");
		dupfactor = olddup;
		gameinfo.creditPages.Clear();
		// The demo's end set every player's user info up afresh; other tests expect none.
		for (int i = 0; i < MAXPLAYERS; i++)
			UserInfo_Of(i).Clear();
	}

	TEST_F(GameFlow, StrifeShowsItsTitleTwiceAfterTheCreditsBeforeTheBishop)
	{
		Mount("freedoom2.wad");
		gameinfo.gametype = GAME_Strife;
		D_StartTitleCycle();
		nowipe_frames = 0;
		std::vector<std::string> shown;
		for (int step = 0; step < 14; step++)
		{
			D_AdvancePageCycle();
			shown.push_back(std::string(page_name.GetText()) + ":" + std::to_string(page_timer) +
			                (page_subtitle.IsEmpty() ? "" : ":" + std::string(page_subtitle.GetText())));
			// Only the credits force their wipe, whatever wipetype says.
			if (page_name.Compare("CREDIT") == 0)
				EXPECT_EQ(D_WipeDecision(true), 3);
			else
				wipe_from_state = gamestate;
		}
		gameinfo.gametype = 0;
		const std::vector<std::string> expected = {"TITLEPIC:210",
		                                           ":10",
		                                           "RGELOGO:140",
		                                           "PANEL1:245:$TXT_SUB_INTRO1",
		                                           "PANEL2:315:$TXT_SUB_INTRO2",
		                                           "PANEL3:420:$TXT_SUB_INTRO3",
		                                           "PANEL4:385:$TXT_SUB_INTRO4",
		                                           "PANEL5:350:$TXT_SUB_INTRO5",
		                                           "PANEL6:560:$TXT_SUB_INTRO6",
		                                           "CREDIT:420",
		                                           "TITLEPIC:210",
		                                           "TITLEPIC:210",
		                                           ":10",
		                                           "RGELOGO:140"};
		EXPECT_EQ(shown, expected);
		EXPECT_EQ(gamestate, GameState_TitlePage);
	}

	TEST_F(GameFlow, APendingActionLeavesTheCycleAlone)
	{
		D_StartTitleCycle();
		gameaction = GameAction_NewGameNextTic;
		D_AdvancePageCycle();
		EXPECT_FALSE(page_advance_requested);
		EXPECT_EQ(page_sequence, -1);
		EXPECT_EQ(gamestate, GameState_FullConsole);
	}

	// ---- the level object ----

	TEST_F(GameFlow, ALevelOf70SectorsIsMarkedIn32And32And6)
	{
		FLevelLocals level;
		level.sectors.Resize(70);
		DSectorMarker *marker = SectorMarkerFor(&level);
		ASSERT_NE(marker, nullptr);
		bool more = false;
		EXPECT_EQ(marker->MarkStep(more), 32 * sizeof(Sector));
		EXPECT_TRUE(more);
		EXPECT_EQ(marker->MarkStep(more), 32 * sizeof(Sector));
		EXPECT_TRUE(more);
		EXPECT_EQ(marker->MarkStep(more), 6 * sizeof(Sector));
		EXPECT_FALSE(more);
		// A new marking pass starts over.
		EXPECT_EQ(SectorMarkerFor(&level), marker);
		EXPECT_EQ(marker->MarkStep(more), 32 * sizeof(Sector));
		level.sectors.Clear();
		EXPECT_EQ(SectorMarkerFor(&level), nullptr);
		marker->Destroy();
	}

	TEST_F(GameFlow, ThePrimaryLevelsMarkerAndBodiesSurviveACollection)
	{
		G_InstallGameFlow();
		FLevelLocals *level = G_PrimaryLevel();
		level->sectors.Resize(3);
		DSectorMarker *marker = SectorMarkerFor(level);
		AActor *body = NewBody();
		body->Unlink(); // held by the body queue alone
		level->AddToBodyQueue(body);
		GC::FullGC();
		EXPECT_EQ(level->SectorMarker, marker);
		EXPECT_FALSE(marker->IsDestroyed());
		EXPECT_EQ(level->corpseQueue[0], body);
		// A destroyed body leaves the queue at the next collection.
		body->Destroy();
		GC::FullGC();
		EXPECT_EQ(level->corpseQueue[0], nullptr);
		level->sectors.Clear();
		SectorMarkerFor(level);
	}

	TEST_F(GameFlow, APolyobjectsInterpolationHeldByNothingElseSurvivesACollection)
	{
		G_InstallGameFlow();
		FLevelLocals *level = G_PrimaryLevel();
		level->Polyobjects.Resize(1);
		Polyobj &poly = level->Polyobjects[0];
		// Without a level of its own the interpolation joins no list: the polyobject alone holds it.
		poly.Level = nullptr;
		DInterpolation *interpolation = poly.SetInterpolation();
		ASSERT_NE(interpolation, nullptr);
		GC::FullGC();
		ASSERT_EQ(poly.interpolation, interpolation);
		EXPECT_FALSE(interpolation->IsDestroyed());
		interpolation->UnlinkFromMap();
		interpolation->Destroy();
		GC::FullGC();
		level->Polyobjects.Clear();
		SectorMarkerFor(level);
	}

	TEST_F(GameFlow, TheMapsCompatibilityOverridesReplaceTheirBitsOfTheSettings)
	{
		FLevelLocals *level = G_PrimaryLevel();
		LevelInfo &info = AddLevelInfo("MAP01");
		info.compatmask = 0x3;
		info.compatflags = 0x1;
		info.compatmask2 = 0x30;
		info.compatflags2 = 0x20;
		struct Case
		{
			const char *Map;
			int Value, Merged, Merged2;
		};
		for (const Case &c : {Case{"MAP01", 0x6, 0x5, 0x26}, Case{"MAP01", 0x0, 0x1, 0x20},
		                      Case{"MAP01", 0x13, 0x11, 0x23}, Case{"MAP02", 0x6, 0x6, 0x6}})
		{
			level->MapName = c.Map;
			EXPECT_EQ(level->MergeCompatFlags(c.Value), c.Merged) << c.Map << " " << c.Value;
			EXPECT_EQ(level->MergeCompatFlags2(c.Value), c.Merged2) << c.Map << " " << c.Value;
		}
		// A change of the settings reaches the running level at once, the map table's bits kept.
		FLevelLocals *before = CurrentLevel;
		CurrentLevel = level;
		level->MapName = "MAP01";
		level->ForcedCompatFlags = 0x100;
		level->ForcedCompatFlags2 = 0x400;
		SetCVar("compatflags", "6");
		SetCVar("compatflags2", "6");
		EXPECT_EQ(level->compatflags, 0x105u);
		EXPECT_EQ(level->compatflags2, 0x426u);
		SetCVar("compatflags", "0");
		SetCVar("compatflags2", "0");
		EXPECT_EQ(level->compatflags, 0x101u);
		EXPECT_EQ(level->compatflags2, 0x420u);
		level->ForcedCompatFlags = level->ForcedCompatFlags2 = 0;
		level->compatflags = level->compatflags2 = 0;
		CurrentLevel = before;
	}

	TEST_F(GameFlow, LightSettingsKeepToTheirRanges)
	{
		struct Case
		{
			const char *Var, *Value;
			int Expected;
		};
		for (const Case &c :
		     {Case{"gl_lightmode", "7", 1}, Case{"gl_lightmode", "-1", 1}, Case{"gl_lightmode", "2", 2},
		      Case{"gl_maplightmode", "6", -1}, Case{"gl_maplightmode", "5", 5}})
		{
			SetCVar(c.Var, c.Value);
			FBaseCVar *var = FindConsoleVariable(c.Var);
			ASSERT_NE(var, nullptr);
			EXPECT_EQ(CVar_ToInt(var->GetValueAs(CVAR_Int), CVAR_Int), c.Expected) << c.Var << " " << c.Value;
		}
		// What the console shows for the CVar's name.
		EXPECT_STREQ(
		    FindConsoleVariable("gl_lightmode")->GetDescription(),
		    "Select lighting mode. 2 is vanilla accurate, 1 is accurate to the Korva software renderer "
		    "and 0 is a less demanding non-shader implementation");
		FLevelLocals level;
		SetCVar("gl_maplightmode", "-1");
		SetCVar("gl_lightmode", "2");
		EXPECT_EQ(level.GetLightMode(true), 16);
		EXPECT_EQ(level.GetLightMode(false), 2);
		level.aircontrol = 0.00390625;
		level.UpdateAirFriction();
		EXPECT_EQ(level.airfriction, 1.0);
		SetCVar("gl_lightmode", "1");
	}

	TEST_F(GameFlow, LevelCVarsCorrectThemselvesIntoRange)
	{
		struct Case
		{
			const char *Var, *Value;
			int Expected;
		};
		for (const Case &c : {Case{"r_maxparticles", "0", 10000}, Case{"r_maxparticles", "70000", 65535},
		                      Case{"r_maxparticles", "50", 100}, Case{"r_maxparticles", "4000", 4000},
		                      Case{"cl_maxdecals", "-3", 0}})
		{
			SetCVar(c.Var, c.Value);
			FBaseCVar *var = FindConsoleVariable(c.Var);
			ASSERT_NE(var, nullptr) << c.Var;
			EXPECT_EQ(CVar_ToInt(var->GetValueAs(CVAR_Int), CVAR_Int), c.Expected) << c.Var << " " << c.Value;
		}
		SetCVar("teamdamage", "0.5");
		EXPECT_EQ(G_PrimaryLevel()->teamdamage, 0.5);
		SetCVar("teamdamage", "0");
		FLevelLocals level;
		level.flags2 = 1u << 13;
		EXPECT_EQ(G_GetInfighting(&level), 1);
		level.flags2 = 1u << 14;
		EXPECT_EQ(G_GetInfighting(&level), -1);
	}

	TEST_F(GameFlow, HubStatisticsReplaceARevisitedLevelAndSumWhenTheHubIsLeft)
	{
		ClusterInfo hub;
		hub.flags = CLUSTER_HUB;
		hub.ClusterName = "The Keep";
		FLevelLocals level;
		WBStartStruct wbs;
		ClearHubRecords();
		for (int levelnum : {1, 2, 1})
		{
			level.levelnum = levelnum;
			level.killed_monsters = 10 * levelnum;
			wbs = WBStartStruct();
			wbs.maxkills = 20 * levelnum;
			G_UpdateHubStatistics(&level, HubFinish_Same, &hub, &wbs);
		}
		EXPECT_EQ(HubRecordCount(), 2u);
		level.levelnum = 3;
		level.killed_monsters = 5;
		wbs = WBStartStruct();
		wbs.maxkills = 7;
		G_UpdateHubStatistics(&level, HubFinish_None, &hub, &wbs);
		EXPECT_EQ(wbs.maxkills, 20 + 40 + 7);
		EXPECT_EQ(wbs.plyr[0].skills, 10 + 20 + 5);
		EXPECT_EQ(wbs.totalkills, 5);
		EXPECT_STREQ(wbs.thisname.GetText(), "The Keep");
		EXPECT_EQ(HubRecordCount(), 0u);
	}

	std::string WriteGlobals(void (*write)(FSerializer &))
	{
		FSerializer arc;
		EXPECT_TRUE(arc.OpenWriter(false));
		write(arc);
		unsigned length = 0;
		const char *text = arc.GetOutput(&length);
		return std::string(text, length);
	}

	void ReadGlobals(const std::string &text, void (*read)(FSerializer &))
	{
		FSerializer arc;
		ASSERT_TRUE(arc.OpenReader(text.data(), text.size()));
		read(arc);
		arc.Close();
	}

	TEST_F(GameFlow, HubStatisticsGoThroughASavegameAndAnAbsentOneEmptiesThem)
	{
		ClearHubRecords();
		EXPECT_EQ(WriteGlobals(SerializeHubInfo), "{}");
		FHubRecord record;
		record.levelnum = 4;
		record.maxkills = 30;
		record.plyr[2].skills = 9;
		record.plyr[2].frags[5] = 3;
		G_HubRecords().Push(record);
		const std::string saved = WriteGlobals(SerializeHubInfo);
		ClearHubRecords();
		ReadGlobals(saved, SerializeHubInfo);
		ASSERT_EQ(HubRecordCount(), 1u);
		EXPECT_EQ(G_HubRecords()[0].levelnum, 4);
		EXPECT_EQ(G_HubRecords()[0].maxkills, 30);
		EXPECT_EQ(G_HubRecords()[0].plyr[2].skills, 9);
		EXPECT_EQ(G_HubRecords()[0].plyr[2].frags[5], 3);
		// Short arrays leave the rest alone and long ones are read as far as there is room.
		ReadGlobals(R"({"hubinfo":[{"levelnum":7,"players":[{"kills":2,"frags":[1,2,3,4,5,6,7,8,9,10]}]}]})",
		            SerializeHubInfo);
		ASSERT_EQ(HubRecordCount(), 1u);
		EXPECT_EQ(G_HubRecords()[0].plyr[0].skills, 2);
		EXPECT_EQ(G_HubRecords()[0].plyr[0].frags[7], 8);
		EXPECT_EQ(G_HubRecords()[0].plyr[1].skills, 0);
		ReadGlobals("{}", SerializeHubInfo);
		EXPECT_EQ(HubRecordCount(), 0u);
	}

	TEST_F(GameFlow, VisitedLevelsGoThroughASavegame)
	{
		AddLevelInfo("MAP01").flags |= LEVEL_VISITED;
		AddLevelInfo("MAP02");
		AddLevelInfo("MAP03").flags |= LEVEL_VISITED;
		const std::string saved = WriteGlobals(G_WriteVisitedLevels);
		EXPECT_NE(saved.find(R"("visited":["MAP01","MAP03"])"), std::string::npos) << saved;
		// A single-player game has no random classes to keep.
		EXPECT_EQ(saved.find("randomclasses"), std::string::npos) << saved;
		for (LevelInfo &info : LevelInfos)
			info.flags &= ~LEVEL_VISITED;
		ReadGlobals(saved, G_ReadVisitedLevels);
		EXPECT_TRUE(FindLevelInfo("MAP01")->flags & LEVEL_VISITED);
		EXPECT_FALSE(FindLevelInfo("MAP02")->flags & LEVEL_VISITED);
		EXPECT_TRUE(FindLevelInfo("MAP03")->flags & LEVEL_VISITED);
	}

	TEST_F(GameFlow, DeferredScriptsGoThroughASavegameAndAnUnknownMapIsAnError)
	{
		AddLevelInfo("MAP01");
		DeferredScriptRecord record;
		record.Type = 2;
		record.Script = 17;
		record.Args[2] = -5;
		record.PlayerNum = 1;
		AddLevelInfo("MAP02");
		// Nothing deferred anywhere: no key at all.
		EXPECT_EQ(WriteGlobals(G_WriteDeferredScripts).find("deferred"), std::string::npos);
		FindLevelInfo("MAP02", false)->DeferredScripts.Push(record);
		FindLevelInfo("MAP02", false)->DeferredScripts.Push(record);
		const std::string saved = WriteGlobals(G_WriteDeferredScripts);
		EXPECT_EQ(saved.find("MAP01"), std::string::npos) << saved;
		EXPECT_NE(saved.find(R"("args":[0,0,-5])"), std::string::npos) << saved;
		ClearDeferredScripts();
		FindLevelInfo("MAP01", false)->DeferredScripts.Push(record);
		ReadGlobals(saved, G_ReadDeferredScripts);
		// Reading replaces every level's list.
		EXPECT_EQ(FindLevelInfo("MAP01", false)->DeferredScripts.Size(), 0u);
		const TDynArray<DeferredScriptRecord> &back = FindLevelInfo("MAP02", false)->DeferredScripts;
		ASSERT_EQ(back.Size(), 2u);
		EXPECT_EQ(back[1].Script, 17);
		EXPECT_EQ(back[1].Args[2], -5);
		EXPECT_EQ(back[1].PlayerNum, 1);

		// An earlier save's record carries a fourth argument; the three before it still read,
		// and a short array leaves the rest 0.
		ClearDeferredScripts();
		ReadGlobals(R"({"deferred":{"MAP02":[{"type":1,"script":8,"args":[4,5,6,7],"player":2},)"
		            R"({"type":0,"script":9,"args":[3]}]}})",
		            G_ReadDeferredScripts);
		ASSERT_EQ(back.Size(), 2u);
		EXPECT_EQ(back[0].Type, 1);
		EXPECT_EQ(back[0].Script, 8);
		EXPECT_EQ(back[0].PlayerNum, 2);
		EXPECT_EQ(std::vector<int32_t>(std::begin(back[0].Args), std::end(back[0].Args)),
		          (std::vector<int32_t>{4, 5, 6}));
		EXPECT_EQ(std::vector<int32_t>(std::begin(back[1].Args), std::end(back[1].Args)),
		          (std::vector<int32_t>{3, 0, 0}));

		// A named script is saved by its name, and an earlier save's plain number still reads.
		ClearDeferredScripts();
		record.Script = -FName("DeferredByName").GetIndex();
		FindLevelInfo("MAP02", false)->DeferredScripts.Push(record);
		const std::string named = WriteGlobals(G_WriteDeferredScripts);
		EXPECT_NE(named.find("\"script\":\"DeferredByName\""), std::string::npos) << named;
		ClearDeferredScripts();
		ReadGlobals(named, G_ReadDeferredScripts);
		ASSERT_EQ(FindLevelInfo("MAP02", false)->DeferredScripts.Size(), 1u);
		EXPECT_EQ(FindLevelInfo("MAP02", false)->DeferredScripts[0].Script, record.Script);
		ReadGlobals(R"({"deferred":{"MAP02":[{"type":0,"script":-12}]}})", G_ReadDeferredScripts);
		EXPECT_EQ(FindLevelInfo("MAP02", false)->DeferredScripts[0].Script, -12);

		try
		{
			ReadGlobals(R"({"deferred":{"MAP99":[{"type":1}]}})", G_ReadDeferredScripts);
			ADD_FAILURE() << "an unknown map was taken";
		}
		catch (const CRecoverableError &error)
		{
			EXPECT_STREQ(error.what(), "Unknown map 'MAP99' in savegame");
		}
	}

	TEST_F(GameFlow, HubSnapshotsGoThroughASavegamesMembers)
	{
		auto snapshot = [](const char *text)
		{
			FSerializer arc;
			EXPECT_TRUE(arc.OpenWriter(false));
			arc.AddString("map", text);
			return arc.GetCompressedOutput();
		};
		AddLevelInfo("MAP01").Snapshot.Data = snapshot("one");
		AddLevelInfo("MAP02");
		DefaultLevelInfo.MapName = "LOOSE";
		DefaultLevelInfo.Snapshot.Data = snapshot("loose");
		TDynArray<FString> names;
		TDynArray<FCompressedBuffer> buffers;
		G_CollectLevelSnapshots(names, buffers);
		ASSERT_EQ(names.Size(), 2u);
		EXPECT_STREQ(names[0].GetText(), "map01.map.json");
		EXPECT_STREQ(names[1].GetText(), "loose.mapd.json");
		for (unsigned i = 0; i < buffers.Size(); i++)
			buffers[i].FileName = names[i].GetText();
		const std::string zip = (std::filesystem::temp_directory_path() /
		                         ("tarvex_hubsnapshots_" + std::to_string(getpid()) + ".zip"))
		                            .string();
		ASSERT_TRUE(WriteZip(zip.c_str(), &buffers[0], int(buffers.Size())));

		// Loading drops what was kept before, MAP02's too.
		ClearLevelSnapshots();
		FindLevelInfo("MAP02", false)->Snapshot.Data = snapshot("stale");
		std::unique_ptr<FileSys::FResourceFile> archive(
		    FileSys::FResourceFile::OpenResourceFile(zip.c_str()));
		ASSERT_NE(archive, nullptr);
		G_LoadLevelSnapshots(archive.get());
		std::filesystem::remove(zip);
		EXPECT_TRUE(FindLevelInfo("MAP02", false)->Snapshot.IsEmpty());
		for (LevelInfo *info : {FindLevelInfo("MAP01", false), &DefaultLevelInfo})
		{
			ASSERT_FALSE(info->Snapshot.IsEmpty());
			FSerializer arc;
			ASSERT_TRUE(arc.OpenCompressedReader(info->Snapshot.Data));
			EXPECT_STREQ(arc.GetString("map"), info == &DefaultLevelInfo ? "loose" : "one");
		}
		ClearLevelSnapshots();
		DefaultLevelInfo.MapName = "";
	}

	TEST_F(GameFlow, MapChecksumPrintsTheCurrentMapForNoArgumentAndForAStar)
	{
		Mount("freedoom2.wad");
		StartGame("MAP01");
		ObjTest::FCapture capture;
		C_DoCommand("mapchecksum");
		const std::string plain = ObjTest::Printed;
		ObjTest::Printed.clear();
		C_DoCommand("mapchecksum *");
		EXPECT_EQ(ObjTest::Printed, plain);
		EXPECT_EQ(plain.size(), 32 + strlen(" // freedoom2.wad MAP01\n")) << plain;
		ObjTest::Printed.clear();
		C_DoCommand("mapchecksum MAP01");
		EXPECT_EQ(ObjTest::Printed, plain);
		ObjTest::Printed.clear();
		C_DoCommand("mapchecksum NOSUCHMAP");
		EXPECT_EQ(ObjTest::Printed, "Cannot load NOSUCHMAP as a map\n");
	}

	TEST_F(GameFlow, TypePrintsALumpAndFsDirListsEveryLump)
	{
		Mount("freedoom2.wad");
		ObjTest::FCapture capture;
		C_DoCommand("type NOSUCHLUMP");
		EXPECT_EQ(ObjTest::Printed, "");
		C_DoCommand("fs_dir");
		size_t lines = 0;
		for (char c : ObjTest::Printed)
			lines += c == '\n';
		EXPECT_EQ(lines, size_t(fileSystem.NumEntries));
		// A WAD's lumps are listed by their short names: the one a look-up finds in green, one
		// that a later lump of its name hides (every map's THINGS but the last map's) in the
		// hidden colour.
		EXPECT_EQ(ObjTest::Printed.find("null"), std::string::npos);
		EXPECT_NE(ObjTest::Printed.find("\x1cGMAP01 "), std::string::npos);
		EXPECT_NE(ObjTest::Printed.find("\x1cLTHINGS "), std::string::npos);
		EXPECT_NE(ObjTest::Printed.find("\x1cGTHINGS "), std::string::npos);
	}

	TEST_F(GameFlow, PointsInTheLevelAreInsideItsWallsAndBetweenItsPlanes)
	{
		Mount("freedoom2.wad");
		StartGame("MAP01");
		FLevelLocals *level = G_PrimaryLevel();
		// A one-sided wall's own vertex lies on the wall: inside.
		const Line *wall = nullptr;
		for (const Line &line : level->lines)
		{
			if (line.backsector == nullptr)
			{
				wall = &line;
				break;
			}
		}
		ASSERT_NE(wall, nullptr);
		const DVector2 mid = (wall->v1->p + wall->v2->p) * 0.5;
		const double floor = wall->frontsector->floorplane.ZatPoint(mid);
		EXPECT_TRUE(G_IsPointInLevel(level, mid.X, mid.Y, floor));
		EXPECT_FALSE(G_IsPointInLevel(level, mid.X, mid.Y, floor - 1));
		// Far out in the void, and at coordinates no map reaches.
		EXPECT_FALSE(G_IsPointInLevel(level, 30000, 30000, 0));
		EXPECT_FALSE(G_IsPointInLevel(level, std::nan(""), 0, 0));
		// Nothing is inside an empty level.
		FLevelLocals empty;
		EXPECT_FALSE(G_IsPointInLevel(&empty, 0, 0, 0));
	}

	TEST_F(GameFlow, SkyFogTakesAnyBaseAndNeverGoesNegative)
	{
		C_DoCommand("skyfog 0x20");
		EXPECT_EQ(G_PrimaryLevel()->skyfog, 32);
		C_DoCommand("skyfog -5");
		EXPECT_EQ(G_PrimaryLevel()->skyfog, 0);
	}

	// ---- lump fix-ups ----

	// The file system gives sprite namespaces to the "sprites/" folder of an archive, so the fixture
	// IWAD and add-on are folders of that shape.
	TEST(LumpFixups, AHexenIwadsBarrelBecomesZbarButAnAddonsStays)
	{
		const std::filesystem::path dir =
		    std::filesystem::temp_directory_path() / ("tarvex_fixups_" + std::to_string(getpid()));
		std::filesystem::remove_all(dir);
		auto write = [&](const char *name)
		{
			std::filesystem::create_directories(dir / name / "sprites");
			std::ofstream((dir / name / "sprites" / "barla0.lmp").string(), std::ios::binary) << "barrel";
			std::ofstream((dir / name / "hbigfont.lmp").string(), std::ios::binary) << "font";
			return (dir / name).string() + "/";
		};
		const std::string iwad = write("hexen");
		const std::string addon = write("addon");
		FileSys::ResourceFilter filter;
		TDynArray<FString> deleted;
		filter.PostProcess = [&]() { D_PostProcessLumps(fileSystem, GAME_Hexen, deleted); };
		fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 0;
		ASSERT_TRUE(fileSystem.Initialize(testsupport::PathList({iwad, addon}), &filter, nullptr, true));
		const int renamed = fileSystem.CheckNumForName("ZBARA0", FileSys::Sprites);
		ASSERT_GE(renamed, 0);
		EXPECT_EQ(fileSystem.GetLumpFileIndex(renamed), 0);
		const int kept = fileSystem.CheckNumForName("BARLA0", FileSys::Sprites);
		ASSERT_GE(kept, 0);
		EXPECT_EQ(fileSystem.GetLumpFileIndex(kept), 1);
		// The game's big font answers to the common name, the last one loaded winning.
		const int font = fileSystem.CheckNumForName("BIGFONT");
		ASSERT_GE(font, 0);
		EXPECT_EQ(fileSystem.GetLumpFileIndex(font), 1);
		fileSystem.Clear();
		fileSystem.IwadFirstFile = fileSystem.IwadLastFile = -1;
		std::filesystem::remove_all(dir);
	}
} // namespace
