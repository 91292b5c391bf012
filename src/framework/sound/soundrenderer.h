// SoundRenderer: the seam between the sound engine and a sound output library, with the null
// back end that answers every call without sound, the choice of a back end at start-up
// (I_InitSound) and the Creative Voice File decoder the engine uses for VOC data. The OpenAL
// implementation is oalsound/oalsoundrenderer.h.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/sound/soundtypes.h"
#include "framework/utility/fstring.h"

// An encoded sound decoded whole, as a back end buffers it: unsigned 8-bit or signed 16-bit
// frames of one or two channels, and the loop points in frames when it loops.
struct FDecodedSound
{
	std::vector<uint8_t> Samples;
	int Rate = 0;
	int Channels = 0;
	int Bits = 0;
	bool HasLoop = false;
	int LoopStart = 0;
	int LoopEnd = 0;
};

// Decodes an encoded sound file through the music library's decoders. Loop points are given in
// frames; a negative start asks the file's own loop tags, and with none the whole sound is the
// loop. False when nothing decodes or the format is not one of the four buffered ones.
bool S_DecodeSound(const uint8_t *data, int length, int loopStart, int loopEnd, FDecodedSound &out);

// How far a stream has played, in sample frames, and how long the output takes to sound what it
// has played (nanoseconds; 0 where the back end cannot tell).
struct SoundStreamPosition
{
	uint64_t samplesplayed = 0;
	uint64_t latency = 0;
};

// A streamed voice fed by a fill callback (music, movie audio). The music player makes them.
class SoundStream
{
public:
	virtual ~SoundStream() = default;
	virtual bool Play(bool looping, float volume) = 0;
	virtual void Stop() = 0;
	virtual void SetVolume(float volume) = 0;
	virtual bool SetPaused(bool paused) = 0;
	virtual bool IsEnded() = 0;
	virtual SoundStreamPosition GetPlayPosition() = 0;
	virtual FString GetStats() { return "No stream stats available."; }
};

// Fills `length` bytes of the stream's buffer; false ends the stream.
using SoundStreamCallback = bool (*)(SoundStream *stream, void *buffer, int length, void *userdata);

class SoundRenderer
{
public:
	virtual ~SoundRenderer() = default;

	virtual bool IsNull() { return false; }
	virtual void SetSfxVolume(float volume) = 0;
	virtual void SetMusicVolume(float volume) = 0;
	// Decodes an encoded sound file; loop points in samples, -1 none. Null when it cannot.
	virtual FSoundHandle LoadSound(uint8_t *data, int length, int loopStart, int loopEnd) = 0;
	// PCM: unsigned 8-bit (or -8 for signed 8-bit, converted in place) or signed 16-bit.
	virtual FSoundHandle LoadSoundRaw(uint8_t *data, int length, int frequency, int channels, int bits,
	                                  int loopStart, int loopEnd) = 0;
	virtual void UnloadSound(FSoundHandle sound) = 0;
	virtual unsigned GetMSLength(FSoundHandle sound) = 0;
	virtual unsigned GetSampleLength(FSoundHandle sound) = 0;
	virtual float GetOutputRate() = 0;
	virtual SoundStream *CreateStream(SoundStreamCallback callback, int bufferBytes, int flags,
	                                  int sampleRate, void *userdata) = 0;
	// With no record handed in the back end takes one from the engine's GetChannel; a record
	// handed in is a restart (its StartTime says where to resume).
	virtual FSoundChannel *StartSound(FSoundHandle sound, float volume, float pitch, int startFlags,
	                                  FSoundChannel *reuse, float startTime) = 0;
	virtual FSoundChannel *StartSound3D(FSoundHandle sound, const FListenerState *listener, float volume,
	                                    const FRolloffSettings *rolloff, float distanceScale, float pitch,
	                                    int priority, const FSoundVector &pos, const FSoundVector &vel,
	                                    int channel, int startFlags, FSoundChannel *reuse,
	                                    float startTime) = 0;
	// Reports the channel to the engine's ChannelEnded while the voice still exists, releases the
	// voice, and returns the record unless it is now evicted.
	virtual void StopChannel(FSoundChannel *chan) = 0;
	virtual void ChannelVolume(FSoundChannel *chan, float volume) = 0;
	virtual void ChannelPitch(FSoundChannel *chan, float pitch) = 0;
	virtual void MarkStartTime(FSoundChannel *chan, float startTime) = 0;
	virtual unsigned GetPosition(FSoundChannel *chan) = 0;
	virtual float GetAudibility(FSoundChannel *chan) = 0;
	virtual void Sync(bool sync) = 0;
	virtual void SetSfxPaused(bool paused, int reason) = 0;
	// 0 active, 1 inactive and paused, 2 inactive and muted.
	virtual void SetInactive(int state) = 0;
	virtual void UpdateSoundParams3D(const FListenerState *listener, FSoundChannel *chan, bool areaSound,
	                                 const FSoundVector &pos, const FSoundVector &vel) = 0;
	virtual void UpdateListener(const FListenerState *listener) = 0;
	virtual void UpdateSounds() = 0;
	virtual bool IsValid() = 0;
	virtual void PrintStatus() = 0;
	virtual void PrintDriversList() = 0;
	virtual FString GatherStats() { return "No stats for this sound renderer."; }
	virtual void DrawWaveDebug(int /*mode*/) {}

	FSoundHandle LoadSoundVoc(const uint8_t *data, int length);
	static const char *GetSampleTypeName(int type);
	static const char *GetChannelConfigName(int config);
};

class NullSoundRenderer : public SoundRenderer
{
public:
	bool IsNull() override { return true; }
	void SetSfxVolume(float) override {}
	void SetMusicVolume(float) override {}
	FSoundHandle LoadSound(uint8_t *, int, int, int) override { return nullptr; }
	FSoundHandle LoadSoundRaw(uint8_t *, int, int, int, int, int, int) override { return nullptr; }
	void UnloadSound(FSoundHandle) override {}
	unsigned GetMSLength(FSoundHandle) override { return 250; }
	unsigned GetSampleLength(FSoundHandle) override { return 0; }
	float GetOutputRate() override { return 11025; }
	SoundStream *CreateStream(SoundStreamCallback, int, int, int, void *) override { return nullptr; }
	FSoundChannel *StartSound(FSoundHandle, float, float, int, FSoundChannel *, float) override
	{
		return nullptr;
	}
	FSoundChannel *StartSound3D(FSoundHandle, const FListenerState *, float, const FRolloffSettings *, float,
	                            float, int, const FSoundVector &, const FSoundVector &, int, int,
	                            FSoundChannel *, float) override
	{
		return nullptr;
	}
	void StopChannel(FSoundChannel *) override {}
	void ChannelVolume(FSoundChannel *, float) override {}
	void ChannelPitch(FSoundChannel *, float) override {}
	void MarkStartTime(FSoundChannel *, float) override {}
	unsigned GetPosition(FSoundChannel *) override { return 0; }
	float GetAudibility(FSoundChannel *) override { return 0; }
	void Sync(bool) override {}
	void SetSfxPaused(bool, int) override {}
	void SetInactive(int) override {}
	void UpdateSoundParams3D(const FListenerState *, FSoundChannel *, bool, const FSoundVector &,
	                         const FSoundVector &) override
	{
	}
	void UpdateListener(const FListenerState *) override {}
	void UpdateSounds() override {}
	bool IsValid() override { return true; }
	void PrintStatus() override;
	void PrintDriversList() override;
	FString GatherStats() override { return "Null sound module has no stats."; }
};

// The back end in use; null before start-up and after shutdown.
extern SoundRenderer *SoundBackEnd;
// Set from -nosound and -nosfx by I_InitSound; every start is refused while either is set.
extern bool nosound;
extern bool nosfx;

// Makes the back end that the command line and snd_backend ask for; the null one when OpenAL
// is missing or its device cannot open.
void I_InitSound();
void I_CloseSound();
