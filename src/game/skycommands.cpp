// The console's sky change: the level's first sky becomes the named wall texture.
#include "framework/console/dispatch.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/levelsky.h"
#include "game/netgame.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/textureservice.h"

CCMD(changesky)
{
	if (netgame || argv.argc() < 2) return;
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr) return;
	const char *name = argv[1];
	if (name[0] != 0)
	{
		const int id = TextureService->CheckForTexture(name, 1, 6);
		if (id < 0)
			Printf("changesky: Texture '%s' not found\n", name);
		else
			level->skytexture1 = FTexHandle(id);
	}
	R_InitSkyMap(level);
}
