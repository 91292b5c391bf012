// The script class ThinkerIterator (thinkeriterator.h). Iterators made while no level is
// current find nothing, and so do those whose level was freed since.
#include "simulation/scriptbindings/thinkeriterator.h"

#include "framework/scriptruntime/vm/nativebinder.h"

IMPLEMENT_CLASS(DThinkerIterator, false, false)

DThinkerIterator::DThinkerIterator(FLevelLocals *level, PClassInfo *type, int statnum)
    : Iterator(level, type, statnum), LevelStamp(LevelsFreed)
{
}

size_t DThinkerIterator::PropagateMark()
{
	GC::Mark(Iterator.Upcoming());
	GC::Mark(Last);
	return Super::PropagateMark();
}

DThinkerIterator *ThinkerIterator_Create(PClassInfo *type, int statnum)
{
	return new DThinkerIterator(CurrentLevel, type, statnum);
}

DThinker *ThinkerIterator_Next(DThinkerIterator *self, bool exact)
{
	// The lists of a level freed since are not there to walk.
	if (self->LevelStamp != LevelsFreed) return nullptr;
	DThinker *&upcoming = self->Iterator.Upcoming();
	if (upcoming != nullptr && upcoming->IsDestroyed())
	{
		// Unlinked: its own links are gone, but the thinker before it still stands in the list.
		DThinker *last = self->Last;
		upcoming = last != nullptr && !last->IsDestroyed() ? last->NextThinker : nullptr;
	}
	DThinker *found = self->Iterator.Next(exact);
	self->Last = found;
	return found;
}

void ThinkerIterator_Reinit(DThinkerIterator *self)
{
	self->Last = nullptr;
	self->Iterator.Reinit();
}

DEFINE_NATIVE_STATIC(DThinkerIterator, Create, ThinkerIterator_Create);
DEFINE_NATIVE_METHOD(DThinkerIterator, Next, ThinkerIterator_Next);
DEFINE_NATIVE_METHOD(DThinkerIterator, Reinit, ThinkerIterator_Reinit);
