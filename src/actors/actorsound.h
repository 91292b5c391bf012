// Sounds the play simulation starts on actors and at points, through the installed sound
// service: a program without sound starts nothing, and nothing here feeds back into play.
#pragma once

#include "common/scriptruntime/objects/serializer.h"
#include "common/utility/services/soundentries.h"
#include "common/utility/vectors.h"

class AActor;
struct FLevelLocals;

enum EActorSoundChannel
{
	CHAN_WEAPON = 1,
	CHAN_VOICE = 2,
	CHAN_ITEM = 3,
	CHAN_BODY = 4,
};

constexpr double ATTN_NONE = 0;
constexpr double ATTN_NORM = 1;
constexpr double ATTN_IDLE = 1.001;

inline void ActorStartSound(AActor *actor, int channel, FSoundIndex sound, double volume, double attenuation)
{
	if (sound.isvalid()) S_SoundOnActor(actor, channel, 0, sound.ID, volume, attenuation);
}
inline void ActorStartSound(AActor *actor, int channel, const char *sound, double volume, double attenuation)
{
	ActorStartSound(actor, channel, FSoundIndex(SoundService->FindSound(sound)), volume, attenuation);
}
// A sound at a point of the level, owned by no actor.
inline void PointStartSound(FLevelLocals *level, const DVector3 &pos, int channel, FSoundIndex sound,
                            double volume, double attenuation)
{
	if (sound.isvalid())
		SoundService->StartSoundAtPoint(level, pos, channel, 0, sound.ID, volume, attenuation);
}
