// The activation of a thing's own special: on its death (with the killer or itself as the
// activator, as the level says), or when it is used or bumped (activation, deactivation, the
// switchable toggle and the special itself).
#include "simulation/actors/thingspecials.h"

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/linespecials.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levelflags.h"

// The targets are set first, so they change even when no special runs. The death path runs only
// the special; the other path activates or deactivates the thing first.
bool P_ActivateThingSpecial(AActor *thing, AActor *trigger, bool death)
{
	if (thing == nullptr) return false;
	FLevelLocals *level = thing->Level;
	int &activation = thing->activationtype;
	if (activation & THINGSPEC_ThingTargets) thing->target = trigger;
	if ((activation & THINGSPEC_TriggerTargets) && trigger != nullptr) trigger->target = thing;

	if (death)
	{
		if (thing->special == 0) return false;
		const bool ownSpecial = level != nullptr && (level->flags & LEVEL_ACTOWNSPECIAL);
		// THINGSPEC_ThingActs always picks the thing. THINGSPEC_TriggerActs only cancels the
		// level's own-special rule.
		AActor *activator =
		    (ownSpecial && !(activation & THINGSPEC_TriggerActs)) || (activation & THINGSPEC_ThingActs)
		        ? thing
		        : trigger;
		const bool res = ExecuteSpecial(level, thing->special, nullptr, activator, false, thing->args[0],
		                                thing->args[1], thing->args[2], thing->args[3], thing->args[4]) != 0;
		// After a death the special is dropped whether or not it succeeded, unless the level has
		// LEVEL2_HEXENHACK.
		if (level == nullptr || !(level->flags2 & LEVEL2_HEXENHACK)) thing->special = 0;
		return res;
	}

	bool res = false;
	// A switch with neither direction set starts by activating.
	if ((activation & THINGSPEC_Switch) && !(activation & (THINGSPEC_Activate | THINGSPEC_Deactivate)))
		activation |= THINGSPEC_Activate;
	if (activation & THINGSPEC_Activate)
	{
		// The bits change before the call. A switch at 1280 (1024 + 256) becomes 1536 (1024 +
		// 512), so the next use deactivates; without THINGSPEC_Switch the bit is spent after one
		// use.
		activation &= ~THINGSPEC_Activate;
		if (activation & THINGSPEC_Switch) activation |= THINGSPEC_Deactivate;
		thing->CallActivate(trigger);
		res = true;
	}
	else if (activation & THINGSPEC_Deactivate)
	{
		activation &= ~THINGSPEC_Deactivate;
		if (activation & THINGSPEC_Switch) activation |= THINGSPEC_Activate;
		thing->CallDeactivate(trigger);
		res = true;
	}
	if (thing->special != 0)
	{
		AActor *activator = (activation & THINGSPEC_ThingActs) ? thing : trigger;
		// The special's result replaces that of the activation above.
		res = ExecuteSpecial(level, thing->special, nullptr, activator, false, thing->args[0], thing->args[1],
		                     thing->args[2], thing->args[3], thing->args[4]) != 0;
	}
	if (activation & THINGSPEC_ClearSpecial)
	{
		// A failed special is kept for another try.
		if (!res) return false;
		thing->special = 0;
	}
	return res;
}
