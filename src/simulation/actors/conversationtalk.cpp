/*
 * Finds the actor a talker faces and opens its conversation. TalkToFacing aims along three angles,
 * puts the actor it finds into its greeting state through SetConversationState, then calls
 * StartConversationHook. A missing greeting state does not stop the talk.
 */
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/actors/conversationhooks.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/actors/hitscan.h"

bool AActor::SetConversationState(int type)
{
	static const char *const labels[3] = {"Greetings", "Yes", "No"};
	if (type < 0 || type > 2) return false;
	FState *state = GetClass()->FindStateByString(labels[type]);
	return state != nullptr && SetState(state);
}

bool AActor::TalkToFacing()
{
	AActor *const talker = this;
	static const double offsets[3] = {0, 5.625, -5.625};
	// Straight ahead first, then 5.625 degrees to either side. The first actor hit decides: if it
	// cannot talk, the remaining angles are not tried.
	for (double offset : offsets)
	{
		FTranslatedLineTarget t;
		talker->AimLineAttack(talker->angle + offset, 128, &t, 35, 0x29);
		AActor *target = t.linetarget;
		if (target == nullptr) continue;
		if (target->health <= 0 || (target->flags4 & AF4_INCOMBAT) || target->Conversation == nullptr ||
		    StartConversationHook == nullptr)
			return false;
		target->SetConversationState(0);
		StartConversationHook(target, talker, true, true);
		return true;
	}
	return false;
}
