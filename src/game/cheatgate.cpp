// The cheat gate; "deathmatch" is read by name because the game rules declare it.
#include "game/cheatgate.h"

#include "framework/console/cvars.h"
#include "game/netgame.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/mapinfo/skills.h"

// Decides whether a cheat is refused. The rules come first: a skill that disables cheats, a
// network game or a deathmatch refuses, unless sv_cheats is on. C_CheatsBlocked adds the player's
// own cl_blockcheats to them, while C_CheatRefusedWhereItRuns goes by the rules alone and calls
// C_CheatsBlocked merely to print the reason.
CVAR(Bool, sv_cheats, false, CVF_ServerInfo, "allow cheats in network and deathmatch games");
CVAR(Int, cl_blockcheats, 0, 0, "1 refuses cheats with a message, any other non-zero value silently");

namespace
{
	bool NetworkGameRunning()
	{
		return netgame;
	}

	// Skill property 3 is the skill's "disablecheats".
	bool SkillDisablesCheats()
	{
		return G_SkillPropertyInt(3) != 0;
	}

	bool DeathmatchOn()
	{
		FBaseCVar *deathmatch = FindConsoleVariable("deathmatch");
		return deathmatch != nullptr && CVar_ToInt(deathmatch->GetValueAs(CVAR_Int), CVAR_Int) != 0;
	}
} // namespace

bool C_CheatsRefusedByTheRules()
{
	const bool cheatsAllowed = sv_cheats != nullptr && bool(*sv_cheats);
	return (SkillDisablesCheats() || NetworkGameRunning() || DeathmatchOn()) && !cheatsAllowed;
}

bool C_CheatRefusedWhereItRuns(bool mine)
{
	if (!C_CheatsRefusedByTheRules()) return false;
	// The reason, where the cheat was asked for.
	if (mine) C_CheatsBlocked(true, false);
	return true;
}

bool C_CheatsBlocked(bool printMessage, bool singlePlayerOnly)
{
	if (singlePlayerOnly && NetworkGameRunning())
	{
		if (printMessage) Printf("Not in a singleplayer game.\n");
		return true;
	}
	if (C_CheatsRefusedByTheRules())
	{
		if (printMessage) Printf("sv_cheats must be true to enable this command.\n");
		return true;
	}
	// Reached only once the rules have let the cheat pass, so sv_cheats does not lift this block.
	// With 1 the refusal can print its reason; with 2 the cheat is refused without a word.
	const int block = cl_blockcheats != nullptr ? int(*cl_blockcheats) : 0;
	if (block == 0) return false;
	if (block == 1 && printMessage) Printf("cl_blockcheats is turned on and disabled this command.\n");
	return true;
}
