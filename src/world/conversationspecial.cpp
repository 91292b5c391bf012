// StartConversation (tid, facetalker): the first actor with the thing id talks to the activating
// player.
#include "conversationspecial.h"

#include "actor.h"
#include "actorflags.h"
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
