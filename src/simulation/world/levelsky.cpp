/*
 * Finds sky textures by name and stores a level's pair of them, calling the hook after each change
 * so that a renderer, if one has set it, can prepare its sky again.
 */
#include "simulation/world/levelsky.h"

#include "simulation/records/levellocals.h"
#include "framework/utility/services/textureservice.h"

SkyMapFunc SkyMapHook = nullptr;

FTexHandle LookupSkyTexture(const char *name)
{
	if (name == nullptr) name = "";
	const int id = TextureService->CheckForTexture(name, 1, 6);
	return FTexHandle(id >= 0 ? id : TextureService->GetTextureID(name, 1));
}

void R_InitSkyMap(FLevelLocals *level)
{
	if (level != nullptr && SkyMapHook != nullptr) SkyMapHook(level);
}

void ChangeSky(FLevelLocals *level, FTexHandle sky1, FTexHandle sky2)
{
	if (level == nullptr) return;
	level->skytexture1 = sky1;
	level->skytexture2 = sky2;
	R_InitSkyMap(level);
}
