// The level-mesh start at the end of loading and the LIGHTMAP lump with its precomputed tiles.
#include "maploader.h"

void MapLoader::InitLevelMesh(FOpenedMap *) {}
bool MapLoader::LoadLightmap(FOpenedMap *)
{
	return false;
}
