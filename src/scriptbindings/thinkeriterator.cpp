// The script class ThinkerIterator (thinkeriterator.h). Iterators made while no level is
// current find nothing.
#include "thinkeriterator.h"

#include "nativebinder.h"

// Lets scripts walk a level's thinkers through a native iterator held in a garbage-collected
// object. Create binds it to the current level, Next and Reinit forward to it, and marking reports
// its upcoming thinker to the collector.
IMPLEMENT_CLASS(DThinkerIterator, false, false)

DThinkerIterator::DThinkerIterator(FLevelLocals *level, PClassInfo *type, int statnum)
    : Iterator(level, type, statnum)
{
}

size_t DThinkerIterator::PropagateMark()
{
	// Keeps the upcoming thinker alive between two script calls to Next.
	GC::Mark(Iterator.Upcoming());
	return Super::PropagateMark();
}

DThinkerIterator *ThinkerIterator_Create(PClassInfo *type, int statnum)
{
	// A null type falls back to DThinker itself.
	return new DThinkerIterator(CurrentLevel, type != nullptr ? type : RUNTIME_CLASS(DThinker), statnum);
}

DThinker *ThinkerIterator_Next(DThinkerIterator *self, bool exact)
{
	return self->Iterator.Next(exact);
}

void ThinkerIterator_Reinit(DThinkerIterator *self)
{
	self->Iterator.Reinit();
}

DEFINE_NATIVE_STATIC(DThinkerIterator, Create, ThinkerIterator_Create);
DEFINE_NATIVE_METHOD(DThinkerIterator, Next, ThinkerIterator_Next);
DEFINE_NATIVE_METHOD(DThinkerIterator, Reinit, ThinkerIterator_Reinit);
