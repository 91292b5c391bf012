// Sounds the play simulation starts on actors and at points of the level. They go to the game's
// sound engine, which never answers into the simulation: with no sound, or none of that name, a
// start does nothing and the game runs alike.
#pragma once

#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/utility/vectors.h"

class AActor;
struct FLevelLocals;

enum EActorSoundChannel
{
	CHAN_AUTO = 0,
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
	if (actor == nullptr || sound.ID <= 0) return;
	S_StartActorSound(actor, channel, 0, sound.ID, volume, attenuation, 0, 0);
}

// A sound by name; names that begin with '*' are player sounds, resolved for the actor.
inline void ActorStartSound(AActor *actor, int channel, const char *name, double volume, double attenuation)
{
	if (actor == nullptr || name == nullptr) return;
	ActorStartSound(actor, channel, FSoundIndex(S_FindSound(name)), volume, attenuation);
}

inline bool ActorIsPlayingSound(AActor *actor, int channel, FSoundIndex sound)
{
	return actor != nullptr && S_IsActorPlayingSound(actor, channel, sound.ID);
}

// A sound at a point of the level, owned by no actor.
inline void PointStartSound(FLevelLocals *level, const DVector3 &pos, int channel, FSoundIndex sound,
                            double volume, double attenuation)
{
	if (level == nullptr || sound.ID <= 0) return;
	S_StartSoundAtPoint(level, pos, channel, 0, sound.ID, volume, attenuation);
}
