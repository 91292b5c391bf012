// The player think on Freedoom's MAP01 with the base archive's pawn: tic commands through the
// think and the body's tic give the thrust-and-friction speed series, turns, bob and view
// height; pending angle offsets, the use button's debounce, and the sector under the body
// (damage, secrets) reaching the player through the think; the falling-damage table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "maptest_helpers.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerpawn.h"
#include "simulation/actors/playerthink.h"
#include "simulation/actors/thingspecials.h"
#include "simulation/actors/tickmovement.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/sectorspecials.h"
#include "spawntest.h"

namespace
{
	// Records what the sector specials ask of the play simulation.
	struct FRecordingPlaySim : FNullPlaySimService
	{
		int DamageMobj(AActor *target, AActor *, AActor *, int damage, FName mod, int) override
		{
			Target = target;
			Damage += damage;
			Type = mod;
			return damage;
		}
		AActor *Target = nullptr;
		int Damage = 0;
		FName Type = NAME_None;
	} RecordingPlaySim;

	class PlayerThink : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			spawntest::EnsureGame();
			const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
			ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
			maptest::Mount({path});
			static spawntest::FCapturingSpawner none;
			MapThingService.Install(&none);
			Level.MapName = "MAP01";
			Level.SetupLevel(0, true);
			OldLevel = CurrentLevel;
			CurrentLevel = &Level;
			Actors_InstallMapThingService();
			RecordingPlaySim = FRecordingPlaySim();
			PlaySimService.Install(&RecordingPlaySim);
			ASSERT_NE(GameBaseClasses.PlayerPawn, nullptr);
			players[0] = player_t();
			// The first player's start on MAP01, facing along the open corridor.
			Body = AActor::Spawn(&Level, GameBaseClasses.PlayerPawn, DVector3(-192, -160, ONFLOORZ), false);
			ASSERT_NE(Body, nullptr);
			Body->angle = 0;
			Body->player = &players[0];
			players[0].mo = Body;
			P_ResetPlayerForNewBody(players[0], Body, 90.f);
		}
		void TearDown() override
		{
			players[0] = player_t();
			PlaySimService.Install(nullptr);
			CurrentLevel = OldLevel;
			Level.FreeLevel(true);
			spawntest::ReleaseGame();
		}

		// One tic as the play ticker runs it: the player thinks, then the body ticks. The tic
		// runner keeps the last command's buttons before it hands the player the next one.
		void Tic(const UserCmd &cmd)
		{
			players[0].oldbuttons = players[0].cmd.ucmd.buttons;
			players[0].cmd.ucmd = cmd;
			P_PlayerThink(&players[0]);
			Body->CallTick();
			Level.maptime++;
		}

		FLevelLocals Level;
		FLevelLocals *OldLevel = nullptr;
		AActor *Body = nullptr;
	};

	// A flying player bobs in the air by its class's FlyBob, unless its setting or noclip 2 says
	// not; its climb is slowed by flight's friction either way.
	TEST_F(PlayerThink, AFlyingPlayerBobsInTheAirAsItsSettingSays)
	{
		const double floor = Body->floorz;
		Body->flags |= AF1_NOGRAVITY;
		struct
		{
			const char *what;
			const char *setting;
			uint32_t cheats;
			bool bobs;
		} cases[] = {
		    {"the setting on", "true", 0, true},
		    {"the setting off", "false", 0, false},
		    {"noclip 2", "true", CF_NOCLIP2, false},
		};
		Level.maptime = 20; // a quarter of the bob's 80-tic turn: its height at the top
		// The setting belongs to the game's user info, which this program does not link.
		if (FindConsoleVariable("fviewbob") == nullptr) C_CreateCVar("fviewbob", CVAR_Bool, CVF_UserInfo);
		for (const auto &c : cases)
		{
			C_SetCVarFromString("fviewbob", c.setting);
			players[0].cheats = c.cheats;
			Body->SetOrigin(Body->pos.X, Body->pos.Y, floor + 64, false);
			Body->Vel = DVector3(0, 0, 2);
			Body->ZMovement(floor);
			EXPECT_DOUBLE_EQ(Body->pos.Z, floor + 64 + 2 + (c.bobs ? 1.0 / 8 : 0)) << c.what;
			EXPECT_DOUBLE_EQ(Body->Vel.Z, 2 * 0.91796875) << c.what;
		}
		C_SetCVarFromString("fviewbob", "true");
		players[0].cheats = 0;
		Body->flags &= ~AF1_NOGRAVITY;
	}

	// Stepping up onto a higher floor or onto a thing lowers the view by the step, for it to
	// rise back an eighth of the way each tic; landing on a thing bumps its special.
	TEST_F(PlayerThink, AStepUpLowersTheViewAndALandingBumpsTheThingLandedOn)
	{
		player_t &p = players[0];
		const double floor = Body->floorz;
		ASSERT_EQ(p.viewheight, 41);
		Body->Vel = DVector3(0, 0, 0);
		Body->floorz = floor + 8;
		Body->ZMovement(floor);
		EXPECT_EQ(p.viewheight, 33);
		EXPECT_EQ(p.deltaviewheight, 1);
		Body->floorz = floor;
		Body->SetOrigin(Body->pos.X, Body->pos.Y, floor, false);

		p.viewheight = 41;
		p.deltaviewheight = 0;
		AActor *box = AActor::Spawn(&Level, PClassInfo::FindClass("AttackTarget"), Body->pos, false);
		ASSERT_NE(box, nullptr);
		box->SetOrigin(Body->pos.X, Body->pos.Y, floor, false);
		box->flags6 |= AF6_BUMPSPECIAL;
		box->activationtype = THINGSPEC_ThingTargets | THINGSPEC_Activate | THINGSPEC_Switch;
		Body->flags2 |= AF2_CANPASS;
		Level.maptime = 10;                                           // past the box's last bump
		Body->SetOrigin(Body->pos.X, Body->pos.Y, floor + 36, false); // 4 below the box's top
		Body->Vel.Z = -10;
		P_VerticalStep(Body, floor);
		EXPECT_EQ(Body->pos.Z, floor + 40) << "on the box";
		EXPECT_EQ(p.viewheight, 37);
		EXPECT_EQ(p.deltaviewheight, 0.5);
		EXPECT_EQ(box->target, Body) << "the box's special ran for the player";
		EXPECT_EQ(box->lastbump, Level.maptime + 35);
	}

	// Under a level's air control a player's body in the air slows by the air friction, and its
	// bobbing with it; a monster in the air keeps its speed.
	TEST_F(PlayerThink, AirFrictionSlowsOnlyAPlayersBodyInTheAir)
	{
		Level.airfriction = 0.9;
		const double friction = Level.airfriction;
		Body->SetOrigin(Body->pos.X, Body->pos.Y, Body->floorz + 64, false);
		Body->Vel = DVector3(0, 0, 0);
		players[0].Vel = DVector2(2, 0);
		Body->Vel.X = 4;
		P_XYMovement(Body);
		EXPECT_DOUBLE_EQ(Body->Vel.X, 4 * friction);
		EXPECT_DOUBLE_EQ(players[0].Vel.X, 2 * friction);
		AActor *flyer = AActor::Spawn(&Level, PClassInfo::FindClass("AttackTarget"), Body->pos, false);
		ASSERT_NE(flyer, nullptr);
		flyer->flags &= ~AF1_SOLID;
		flyer->SetOrigin(Body->pos.X, Body->pos.Y, Body->floorz + 64, false);
		flyer->Vel = DVector3(4, 0, 0);
		P_XYMovement(flyer);
		EXPECT_DOUBLE_EQ(flyer->Vel.X, 4);
		Level.airfriction = 1;
	}

	// A landing sets the wait before the next jump when it is hard or ends a jump; a soft step
	// down leaves it alone.
	TEST_F(PlayerThink, AHardLandingOrTheEndOfAJumpSetsTheWaitBeforeTheNextJump)
	{
		struct Case
		{
			int jumpTics;
			double speed;
			int expected;
		};
		const double floor = Body->floorz;
		for (const Case &c : {Case{0, -1, 0}, Case{-1, -1, 7}, Case{0, -20, 7}})
		{
			SCOPED_TRACE(testing::Message() << c.jumpTics << " " << c.speed);
			players[0].jumpTics = c.jumpTics;
			Body->SetOrigin(Body->pos.X, Body->pos.Y, floor + 0.5, false);
			Body->Vel = DVector3(0, 0, c.speed);
			Body->ZMovement(floor);
			EXPECT_EQ(Body->pos.Z, floor);
			EXPECT_EQ(players[0].jumpTics, c.expected);
		}
	}

	TEST_F(PlayerThink, AHeldRunGivesTheThrustAndFrictionSeriesTicByTic)
	{
		UserCmd run;
		run.forwardmove = 12800;
		double expected = 0;
		for (int tic = 1; tic <= 12; tic++)
		{
			Tic(run);
			expected = (expected + 1.5625) * 0.90625;
			EXPECT_DOUBLE_EQ(Body->Vel.X, expected) << "tic " << tic;
			EXPECT_EQ(Body->Vel.Y, 0) << "tic " << tic;
		}
		EXPECT_GT(Body->pos.X, -192 + 50);
	}

	TEST_F(PlayerThink, AYawOfAQuarterOfTheCircleTurnsNinetyDegrees)
	{
		UserCmd turn;
		turn.yaw = 16384;
		Tic(turn);
		EXPECT_DOUBLE_EQ(Body->angle, 90);
	}

	// The turn button's commands, tic by tic, and the body's angle after each tic as a count of
	// the quick turn's eighth-of-a-half-circle steps from where it started.
	struct FQuickTurnCase
	{
		const char *what;
		std::vector<uint32_t> buttons;
		std::vector<int> steps;
	};

	TEST_F(PlayerThink, TheTurnButtonSwingsTheBodyHalfACircleOnceForEachNewPress)
	{
		constexpr uint32_t T = 0x10;
		const FQuickTurnCase cases[] = {
		    {"one tic's press", {T, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 8, 8}},
		    {"a held button", {T, T, T, T, T, T, T, T, T, T, T}, {1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8}},
		    {"a press during the swing", {T, 0, T, 0, T, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 8, 8}},
		    {"a new press after the swing",
		     {T, 0, 0, 0, 0, 0, 0, 0, T, 0, 0, 0, 0, 0, 0, 0, 0},
		     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16}},
		    {"a button held on from the tic before the level", {T, 0, 0}, {0, 0, 0}},
		};
		for (const FQuickTurnCase &c : cases)
		{
			SCOPED_TRACE(c.what);
			// A new body's record counts every button as held, as a level's start does.
			const bool heldBefore = c.steps[0] == 0;
			players[0].cmd.ucmd.buttons = heldBefore ? ~0u : 0;
			players[0].turnticks = 0;
			const double start = 90;
			Body->angle = start;
			for (size_t tic = 0; tic < c.buttons.size(); tic++)
			{
				UserCmd cmd;
				cmd.buttons = c.buttons[tic];
				Tic(cmd);
				// The steps add up exactly: the body ends facing the other way to the bit.
				EXPECT_EQ(Body->angle, start + 22.5 * c.steps[tic]) << "tic " << tic;
			}
			EXPECT_EQ(players[0].turnticks, 0);
		}
		EXPECT_EQ(Body->angle, 90);
	}

	// A dead player does not turn and loses a swing under way; a totally frozen one neither
	// starts nor goes on with one, and finishes it once thawed.
	TEST_F(PlayerThink, NeitherADeadNorAFrozenPlayerSwingsRound)
	{
		UserCmd press, none;
		press.buttons = 0x10;
		Body->angle = 0;
		players[0].playerstate = PST_DEAD;
		Tic(press);
		EXPECT_EQ(Body->angle, 0);
		EXPECT_EQ(players[0].turnticks, 0);

		players[0].playerstate = PST_LIVE;
		Tic(none);
		Tic(press);
		Tic(none);
		EXPECT_EQ(Body->angle, 45);
		players[0].playerstate = PST_DEAD;
		Tic(none);
		EXPECT_EQ(Body->angle, 45);
		EXPECT_EQ(players[0].turnticks, 0) << "the swing ends with the life";

		players[0].playerstate = PST_LIVE;
		Body->angle = 0;
		players[0].cheats |= CF_TOTALLYFROZEN;
		Tic(press);
		Tic(none);
		EXPECT_EQ(Body->angle, 0);
		EXPECT_EQ(players[0].turnticks, 0) << "a press while frozen is not kept for later";
		players[0].cheats &= ~uint32_t(CF_TOTALLYFROZEN);
		Tic(press);
		EXPECT_EQ(Body->angle, 22.5);
		players[0].cheats |= CF_TOTALLYFROZEN;
		for (int i = 0; i < 5; i++)
			Tic(none);
		EXPECT_EQ(Body->angle, 22.5);
		players[0].cheats &= ~uint32_t(CF_TOTALLYFROZEN);
		for (int i = 0; i < 10; i++)
			Tic(none);
		EXPECT_EQ(Body->angle, 180);
	}

	TEST_F(PlayerThink, ViewHeightAndBobFollowTheWalkOverFortyTics)
	{
		// The share of the speed that bobs is the player's setting, from the game's user info.
		if (FindConsoleVariable("movebob") == nullptr) C_CreateCVar("movebob", CVAR_Float, CVF_UserInfo);
		C_SetCVarFromString("movebob", "0.25");
		UserCmd run;
		run.forwardmove = 12800;
		// The share of the speed that bobs is the player's own setting, at its default; the
		// game's user info, which declares it, is not linked here.
		if (FindConsoleVariable("movebob") == nullptr) C_CreateCVar("movebob", CVAR_Float, CVF_UserInfo);
		C_SetCVarFromString("movebob", "0.25");
		DVector2 vel(0, 0);
		for (int tic = 0; tic < 40; tic++)
		{
			// The think places the eye before the body's tic moves it.
			const int maptime = Level.maptime;
			const double z = Body->pos.Z, ceilingz = Body->ceilingz;
			Tic(run);
			// The player's own velocity gains the thrust and keeps the floor's friction.
			vel.X = vel.X * 0.90625 + 1.5625;
			const double bob = std::min(vel.X * vel.X / 4, 16.0);
			EXPECT_DOUBLE_EQ(players[0].bob, bob) << "tic " << tic;
			// The script's sine comes from the engine's table, exact to a few parts in 1e8.
			double viewz = z + 41 + bob / 2 * std::sin(18.0 * maptime * M_PI / 180);
			viewz = std::min(viewz, ceilingz - 4);
			EXPECT_NEAR(players[0].viewz, viewz, 1e-5) << "tic " << tic;
		}
	}

	TEST_F(PlayerThink, AngleOffsetsOfAtLeastTheSmallestStepApplyAndSmallerOnesAreDropped)
	{
		players[0].AngleOffsetTargets[0] = 1.0 / 65536;  // pitch
		players[0].AngleOffsetTargets[1] = 1.0 / 131072; // yaw
		players[0].AngleOffsetTargets[2] = -2.0;         // roll
		P_PlayerThink(&players[0]);
		EXPECT_DOUBLE_EQ(Body->PrevPitch, 1.0 / 65536);
		EXPECT_EQ(Body->angle, 0);
		EXPECT_DOUBLE_EQ(Body->roll, -2.0);
		EXPECT_DOUBLE_EQ(Body->PrevRoll, -2.0);
		for (double offset : players[0].AngleOffsetTargets)
			EXPECT_EQ(offset, 0);
	}

	TEST_F(PlayerThink, TheThinkKeepsThePreviousCommandAndClearsThePerTicCheats)
	{
		UserCmd first;
		first.buttons = 1;
		first.forwardmove = 100;
		players[0].cheats = 0x7C000 | CF_GODMODE;
		Tic(first);
		EXPECT_EQ(players[0].original_cmd, first);
		EXPECT_EQ(players[0].cheats, uint32_t(CF_GODMODE));
		UserCmd second;
		second.buttons = 4;
		Tic(second);
		EXPECT_EQ(players[0].original_oldbuttons, 1u);
		EXPECT_EQ(players[0].original_cmd, second);
	}

	// The pain and pick-up counters run down a step a tic, also while the player is dead.
	TEST_F(PlayerThink, ThePainAndPickupCountersFallOneATicToZero)
	{
		players[0].damagecount = 3;
		players[0].bonuscount = 2;
		const int damage[] = {2, 1, 0, 0}, bonus[] = {1, 0, 0, 0};
		for (int i = 0; i < 4; i++)
		{
			Tic(UserCmd());
			EXPECT_EQ(players[0].damagecount, damage[i]) << i;
			EXPECT_EQ(players[0].bonuscount, bonus[i]) << i;
		}
		players[0].playerstate = PST_DEAD;
		players[0].damagecount = 2;
		players[0].bonuscount = 2;
		Tic(UserCmd());
		EXPECT_EQ(players[0].damagecount, 1);
		EXPECT_EQ(players[0].bonuscount, 1);
		players[0].playerstate = PST_LIVE;
	}

	TEST_F(PlayerThink, TheUseButtonCountsOncePerPress)
	{
		UserCmd use;
		use.buttons = 2;
		const bool expected[] = {true, true, false, true};
		const uint32_t buttons[] = {2, 2, 0, 2};
		for (int i = 0; i < 4; i++)
		{
			use.buttons = buttons[i];
			Tic(use);
			EXPECT_EQ(players[0].usedown, expected[i]) << i;
		}
	}

	TEST_F(PlayerThink, ADamageSectorAndASecretUnderTheBodyReachThePlayerThroughTheThink)
	{
		Sector *sector = Body->CurSector;
		ASSERT_NE(sector, nullptr);
		sector->damageamount = 10;
		sector->damageinterval = 1;
		sector->damagetype = FName("Slime");
		sector->Flags |= SECF_SECRET;
		const int secrets = Level.found_secrets;
		Tic(UserCmd());
		EXPECT_EQ(RecordingPlaySim.Target, Body);
		EXPECT_EQ(RecordingPlaySim.Damage, 10);
		EXPECT_EQ(RecordingPlaySim.Type, FName("Slime"));
		EXPECT_EQ(players[0].secretcount, 1);
		EXPECT_EQ(Level.found_secrets, secrets + 1);
		EXPECT_FALSE(sector->Flags & SECF_SECRET);
	}

	TEST_F(PlayerThink, FallingDamageFollowsEachModesTable)
	{
		struct Case
		{
			int Mode;
			double Velz;
			int Health, Damage;
		};
		const Case cases[] = {
		    {0x10, -23, 100, 0},       {0x10, -63, 100, 1000000}, {0x10, -30, 100, 19},  {0x10, -38, 10, 9},
		    {0x10, -38, 1, 45},        {0x18, -20, 100, 0},       {0x18, -21, 100, 55},  {0x08, -19, 100, 0},
		    {0x08, -84, 100, 1000000}, {0x08, -20, 100, 2},       {0x08, -19.5, 100, 1}, {0, -100, 100, 0},
		};
		for (const Case &c : cases)
			EXPECT_EQ(P_FallingDamageAmount(c.Mode, c.Velz, c.Health), c.Damage) << c.Mode << " " << c.Velz;
	}
} // namespace

namespace
{
	TEST_F(PlayerThink, AReplacedBodyHandsEveryReferenceToTheNewOne)
	{
		AActor *reborn =
		    AActor::Spawn(&Level, GameBaseClasses.PlayerPawn, DVector3(-192, -160, ONFLOORZ), false);
		AActor *monster =
		    AActor::Spawn(&Level, PClassInfo::FindClass("SpawnMonster"), DVector3(0, 0, 0), false);
		ASSERT_NE(monster, nullptr);
		monster->target = Body;
		players[0].camera = Body;
		players[0].attacker = Body;
		Body->CurSector->SoundTarget = Body;
		AActor::ReplacePawnReferences(Body, reborn, false);
		EXPECT_EQ(monster->target, reborn);
		EXPECT_EQ(players[0].mo, reborn);
		EXPECT_EQ(players[0].camera, reborn);
		EXPECT_EQ(players[0].attacker, reborn);
		EXPECT_EQ(Body->CurSector->SoundTarget, reborn);
		// Only pawns trade references.
		AActor::ReplacePawnReferences(reborn, monster, false);
		EXPECT_EQ(players[0].mo, reborn);
		players[0].mo = Body;
	}

	// The actors of a sector's thing list, stopping at a link that does not point back or at a
	// list longer than any sane one (a circle).
	std::vector<AActor *> SectorThings(Sector *sector, bool &sound)
	{
		std::vector<AActor *> things;
		sound = true;
		AActor **link = &sector->thinglist;
		for (AActor *a = sector->thinglist; a != nullptr; a = a->snext)
		{
			if (a->sprev != link || things.size() > 64)
			{
				sound = false;
				break;
			}
			things.push_back(a);
			link = &a->snext;
		}
		return things;
	}

	TEST_F(PlayerThink, AReplacedBodyKeepsItsPlaceInTheSectorAndThingIdLists)
	{
		// The neighbour comes before the old body in both lists; the new body lands in the same
		// sector, as a reborn player on the same spot does.
		AActor *neighbour = AActor::Spawn(&Level, PClassInfo::FindClass("SpawnMonster"), Body->pos, false);
		ASSERT_NE(neighbour, nullptr);
		Body->ChangeTid(7);
		neighbour->ChangeTid(7);
		ASSERT_EQ(neighbour->snext, Body);
		ASSERT_EQ(neighbour->TIDHashNext, Body);
		neighbour->target = Body;
		AActor *reborn = AActor::Spawn(&Level, GameBaseClasses.PlayerPawn, Body->pos, false);
		ASSERT_NE(reborn, nullptr);

		AActor::ReplacePawnReferences(Body, reborn, false);

		EXPECT_EQ(neighbour->target, reborn);
		EXPECT_EQ(neighbour->snext, Body);
		EXPECT_EQ(neighbour->TIDHashNext, Body);
		bool sound = false;
		const std::vector<AActor *> things = SectorThings(Body->CurSector, sound);
		ASSERT_TRUE(sound);
		EXPECT_EQ(std::count(things.begin(), things.end(), reborn), 1);
		EXPECT_EQ(std::count(things.begin(), things.end(), neighbour), 1);
		EXPECT_EQ(std::count(things.begin(), things.end(), Body), 1);
		Body->ChangeTid(0);
		neighbour->ChangeTid(0);
		players[0].mo = Body;
		players[0].camera = Body;
	}

	TEST_F(PlayerThink, APlayerClassSettingPastTheListCountsAsRandom)
	{
		const TDynArray<FPlayerClass> saved = PlayerClasses;
		PlayerClasses.Clear();
		for (int i = 0; i < 3; i++)
		{
			FPlayerClass cls;
			cls.Type = GameBaseClasses.PlayerPawn;
			PlayerClasses.Push(cls);
		}
		for (int setting : {-1, 3, 200})
		{
			players[1] = player_t();
			players[1].UserPlayerClass = setting;
			players[1].CurrentPlayerClass = 99;
			EXPECT_EQ(P_ChoosePlayerClass(1, true, 0), GameBaseClasses.PlayerPawn);
			EXPECT_LT(players[1].CurrentPlayerClass, 3) << setting;
		}
		players[1] = player_t();
		players[1].UserPlayerClass = 2;
		P_ChoosePlayerClass(1, true, 0);
		EXPECT_EQ(players[1].CurrentPlayerClass, 2);
		players[1] = player_t();
		PlayerClasses = saved;
	}
} // namespace
