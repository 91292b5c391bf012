// A thing's own special (thingspecials.cpp): run when it dies, is used or is bumped, with the
// activation bits of its `activationtype` deciding who acts and what happens to the special.
#pragma once

class AActor;

// The THINGSPEC_ bits of `activationtype`.
enum EThingSpecialActivation : int
{
	THINGSPEC_Default = 0,
	THINGSPEC_ThingActs = 1,
	THINGSPEC_ThingTargets = 2,
	THINGSPEC_TriggerTargets = 4,
	THINGSPEC_MonsterTrigger = 8,
	THINGSPEC_MissileTrigger = 16,
	THINGSPEC_ClearSpecial = 32,
	THINGSPEC_NoDeathSpecial = 64,
	THINGSPEC_TriggerActs = 128,
	THINGSPEC_Activate = 256,
	THINGSPEC_Deactivate = 512,
	THINGSPEC_Switch = 1024,
};

// Runs the special of `thing` for `trigger`; `death` when the thing died. True on success.
bool P_ActivateThingSpecial(AActor *thing, AActor *trigger, bool death = false);
