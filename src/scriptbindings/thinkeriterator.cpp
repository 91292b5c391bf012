// The script class ThinkerIterator (thinkeriterator.h). Iterators made while no level is
// current find nothing.
#include "thinkeriterator.h"

#include "vmnatives.h"

IMPLEMENT_CLASS(DThinkerIterator, false, false)

DThinkerIterator::DThinkerIterator(FLevelLocals *level, PClassInfo *type, int statnum)
    : Iterator(level, type, statnum)
{
}

size_t DThinkerIterator::PropagateMark()
{
	GC::Mark(Iterator.Upcoming());
	return Super::PropagateMark();
}

DThinkerIterator *ThinkerIterator_Create(PClassInfo *type, int statnum)
{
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

DEFINE_NATIVE_FUNCTION_DIRECT(DThinkerIterator, Create, ThinkerIterator_Create)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_POINTER(type, PClassInfo);
	NATIVE_PARAM_INT(statnum);
	NATIVE_RETURN_OBJECT(ThinkerIterator_Create(type, statnum));
}

DEFINE_NATIVE_FUNCTION_DIRECT(DThinkerIterator, Next, ThinkerIterator_Next)
{
	NATIVE_PARAM_SELF_PROLOGUE(DThinkerIterator);
	NATIVE_PARAM_BOOL(exact);
	NATIVE_RETURN_OBJECT(ThinkerIterator_Next(self, exact));
}

DEFINE_NATIVE_FUNCTION_DIRECT(DThinkerIterator, Reinit, ThinkerIterator_Reinit)
{
	NATIVE_PARAM_SELF_PROLOGUE(DThinkerIterator);
	ThinkerIterator_Reinit(self);
	return 0;
}
