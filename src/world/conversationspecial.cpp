// StartConversation (tid, facetalker): the first actor with the thing id talks to the activating
// player. Thing_SetConversation (tid, dialogid): the actors with the thing id get the dialogue of
// that conversation ID, or none for 0.
#include "conversationspecial.h"

#include "actor.h"
#include "actorflags.h"
#include "conversationloader.h"
#include "dobjtype.h"
#include "playsimservice.h"
#include "specialhandlers.h"
#include "player.h"
#include "thingiterator.h"

StartConversationFunc StartConversationHook = nullptr;

LINE_SPECIAL_HANDLER(StartConversation)
{
	if (arg0 == 0) return 0;
	FActorTidIterator actors(level, arg0);
	AActor *talker = actors.Next();
	if (talker == nullptr || it == nullptr || it->player == nullptr || it->player->mo != it ||
	    it->health <= 0 || talker->health <= 0 || (talker->flags4 & AF4_INCOMBAT) ||
	    talker->Conversation == nullptr || StartConversationHook == nullptr)
		return 0;
	if (FState *greetings = talker->GetClass()->FindStateByString("Greetings"))
		PlaySimService->SetActorState(talker, greetings);
	StartConversationHook(talker, it, arg1 != 0, true);
	return 1;
}

LINE_SPECIAL_HANDLER(Thing_SetConversation)
{
	int index = -1;
	FStrifeDialogueNode *root = nullptr;
	if (arg1 != 0)
	{
		index = P_GetConversationIndex(level, arg1);
		if (index < 0 || unsigned(index) >= level->StrifeDialogues.Size()) return 0;
		root = level->StrifeDialogues[unsigned(index)];
	}
	auto give = [&](AActor *actor)
	{
		actor->ConversationRoot = index;
		actor->Conversation = root;
	};
	if (arg0 == 0)
	{
		if (it == nullptr) return 0;
		give(it);
		return 1;
	}
	FActorTidIterator actors(level, arg0);
	while (AActor *actor = actors.Next())
		give(actor);
	return 1;
}
