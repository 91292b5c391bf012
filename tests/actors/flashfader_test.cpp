// Screen flash faders: the blend on each tic, the end with and without clearing, cancelling, a
// player's actor that goes away, A_SetBlend's clearing fader and the clearing switch in a save.
#include <gtest/gtest.h>

#include <string>

#include "simulation/world/flashfader.h"
#include "simulation/records/player.h"
#include "worldtest_helpers.h"

namespace
{
	// One small room with a linked thing that stands in for player 0's body. The players array is
	// global and outlives each test's map, so the blend and the body pointer are reset around
	// every case.
	class FlashFader : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Body = worldtest::LinkedThing(Map.get(), 64, 0);
			// The link is made in both directions; a later test cuts only this side of it.
			Body->player = &players[0];
			players[0].mo = Body;
			Blend(0, 0, 0, 0);
		}
		void TearDown() override
		{
			// Cleared here because Map, a member, is destroyed after TearDown and the global
			// player would keep a pointer into it.
			players[0].mo = nullptr;
			Blend(0, 0, 0, 0);
		}
		static void Blend(float r, float g, float b, float a)
		{
			players[0].BlendR = r, players[0].BlendG = g, players[0].BlendB = b, players[0].BlendA = a;
		}
		DFlashFader *Start(bool clear, float seconds)
		{
			// The fade runs from nothing to red 1, green 0.5, blue 0 at alpha 0.7, so each channel
			// that is checked has an end value of its own.
			return P_StartFlashFader(Map.get(), Body, clear, 0, 0, 0, 0, 1, 0.5f, 0, 0.7f, seconds);
		}
		static int Faders(worldtest::LoadedMap &map)
		{
			int n = 0;
			TThinkerIterator<DFlashFader> it(map.get());
			while (it.Next() != nullptr)
				n++;
			return n;
		}

		worldtest::LoadedMap Map{worldtest::RowMap({worldtest::Room{}})};
		AActor *Body = nullptr;
	};
} // namespace

TEST_F(FlashFader, OneSecondIsThirtyFiveTicsAndTheEndColourStays)
{
	DFlashFader *fader = Start(false, 1);
	EXPECT_EQ(fader->TotalTics, 35);
	Map.Tick();
	EXPECT_FLOAT_EQ(players[0].BlendR, 1.f / 35);
	EXPECT_FLOAT_EQ(players[0].BlendA, 0.7f / 35);
	// One tic and 33 more make 34 of the 35, so the fader must still be there; the next tic is its
	// last.
	Map.Tick(33);
	EXPECT_EQ(Faders(Map), 1);
	Map.Tick();
	EXPECT_EQ(Faders(Map), 0);
	EXPECT_FLOAT_EQ(players[0].BlendR, 1.f);
	EXPECT_FLOAT_EQ(players[0].BlendG, 0.5f);
	EXPECT_FLOAT_EQ(players[0].BlendA, 0.7f);
}

TEST_F(FlashFader, ShortFadesEndOnTheFirstTicAndClearingLeavesNoAlpha)
{
	const struct
	{
		bool clear;
		float alpha;
	} cases[] = {{false, 0.7f}, {true, 0.f}};
	for (const auto &c : cases)
	{
		Blend(0, 0, 0, 0);
		// 0.01 s at 35 tics a second is 0.35 of a tic, which becomes 0. There is no fraction to
		// compute then, and the first tic must go straight to the end.
		DFlashFader *fader = Start(c.clear, 0.01f);
		EXPECT_EQ(fader->TotalTics, 0);
		Map.Tick();
		EXPECT_EQ(Faders(Map), 0);
		// Clearing takes away the alpha alone: the red of the end colour is written in both cases.
		EXPECT_FLOAT_EQ(players[0].BlendR, 1.f);
		EXPECT_FLOAT_EQ(players[0].BlendA, c.alpha) << c.clear;
	}
}

TEST_F(FlashFader, ACancelledFaderLeavesNoBlend)
{
	DFlashFader *fader = Start(false, 2);
	Map.Tick(10);
	EXPECT_GT(players[0].BlendA, 0.f);
	fader->Cancel();
	Map.Tick();
	EXPECT_EQ(Faders(Map), 0);
	EXPECT_EQ(players[0].BlendA, 0.f);
}

TEST_F(FlashFader, AFaderWhosePlayerActorWentAwayTouchesNoBlend)
{
	Start(false, 1);
	Map.Tick(5);
	const float before = players[0].BlendA;
	// players[0].mo still points at the body, so the fader has to notice the loss from the body's
	// side.
	Body->player = nullptr;
	Map.Tick();
	EXPECT_EQ(Faders(Map), 0);
	EXPECT_EQ(players[0].BlendA, before);
}

TEST_F(FlashFader, TheClearingSwitchSurvivesASaveAndIsOffWhenAbsent)
{
	for (bool clear : {false, true})
	{
		worldtest::LoadedMap saved{worldtest::RowMap({worldtest::Room{}})};
		worldtest::LoadedMap loaded{worldtest::RowMap({worldtest::Room{}})};
		DFlashFader *fader = P_StartFlashFader(saved.get(), nullptr, clear, 0, 0, 0, 0, 1, 1, 1, 1, 2);
		// Set apart from the total of 70, so that a load which refilled it from the total would
		// show.
		fader->RemainingTics = 30;
		worldtest::SaveAndLoadThinkers(saved, loaded, {});
		TThinkerIterator<DFlashFader> it(loaded.get());
		DFlashFader *read = it.Next();
		ASSERT_NE(read, nullptr);
		EXPECT_EQ(read->ClearAtEnd, clear);
		EXPECT_EQ(read->TotalTics, 70);
		EXPECT_EQ(read->RemainingTics, 30);
		EXPECT_EQ(read->Blends[1][2], 1.f);
	}
	// An older save without the key keeps the end colour.
	worldtest::LoadedMap saved{worldtest::RowMap({worldtest::Room{}})};
	worldtest::LoadedMap loaded{worldtest::RowMap({worldtest::Room{}})};
	// Started with clearing on, so an off switch after loading can only come from the missing key.
	P_StartFlashFader(saved.get(), nullptr, true, 0, 0, 0, 0, 1, 1, 1, 1, 2);
	worldtest::SaveAndLoadThinkers(saved, loaded, {},
	                               [](std::string &text)
	                               {
		                               const size_t at = text.find("\"clearatend\"");
		                               ASSERT_NE(at, std::string::npos);
		                               // The 12 replaced characters are the ten letters of the key
		                               // and its two quotes; the value after them stays.
		                               text.replace(at, 12, "\"unusedkey\"");
	                               });
	TThinkerIterator<DFlashFader> it(loaded.get());
	DFlashFader *read = it.Next();
	ASSERT_NE(read, nullptr);
	EXPECT_FALSE(read->ClearAtEnd);
}
