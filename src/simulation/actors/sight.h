// The line-of-sight check every monster, attack decision and radius effect runs, many times per
// tic. The REJECT table can refuse at once; otherwise a trace walks the blockmap in 128-unit
// blocks, collects the lines that cross the line of sight, and narrows a vertical cone between
// the eye and the target's top and bottom at every line in order. Linked portals are handled by
// retrying the trace in the group behind each portal the first trace met.
#pragma once

#include <cstdint>

class AActor;

// The third argument of CheckSight.
enum ESightFlags
{
	SF_IGNOREVISIBILITY = 1,       // invisible, translucent and monster-vision-blocked targets are seen
	SF_SEEPASTSHOOTABLELINES = 2,  // with SF_SEEPASTBLOCKEVERYTHING: block-everything lines are transparent
	SF_SEEPASTBLOCKEVERYTHING = 4, // block-everything lines a shot could open are transparent
	SF_IGNOREWATERBOUNDARY = 8,    // no height-transfer test, non-solid 3D floors ignored
};

// Whether t1 can see t2.
bool CheckSight(AActor *t1, AActor *t2, int flags = 0);

// The timer and counters of the "sight" page: with `full` the maximum time is cleared first;
// then the maximum takes the current time, and the time and counters restart. The tic runs it
// with false every tic, level loading with true.
void ResetSightCounters(bool full);

// The counters of the page, in this order: REJECT refusals, early stops at a blocking line,
// intercept walks, lines collected, block-corner crossings, traces that lost their block.
enum ESightCounter
{
	SIGHTCOUNT_REJECT,
	SIGHTCOUNT_EARLYSTOP,
	SIGHTCOUNT_WALKS,
	SIGHTCOUNT_LINES,
	SIGHTCOUNT_CORNERS,
	SIGHTCOUNT_LOSTBLOCK,
	SIGHTCOUNT_COUNT
};
int SightCounter(int which);
