// A sound back end that plays nothing but keeps the voices it was asked for, and a sound engine
// whose sources are plain points and whose lumps are byte strings, so that the engine's rules can
// be checked without a device.
#pragma once

#include <map>
#include <vector>

#include "framework/sound/soundengine.h"
#include "framework/sound/soundrenderer.h"

struct FakeVoice
{
	int Id;
	FSoundHandle Sound;
	float Volume, Pitch;
	int Flags;
	bool Positioned;
};

class FakeSoundBackEnd : public NullSoundRenderer
{
public:
	bool IsNull() override { return false; }
	FSoundHandle LoadSoundRaw(uint8_t *, int length, int frequency, int, int, int, int) override
	{
		Loaded.push_back({length, frequency});
		return reinterpret_cast<FSoundHandle>(uintptr_t(Loaded.size()));
	}
	unsigned GetMSLength(FSoundHandle) override { return 1000; }
	// As the real back end: a handle of no data has no length.
	unsigned GetSampleLength(FSoundHandle sound) override { return sound != nullptr ? 11025 : 0; }
	FSoundChannel *StartSound(FSoundHandle sound, float volume, float pitch, int flags, FSoundChannel *reuse,
	                          float) override
	{
		return Start(sound, volume, pitch, flags, reuse, false);
	}
	FSoundChannel *StartSound3D(FSoundHandle sound, const FListenerState *, float volume,
	                            const FRolloffSettings *, float, float pitch, int, const FSoundVector &,
	                            const FSoundVector &, int, int flags, FSoundChannel *reuse, float) override
	{
		return Start(sound, volume, pitch, flags, reuse, true);
	}
	void StopChannel(FSoundChannel *chan) override
	{
		if (chan->SysChannel == nullptr) return;
		int id = int(reinterpret_cast<uintptr_t>(chan->SysChannel));
		TheSoundEngine->ChannelEnded(chan);
		Voices.erase(id);
		chan->SysChannel = nullptr;
		if (!(chan->ChanFlags & CHF_EVICTED)) TheSoundEngine->ReturnChannel(chan);
	}
	unsigned GetPosition(FSoundChannel *) override { return Position; }

	FSoundChannel *Start(FSoundHandle sound, float volume, float pitch, int flags, FSoundChannel *reuse,
	                     bool positioned)
	{
		if (Refuse) return nullptr;
		int id = NextVoice++;
		Voices[id] = {id, sound, volume, pitch, flags, positioned};
		void *sys = reinterpret_cast<void *>(uintptr_t(id));
		if (reuse != nullptr)
		{
			reuse->SysChannel = sys;
			return reuse;
		}
		return TheSoundEngine->GetChannel(sys);
	}

	std::map<int, FakeVoice> Voices;
	std::vector<std::pair<int, int>> Loaded;
	int NextVoice = 1;
	bool Refuse = false;
	unsigned Position = 0;
};

// A source is a point; its address is its identity.
struct FakeSource
{
	FSoundVector Pos;
};

class FakeSoundEngine : public SoundEngine
{
public:
	void CalcPosVel(int type, const void *source, const FSoundVector *pt, int, int, int, FSoundVector *pos,
	                FSoundVector *vel, FSoundChannel *) override
	{
		*vel = {};
		if (type == SOURCE_Unattached && pt != nullptr)
			*pos = *pt;
		else if (type == SOURCE_Actor && source != nullptr)
			*pos = static_cast<const FakeSource *>(source)->Pos;
		else
			*pos = Listener.Position;
	}
	TDynArray<uint8_t> ReadSound(int lump) override
	{
		Reads++;
		TDynArray<uint8_t> out;
		for (uint8_t b : Lumps[lump])
			out.Push(b);
		return out;
	}
	std::map<int, std::vector<uint8_t>> Lumps;
	int Reads = 0;
};

// A Doom-format sound of `count` samples at `rate`.
inline std::vector<uint8_t> DoomSound(int rate, int count, uint8_t value = 0x90)
{
	std::vector<uint8_t> v(size_t(count) + 8, value);
	const uint8_t header[8] = {3, 0, uint8_t(rate), uint8_t(rate >> 8), uint8_t(count), uint8_t(count >> 8),
	                           0, 0};
	for (int i = 0; i < 8; i++)
		v[size_t(i)] = header[i];
	return v;
}
