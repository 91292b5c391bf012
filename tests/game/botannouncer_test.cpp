// The announcer's voice clips: heard everywhere on the voice channel at full volume, at most one
// every five tics, and nothing for a clip the sound engine does not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/bots.h"
#include "framework/console/cvars.h"
#include "game/gameflow.h"
#include "simulation/records/levellocals.h"
#include "gamesoundrecorder.h"
#include "declaredcvars.h"

EXTERN_CVAR(Bool, cl_bbannounce);

TEST(BotAnnouncer, AClipPlaysUnattachedOnTheVoiceChannelAtMostOnceInFiveTics)
{
	testsupport::RegisterDeclaredCVarsOnce();
	FGameSoundRecorder recorder{"VO1.SFX", "VO2.SFX"};
	FLevelLocals *level = G_PrimaryLevel();
	const int oldTime = level->time;
	AnnounceLevelStart(); // forgets the last clip's time
	struct
	{
		int Time;
		const char *Clip;
		bool Heard;
	} cases[] = {
	    {100, "VO1.SFX", true},     {104, "VO2.SFX", false}, {105, "VO2.SFX", true},
	    {200, "NOSUCH.SFX", false}, {202, "VO1.SFX", false}, {205, "VO1.SFX", true},
	};
	for (auto &c : cases)
	{
		recorder.Clear();
		level->time = c.Time;
		PlayAnnouncerVoice(c.Clip);
		const std::vector<FGameSoundRecorder::FStart> starts = recorder.Starts();
		if (c.Heard)
		{
			ASSERT_EQ(starts.size(), 1u) << c.Time;
			EXPECT_EQ(starts[0].Sound, recorder.FindSound(c.Clip)) << c.Time;
			EXPECT_EQ(starts[0].SourceType, SOURCE_None) << c.Time;
			EXPECT_EQ(starts[0].Channel, 2) << c.Time;
			EXPECT_EQ(starts[0].Flags, 0u) << c.Time;
			EXPECT_EQ(starts[0].Volume, 1.f) << c.Time;
			EXPECT_EQ(starts[0].Attenuation, 0.f) << c.Time;
		}
		else
			EXPECT_TRUE(starts.empty()) << c.Time;
	}
	level->time = oldTime;
}
