// OpenALSoundRenderer: the sound back end over OpenAL, loaded at run time. Each effect voice is
// one OpenAL source from a pool made at start-up; sound data becomes OpenAL buffers; the EFX
// extension gives the reverb slot and the low-pass filters of the underwater treatment.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "framework/sound/soundrenderer.h"
#include "framework/utility/dynarray.h"

// Loads the OpenAL library once ("$PROGDIR/libopenal.so.1", then "libopenal.so.1") with every
// core entry point; later calls answer the first attempt's result.
bool LoadOpenALModule();
// The sound menus' lists, "Default" first: the OpenAL output devices, and the resamplers of
// the current OpenAL context (only "Default" without one or without the resampler extension).
void S_AddOpenALDeviceOptions(TDynArray<FString> &names);
void S_AddOpenALResamplerOptions(TDynArray<FString> &names);

class OpenALSoundStream;

class OpenALSoundRenderer : public SoundRenderer
{
public:
	OpenALSoundRenderer();
	~OpenALSoundRenderer() override;

	void SetSfxVolume(float volume) override;
	void SetMusicVolume(float volume) override;
	FSoundHandle LoadSound(uint8_t *data, int length, int loopStart, int loopEnd) override;
	FSoundHandle LoadSoundRaw(uint8_t *data, int length, int frequency, int channels, int bits, int loopStart,
	                          int loopEnd) override;
	void UnloadSound(FSoundHandle sound) override;
	unsigned GetMSLength(FSoundHandle sound) override;
	unsigned GetSampleLength(FSoundHandle sound) override;
	float GetOutputRate() override;
	SoundStream *CreateStream(SoundStreamCallback callback, int bufferBytes, int flags, int sampleRate,
	                          void *userdata) override;
	FSoundChannel *StartSound(FSoundHandle sound, float volume, float pitch, int startFlags,
	                          FSoundChannel *reuse, float startTime) override;
	FSoundChannel *StartSound3D(FSoundHandle sound, const FListenerState *listener, float volume,
	                            const FRolloffSettings *rolloff, float distanceScale, float pitch,
	                            int priority, const FSoundVector &pos, const FSoundVector &vel, int channel,
	                            int startFlags, FSoundChannel *reuse, float startTime) override;
	void StopChannel(FSoundChannel *chan) override;
	void ChannelVolume(FSoundChannel *chan, float volume) override;
	void ChannelPitch(FSoundChannel *chan, float pitch) override;
	void MarkStartTime(FSoundChannel *chan, float startTime) override;
	unsigned GetPosition(FSoundChannel *chan) override;
	float GetAudibility(FSoundChannel *chan) override;
	void Sync(bool sync) override;
	void SetSfxPaused(bool paused, int reason) override;
	void SetInactive(int state) override;
	void UpdateSoundParams3D(const FListenerState *listener, FSoundChannel *chan, bool areaSound,
	                         const FSoundVector &pos, const FSoundVector &vel) override;
	void UpdateListener(const FListenerState *listener) override;
	void UpdateSounds() override;
	bool IsValid() override { return Device != nullptr; }
	void PrintStatus() override;
	void PrintDriversList() override;
	FString GatherStats() override;

	// For the option lists of the sound menus and the tests: the sources made at start-up.
	unsigned NumSources() const { return Sources.Size(); }

private:
	friend class OpenALSoundStream;
	struct Impl;
	void PurgeStoppedSources();
	FSoundChannel *FindLowestChannel();
	bool TakeSource(uint32_t &source);
	void SetupFilters(uint32_t source, int startFlags);
	void ApplyStartOffset(uint32_t source, FSoundHandle sound, int startFlags, FSoundChannel *reuse,
	                      float startTime);
	bool PlayOnSource(uint32_t source, FSoundHandle sound, int startFlags);
	void Deactivate();
	void LoadReverb(const FReverbEnvironment *env);

	bool ExtEFX = false, ExtDisconnect = false, ExtHRTF = false, ExtPauseDevice = false,
	     ExtOutputLimiter = false;
	bool ExtSourceDistanceModel = false, ExtSourceRadius = false, ExtDeferredUpdates = false,
	     ExtLoopPoints = false;
	bool ExtSourceLatency = false, ExtSourceResampler = false, ExtSourceSpatialize = false;

	void *Device = nullptr;
	void *Context = nullptr;
	TDynArray<uint32_t> Sources;
	float SfxVolume = 1.f;
	float MusicVolume = 1.f;
	uint32_t SFXPaused = 0;
	TDynArray<uint32_t> FreeSfx;
	TDynArray<uint32_t> PausableSfx;
	TDynArray<uint32_t> ReverbSfx;
	TDynArray<uint32_t> SfxGroup;
	const FReverbEnvironment *PrevEnvironment = nullptr;
	uint32_t EnvSlot = 0;
	uint32_t EnvFilters[2] = {0, 0};
	std::map<uint16_t, uint32_t> EnvEffects;
	bool WasInWater = false;
	// What the frame update last sent each positioned source: a source whose position, velocity
	// and emulated rolloff did not change is not sent again (a turning listener moves no source).
	struct FSentParams
	{
		float Position[3], Velocity[3], ReferenceDistance;
		bool Relative;
		bool operator==(const FSentParams &) const = default;
	};
	std::map<uint32_t, FSentParams> SentParams;

	// The stream thread refills every playing stream's queue; it starts with the first stream
	// and ends with the renderer. StreamLock guards Streams and each stream's queue handling.
	void StreamThreadMain();
	void StopStreamThread();
	void SetStreamGains();
	std::thread StreamThread;
	std::mutex StreamLock;
	std::condition_variable StreamWake;
	std::atomic<bool> StreamQuit{false};
	TDynArray<OpenALSoundStream *> Streams;
};

// The environment the reverb editor's test switch forces on the listener; null for none.
extern const FReverbEnvironment *ForcedEnvironment;
