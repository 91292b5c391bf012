// The sound engine's entry points as the play code and the script natives call them. Each goes
// to the installed sound service, so a program without sound (FNullSoundService) starts, stops
// and finds nothing.
#pragma once

#include "framework/utility/services/soundservice.h"

// S_SoundOnActor: a sound on one of the actor's channels; flag 256 loops it.
inline void S_SoundOnActor(AActor *actor, int channel, int flags, int soundid, double volume,
                           double attenuation)
{
	SoundService->StartActorSound(actor, channel, flags, soundid, volume, attenuation, 0, 0);
}
// S_SoundUnattached: a sound heard everywhere, on no actor; ids below 1 and ids without a name
// start nothing.
inline void S_SoundUnattached(int channel, int flags, int soundid, double volume, double attenuation)
{
	const char *name = soundid >= 1 ? SoundService->SoundName(soundid) : nullptr;
	if (name != nullptr) SoundService->StartUnattachedSound(name, channel, flags, volume, attenuation);
}
inline void S_StopActorSound(AActor *actor, int channel)
{
	SoundService->StopActorSound(actor, channel);
}
inline void S_StopActorSounds(AActor *actor, int first, int last)
{
	SoundService->StopActorSounds(actor, first, last);
}
inline void S_ChangeActorSoundPitch(AActor *actor, int channel, double pitch)
{
	SoundService->ChangeActorSoundPitch(actor, channel, pitch);
}
inline void S_ChangeActorSoundVolume(AActor *actor, int channel, double volume)
{
	SoundService->ChangeActorSoundVolume(actor, channel, volume);
}
// Channel 0 is any channel; a sound id below 1 asks for any sound.
inline bool S_IsActorPlayingSound(AActor *actor, int channel, int soundid)
{
	return SoundService->IsActorPlayingSound(actor, channel, soundid);
}
inline void S_MarkPlayerSounds(AActor *actor)
{
	SoundService->MarkPlayerSounds(actor);
}
// Whether two sound ids are the same sound for this actor (one random list, one player sound).
inline bool SoundsAreSame(AActor *actor, int first, int second)
{
	return SoundService->ActorSoundsAreSame(actor, first, second);
}
