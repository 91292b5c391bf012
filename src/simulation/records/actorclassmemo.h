// Whether a thinker is an actor, for the walks that meet every thinker of a level each tic. A
// class keeps the answer to the last ancestry question it was asked, and by the time such a walk
// comes back to it that is mostly another question's; the memo keeps each class's answer for the
// walk.
#pragma once

#include <cstdint>

#include "simulation/records/actor.h"

class FActorClassMemo
{
public:
	bool IsActor(const DThinker *thinker)
	{
		const PClassInfo *cls = thinker->GetClass();
		const unsigned slot = unsigned(uintptr_t(cls) >> 4) & (Slots - 1);
		// An empty slot holds no class and the answer for none: no.
		if (Classes[slot] != cls)
		{
			Classes[slot] = cls;
			Answers[slot] = cls != nullptr && cls->IsDescendantOf(RUNTIME_CLASS(AActor));
		}
		return Answers[slot];
	}

private:
	static constexpr unsigned Slots = 64;
	const PClassInfo *Classes[Slots] = {};
	bool Answers[Slots] = {};
};
