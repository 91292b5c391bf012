// The announcer's voice clips: heard everywhere on the voice channel at full volume, at most one
// every five tics, and nothing for a clip the sound engine does not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/bots.h"
#include "framework/console/cvars.h"
#include "game/gameflow.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/services/soundservice.h"
#include "declaredcvars.h"

EXTERN_CVAR(Bool, cl_bbannounce);

namespace
{
	struct FClipRecorder : FNullSoundService
	{
		std::vector<std::string> Known = {"VO1.SFX", "VO2.SFX"};
		std::vector<std::string> Started;
		int FindSound(const char *name) override
		{
			for (size_t i = 0; i < Known.size(); i++)
				if (Known[i] == name) return int(i) + 1;
			return 0;
		}
		const char *SoundName(int id) override
		{
			return id >= 1 && size_t(id) <= Known.size() ? Known[size_t(id) - 1].c_str() : nullptr;
		}
		void StartUnattachedSound(const char *sound, int channel, int flags, double volume,
		                          double attenuation) override
		{
			Started.push_back(std::string(sound) + " " + std::to_string(channel) + " " +
			                  std::to_string(flags) + " " + std::to_string(volume) + " " +
			                  std::to_string(attenuation));
		}
	};
} // namespace

TEST(BotAnnouncer, AClipPlaysUnattachedOnTheVoiceChannelAtMostOnceInFiveTics)
{
	testsupport::RegisterDeclaredCVarsOnce();
	FClipRecorder recorder;
	SoundService.Install(&recorder);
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
		recorder.Started.clear();
		level->time = c.Time;
		PlayAnnouncerVoice(c.Clip);
		if (c.Heard)
			EXPECT_EQ(recorder.Started,
			          std::vector<std::string>{std::string(c.Clip) + " 2 0 1.000000 0.000000"})
			    << c.Time;
		else
			EXPECT_TRUE(recorder.Started.empty()) << c.Time;
	}
	level->time = oldTime;
	SoundService.Install(nullptr);
}
