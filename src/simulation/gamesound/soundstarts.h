// The game's sound starts, stops and questions, called directly by the libraries above this one
// (the actors, the script bindings, the level scripts, the menus, the game). Each works on the
// game's sound engine and does nothing (or answers "none") while there is no engine; the sound
// service the lower libraries call forwards here.
#pragma once

#include <cstdint>

#include "framework/utility/vectors.h"

class AActor;
struct FLevelLocals;
struct Polyobj;
struct Sector;

// The sound id of a name; 0 for a null or unknown name.
int S_FindSound(const char *name);
// The name of a sound id, null when the id has none.
const char *S_SoundName(int soundid);
// Defines the sound `logicalName` on the sound lump `lumpName` during play (a script naming a
// sound no SNDINFO defines) and returns its id; 0 without an engine.
int S_AddSoundDuringPlay(const char *logicalName, const char *lumpName);
void S_StopAllSounds();

// A shut lock's sound (player sounds such as "*keytry" through the actor's sound class) on
// channel 2 at full volume and normal attenuation; false when the name resolves to no sound.
bool S_StartLockSound(AActor *actor, const char *sound);
// A sound heard everywhere, on no actor, with the engine's start flags.
void S_StartUnattachedSound(const char *sound, int channel, int flags, double volume, double attenuation);
// The same by id: ids below 1 and ids without a name start nothing.
void S_SoundUnattached(int channel, int flags, int soundid, double volume, double attenuation);
void S_StopUnattachedSound(int channel);
// The scripts' sounds heard everywhere, by id; a pitch of 0 keeps the sound's own.
void S_StartSoundByID(int soundid, int channel, int flags, double volume, double attenuation, double pitch);

// A sound on one of the actor's channels. `flags` are the engine's start flags, 0x4000 (no
// position, and only for the local player's view) and 0x1000 (nothing when the actor already
// plays that sound on the channel) included; flag 256 loops it.
void S_StartActorSound(AActor *actor, int channel, int flags, int soundid, double volume, double attenuation,
                       double pitch, double startTime);
void S_SoundOnActor(AActor *actor, int channel, int flags, int soundid, double volume, double attenuation);
// The actor start without the no-repeat and local flags (a silent sector or another level still
// hears nothing).
void S_SoundOnActorEx(AActor *actor, int channel, uint32_t flags, int soundid, float volume,
                      float attenuation, float pitch, float startTime);

// The id of `name` when it gives the actor a sound: a plain sound that exists, or a player sound
// ('*' name) that the actor's sound class defines; 0 otherwise.
int S_FindActorSound(AActor *actor, const char *name);

// A linear rolloff from `mindist` to `maxdist` in place of the sound's own, attenuation 1.
void S_SoundOnActorRanged(AActor *actor, int channel, uint32_t flags, int soundid, float volume,
                          float mindist, float maxdist);
void S_StopActorSound(AActor *actor, int channel);
// Every channel from `first` to `last`.
void S_StopActorSounds(AActor *actor, int first, int last);
void S_ChangeActorSoundPitch(AActor *actor, int channel, double pitch);
void S_ChangeActorSoundVolume(AActor *actor, int channel, double volume);
// Channel 0 is any channel; an id below 1 asks for any sound.
bool S_IsActorPlayingSound(AActor *actor, int channel, int soundid);
// Whether two ids name the same sound for this actor (one random list, one player sound).
bool S_ActorSoundsAreSame(AActor *actor, int first, int second);
// An actor that goes: its one-shot sounds stay where it was, its loops stop.
void S_RelinkActorSounds(AActor *actor);

// A sound at a fixed point of the level; start flag 8 hears it at the listener's height.
void S_StartSoundAtPoint(FLevelLocals *level, const DVector3 &pos, int channel, int flags, int soundid,
                         double volume, double attenuation);
// The sounds of moving sectors and polyobjects. `flags` are the engine's channel flags (0x80
// heard from the sector's point nearest the listener, 0x100 a loop); an id below 1 asks whether
// the source plays anything.
void S_StartSectorSound(Sector *sector, int channel, int flags, int soundid, double volume,
                        double attenuation);
void S_StopSectorSound(Sector *sector, int channel);
bool S_IsSectorPlayingSomething(Sector *sector, int soundid);
void S_StartPolyobjSound(Polyobj *poly, int channel, int flags, int soundid, double volume,
                         double attenuation);
void S_StopPolyobjSound(Polyobj *poly, int channel);
bool S_IsPolyobjPlayingSomething(Polyobj *poly, int soundid);

// Keeps the sound loaded by the next precache.
void S_MarkSoundUsed(int soundid);
