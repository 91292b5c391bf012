// FSoundService: what the libraries below the game's sound engine (the serializer, the Sound
// type, VM casts, the script compiler, the movies, the menu sounds, the game definitions, the
// level set-up and the world's doors, lifts, sequences and specials) need of it; the libraries
// above call the engine directly (simulation/gamesound/soundstarts.h). The music player and the
// reverb environments have services of their own (musicservice.h, reverbservice.h). The game's
// sound engine installs its implementation at start-up; until then FNullSoundService answers as
// a sound engine with no sounds.
#pragma once

#include "framework/utility/services/serviceslot.h"
#include "framework/utility/vectors.h"

class AActor;
struct FLevelLocals;
struct Polyobj;
struct Sector;

class FSoundService
{
public:
	virtual ~FSoundService() = default;

	// SoundEngine::FindSound: the sound id of a name; 0 for a null or unknown name.
	virtual int FindSound(const char *name) = 0;
	// SoundEngine::FindSoundTentative: the sound id of a name, an empty placeholder entry added
	// for a name the table lacks; a table that takes no entries answers as FindSound.
	virtual int FindSoundTentative(const char *name) { return FindSound(name); }
	// Points an existing sound at another lump of the sounds by its name (none when missing).
	virtual void ReplaceSoundLump(int /*soundid*/, const char * /*lumpname*/) {}
	// The name of a sound id of 1 or more, null when that id has no name text. Callers give
	// ids below 1 the empty name without asking.
	virtual const char *SoundName(int soundid) = 0;

	virtual void StopAllSounds() = 0;
	virtual bool SoundEnabled() = 0;

	// Starts a shut lock's sound (player sounds such as "*keytry" through the actor's sound
	// class) on channel 2 at full volume and normal attenuation; false when the name resolves to
	// no sound.
	virtual bool StartLockSound(AActor *actor, const char *sound) = 0;
	// Starts a sound heard everywhere (attached to no actor) on `channel` with the sound
	// engine's start flags.
	virtual void StartUnattachedSound(const char *sound, int channel, int flags, double volume,
	                                  double attenuation) = 0;
	// Stops the sound heard everywhere on `channel`.
	virtual void StopUnattachedSound(int channel) = 0;

	// The sounds of one actor (the world's quakes, sequences and splashes). `flags` are the sound
	// engine's start flags, 0x4000 (no position, and only for the local player's view) and
	// 0x1000 (nothing when the actor already plays that sound on the channel) included.
	virtual void StartActorSound(AActor *actor, int channel, int flags, int soundid, double volume,
	                             double attenuation, double pitch, double startTime) = 0;
	virtual void StopActorSound(AActor *actor, int channel) = 0;
	// Channel 0 is any channel; an id below 1 asks for any sound.
	virtual bool IsActorPlayingSound(AActor *actor, int channel, int soundid) = 0;
	// An actor that goes: its one-shot sounds stay where it was, its loops stop.
	virtual void RelinkActorSounds(AActor *) {}
	// A sound at a fixed point of the level; start flag 8 hears it at the listener's height.
	virtual void StartSoundAtPoint(FLevelLocals *, const DVector3 &, int /*channel*/, int /*flags*/,
	                               int /*soundid*/, double /*volume*/, double /*attenuation*/)
	{
	}
	// The sounds of moving sectors and polyobjects, which their sound sequences play. `flags`
	// are the engine's channel flags (0x80 heard from the sector's point nearest the listener,
	// 0x100 a loop). An id below 1 asks whether the source plays anything on any channel.
	virtual void StartSectorSound(Sector *, int /*channel*/, int /*flags*/, int /*soundid*/,
	                              double /*volume*/, double /*attenuation*/)
	{
	}
	virtual void StopSectorSound(Sector *, int /*channel*/) {}
	virtual bool IsSectorPlayingSomething(Sector *, int /*soundid*/) { return false; }
	virtual void StartPolyobjSound(Polyobj *, int /*channel*/, int /*flags*/, int /*soundid*/,
	                               double /*volume*/, double /*attenuation*/)
	{
	}
	virtual void StopPolyobjSound(Polyobj *, int /*channel*/) {}
	virtual bool IsPolyobjPlayingSomething(Polyobj *, int /*soundid*/) { return false; }
	// SoundEngine::MarkUsed: keeps the sound loaded by the next precache.
	virtual void MarkSoundUsed(int /*soundid*/) {}
	// The scripts' sounds heard everywhere, by id, with the engine's start flags; a pitch of 0
	// keeps the sound's own.
	virtual void StartSoundByID(int /*soundid*/, int /*channel*/, int /*flags*/, double /*volume*/,
	                            double /*attenuation*/, double /*pitch*/)
	{
	}
	// At a level's set-up, before the old level goes: its own sound definitions and sequences
	// in place of the last level's.
	virtual void ReloadLevelSoundDefinitions(FLevelLocals *) {}
	// Once the level's actors stand: the sounds the level may play loaded beforehand.
	virtual void PrecacheLevelSounds(FLevelLocals *) {}
};

class FNullSoundService : public FSoundService
{
public:
	int FindSound(const char *) override { return 0; }
	const char *SoundName(int) override { return nullptr; }
	void StopAllSounds() override {}
	bool SoundEnabled() override { return false; }
	bool StartLockSound(AActor *, const char *) override { return false; }
	void StartUnattachedSound(const char *, int, int, double, double) override {}
	void StopUnattachedSound(int) override {}
	void StartActorSound(AActor *, int, int, int, double, double, double, double) override {}
	void StopActorSound(AActor *, int) override {}
	bool IsActorPlayingSound(AActor *, int, int) override { return false; }
};

inline constinit FNullSoundService NullSoundService;
inline constinit TServiceSlot<FSoundService> SoundService{NullSoundService};

inline void S_SoundAtPoint(FLevelLocals *level, const DVector3 &pos, int channel, int flags, int soundid,
                           double volume, double attenuation)
{
	SoundService->StartSoundAtPoint(level, pos, channel, flags, soundid, volume, attenuation);
}
