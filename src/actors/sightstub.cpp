// Until the world's sight trace is linked in, every actor that exists sees every other one: the
// monster searches and attack decisions then behave as in an open room.
#include "sightcheck.h"

bool CheckSight(AActor *t1, AActor *t2, int)
{
	return t1 != nullptr && t2 != nullptr;
}
