// Render nodes for levels whose loaded nodes the renderer cannot use, and the node cache that
// keeps BSPs that took long to build, keyed by the map's checksum.
#include "maploader.h"
#include "nodecache.h"

bool MapLoader::PrepareRenderNodes(FOpenedMap *, bool, int)
{
	return false;
}
void MapLoader::SaveNodeCache(FOpenedMap *) {}
bool MapLoader::LoadNodeCache(FOpenedMap *)
{
	return false;
}
FString MapLoader::NodeCachePath(FOpenedMap *, bool)
{
	return FString();
}
