// Sounds the play simulation starts on actors. The sound engine has no actor sounds yet, so
// starting one does nothing; the calls stand where the sounds belong.
#pragma once

#include "common/scriptruntime/objects/serializer.h"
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

inline void ActorStartSound(AActor *, int, FSoundIndex, double, double) {}
inline void ActorStartSound(AActor *, int, const char *, double, double) {}
// A sound at a point of the level, owned by no actor.
inline void PointStartSound(FLevelLocals *, const DVector3 &, int, FSoundIndex, double, double) {}
