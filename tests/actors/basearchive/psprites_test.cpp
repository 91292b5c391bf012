// The weapon sprite layers of a player: the sorted list with replacement by number, the callers
// the layer numbers take, the state machine (zero-tic chains in one tic, the two refusals, the
// `sv_fastweapons` table, offsets from the state), the layer tic, and the "psprites" page.
#include <gtest/gtest.h>

#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/console/cvars.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/records/levellocals.h"
#include "objtest_env.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"
#include "simulation/actors/psprites.h"
#include "spawntest.h"

namespace
{
	class PSprites : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			spawntest::EnsureGame();
			spawntest::Session.Players = 1;
			players[0] = player_t();
			Caller = AActor::Spawn(&Level, PClassInfo::FindClass("Actor"), DVector3(0, 0, 0), false);
			ASSERT_NE(Caller, nullptr);
			players[0].mo = Caller;
			players[0].ReadyWeapon = Caller;
			// A chain of four states: two without duration, one of 5 tics, one of 3.
			for (int i = 0; i < 4; i++)
			{
				States[i].UseFlags = SUF_WEAPON | SUF_OVERLAY;
				States[i].NextState = i < 3 ? &States[i + 1] : nullptr;
				States[i].Frame = uint8_t(i);
			}
			States[2].Tics = 5;
			States[3].Tics = 3;
			SetCVar("0");
		}
		void TearDown() override
		{
			SetCVar("0");
			players[0].DestroyPSprites();
			players[0] = player_t();
			spawntest::ReleaseGame();
		}
		static void SetCVar(const char *value)
		{
			FBaseCVar *var = FindConsoleVariable("sv_fastweapons");
			ASSERT_NE(var, nullptr);
			C_SetCVarFromString("sv_fastweapons", value);
		}

		std::vector<int> Ids()
		{
			std::vector<int> ids;
			for (DPSprite *layer = players[0].psprites; layer != nullptr; layer = layer->Next)
				ids.push_back(layer->ID);
			return ids;
		}

		FLevelLocals Level;
		AActor *Caller = nullptr;
		FState States[4];
	};

	TEST_F(PSprites, LayersStaySortedAndALayerOfTheSameNumberKeepsItsObject)
	{
		player_t &p = players[0];
		for (int id : {1000, 5, -1, 1, 7})
			ASSERT_NE(p.GetPSprite(id), nullptr) << id;
		EXPECT_EQ(Ids(), (std::vector<int>{-1, 1, 5, 7, 1000}));
		DPSprite *five = p.FindPSprite(5);
		EXPECT_EQ(p.GetPSprite(5), five);
		EXPECT_EQ(Ids(), (std::vector<int>{-1, 1, 5, 7, 1000}));
		// The hands layer starts lowered and without a state; layer 0 is never a layer.
		EXPECT_EQ(p.FindPSprite(-1)->y, 32);
		EXPECT_EQ(p.GetPSprite(0), nullptr);
		EXPECT_EQ(p.FindPSprite(0), nullptr);
		five->Destroy();
		EXPECT_EQ(p.FindPSprite(5), nullptr);
		EXPECT_EQ(Ids(), (std::vector<int>{-1, 1, 7, 1000}));
	}

	TEST_F(PSprites, WithoutACallerThereIsNoLayer)
	{
		players[0].ReadyWeapon = nullptr;
		EXPECT_EQ(players[0].GetPSprite(1), nullptr);
		EXPECT_EQ(players[0].GetPSprite(PSP_TARGETCENTER), nullptr);
		EXPECT_NE(players[0].GetPSprite(PSP_STRIFEHANDS), nullptr); // the body is its caller
	}

	TEST_F(PSprites, AZeroTicChainRunsThroughInOneTicAndTheLayerThenCountsDown)
	{
		DPSprite *layer = players[0].GetPSprite(5);
		layer->SetState(&States[0]);
		EXPECT_EQ(layer->CurState, &States[2]);
		EXPECT_EQ(layer->Frame, 2);
		EXPECT_EQ(layer->Tics, 5);
		// Entered without the pending mark, the layer has had its tic.
		layer->Tick();
		EXPECT_EQ(layer->Tics, 5);
		// Each later tic starts with the play ticker's reset.
		for (int i = 0; i < 5; i++)
		{
			P_ResetLayerInterpolation();
			layer->Tick();
		}
		EXPECT_EQ(layer->CurState, &States[3]);
		EXPECT_EQ(layer->Tics, 3);
		for (int i = 0; i < 3; i++)
		{
			P_ResetLayerInterpolation();
			layer->Tick();
		}
		// The chain ends in no state: the layer is gone.
		EXPECT_TRUE(layer->IsDestroyed());
		EXPECT_EQ(players[0].FindPSprite(5), nullptr);
	}

	TEST_F(PSprites, StatesNotMeantForLayersDestroyTheLayerWithAMessage)
	{
		DPSprite *layer = players[0].GetPSprite(6);
		States[0].UseFlags = SUF_ACTOR;
		ObjTest::FCapture capture;
		layer->SetState(&States[0]);
		EXPECT_TRUE(layer->IsDestroyed());
		EXPECT_NE(capture.Take().find("not flagged for use in overlays or weapons\n"), std::string::npos);

		ASSERT_NE(GameBaseClasses.Weapon, nullptr);
		AActor *weapon = AActor::Spawn(&Level, GameBaseClasses.Weapon, DVector3(0, 0, 0), false);
		players[0].ReadyWeapon = weapon;
		DPSprite *overlay = players[0].GetPSprite(7);
		ASSERT_EQ(overlay->Caller, weapon);
		States[0].UseFlags = SUF_OVERLAY;
		layer = overlay;
		layer->SetState(&States[0]);
		EXPECT_TRUE(layer->IsDestroyed());
		EXPECT_NE(capture.Take().find("not flagged for use in weapons\n"), std::string::npos);
	}

	TEST_F(PSprites, FastWeaponsShortenTheStatesOfFastLayers)
	{
		struct Case
		{
			const char *Value;
			int Layer;
			int Tics; // of the 5-tic state
		};
		const Case cases[] = {{"0", 5, 5}, {"1", 5, 1}, {"7", 5, 1}, {"2", 5, 1}, {"2", 1, 0}, {"3", 5, 1}};
		for (const Case &c : cases)
		{
			SetCVar(c.Value);
			DPSprite *layer = players[0].GetPSprite(c.Layer);
			ASSERT_TRUE(layer->Flags & PSPF_CVARFAST);
			layer->SetState(&States[2]);
			if (c.Tics == 0)
			{
				// No action on the weapon layer takes no time: the chain goes on to the end.
				EXPECT_TRUE(layer->IsDestroyed()) << c.Value;
			}
			else
			{
				EXPECT_EQ(layer->Tics, c.Tics) << c.Value << " layer " << c.Layer;
				layer->Destroy();
			}
		}
		// Mode 3 keeps a state without duration at none.
		SetCVar("3");
		DPSprite *layer = players[0].GetPSprite(5);
		States[0].NextState = &States[2];
		layer->SetState(&States[0]);
		EXPECT_EQ(layer->CurState, &States[2]);
	}

	TEST_F(PSprites, AStatesOffsetsMoveTheLayerExceptTheFlash)
	{
		States[2].Misc1 = 10;
		States[2].Misc2 = 20;
		DPSprite *layer = players[0].GetPSprite(5);
		layer->SetState(&States[2]);
		EXPECT_EQ(layer->x, 10);
		EXPECT_EQ(layer->oldy, 20);
		DPSprite *flash = players[0].GetPSprite(PSP_FLASH);
		flash->SetState(&States[2]);
		EXPECT_EQ(flash->x, 0);
		EXPECT_EQ(flash->y, 0);
	}

	TEST_F(PSprites, EnteringAWeaponLayerStateKeepsOnlyThePersistentWeaponStateBits)
	{
		players[0].WeaponState = 0xFFFF;
		players[0].GetPSprite(5)->SetState(&States[2]);
		EXPECT_EQ(players[0].WeaponState, 0xFFFF);
		players[0].GetPSprite(1)->SetState(&States[2]);
		EXPECT_EQ(players[0].WeaponState, 0x10 | 0x80 | 0xF000);
	}

	TEST_F(PSprites, ThePageListsEachPlayersLayersInOrder)
	{
		players[0].GetPSprite(1000);
		players[0].GetPSprite(1);
		EXPECT_STREQ(PSpritesStatText().GetText(), "[psprites] player: 0 | layers: 1, 1000, \n");
	}

	TEST_F(PSprites, TheInterpolationResetTakesTheCurrentOffsets)
	{
		DPSprite *layer = players[0].GetPSprite(1);
		layer->x = 4;
		layer->y = 9;
		layer->processPending = false;
		layer->InterpolateTic = true;
		P_ResetLayerInterpolation();
		EXPECT_EQ(layer->oldx, 4);
		EXPECT_EQ(layer->oldy, 9);
		EXPECT_TRUE(layer->processPending);
		EXPECT_FALSE(layer->InterpolateTic);
	}
} // namespace
