// The sound engine's start rules, channel lifecycle and rolloff, on a fake back end.
#include <gtest/gtest.h>

#include "framework/console/cvars.h"
#include "fakesoundbackend.h"
#include "declaredcvars.h"

namespace
{

	// Each test gets a new fixture object from gtest, so the fake back end, the engine and the
	// sound table start fresh every time. The engine and the back end find each other through two
	// globals, which SetUp points at the members and TearDown clears.
	class SoundEngineTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			SoundBackEnd = &Back;
			TheSoundEngine = &Engine;
			// These switches are globals that outlive a test, so a value left over from an earlier
			// one must not decide whether a sound starts.
			nosound = nosfx = false;
			// Added ahead of the real sounds so that neither of them gets id 0, which a start
			// refuses.
			Engine.AddSoundLump("{ no sound }", -1, 0);
			// The arguments are the rate and the number of samples. The key is the lump number
			// that the entries below pass as their second argument.
			Engine.Lumps[1] = DoomSound(11025, 100);
			Engine.Lumps[2] = DoomSound(22050, 50);
			// The last argument is the near limit: two pistols may sound close together, while the
			// door's 0 sets no limit. Tests that count several voices use the door for that
			// reason.
			Pistol = Engine.AddSoundLump("weapons/pistol", 1, 0, -1, 2);
			Door = Engine.AddSoundLump("doors/dr1_open", 2, 0, -1, 0);
			// Has to follow the additions. Tests that add entries of their own call it again
			// before they start or cache anything.
			Engine.HashSounds();
		}
		void TearDown() override
		{
			// The channels are stopped while both globals still point at live objects; the members
			// themselves are destroyed only after TearDown returns.
			Engine.StopAllChannels();
			TheSoundEngine = nullptr;
			SoundBackEnd = nullptr;
		}
		// Starts a sound on an actor source with no separate point. The id comes before the flags
		// here but after them in StartSound, so take care when moving a call from one to the
		// other.
		FSoundChannel *Start(FakeSource *src, int channel, int id, uint32_t flags = 0, float volume = 1.f)
		{
			return Engine.StartSound(SOURCE_Actor, src, nullptr, channel, flags, id, volume, 1.f);
		}
		// Counts the engine's own channel list, which is not the same as Back.Voices: an evicted
		// channel still exists but has no voice.
		int Live() const
		{
			int n = 0;
			for (FSoundChannel *c = const_cast<FakeSoundEngine &>(Engine).GetChannels(); c; c = c->Next)
				n++;
			return n;
		}

		FakeSoundBackEnd Back;
		FakeSoundEngine Engine;
		int Pistol = 0, Door = 0;
		// The sources stand 10 units apart, close enough to count against each other's near limit.
		FakeSource A{{0, 0, 0}}, B{{10, 0, 0}}, C{{20, 0, 0}};
	};

	TEST_F(SoundEngineTest, IdsOutsideTheTableAndForwardReferencesStartNothing)
	{
		int tentative = Engine.FindSoundTentative("later/defined");
		// The count is read after the forward reference was made, so it lies past the end of the
		// table and does not name the tentative entry.
		for (int id : {0, -1, int(Engine.GetNumSounds()), tentative})
		{
			EXPECT_EQ(Start(&A, 1, id), nullptr) << id;
		}
		EXPECT_TRUE(Back.Voices.empty());
	}

	TEST_F(SoundEngineTest, VolumeIsCappedAtOneAndAZeroEntryVolumeStartsNothing)
	{
		FSoundChannel *chan = Start(&A, 1, Pistol, 0, 2.f);
		ASSERT_NE(chan, nullptr);
		EXPECT_FLOAT_EQ(chan->Volume, 1.f);
		EXPECT_FLOAT_EQ(Back.Voices.begin()->second.Volume, 1.f);
		// The call still asks for full volume, so it is the entry's own zero that refuses the
		// start. Another source is used to keep the first channel out of it.
		Engine.GetSfx(Door)->Volume = 0;
		EXPECT_EQ(Start(&B, 1, Door), nullptr);
	}

	TEST_F(SoundEngineTest, ASecondSoundOnTheSameChannelReplacesTheFirstButChannelZeroOverlaps)
	{
		ASSERT_NE(Start(&A, 5, Door), nullptr);
		ASSERT_NE(Start(&A, 5, Door), nullptr);
		// The count runs 1, 3, 4: channel 5 holds one voice after two starts, channel 0 adds two,
		// and CHF_OVERLAP lets a second voice onto channel 5.
		EXPECT_EQ(Back.Voices.size(), 1u);
		ASSERT_NE(Start(&A, 0, Door), nullptr);
		ASSERT_NE(Start(&A, 0, Door), nullptr);
		EXPECT_EQ(Back.Voices.size(), 3u);
		ASSERT_NE(Start(&A, 5, Door, CHF_OVERLAP), nullptr);
		EXPECT_EQ(Back.Voices.size(), 4u);
	}

	TEST_F(SoundEngineTest, TheNearLimitRefusesAThirdOneShotAndEvictsAThirdLoop)
	{
		ASSERT_NE(Start(&A, 1, Pistol), nullptr);
		ASSERT_NE(Start(&B, 1, Pistol), nullptr);
		EXPECT_EQ(Start(&C, 1, Pistol), nullptr);
		// A one-shot over the limit is simply refused, but a loop gets a channel without a voice,
		// so that it can be heard later. The voice count therefore stays at 2.
		FSoundChannel *loop = Start(&C, 1, Pistol, CHF_LOOP);
		ASSERT_NE(loop, nullptr);
		EXPECT_TRUE(loop->ChanFlags & CHF_EVICTED);
		EXPECT_EQ(loop->SysChannel, nullptr);
		EXPECT_EQ(Back.Voices.size(), 2u);
		// Far away the limit does not count the first two.
		FakeSource far{{1000, 0, 0}};
		EXPECT_NE(Start(&far, 1, Pistol), nullptr);
	}

	TEST_F(SoundEngineTest, ASingularSoundPlaysOnceUntilItEnds)
	{
		Engine.GetSfx(Door)->Singular = true;
		FSoundChannel *first = Start(&A, 1, Door);
		ASSERT_NE(first, nullptr);
		// The refusal holds across sources: B's channel 1 is free and the door has no near limit,
		// so only the sound still playing on A can block it.
		EXPECT_EQ(Start(&B, 1, Door), nullptr);
		Engine.StopChannel(first);
		EXPECT_NE(Start(&B, 1, Door), nullptr);
	}

	TEST_F(SoundEngineTest, WhilePausedOnlyLoopsAndUnpausableSoundsStart)
	{
		Engine.SetPaused(true);
		EXPECT_EQ(Start(&A, 1, Door), nullptr);
		for (uint32_t flags :
		     {uint32_t(CHF_LOOP), uint32_t(CHF_UI), uint32_t(CHF_NOPAUSE), uint32_t(CHF_WHILE_PAUSED)})
		{
			EXPECT_NE(Start(&A, 1, Door, flags), nullptr) << flags;
		}
	}

	TEST_F(SoundEngineTest, AnUnpositionedStartIsFlaggedListenerHeight)
	{
		// With neither a source nor a point there is no position, so the channel must not be
		// marked 3D. The start on A below is the positioned counterpart.
		FSoundChannel *chan = Engine.StartSound(SOURCE_None, nullptr, nullptr, 0, 0, Door, 1.f, 0.f);
		ASSERT_NE(chan, nullptr);
		EXPECT_TRUE(chan->ChanFlags & CHF_LISTENER_HEIGHT);
		EXPECT_FALSE(chan->ChanFlags & CHF_3D);
		EXPECT_EQ(chan->NearLimit, 0);
		EXPECT_EQ(chan->Priority, 80);
		FSoundChannel *pos = Start(&A, 1, Door);
		EXPECT_TRUE(pos->ChanFlags & CHF_3D);
	}

	TEST_F(SoundEngineTest, AliasesAndChoicesResolveAndLoopsStartNothing)
	{
		int alias = Engine.AddSoundLump("alias", -1, 0);
		Engine.GetSfx(alias)->Link = Door;
		Engine.GetSfx(alias)->NearLimit = -1;
		int self = Engine.AddSoundLump("self", -1, 0);
		// An entry that links to itself never reaches a playable sound. The start has to give up
		// and return null instead of following the link forever.
		Engine.GetSfx(self)->Link = self;
		int random = Engine.AddSoundLump("random", -1, 0);
		// Both choices are the door, which makes the result of a random pick predictable.
		Engine.AddChoiceList(random, {Door, Door});
		Engine.HashSounds();
		FSoundChannel *chan = Start(&A, 1, alias);
		ASSERT_NE(chan, nullptr);
		// SoundId is what the alias resolved to, and OrgId keeps the id that was asked for.
		EXPECT_EQ(chan->SoundId, Door);
		EXPECT_EQ(chan->OrgId, alias);
		EXPECT_EQ(Start(&A, 2, self), nullptr);
		FSoundChannel *r = Start(&B, 1, random);
		ASSERT_NE(r, nullptr);
		EXPECT_EQ(r->SoundId, Door);
	}

	// A list inside a list has its members loaded too; lists that hold each other end.
	TEST_F(SoundEngineTest, CachingAListLoadsTheMembersOfTheListsInsideIt)
	{
		const int inner = Engine.AddSoundLump("inner", -1, 0);
		Engine.AddChoiceList(inner, {Door});
		const int outer = Engine.AddSoundLump("outer", -1, 0);
		Engine.AddChoiceList(outer, {inner, Pistol});
		// Both entries are created before either list, because each list needs the other's id.
		const int loopA = Engine.AddSoundLump("loop/a", -1, 0), loopB = Engine.AddSoundLump("loop/b", -1, 0);
		Engine.AddChoiceList(loopA, {loopB});
		Engine.AddChoiceList(loopB, {loopA});
		Engine.HashSounds();
		// The door can be reached only through the inner list, so its data shows that the nested
		// list was followed.
		Engine.CacheSound(Engine.GetSfx(outer));
		EXPECT_TRUE(Engine.GetSfx(inner)->Used);
		EXPECT_NE(Engine.GetSfx(Door)->Data, nullptr);
		EXPECT_NE(Engine.GetSfx(Pistol)->Data, nullptr);
		// The main point is that this call returns at all; following the two lists without
		// remembering visited entries would not end.
		Engine.CacheSound(Engine.GetSfx(loopA));
		EXPECT_TRUE(Engine.GetSfx(loopA)->Used);
	}

	TEST_F(SoundEngineTest, TwoEntriesOfOneLumpDecodeItOnce)
	{
		int other = Engine.AddSoundLump("doors/other", 2, 0, -1, 0);
		Engine.HashSounds();
		ASSERT_NE(Start(&A, 1, Door), nullptr);
		ASSERT_NE(Start(&B, 1, other), nullptr);
		EXPECT_EQ(Engine.Reads, 1);
		EXPECT_EQ(Back.Loaded.size(), 1u);
		// The second entry is linked to the first one that loaded the lump, which is why there is
		// one read and one loaded sound for two playing channels.
		EXPECT_EQ(Engine.GetSfx(other)->Link, Door);
	}

	TEST_F(SoundEngineTest, ALumpThatDoesNotDecodeIsMarkedMissingAndNotReadAgain)
	{
		// Four bytes are too few even for the eight-byte header of a Doom sound, so decoding fails
		// before any samples.
		Engine.Lumps[3] = {3, 0, 0x11, 0x2b};
		int tiny = Engine.AddSoundLump("tiny", 3, 0);
		Engine.HashSounds();
		EXPECT_EQ(Start(&A, 1, tiny), nullptr);
		// The failed entry loses its lump number. The second start below then has nothing to read,
		// and Reads stays at 1.
		EXPECT_EQ(Engine.GetSfx(tiny)->LumpNum, -1);
		EXPECT_EQ(Start(&A, 1, tiny), nullptr);
		EXPECT_EQ(Engine.Reads, 1);
	}

	TEST_F(SoundEngineTest, DoomFormatKeepsItsRateAndSampleCount)
	{
		ASSERT_NE(Start(&A, 1, Door), nullptr);
		ASSERT_EQ(Back.Loaded.size(), 1u);
		// The pair is sample count, then rate, the reverse of the order DoomSound takes.
		EXPECT_EQ(Back.Loaded[0], std::make_pair(50, 22050));
	}

	TEST_F(SoundEngineTest, RolloffIsOneAtTheMinimumAndZeroAtTheMaximum)
	{
		for (int kind : {ROLLOFF_Linear, ROLLOFF_Standard, ROLLOFF_Custom})
		{
			FRolloffSettings r;
			r.RolloffType = kind;
			r.MinDistance = 200;
			r.MaxDistance = 1200;
			EXPECT_FLOAT_EQ(Engine.GetRolloff(&r, 200), 1.f) << kind;
			EXPECT_FLOAT_EQ(Engine.GetRolloff(&r, 1200), 0.f) << kind;
			EXPECT_FLOAT_EQ(Engine.GetRolloff(&r, 5000), 0.f) << kind;
		}
		FRolloffSettings lin;
		lin.RolloffType = ROLLOFF_Linear;
		lin.MinDistance = 200;
		lin.MaxDistance = 1200;
		// 700 lies halfway between 200 and 1200: (1200 - 700) / (1200 - 200) = 0.5.
		EXPECT_FLOAT_EQ(Engine.GetRolloff(&lin, 700), 0.5f);
		FRolloffSettings log;
		log.RolloffType = ROLLOFF_Log;
		log.MinDistance = 100;
		log.RolloffFactor = 1;
		// Logarithmic rolloff approaches silence without reaching it, so there is no distance at
		// which it gives exactly zero.
		EXPECT_GT(Engine.GetRolloff(&log, 1e6f), 0.f);
		EXPECT_EQ(Engine.GetRolloff(nullptr, 10), 0.f);
	}

	TEST_F(SoundEngineTest, ACustomCurveIndexJustBelowTheMaximumStaysOnTheCurve)
	{
		Engine.Init({127, 64, 32, 1});
		FRolloffSettings r;
		r.RolloffType = ROLLOFF_Custom;
		r.MinDistance = 0.5f;
		r.MaxDistance = 1000;
		// The curve has four entries, scaled by 127. A distance this close to the maximum must
		// still use the last one, index 3 with value 1; index 4 would lie outside the curve.
		EXPECT_FLOAT_EQ(Engine.GetRolloff(&r, 999.9999f), 1 / 127.f);
		EXPECT_FLOAT_EQ(Engine.GetRolloff(&r, 0.5f), 1.f);
	}

	TEST_F(SoundEngineTest, StoppingBySoundIdOrChannelRange)
	{
		Start(&A, 1, Door);
		Start(&A, 3, Pistol);
		Start(&A, 6, Door);
		// The bounds are given high to low and still work: only channel 3 lies between 2 and 5, so
		// the doors on 1 and 6 remain.
		Engine.StopSourceSounds(SOURCE_Actor, &A, 5, 2);
		EXPECT_EQ(Back.Voices.size(), 2u);
		// Channel -1 matches any channel, so the sound id alone selects both doors.
		Engine.StopSound(SOURCE_Actor, &A, -1, Door);
		EXPECT_EQ(Back.Voices.size(), 0u);
	}

	// The second sound shares the door's lump, so it holds no data of its own: its length is
	// the door's.
	TEST_F(SoundEngineTest, AOneShotCutOffBeforeItsEndIsRestartedOnceThenForgotten)
	{
		const int sharing = Engine.AddSoundLump("doors/dr1_again", 2, 0, -1, 0);
		Engine.HashSounds();
		// B's door plays throughout. It is the second voice in the counts below and the one
		// channel left when A's is gone.
		ASSERT_NE(Start(&B, 1, Door), nullptr);
		for (int id : {Door, sharing})
		{
			FSoundChannel *chan = Start(&A, 1, id);
			ASSERT_NE(chan, nullptr) << id;
			Engine.UpdateSounds(0); // clears CHF_NEW
			Back.Position = 100;    // below the length: cut off
			Back.StopChannel(chan);
			EXPECT_TRUE(chan->ChanFlags & CHF_EVICTED) << id;
			// The update gives the cut-off sound its voice back and sets CHF_FORGET, so the next
			// stop removes the channel instead of evicting it again. After that stop, chan must
			// not be read.
			Engine.UpdateSounds(1);
			EXPECT_EQ(Back.Voices.size(), 2u) << id;
			EXPECT_TRUE(chan->ChanFlags & CHF_FORGET) << id;
			Back.StopChannel(chan);
			EXPECT_EQ(Live(), 1) << id;
			Back.Position = 0;
		}
	}

	TEST_F(SoundEngineTest, AnEvictedLoopComesBackWhenTheBackEndHasAVoiceAgain)
	{
		Back.Refuse = true;
		// With no voice to be had, the loop still returns a channel, marked evicted. Each update
		// tries again, and the first one after Refuse is cleared succeeds.
		FSoundChannel *loop = Start(&A, 1, Door, CHF_LOOP);
		ASSERT_NE(loop, nullptr);
		EXPECT_TRUE(loop->ChanFlags & CHF_EVICTED);
		Engine.UpdateSounds(0);
		EXPECT_TRUE(loop->ChanFlags & CHF_EVICTED);
		Back.Refuse = false;
		Engine.UpdateSounds(1);
		EXPECT_FALSE(loop->ChanFlags & CHF_EVICTED);
		EXPECT_EQ(Back.Voices.size(), 1u);
		EXPECT_TRUE(Back.Voices.begin()->second.Flags & SSF_LOOP);
	}

	TEST_F(SoundEngineTest, EvictingAllKeepsTheSamplePositionForTheRestart)
	{
		FSoundChannel *loop = Start(&A, 1, Door, CHF_LOOP);
		Back.Position = 777;
		Engine.EvictAllChannels();
		// On eviction StartTime takes the position the back end reports, and CHF_SAMPLE_POS says
		// that it now holds a sample position and not a time. The restart passes that on as
		// SSF_SAMPLE_POS.
		EXPECT_EQ(loop->StartTime, 777u);
		EXPECT_TRUE(loop->ChanFlags & CHF_SAMPLE_POS);
		EXPECT_TRUE(Back.Voices.empty());
		Engine.RestoreEvictedChannels();
		ASSERT_EQ(Back.Voices.size(), 1u);
		EXPECT_TRUE(Back.Voices.begin()->second.Flags & SSF_SAMPLE_POS);
	}

	TEST_F(SoundEngineTest, RelinkingADestroyedSourceFixesOneShotsAndStopsLoops)
	{
		Start(&A, 1, Door);
		Start(&A, 2, Pistol, CHF_LOOP);
		FSoundVector where{5, 6, 7};
		// The null new source means the actor is gone. The door one-shot stays at the given point,
		// while the looping pistol is stopped, so the single channel left must be the door.
		Engine.RelinkSound(SOURCE_Actor, &A, nullptr, &where);
		ASSERT_EQ(Live(), 1);
		FSoundChannel *chan = Engine.GetChannels();
		EXPECT_EQ(chan->SourceType, SOURCE_Unattached);
		EXPECT_EQ(chan->Point, where);
	}

	TEST_F(SoundEngineTest, SoundsOffStartNothing)
	{
		nosfx = true;
		EXPECT_EQ(Start(&A, 1, Door), nullptr);
		nosfx = false;
		nosound = true;
		EXPECT_EQ(Start(&A, 1, Door), nullptr);
		nosound = false;
		// The third way to silence the engine belongs to the engine object and ends with the
		// fixture, so it needs no reset.
		Engine.BlockNewSounds(true);
		EXPECT_EQ(Start(&A, 1, Door), nullptr);
	}

} // namespace
