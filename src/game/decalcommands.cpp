// The console's view of the level's wall decals.
#include "framework/console/dispatch.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/printf.h"
#include "simulation/world/walldecals.h"

// Counts the impact decals by walking the level's STAT_AUTODECAL thinkers and prints the total
// beside ImpactDecalCount, so the two can be compared.
CCMD(countdecals)
{
	FLevelLocals *level = CurrentLevel;
	// Without a level the command prints nothing.
	if (level == nullptr) return;
	int count = 0;
	TThinkerIterator<DImpactDecal> it(level, STAT_AUTODECAL);
	while (it.Next() != nullptr)
		count++;
	Printf("%s: Counted %d impact decals, level counter is at %d\n", level->MapName.GetText(), count,
	       level->ImpactDecalCount);
}
