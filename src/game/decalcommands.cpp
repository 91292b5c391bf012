// The console's view of the level's wall decals.
#include "common/console/c_dispatch.h"
#include "records/levellocals.h"
#include "common/utility/printf.h"
#include "world/walldecals.h"

CCMD(countdecals)
{
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr) return;
	int count = 0;
	TThinkerIterator<DImpactDecal> it(level, STAT_AUTODECAL);
	while (it.Next() != nullptr)
		count++;
	Printf("%s: Counted %d impact decals, level counter is at %d\n", level->MapName.GetText(), count,
	       level->ImpactDecalCount);
}
