// The actors that carry one thing id, in the order of the level's thing-id hash chain. The next
// match is found before the current one is handed out, so the caller may change the current
// actor's id or destroy it.
#pragma once

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"

class FActorTidIterator
{
public:
	FActorTidIterator(FLevelLocals *level, int tid)
	    : Tid(tid), Pending(level->TIDHash[tid & (FLevelLocals::TID_HASH_SIZE - 1)])
	{
		Advance();
	}

	AActor *Next()
	{
		AActor *current = Pending;
		if (current != nullptr)
		{
			Pending = current->TIDHashNext;
			Advance();
		}
		return current;
	}

private:
	void Advance()
	{
		while (Pending != nullptr && (Pending->tid != Tid || Pending->IsDestroyed()))
			Pending = Pending->TIDHashNext;
	}

	int Tid;
	AActor *Pending;
};
