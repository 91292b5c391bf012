// The `ffcf` command: reruns the floor and ceiling search of the first player's body with the
// search's trace output on, to show which lines shaped the planes it stands between.
#include "actor.h"
#include "c_dispatch.h"
#include "player.h"
#include "positioncheck.h"

CCMD(ffcf)
{
	AActor *body = players[0].mo;
	if (body == nullptr || body->IsDestroyed()) return;
	FindFloorCeilingDebug = true;
	body->FindFloorCeiling(0);
	FindFloorCeilingDebug = false;
}
