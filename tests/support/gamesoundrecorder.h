// The game's own sound engine over a back end that plays nothing, for the tests of the code that
// starts sounds: the sounds a test names exist (each on a short silent sample, or one as long as
// the test asks), and every voice the engine started is read back with its channel's fields. The
// engine's own rules (silent sectors, other levels, the no-repeat and local flags, one sound per
// channel of a source) apply as they do in play.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "fakesoundbackend.h"
#include "framework/console/cvars.h"
#include "simulation/gamesound/doomsoundengine.h"

class FGameSoundRecorder : public DoomSoundEngine
{
public:
	// What a started voice was asked for: the channel's fields once the engine filled them.
	struct FStart
	{
		int SourceType;
		const void *Source;
		int Channel;
		uint32_t Flags; // the caller's start flags (the engine's own bookkeeping bits left out)
		int Sound;      // the id asked for, before aliases and player sounds resolve
		int PlayedSound;
		float Volume, Attenuation, Pitch;
		float Offset = 0; // seconds into the sound where the back end was asked to start it
	};

	// No sounds yet: Define adds them.
	FGameSoundRecorder() { Open(); }
	// The named sounds get ids 1, 2, ... in order.
	explicit FGameSoundRecorder(std::initializer_list<const char *> names)
	{
		Open();
		for (const char *name : names)
			Define(name);
	}
	explicit FGameSoundRecorder(const std::vector<std::string> &names)
	{
		Open();
		for (const std::string &name : names)
			Define(name.c_str());
	}
	// Sounds "sound1" to "soundN", for tests that pass ids.
	explicit FGameSoundRecorder(int count)
	{
		Open();
		for (int i = 1; i <= count; i++)
			Define(("sound" + std::to_string(i)).c_str());
	}
	~FGameSoundRecorder() override
	{
		StopAllChannels();
		TheSoundEngine = SavedEngine;
		SoundBackEnd = SavedBackEnd;
		nosound = SavedNoSound;
		nosfx = SavedNoSfx;
	}

	// Another sound, lasting `milliseconds` (a sample at 1000 Hz), with its id.
	int Define(const char *name, int milliseconds = 10)
	{
		const int lump = int(Lengths.size()) + 1;
		Lengths[lump] = milliseconds;
		const int id = AddSoundLump(name, lump, 0);
		HashSounds();
		return id;
	}

	// The game's engine lets go of an actor's channel before the back end hears of the stop.
	void StopChannel(FSoundChannel *chan) override
	{
		Back.Forget(chan);
		DoomSoundEngine::StopChannel(chan);
	}

	TDynArray<uint8_t> ReadSound(int lump) override
	{
		TDynArray<uint8_t> out;
		auto it = Lengths.find(lump);
		if (it == Lengths.end()) return out;
		const int count = it->second;
		out.Resize(unsigned(count + 8));
		std::fill(out.Data(), out.Data() + out.Size(), uint8_t(0x80));
		const uint8_t header[8] = {
		    3, 0, 0xe8, 0x03, uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), 0};
		std::copy(header, header + 8, out.Data());
		return out;
	}

	// The channels the source plays on now, lowest first.
	std::vector<int> PlayingChannels(const void *source)
	{
		std::vector<int> out;
		for (FSoundChannel *chan = GetChannels(); chan != nullptr; chan = chan->Next)
			if (chan->Source == source && !(chan->ChanFlags & CHF_EVICTED)) out.push_back(chan->EntChannel);
		std::sort(out.begin(), out.end());
		return out;
	}

	// Every voice started so far, oldest first; Clear forgets them (the voices play on).
	std::vector<FStart> Starts()
	{
		for (size_t i = 0; i < Back.Live.size(); i++)
			Keep(Back.Live[i].second, Back.Live[i].first);
		return Records;
	}
	void Clear()
	{
		Starts();
		Records.clear();
		Back.Live.clear();
	}

	// A back end whose voices last as long as their samples, and which notes each channel it
	// starts, for its fields to be read once the engine filled them (before a stop recycles it).
	class FBackEnd : public FakeSoundBackEnd
	{
	public:
		FSoundHandle LoadSoundRaw(uint8_t *data, int length, int frequency, int channels, int bits,
		                          int loopstart, int loopend) override
		{
			FSoundHandle handle =
			    FakeSoundBackEnd::LoadSoundRaw(data, length, frequency, channels, bits, loopstart, loopend);
			Milliseconds.push_back(frequency > 0 ? unsigned(int64_t(length) * 1000 / frequency) : 0);
			return handle;
		}
		unsigned GetMSLength(FSoundHandle sound) override
		{
			const size_t index = size_t(reinterpret_cast<uintptr_t>(sound));
			return index >= 1 && index <= Milliseconds.size() ? Milliseconds[index - 1] : 0;
		}
		FSoundChannel *StartSound(FSoundHandle sound, float volume, float pitch, int flags,
		                          FSoundChannel *reuse, float offset) override
		{
			return Note(FakeSoundBackEnd::StartSound(sound, volume, pitch, flags, reuse, offset), offset);
		}
		FSoundChannel *StartSound3D(FSoundHandle sound, const FListenerState *listener, float volume,
		                            const FRolloffSettings *rolloff, float distscale, float pitch,
		                            int priority, const FSoundVector &pos, const FSoundVector &vel,
		                            int channum, int flags, FSoundChannel *reuse, float offset) override
		{
			return Note(FakeSoundBackEnd::StartSound3D(sound, listener, volume, rolloff, distscale, pitch,
			                                           priority, pos, vel, channum, flags, reuse, offset),
			            offset);
		}
		void StopChannel(FSoundChannel *chan) override
		{
			Forget(chan);
			FakeSoundBackEnd::StopChannel(chan);
		}
		// Keeps the fields of a channel that stops, before the engine clears or reuses it.
		void Forget(FSoundChannel *chan)
		{
			for (size_t i = 0; i < Live.size(); i++)
			{
				if (Live[i].first != chan) continue;
				Recorder->Keep(Live[i].second, chan);
				Live.erase(Live.begin() + std::ptrdiff_t(i));
				return;
			}
		}
		FSoundChannel *Note(FSoundChannel *chan, float offset)
		{
			if (chan == nullptr) return chan;
			Live.push_back({chan, Recorder->Records.size()});
			Recorder->Records.push_back({});
			Recorder->Records.back().Offset = offset;
			return chan;
		}

		// The pauses and resumes of every effect, in order ("paused;", "resumed;").
		void SetSfxPaused(bool paused, int) override { SfxPauses += paused ? "paused;" : "resumed;"; }

		FGameSoundRecorder *Recorder = nullptr;
		std::string SfxPauses;
		std::vector<unsigned> Milliseconds;
		std::vector<std::pair<FSoundChannel *, size_t>> Live;
	};
	FBackEnd Back;

private:
	void Open()
	{
		if (FindConsoleVariable("snd_enabled") == nullptr) RegisterDeclaredCVars();
		SavedEngine = TheSoundEngine;
		SavedBackEnd = SoundBackEnd;
		SavedNoSound = nosound;
		SavedNoSfx = nosfx;
		nosound = nosfx = false;
		TheSoundEngine = this;
		SoundBackEnd = &Back;
		Back.Recorder = this;
		AddSoundLump("{ no sound }", -1, 0);
	}
	// The channel's fields now, beside the start offset noted when it started.
	void Keep(size_t record, const FSoundChannel *chan)
	{
		const float offset = Records[record].Offset;
		Records[record] = Snapshot(chan);
		Records[record].Offset = offset;
	}
	static FStart Snapshot(const FSoundChannel *chan)
	{
		// A voice heard everywhere is put at the listener's height by the engine itself.
		const uint32_t own = CHF_3D | CHF_NEW | CHF_EVICTED | CHF_FORGET | CHF_OVERLAP |
		                     ((chan->ChanFlags & CHF_3D) ? 0u : uint32_t(CHF_LISTENER_HEIGHT));
		return {chan->SourceType, chan->Source,
		        chan->EntChannel, chan->ChanFlags & ~own,
		        chan->OrgId,      chan->SoundId,
		        chan->Volume,     chan->DistanceScale,
		        chan->Pitch,      0.f};
	}

	std::map<int, int> Lengths;
	std::vector<FStart> Records;
	SoundEngine *SavedEngine;
	SoundRenderer *SavedBackEnd;
	bool SavedNoSound, SavedNoSfx;
};
