// Entering a class's numbers. Conversation IDs hold in every game; spawn IDs and editor numbers
// only in the games of the class's game mask. A class whose name a later definition took over is
// entered under that later class, with a message.
#include "simulation/gamedata/actors/classnumbers.h"

#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/thingnumbers.h"

void PClassInfo::RegisterIDs()
{
	PClassInfo *cls = FindClass(TypeName);
	PClassInfo *actor = GetActorBaseClass();
	if (cls == nullptr || actor == nullptr || !cls->IsDescendantOf(actor))
	{
		Printf("\034GThe actor '%s' has been hidden by a non-actor of the same name\n", GetTypeName());
		return;
	}
	const ActorInfo *info = GetActorInfo();
	if (info == nullptr) return;

	if (info->ConversationID > 0)
	{
		ConversationIDTable[info->ConversationID] = cls;
		if (cls != this)
			Printf("\034GConversation ID %d refers to hidden class type '%s'\n", info->ConversationID,
			       cls->GetTypeName());
	}
	if (info->GameMask != 0 && (info->GameMask & gameinfo.gametype) == 0) return;

	if (info->SpawnID > 0)
	{
		SpawnNumberTable[info->SpawnID] = cls;
		if (cls != this)
			Printf("\034GSpawn ID %d refers to hidden class type '%s'\n", info->SpawnID, cls->GetTypeName());
	}
	if (info->DoomEdNum != -1)
	{
		const MapThingTypeEntry *old = EditorNumberTable.CheckKey(info->DoomEdNum);
		if (old != nullptr && old->Special == ClassDefinedSpecial)
		{
			Printf("\034GEditor number %d defined twice for classes '%s' and '%s'\n", info->DoomEdNum,
			       cls->GetTypeName(), old->Type != nullptr ? old->Type->GetTypeName() : "");
		}
		MapThingTypeEntry entry;
		entry.Type = cls;
		entry.Special = ClassDefinedSpecial;
		EditorNumberTable[info->DoomEdNum] = entry;
		if (cls != this)
			Printf("\034GEditor number %d refers to hidden class type '%s'\n", info->DoomEdNum,
			       cls->GetTypeName());
	}
}

void RegisterAllActorIDs()
{
	for (PClassInfo *cls : AllActorClasses)
		cls->RegisterIDs();
}
