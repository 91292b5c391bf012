// Level redirection: MAPINFO's "redirect" (an item a player carries) and "cvar_redirect" (a
// boolean CVar) send a level change into this level to another map.
#include "simulation/gamedata/mapinfo/levelinfo.h"

#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/gameglobals.h"
#include "simulation/gamedata/mapinfo/maploaderservice.h"
#include "simulation/records/player.h"

namespace
{
	bool CVarIsSet(FBaseCVar *var)
	{
		return var != nullptr && var->GetRealType() == CVAR_Bool && var->GetValueAs(CVAR_Bool).Bool;
	}
} // namespace

LevelInfo *LevelInfo::CheckLevelRedirect()
{
	if (RedirectType != NAME_None)
	{
		PClassInfo *type = PClassInfo::FindClass(RedirectType);
		if (type != nullptr && type->IsDescendantOf(RUNTIME_CLASS(AActor)))
		{
			for (int i = 0; i < MAXPLAYERS; i++)
			{
				if (!playeringame[i] || players[i].mo == nullptr) continue;
				if (players[i].mo->FindInventory(type) == nullptr) continue;
				// The first carrier decides: a missing map redirects nobody.
				if (!MapLoaderService->MapExists(RedirectMapName.GetText())) break;
				return FindLevelInfo(RedirectMapName.GetText());
			}
		}
	}
	if (RedirectCVar != NAME_None)
	{
		FBaseCVar *var = FindConsoleVariable(RedirectCVar);
		if (var == nullptr || var->GetRealType() != CVAR_Bool || (var->GetFlags() & CVF_Hidden))
			return nullptr;
		if (!MapLoaderService->MapExists(RedirectCVarMapName.GetText())) return nullptr;
		bool set = false;
		if (var->GetFlags() & CVF_UserInfo)
		{
			for (int i = 0; i < MAXPLAYERS && !set; i++)
			{
				if (playeringame[i]) set = CVarIsSet(GetCVar(i, RedirectCVar.GetChars()));
			}
		}
		else
		{
			set = CVarIsSet(var);
		}
		if (set) return FindLevelInfo(RedirectCVarMapName.GetText());
	}
	return nullptr;
}
