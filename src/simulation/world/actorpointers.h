// Actor pointer selection: the selectors that action functions and scripts use to name an actor
// relative to another (its target, master or tracer, a player's body, what a player aims at),
// the assignment of those pointers, and the checks that keep target and master chains from
// looping.
#pragma once

#include <cstdint>

struct FLevelLocals;
class AActor;

enum EActorPointerSelector : uint32_t
{
	AAPTR_DEFAULT = 0,
	AAPTR_NULL = 0x1,
	AAPTR_TARGET = 0x2,
	AAPTR_MASTER = 0x4,
	AAPTR_TRACER = 0x8,
	AAPTR_PLAYER_GETTARGET = 0x10,
	AAPTR_PLAYER_GETCONVERSATION = 0x20,
	AAPTR_PLAYER1 = 0x40, // to AAPTR_PLAYER1 << 7 for player 8
	AAPTR_FRIENDPLAYER = 0x4000,
	AAPTR_GET_LINETARGET = 0x8000,
};

// Assignment types and flags of AssignActorPointer.
enum : int
{
	PTROP_UNSAFETARGET = 1,
	PTROP_UNSAFEMASTER = 2,
};

AActor *SelectActorPointer(FLevelLocals *level, AActor *actor, uint32_t selector);
AActor *SelectActorPointerOrSelf(FLevelLocals *level, AActor *actor, uint32_t selector);
// Sets the target (2), master (4) or tracer (8) of `actor` to `newActor`, then checks the target
// chain unless flag 1 and the master chain unless flag 2.
void AssignActorPointer(AActor *actor, int type, AActor *newActor, int flags);
// Clears the target of a missile whose target chain loops back on itself.
void VerifyTargetChain(AActor *actor, bool precise = true);
// Clears the master of an actor whose master chain loops.
void VerifyMasterChain(AActor *actor);
