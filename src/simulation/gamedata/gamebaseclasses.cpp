// The base-archive classes the game definitions test against (gamebaseclasses.h).
#include "simulation/gamedata/gamebaseclasses.h"

#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/actors/kccdoomcompiler.h"

// Looks classes up by name and keeps four of them in one shared global, which FindGameBaseClasses
// must fill before its members are used.
FGameBaseClasses GameBaseClasses;

void FindGameBaseClasses()
{
	GameBaseClasses.Inventory = PClassInfo::FindClass(NAME_Inventory);
	GameBaseClasses.Key = PClassInfo::FindClass(NAME_Key);
	GameBaseClasses.Weapon = PClassInfo::FindClass(NAME_Weapon);
	GameBaseClasses.PlayerPawn = PClassInfo::FindClass(NAME_PlayerPawn);
}

PClassInfo *FindActorClass(const char *name)
{
	PClassInfo *type = PClassInfo::FindClass(name);
	// A name belonging to a class that is no actor also yields null.
	return IsActorClass(type) ? type : nullptr;
}
