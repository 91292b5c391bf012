// Prediction of the console player on Freedoom's MAP01 with the base archive's pawn: ten
// unconfirmed commands played ahead move the body, and putting it back leaves the player, the
// body and the order of every list that holds the body as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/blocklink.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/gameglobals.h"
#include "linkedportalrooms.h"
#include "maptest_helpers.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerpawn.h"
#include "simulation/actors/playerthink.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/world/playsimservice.h"
#include "simulation/actors/prediction.h"
#include "presentation/renderview/viewsetup.h"
#include "simulation/records/rendererservice.h"
#include "framework/utility/printf.h"
#include "simulation/records/secnode.h"
#include "spawntest.h"
#include "game/netgame.h"
#include "statedigest.h"
#include "testfiles.h"

EXTERN_CVAR(Float, cl_rubberband_scale);
EXTERN_CVAR(Float, cl_rubberband_limit);

namespace
{
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class Prediction : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			spawntest::EnsureGame();
			const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
			if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is required";
			std::vector<std::string> files = {path};
			const std::string map = MapText();
			if (!map.empty())
				files.push_back(Dir.File(
				    "map.wad", testsupport::BuildWad(
				                   {{"MAP01", {}}, {"TEXTMAP", testsupport::Bytes(map)}, {"ENDMAP", {}}})));
			maptest::Mount(files);
			static spawntest::FCapturingSpawner none;
			MapThingService.Install(&none);
			Level.MapName = "MAP01";
			Level.SetupLevel(0, true);
			OldLevel = CurrentLevel;
			CurrentLevel = &Level;
			Actors_InstallMapThingService();
			PlaySimService.Install(&NullPlaySim);
			ASSERT_NE(GameBaseClasses.PlayerPawn, nullptr);
			players[0] = player_t();
			Body = AActor::Spawn(&Level, GameBaseClasses.PlayerPawn, DVector3(-192, -160, ONFLOORZ), false);
			ASSERT_NE(Body, nullptr);
			Body->angle = 0;
			Body->player = &players[0];
			players[0].mo = Body;
			P_ResetPlayerForNewBody(players[0], Body, 90.f);
			// Other actors around the body, so that each list has neighbours on both sides.
			for (int i = 0; i < 3; i++)
				Others.push_back(AActor::Spawn(&Level, GameBaseClasses.PlayerPawn,
				                               DVector3(-192 + 40.0 * (i - 1), -160 + 48, ONFLOORZ), false));
			P_ResetPrediction();
			UserCmd cmd;
			cmd.forwardmove = 12800;
			cmd.sidemove = 10240;
			cmd.yaw = 600;
			for (TicCmd &t : Ring)
				t.ucmd = cmd;
		}
		void TearDown() override
		{
			P_UnPredictPlayer();
			players[0] = player_t();
			PlaySimService.Install(nullptr);
			CurrentLevel = OldLevel;
			Level.FreeLevel(true);
			spawntest::ReleaseGame();
		}

		// A text map to play in place of the IWAD's MAP01; empty keeps that one.
		virtual std::string MapText() const { return {}; }

		FPredictionInput Input(int32_t gametic, int32_t localtic) const
		{
			FPredictionInput in;
			in.netgame = true;
			in.gametic = gametic;
			in.localtic = localtic;
			in.ring = Ring;
			in.ringSize = 180;
			return in;
		}

		// The body's record from its first field on, with the heads of the node lists left
		// out (their nodes are taken anew, so only their order can match).
		std::vector<uint8_t> BodyBytes() const
		{
			const auto *base = reinterpret_cast<const uint8_t *>(Body);
			const size_t start = ActorMembersStart;
			std::vector<uint8_t> bytes(base + start, base + Body->GetClass()->Size);
			for (const void *field : {static_cast<const void *>(&Body->touchingSectors),
			                          static_cast<const void *>(&Body->touchingRenderSectors)})
				memset(bytes.data() + (static_cast<const uint8_t *>(field) - base - start), 0,
				       sizeof(void *));
			return bytes;
		}

		// Every list the body is in, in order: its sector's things, each touched sector's
		// things and render things with the body's own order of them, and each block's actors.
		std::vector<const void *> Lists() const
		{
			std::vector<const void *> out;
			for (AActor *a = Body->CurSector->thinglist; a != nullptr; a = a->snext)
				out.push_back(a);
			for (FSecnode *n = Body->touchingSectors; n != nullptr; n = n->thingNext)
			{
				out.push_back(n->sector);
				for (FSecnode *m = n->sector->touching_thinglist; m != nullptr; m = m->sectorNext)
					out.push_back(m->thing);
			}
			for (FSecnode *n = Body->touchingRenderSectors; n != nullptr; n = n->thingNext)
			{
				out.push_back(n->sector);
				for (FSecnode *m = n->sector->touching_renderthings; m != nullptr; m = m->sectorNext)
					out.push_back(m->thing);
			}
			for (FBlockLink *b = Body->blockNode; b != nullptr; b = b->nextBlock)
			{
				out.push_back(reinterpret_cast<const void *>(intptr_t(b->blockIndex)));
				for (FBlockLink *c = Level.blockLinks[unsigned(b->blockIndex)]; c != nullptr;
				     c = c->nextActor)
					out.push_back(c->actor);
			}
			return out;
		}

		testsupport::TempDir Dir;
		FNullPlaySimService NullPlaySim;
		FLevelLocals Level;
		FLevelLocals *OldLevel = nullptr;
		AActor *Body = nullptr;
		std::vector<AActor *> Others;
		TicCmd Ring[180];
	};

	TEST_F(Prediction, PredictedTicsPutBackLeaveRecordBodyAndListsAsTheyWere)
	{
		// A few confirmed tics first, so that the body has speed and a bob of its own.
		for (int i = 0; i < 5; i++)
		{
			players[0].cmd = Ring[0];
			P_PlayerThink(&players[0]);
			Body->CallTick();
			Level.maptime++;
		}
		const uint64_t digest = statedigest::LevelDigest(Level);
		const std::vector<uint8_t> body = BodyBytes();
		const std::vector<const void *> lists = Lists();
		const player_t before = players[0];
		const double startX = Body->pos.X, startAngle = Body->angle;
		const unsigned nodesInUse = SecnodesInUse();

		for (int pass = 0; pass < 3; pass++)
		{
			P_PredictPlayer(&players[0], Input(5, 15));
			ASSERT_TRUE(players[0].cheats & CF_PREDICTING);
			EXPECT_FALSE(Body->flags & AF1_PICKUP) << "a predicted body picks nothing up";
			EXPECT_GT(Body->pos.X, startX + 40) << "the body runs ahead";
			EXPECT_NE(Body->angle, startAngle);
			EXPECT_EQ(LastPredictedTic, 15);

			P_UnPredictPlayer();
			SCOPED_TRACE(pass);
			EXPECT_FALSE(players[0].cheats & CF_PREDICTING);
			EXPECT_EQ(statedigest::LevelDigest(Level), digest);
			EXPECT_TRUE(BodyBytes() == body) << "the body's record differs";
			EXPECT_TRUE(Lists() == lists) << "a list holding the body has another order";
			EXPECT_EQ(SecnodesInUse(), nodesInUse);
			EXPECT_EQ(players[0].viewz, before.viewz);
			EXPECT_EQ(players[0].bob, before.bob);
			EXPECT_EQ(players[0].Vel, before.Vel);
			EXPECT_EQ(players[0].oldbuttons, before.oldbuttons);
			EXPECT_EQ(players[0].cheats, before.cheats);
			EXPECT_EQ(memcmp(&players[0].cmd.ucmd, &before.cmd.ucmd, sizeof(UserCmd)), 0);
		}
	}

	TEST_F(Prediction, NothingIsPredictedOutsideANetGameOrWithNothingUnconfirmed)
	{
		FPredictionInput single = Input(0, 10);
		single.netgame = false;
		FPredictionInput demo = Input(0, 10);
		demo.demoplayback = true;
		FPredictionInput other = Input(0, 10);
		other.consoleplayer = 1;
		for (const FPredictionInput &in : {single, demo, other, Input(10, 10)})
		{
			P_PredictPlayer(&players[0], in);
			EXPECT_FALSE(players[0].cheats & CF_PREDICTING);
			EXPECT_EQ(Body->pos.X, -192);
		}
		// Putting back what was never predicted does nothing.
		P_UnPredictPlayer();
		EXPECT_EQ(Body->pos.X, -192);
	}

	TEST_F(Prediction, ThingsTheCameraAndSettingsChosenWhilePredictingSurviveTheRestore)
	{
		P_PredictPlayer(&players[0], Input(0, 4));
		players[0].camera = Others[0];
		players[0].inventorytics = 77;
		players[0].settings_controller = true;
		P_UnPredictPlayer();
		EXPECT_EQ(players[0].camera, Others[0]);
		EXPECT_EQ(players[0].inventorytics, 77);
		EXPECT_TRUE(players[0].settings_controller);
		EXPECT_EQ(Body->pos.X, -192);
	}

	// A jump of the view asked for by a confirmed tic (a cheat toggling the chase camera, say)
	// belongs to the confirmed view: the guess drawn over it blends again, as does its body.
	TEST_F(Prediction, APredictedTicDrawsInterpolatedWhateverTheConfirmedTicAskedFor)
	{
		R_InstallRendererService();
		SkipViewInterpolation = true;
		Body->renderflags |= 0x40000000;
		P_PredictPlayer(&players[0], Input(0, 1));
		EXPECT_FALSE(SkipViewInterpolation);
		EXPECT_FALSE(Body->renderflags & 0x40000000);
		P_UnPredictPlayer();
		RendererService.Install(nullptr);
		SkipViewInterpolation = false;
	}

	// A player body changing state on a predicted tic is written to the -debugfile log, since
	// whatever the state's action does is not put back; the change itself still happens. Here
	// the predicted move starts the body walking from its spawn state.
	TEST_F(Prediction, AStateChangeOfThePredictedBodyIsLoggedAndStillTaken)
	{
		const PClassInfo *marine = PClassInfo::FindClass("DoomPlayer");
		ASSERT_NE(marine, nullptr);
		FState *walk = marine->FindStateByString("See");
		ASSERT_NE(walk, nullptr);
		// The body is a plain pawn: it walks with the marine's frames.
		Body->SeeState = walk;
		ASSERT_TRUE(Body->SetState(Body->SpawnState, true));
		FState *const standing = Body->curstate;
		FILE *log = tmpfile();
		ASSERT_NE(log, nullptr);
		debugfile = log;
		P_PredictPlayer(&players[0], Input(5, 15));
		const FState *predicted = Body->curstate;
		P_UnPredictPlayer();
		debugfile = nullptr;
		rewind(log);
		std::string text;
		char line[256];
		while (fgets(line, sizeof(line), log) != nullptr)
			text += line;
		fclose(log);
		EXPECT_NE(text.find("for pl 0: SetState while predicting!\n"), std::string::npos) << text;
		EXPECT_EQ(predicted, walk) << "the predicted body walked";
		EXPECT_EQ(Body->curstate, standing) << "and came back to its state";
	}

	// A predicted tic moves the body and no more: its state does not count down, and the poison
	// it carries waits for the confirmed tic, which would otherwise deal it a second time.
	TEST_F(Prediction, APredictedTicNeitherCountsDownTheBodysStateNorDealsItsPoison)
	{
		const PClassInfo *marine = PClassInfo::FindClass("DoomPlayer");
		ASSERT_NE(marine, nullptr);
		FState *walk = marine->FindStateByString("See");
		ASSERT_NE(walk, nullptr);
		ASSERT_GT(walk->Tics, 1);
		ASSERT_TRUE(Body->SetState(walk, true));
		const int tics = Body->tics;
		const int health = Body->health;
		Body->PoisonDamageReceived = 5;
		Body->PoisonDurationReceived = 20;
		Body->PoisonPeriodReceived = 1;
		P_PredictPlayer(&players[0], Input(5, 15));
		EXPECT_EQ(Body->curstate, walk);
		EXPECT_EQ(Body->tics, tics);
		EXPECT_EQ(Body->health, health);
		EXPECT_EQ(Body->PoisonDurationReceived, 20);
		EXPECT_NE(Body->pos.X, -192) << "the body still moved";
		P_UnPredictPlayer();
	}

	// A pass ends where the previous one said tic 4 would be; the body is then put a known gap
	// away from that place before the next pass predicts from tic 4 on.
	TEST_F(Prediction, AGapAboveTheThresholdIsCorrectedAndReported)
	{
		ASSERT_NE(cl_rubberband_scale, nullptr);
		struct
		{
			double gap;
			float scale, limit;
			bool corrected, snapped;
		} cases[] = {
		    {20.0, 0.3f, 756.f, false, false}, // exactly the larger of threshold and minmove
		    {20.5, 0.3f, 756.f, true, false},  {20.5, 0.3f, 10.f, true, true},
		    {30.0, 0.3f, 0.f, true, false},    {30.0, 0.f, 756.f, false, false},
		    {30.0, 1.f, 756.f, false, false},
		};
		const int oldDeveloper = DeveloperLevel;
		DeveloperLevel = 3;
		const DVector3 home = Body->pos;
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.gap);
			SCOPED_TRACE(c.scale);
			*cl_rubberband_scale = c.scale;
			*cl_rubberband_limit = c.limit;
			Body->SetOrigin(home.X, home.Y, home.Z, false);
			P_ResetPrediction();
			P_PredictPlayer(&players[0], Input(0, 4));
			const DVector3 last = Body->pos;
			P_UnPredictPlayer();
			Body->SetOrigin(last.X - c.gap, last.Y, last.Z, false);
			Printed.clear();
			PrintStringFunc old = SetPrintStringHook(Capture);
			P_PredictPlayer(&players[0], Input(4, 8));
			SetPrintStringHook(old);
			EXPECT_EQ(Printed.find("Prediction mismatch at") != std::string::npos, c.corrected) << Printed;
			EXPECT_EQ((Body->renderflags & 0x40000000) != 0, c.snapped);
			if (c.corrected && !c.snapped)
			{
				EXPECT_EQ(Body->Prev, last) << "the view eases from the old guess";
			}
			P_UnPredictPlayer();
		}
		DeveloperLevel = oldDeveloper;
		*cl_rubberband_scale = 0.3f;
		*cl_rubberband_limit = 756.f;
	}

	// Rooms A (x 0..128) and B (x 1000..1128) joined by a linked line portal, B 872 units east.
	class PredictionThroughPortals : public Prediction
	{
	protected:
		// The level's start-up specials are what join the portal lines.
		void SetUp() override
		{
			World_InstallMapStartService();
			Prediction::SetUp();
		}
		void TearDown() override
		{
			Prediction::TearDown();
			MapStartService.Install(nullptr);
		}
		std::string MapText() const override { return portalrooms::LinkedPortalRooms(""); }
	};

	// The last guess stood in A, the new one 68 units further on, past the portal in B. Easing
	// back by 70% of the gap crosses the portal again: the view comes to rest in A, 30% of the
	// way, not in the closed space behind B's portal wall.
	TEST_F(PredictionThroughPortals, ACorrectionEasedBackAcrossALinePortalLandsOnItsNearSide)
	{
		for (TicCmd &t : Ring)
			t.ucmd = UserCmd();
		Body->SetOrigin(100, 64, 0, false);
		P_ResetPrediction();
		P_PredictPlayer(&players[0], Input(0, 4));
		ASSERT_EQ(Body->pos, DVector3(100, 64, 0));
		P_UnPredictPlayer();
		Body->SetOrigin(1040, 64, 0, false);
		ASSERT_EQ(Body->CurSector, &Level.sectors[2]);
		ASSERT_NE(Level.sectors[0].PortalGroup, Level.sectors[2].PortalGroup);
		P_PredictPlayer(&players[0], Input(4, 8));
		EXPECT_NEAR(Body->pos.X, 120.4, 1e-5); // the scale is a float
		EXPECT_EQ(Body->pos.Y, 64);
		EXPECT_EQ(Body->CurSector, &Level.sectors[0]);
		P_UnPredictPlayer();
	}

	// The view's way through line portals is that of the tic it blends over. A prediction that
	// ends with a tic crossing no portal leaves no way at all, whatever the confirmed tic before
	// it crossed; one whose last tic crosses leaves that crossing only.
	TEST_F(PredictionThroughPortals, EachPredictedTicTakesOnlyItsOwnWayThroughThePortals)
	{
		R_InstallRendererService();
		players[0].camera = Body;
		for (TicCmd &t : Ring)
			t.ucmd = UserCmd();
		struct
		{
			double speed;
			size_t points;
		} cases[] = {{0, 0}, {40, 2}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.speed);
			Body->SetOrigin(100, 64, 0, false);
			Body->Vel = DVector3(c.speed, 0, 0);
			P_ResetPrediction();
			// What the confirmed tic's crossing left.
			R_EmptyInterpolationPath();
			R_AppendInterpolationPoint({DVector3(128, 10, 0), 0});
			R_AppendInterpolationPoint({DVector3(1000, 10, 0), 0});
			P_PredictPlayer(&players[0], Input(0, 1));
			EXPECT_EQ(R_InterpolationPathSize(), c.points);
			if (c.points > 0)
			{
				EXPECT_EQ(Body->CurSector, &Level.sectors[2]) << "the guess is past the portal";
			}
			P_UnPredictPlayer();
		}
		R_EmptyInterpolationPath();
		RendererService.Install(nullptr);
	}
} // namespace
