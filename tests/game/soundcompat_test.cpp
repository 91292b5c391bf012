// The old engines' sound rules an actor's level may ask for (one voice per actor, pickups heard
// only by the taker, sounds cut off with a removed actor) and the game-wide precache list, on the
// game's sound engine over a recording back end.
#include <gtest/gtest.h>

#include <vector>

#include "declaredcvars.h"
#include "framework/sound/soundtypes.h"
#include "gamesoundrecorder.h"
#include "objtest_env.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "simulation/gamesound/soundstarts.h"
#include "simulation/records/actor.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"

namespace
{
	// A level made current, with the console player's view on one actor and a second actor apart.
	class SoundCompat : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			ObjTest::EnsureObjectModel();
			SavedLevel = CurrentLevel;
			SavedCamera = players[consoleplayer].camera;
			CurrentLevel = &Level;
			View = NewActor();
			Other = NewActor();
			players[consoleplayer].camera = View;
		}
		void TearDown() override
		{
			players[consoleplayer].camera = SavedCamera;
			CurrentLevel = SavedLevel;
			View->Destroy();
			Other->Destroy();
		}
		AActor *NewActor()
		{
			auto *a = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
			a->Level = &Level;
			a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			return a;
		}

		FLevelLocals Level;
		AActor *View = nullptr, *Other = nullptr;
		FLevelLocals *SavedLevel = nullptr;
		AActor *SavedCamera = nullptr;
	};

	TEST_F(SoundCompat, OneVoicePerActorUnderTheSoundSlotsRule)
	{
		struct
		{
			bool Slots;
			std::vector<int> AfterTwoStarts;
			bool PlayingOnThree;
			std::vector<int> AfterStopOnFive;
		} cases[] = {
		    {false, {2, 5}, false, {2}},
		    {true, {1}, true, {}},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.Slots);
			FGameSoundRecorder sound(2);
			Level.compatflags = c.Slots ? COMPATF_SOUNDSLOTS : 0u;
			S_StartActorSound(Other, 2, 0, 1, 1.0, 1.0, 0, 0);
			S_StartActorSound(Other, 5, 0, 2, 1.0, 1.0, 0, 0);
			EXPECT_EQ(sound.PlayingChannels(Other), c.AfterTwoStarts);
			EXPECT_EQ(S_IsActorPlayingSound(Other, 3, -1), c.PlayingOnThree);
			S_StopActorSound(Other, 5);
			EXPECT_EQ(sound.PlayingChannels(Other), c.AfterStopOnFive);
		}
	}

	TEST_F(SoundCompat, APickupIsHeardOnlyByItsTakerUnderTheSilentPickupRule)
	{
		struct
		{
			bool Silent;
			bool ViewHears, OtherHears;
		} cases[] = {
		    {false, true, true},
		    {true, true, false},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.Silent);
			FGameSoundRecorder sound(1);
			// The listener follows the view, as every drawn frame sets it.
			sound.GetListener().ListenerObject = View;
			Level.compatflags = c.Silent ? COMPATF_SILENTPICKUP : 0u;
			S_StartActorSound(View, 3, CHF_MAYBE_LOCAL, 1, 1.0, 1.0, 0, 0);
			S_StartActorSound(Other, 3, CHF_MAYBE_LOCAL, 1, 1.0, 1.0, 0, 0);
			EXPECT_EQ(!sound.PlayingChannels(View).empty(), c.ViewHears);
			EXPECT_EQ(!sound.PlayingChannels(Other).empty(), c.OtherHears);
			// A sound without the pickup flag is heard from anyone.
			S_StartActorSound(Other, 4, 0, 1, 1.0, 1.0, 0, 0);
			EXPECT_EQ(sound.PlayingChannels(Other).back(), 4);
		}
	}

	TEST_F(SoundCompat, ARemovedActorsSoundStopsUnderTheSoundCutoffRule)
	{
		for (const bool cutoff : {false, true})
		{
			SCOPED_TRACE(cutoff);
			FGameSoundRecorder sound(1);
			Level.compatflags2 = cutoff ? COMPATF2_SOUNDCUTOFF : 0u;
			S_StartActorSound(Other, 2, 0, 1, 1.0, 1.0, 0, 0);
			S_RelinkActorSounds(Other);
			int left = 0;
			for (FSoundChannel *chan = sound.GetChannels(); chan != nullptr; chan = chan->Next)
			{
				EXPECT_EQ(chan->SourceType, SOURCE_Unattached) << "heard on where the actor was";
				left++;
			}
			EXPECT_EQ(left, cutoff ? 0 : 1);
		}
	}

	TEST_F(SoundCompat, TheGameWidePrecacheListIsCachedAtLevelStart)
	{
		FGameSoundRecorder sound(3);
		const TDynArray<int32_t> saved = gameinfo.PrecachedSounds;
		gameinfo.PrecachedSounds.Clear();
		gameinfo.PrecachedSounds.Push(2);
		gameinfo.PrecachedSounds.Push(0); // a name no sound had
		S_PrecacheLevelSounds(&Level);
		gameinfo.PrecachedSounds = saved;
		EXPECT_TRUE(sound.GetSfx(2)->Used);
		EXPECT_FALSE(sound.GetSfx(1)->Used);
		EXPECT_FALSE(sound.GetSfx(3)->Used);
	}
} // namespace
