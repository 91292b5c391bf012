// The `ffcf` command: reruns the floor and ceiling search of the first player's body with the
// search's trace output on, to show which lines shaped the planes it stands between.
#include "simulation/records/actor.h"
#include "framework/console/dispatch.h"
#include "simulation/records/player.h"
#include "simulation/actors/positioncheck.h"

namespace
{
	// Keeps the trace to this one search, even when a script error unwinds out of it.
	struct FTraceOneSearch
	{
		FTraceOneSearch() { FindFloorCeilingDebug = true; }
		~FTraceOneSearch() { FindFloorCeilingDebug = false; }
		FTraceOneSearch(const FTraceOneSearch &) = delete;
		FTraceOneSearch &operator=(const FTraceOneSearch &) = delete;
	};
} // namespace

CCMD(ffcf)
{
	AActor *body = players[0].mo;
	if (body == nullptr || body->IsDestroyed()) return;
	FTraceOneSearch trace;
	body->FindFloorCeiling(0);
}
