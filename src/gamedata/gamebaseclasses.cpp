// The base-archive classes the game definitions test against (gamebaseclasses.h).
#include "gamebaseclasses.h"

#include "dobjtype.h"

FGameBaseClasses GameBaseClasses;

void FindGameBaseClasses()
{
	GameBaseClasses.Inventory = PClassInfo::FindClass(NAME_Inventory);
	GameBaseClasses.Key = PClassInfo::FindClass(NAME_Key);
	GameBaseClasses.Weapon = PClassInfo::FindClass(NAME_Weapon);
	GameBaseClasses.PlayerPawn = PClassInfo::FindClass(NAME_PlayerPawn);
}
