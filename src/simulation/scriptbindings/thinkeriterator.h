// The script class ThinkerIterator: a walk over the current level's thinkers of one class, in
// one list or in all of them, for scripts (Create, Next, Reinit; foreach calls Next).
#pragma once

#include "simulation/records/dthinker.h"
#include "simulation/records/levellocals.h"

class DThinkerIterator : public DObject
{
	DECLARE_CLASS(DThinkerIterator, DObject)
public:
	DThinkerIterator() = default;
	DThinkerIterator(FLevelLocals *level, PClassInfo *type, int statnum);

	// Marks the thinker the next step starts from: a script may hold the iterator across tics,
	// and the collector must not free what the walk reads next. Once that thinker is destroyed
	// the mark drops it, and the walk ends its list there.
	size_t PropagateMark() override;

	FThinkerIterator Iterator{nullptr, nullptr};
	// The thinker last handed out: when the one after it is destroyed before the next step, the
	// walk goes on from here instead of ending its list.
	DThinker *Last = nullptr;
	uint32_t LevelStamp = 0;
};

// The natives' direct forms. No class finds nothing; a statnum outside 0 to 127 walks every
// list that ticks.
DThinkerIterator *ThinkerIterator_Create(PClassInfo *type, int statnum);
DThinker *ThinkerIterator_Next(DThinkerIterator *self, bool exact);
void ThinkerIterator_Reinit(DThinkerIterator *self);
