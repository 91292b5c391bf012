// The level's light mode: its MAPINFO byte, else the CVar that forces one on every map, else the
// player's choice (which only the hardware renderer offers). Here rather than with the game's
// level code because the renderers and the automap's fill, below the game, ask for it; the two
// CVars are the game's, so they are read by name.
#include "framework/console/cvars.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levellocals.h"

namespace
{
	int IntSetting(const char *name, int fallback)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : fallback;
	}
} // namespace

int FLevelLocals::GetLightMode(bool hardware)
{
	if (info != nullptr && info->lightmode >= 0 && uint8_t(info->lightmode) != 255) return info->lightmode;
	const int forced = IntSetting("gl_maplightmode", -1);
	if (forced != -1) return forced;
	if (!hardware) return 2;
	const int chosen = IntSetting("gl_lightmode", 1);
	return chosen == 1 ? 8 : chosen == 2 ? 16 : 2;
}
