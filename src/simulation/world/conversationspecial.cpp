// StartConversation (tid, facetalker): the first actor with the thing id talks to the activating
// player. Thing_SetConversation (tid, dialogid): the actors with the thing id get the dialogue of
// that conversation ID, or none for 0. SendToCommunicator (voc_id, front_only, identify, nolog):
// a player carrying the communicator hears voice clip voc_id and, unless nolog, gets that log.
#include "simulation/world/conversationspecial.h"

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/maploading/conversationloader.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/specialhandlers.h"
#include "simulation/records/player.h"
#include "simulation/world/thingiterator.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/stringtable.h"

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

LINE_SPECIAL_HANDLER(SendToCommunicator)
{
	if (arg1 != 0 && backSide) return 0;
	if (it == nullptr || it->player == nullptr) return 0;
	static const FName nameCommunicator("Communicator");
	if (it->FindInventoryByName(nameCommunicator) == nullptr) return 0;
	char sound[32];
	snprintf(sound, sizeof(sound), "svox/voc%d", arg0);
	if (arg3 == 0) PlaySimService->SetLogNumber(it->player, arg0);
	if (PlaySimService->CheckLocalView(it))
	{
		// The clip plays on the communicator's channel of its own, cutting off the last one.
		SoundService->StopUnattachedSound(2);
		PlaySimService->SetSubtitleNumber(it->player, arg0, SoundService->FindSound(sound));
		SoundService->StartUnattachedSound(sound, 2, 0, 1.0, 1.0);
		FString name;
		name.Format("TXT_COMM%d", arg2);
		if (const char *text = GStringTable.FindString(name.GetText())) PrintfEx(3, "%s\n", text);
	}
	return 1;
}

LINE_SPECIAL_HANDLER(Thing_SetConversation)
{
	int index = -1;
	FStrifeDialogueNode *root = nullptr;
	if (arg1 != 0)
	{
		index = P_GetConversationIndex(level, arg1);
		if (index < 0 || unsigned(index) >= level->DialogueNodes.Size()) return 0;
		root = level->DialogueNodes[unsigned(index)];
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
