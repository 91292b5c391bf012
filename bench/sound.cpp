// The sound engine over OpenAL Soft's wave writer into /dev/null (48 kHz stereo, linear
// resampler, reverb on): looping positional voices on a circle round a listener that turns 1° a
// call, the frame update's cost per call, and the share of one core the mixer thread takes while
// the game's 35 updates a second run.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "framework/sound/reverbs.h"
#include "framework/sound/soundengine.h"
#include "framework/sound/soundrenderer.h"
#include "framework/console/cvars.h"
#include "framework/utility/printf.h"

namespace
{
	// Sources are fixed points: the circle's voices need nothing of a game.
	class FBenchSoundEngine : public SoundEngine
	{
	public:
		void CalcPosVel(int, const void *, const FSoundVector *pt, int, int, int, FSoundVector *pos,
		                FSoundVector *vel, FSoundChannel *) override
		{
			*pos = pt != nullptr ? *pt : FSoundVector{};
			*vel = {};
		}
		TDynArray<uint8_t> ReadSound(int) override { return {}; }
	};

	int Silent(int, const char *text)
	{
		return int(strlen(text));
	}

	// The engine and back end once per process; false when OpenAL did not open.
	bool EnsureSound()
	{
		static int ready = 0;
		if (ready != 0) return ready > 0;
		ready = -1;
		const std::filesystem::path conf = std::filesystem::temp_directory_path() /
		                                   ("tarvex_soundbench_" + std::to_string(long(getpid())) + ".conf");
		std::ofstream(conf) << "[general]\nchannels=stereo\nfrequency=48000\nsample-type=int16\n"
		                       "resampler=linear\nperiod_size=1024\nsources=256\n[wave]\nfile=/dev/null\n";
		setenv("ALSOFT_DRIVERS", "wave", 1);
		setenv("ALSOFT_CONF", conf.string().c_str(), 1);
		if (FindConsoleVariable("snd_channels") == nullptr) RegisterDeclaredCVars();
		if (FBaseCVar *channels = FindConsoleVariable("snd_channels")) channels->SetValue("256");
		PrintStringFunc old = SetPrintStringHook(Silent);
		TheSoundEngine = new FBenchSoundEngine;
		I_InitSound();
		TheSoundEngine->Init({});
		// Id 0 is "no sound": the tone must not land there, or the first circle would start nothing.
		TheSoundEngine->AddSoundLump("{ no sound }", -1, 0);
		SetPrintStringHook(old);
		if (SoundBackEnd == nullptr || SoundBackEnd->IsNull()) return false;
		FRolloffSettings &rolloff = TheSoundEngine->GetDefaultRolloff();
		rolloff.RolloffType = ROLLOFF_Linear;
		rolloff.MinDistance = 200;
		rolloff.MaxDistance = 1200;
		ready = 1;
		// The back end's mixer thread must end before the process unloads its libraries: left
		// running at exit, it sometimes ran on into unloaded code.
		std::atexit([] { I_CloseSound(); });
		return true;
	}

	// A looping 441 Hz tone at 22050 Hz, its data handed to the back end directly.
	int ToneSound()
	{
		static int id = 0;
		if (id != 0) return id;
		id = TheSoundEngine->AddSoundLump("bench/tone", 0, 0);
		// Every voice of the circle plays: no near limit.
		TheSoundEngine->GetSfx(id)->NearLimit = 0;
		std::vector<uint8_t> tone(22050);
		for (size_t i = 0; i < tone.size(); i++)
			tone[i] = uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * 441 * double(i) / 22050.0)));
		TheSoundEngine->GetSfx(id)->Data =
		    SoundBackEnd->LoadSoundRaw(tone.data(), int(tone.size()), 22050, 1, 8, 0, -1);
		return id;
	}

	void StartCircle(int voices, std::vector<FSoundVector> &points)
	{
		const int id = ToneSound();
		points.resize(size_t(voices));
		for (int i = 0; i < voices; i++)
		{
			const double a = 2 * M_PI * i / voices;
			points[size_t(i)] = {float(300 * std::cos(a)), 0.f, float(300 * std::sin(a))};
			TheSoundEngine->StartSound(SOURCE_Unattached, nullptr, &points[size_t(i)], 1, CHF_LOOP, id, 1.f,
			                           1.f);
		}
		FListenerState &listener = TheSoundEngine->GetListener();
		listener = FListenerState{};
		listener.Valid = true;
		// A hangar's reverb keeps the EFX slot busy.
		listener.Environment = S_FindEnvironmentByName("Hangar");
	}

	int PlayingVoices()
	{
		int n = 0;
		for (FSoundChannel *chan = TheSoundEngine->GetChannels(); chan != nullptr; chan = chan->Next)
			if (!(chan->ChanFlags & (CHF_EVICTED | CHF_VIRTUAL))) n++;
		return n;
	}

	// The CPU seconds every thread of the process but the calling one has used.
	double OtherThreadsCpu()
	{
		const long self = long(gettid());
		const double tick = double(sysconf(_SC_CLK_TCK));
		double total = 0;
		DIR *dir = opendir("/proc/self/task");
		if (dir == nullptr) return 0;
		while (dirent *entry = readdir(dir))
		{
			if (entry->d_name[0] == '.' || atol(entry->d_name) == self) continue;
			std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
			std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
			size_t close = text.rfind(')');
			if (close == std::string::npos) continue;
			std::istringstream fields(text.substr(close + 2));
			std::string field;
			unsigned long utime = 0, stime = 0;
			for (int i = 3; i <= 15 && fields >> field; i++)
			{
				if (i == 14) utime = std::stoul(field);
				if (i == 15) stime = std::stoul(field);
			}
			total += double(utime + stime) / tick;
		}
		closedir(dir);
		return total;
	}

	// The frame update with `voices` loops playing while the listener turns.
	void BM_UpdateSoundsCircle(benchmark::State &state)
	{
		if (!EnsureSound())
		{
			state.SkipWithError("OpenAL Soft's wave writer did not open");
			return;
		}
		std::vector<FSoundVector> points;
		StartCircle(int(state.range(0)), points);
		FListenerState &listener = TheSoundEngine->GetListener();
		int time = 0;
		for (auto _ : state)
		{
			listener.Angle = float(std::fmod(time, 360.0) * M_PI / 180);
			TheSoundEngine->UpdateSounds(time++);
		}
		state.counters["voices"] = PlayingVoices();
		TheSoundEngine->StopAllChannels();
	}

	// Ten seconds of the game's pace: the mixer's CPU over the wall time, in percent.
	void BM_MixerShareAt35Hz(benchmark::State &state)
	{
		if (!EnsureSound())
		{
			state.SkipWithError("OpenAL Soft's wave writer did not open");
			return;
		}
		std::vector<FSoundVector> points;
		StartCircle(int(state.range(0)), points);
		FListenerState &listener = TheSoundEngine->GetListener();
		double share = 0;
		for (auto _ : state)
		{
			const double cpu0 = OtherThreadsCpu();
			const auto wall0 = std::chrono::steady_clock::now();
			for (int tic = 0; tic < 350; tic++)
			{
				listener.Angle = float(std::fmod(tic, 360.0) * M_PI / 180);
				TheSoundEngine->UpdateSounds(tic);
				std::this_thread::sleep_until(wall0 +
				                              std::chrono::microseconds(int64_t(tic + 1) * 1000000 / 35));
			}
			const double wall =
			    std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
			share = 100 * (OtherThreadsCpu() - cpu0) / wall;
		}
		state.counters["mixer_cpu_pct"] = share;
		state.counters["voices"] = PlayingVoices();
		TheSoundEngine->StopAllChannels();
	}

	// The engine and back end coming up, without definitions (the game's share is SNDINFO's).
	void BM_SoundInitAndClose(benchmark::State &state)
	{
		if (!EnsureSound())
		{
			state.SkipWithError("OpenAL Soft's wave writer did not open");
			return;
		}
		PrintStringFunc old = SetPrintStringHook(Silent);
		for (auto _ : state)
		{
			I_CloseSound();
			I_InitSound();
		}
		SetPrintStringHook(old);
		TheSoundEngine->GetSfx(ToneSound())->Data = nullptr;
	}
} // namespace

BENCHMARK(BM_UpdateSoundsCircle)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerShareAt35Hz)->Arg(32)->Arg(128)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SoundInitAndClose)->Unit(benchmark::kMillisecond)->Iterations(5);
