// SoundEngine: the generic half of the sound system. It owns the sound table, the channel
// records and the listener, turns a request to play a sound from a source into a voice of the
// back end (soundrenderer.h), and keeps channels alive across evictions, back-end resets and
// savegame loads. Where sounds come from and how lumps are read belong to the game's subclass.
#pragma once

#include <unordered_map>

#include "framework/sound/soundtypes.h"

class SoundRenderer;

class SoundEngine
{
public:
	SoundEngine() = default;
	virtual ~SoundEngine();
	SoundEngine(const SoundEngine &) = delete;
	SoundEngine &operator=(const SoundEngine &) = delete;

	// ---- the virtual operations the game overrides ----
	// The position and velocity (sound space) of a source; chan is null for a start.
	virtual void CalcPosVel(int type, const void *source, const FSoundVector *pt, int channel, int chanflags,
	                        int soundid, FSoundVector *pos, FSoundVector *vel, FSoundChannel *chan) = 0;
	// False refuses a start or skips a frame's update. Only consulted when HasValidatePosVel.
	virtual bool ValidatePosVel(int /*sourcetype*/, const void * /*source*/, const FSoundVector & /*pos*/,
	                            const FSoundVector & /*vel*/)
	{
		return true;
	}
	virtual TDynArray<uint8_t> ReadSound(int lumpnum) = 0;
	// True when the near limit is reached.
	virtual bool CheckSoundLimit(FSoundInfo *sfx, const FSoundVector &pos, int nearLimit, float limitRange,
	                             int sourcetype, const void *actor, int channel, float attenuation);
	virtual int ResolveSound(const void *source, int sourcetype, int soundid, float &attenuation);
	virtual void StopChannel(FSoundChannel *chan);
	virtual void CacheSound(FSoundInfo *sfx);
	virtual float GetRolloff(const FRolloffSettings *rolloff, float distance);
	virtual void ChannelEnded(FSoundChannel *chan);
	virtual void ReturnChannel(FSoundChannel *chan);
	virtual int AddSoundLump(const char *logicalname, int lump, int pitchmask, int resid = -1,
	                         int nearlimit = 4);

	// ---- the table ----
	int FindSound(const char *name) const;
	int FindSoundNoHash(const char *name) const;
	int FindSoundByResID(int resid) const;
	int FindSoundByResIDNoHash(int resid) const;
	int FindSoundByLump(int lump) const;
	int FindSoundTentative(const char *name, int nearlimit = 4);
	void HashSounds();
	void AddChoiceList(int owner, TDynArray<int32_t> &&choices);
	void UnloadAllSounds();
	bool IsValidSoundId(int id) const { return id > 0 && unsigned(id) < SoundTable.Size(); }
	FSoundInfo *GetSfx(int id) { return unsigned(id) < SoundTable.Size() ? &SoundTable[id] : nullptr; }
	const char *GetSoundName(int id) const
	{
		return unsigned(id) < SoundTable.Size() ? SoundTable[id].Name.GetChars() : "";
	}
	unsigned GetNumSounds() const { return SoundTable.Size(); }
	TDynArray<FSoundInfo> &GetSounds() { return SoundTable; }
	TDynArray<FSoundChoiceList> &GetChoiceLists() { return ChoiceLists; }
	FRolloffSettings &GetDefaultRolloff() { return DefaultRolloff; }

	// ---- loading ----
	FSoundInfo *LoadSound(FSoundInfo *sfx);
	void MarkUsed(int id);
	void CacheMarkedSounds();
	void UnloadSound(FSoundInfo *sfx);
	void UnloadAllSoundData();
	unsigned GetSoundLength(int id);

	// ---- playing ----
	// A pitch <= 0 takes the sound's own; startTime in seconds.
	FSoundChannel *StartSound(int sourcetype, const void *source, const FSoundVector *pt, int channel,
	                          uint32_t flags, int soundid, float volume, float attenuation,
	                          const FRolloffSettings *rolloffOverride = nullptr, float pitch = 0.f,
	                          float startTime = 0.f);
	void StopSound(int sourcetype, const void *source, int channel, int soundid);
	void StopSourceSounds(int sourcetype, const void *source, int chanmin, int chanmax);
	void StopUnattachedSound(int channel, int soundid);
	void StopSoundID(int soundid);
	void StopAllChannels();
	void RelinkSound(int sourcetype, const void *from, const void *to, const FSoundVector *optpos);
	void ChangeSoundVolume(int sourcetype, const void *source, int channel, double volume);
	void ChangeSoundPitch(int sourcetype, const void *source, int channel, double pitch, int soundid = -1);
	void SetVolume(FSoundChannel *chan, float volume);
	void SetPitch(FSoundChannel *chan, float pitch);
	int CountSoundsPlaying(int sourcetype, const void *source, int soundid, int channel = -1) const;
	bool IsSourcePlayingSomething(int sourcetype, const void *source, int channel, int soundid = -1) const;
	bool IsChannelUsed(int sourcetype, const void *source, int channel, int *inOutMask) const;
	// Whether a live channel other than `except` requested that sound.
	bool CheckSingular(int soundid, const FSoundChannel *except = nullptr) const;

	// ---- back-end callbacks ----
	FSoundChannel *GetChannel(void *syschan);
	void ChannelVirtual(FSoundChannel *chan, bool is)
	{
		is ? chan->ChanFlags |= CHF_VIRTUAL : chan->ChanFlags &= ~CHF_VIRTUAL;
	}

	// ---- lifecycle ----
	void Init(TDynArray<uint8_t> &&curve);
	void UpdateSounds(int time);
	void EvictAllChannels();
	void RestoreEvictedChannels();
	void Reset();
	void SetPaused(bool on) { SoundPaused = on; }
	void BlockNewSounds(bool on) { StartsBlocked = on; }

	FSoundChannel *GetChannels() { return PlayingChannels; }
	FListenerState &GetListener() { return Listener; }
	void SetRestartTime(int time) { EvictionRestoreTime = time; }
	bool IsPaused() const { return SoundPaused; }

	// A subclass that overrides ValidatePosVel says so here; the engine skips the call otherwise.
	virtual bool HasValidatePosVel() const { return false; }

protected:
	void LinkChannel(FSoundChannel *chan, FSoundChannel **head);
	void UnlinkChannel(FSoundChannel *chan);
	FSoundChannel *RestartChannel(FSoundChannel *chan);
	FSoundInfo *LoadSoundFromData(FSoundInfo *sfx, TDynArray<uint8_t> &data);
	int PickReplacement(int refid);

	bool SoundPaused = false;
	int EvictionRestoreTime = 0;
	// How deep `CacheSound` is in lists inside lists, and how deep it goes.
	unsigned ChoicesBeingCached = 0;
	static constexpr unsigned MaxNestedChoices = 16;
	FListenerState Listener;
	FSoundChannel *PlayingChannels = nullptr;
	FSoundChannel *FreeChannels = nullptr;
	TDynArray<FSoundInfo> SoundTable;
	FRolloffSettings DefaultRolloff;
	TDynArray<uint8_t> RolloffCurve;
	std::unordered_map<int, int> NameIndex;
	std::unordered_map<int, int> ResIdIndex;
	TDynArray<FSoundChoiceList> ChoiceLists;
	bool StartsBlocked = false;
};

// The one engine, made by the sound start-up; null before it and after shutdown.
extern SoundEngine *TheSoundEngine;

// snd_enabled on and neither -nosound nor -nosfx on the command line.
bool S_SoundEnabled();

void S_PauseSound(bool notMusic, bool notSfx);
void S_ResumeSound(bool notSfx);

// Hooks the music player fills: pausing and resuming music. Null does nothing.
extern void (*S_PauseMusicHook)();
extern void (*S_ResumeMusicHook)();
// The whole sound reset (snd_reset), filled by the game side; the back end runs it when its
// device goes away.
extern void (*S_SoundResetHook)();
