// The map loader: one MapLoader lives for one level load, bound to the level it fills. Its steps
// are spread over the files of this folder, one subject each; the load driver calls them in
// their fixed order.
#pragma once

#include <cstdint>

#include "levellocals.h"
#include "tarray.h"
#include "tmap.h"

struct FOpenedMap;
class FileReader;

// The scratch record the side loader and the side loops share: one per level side or vertex,
// whichever is more, used in two shapes.
union SideTempRecord
{
	struct
	{
		int16_t special;
		int16_t tag;
		int16_t lineid;
		int16_t map;
		int32_t alpha;
	} a;
	struct
	{
		uint32_t first, next;
		int8_t lineside;
	} b;
};
static_assert(sizeof(SideTempRecord) == 12);

// A text map's floor and ceiling heights of a vertex, for the vertex-height slopes.
struct VertexHeightData
{
	double zCeiling = 0, zFloor = 0;
	uint32_t flags = 0; // bit 0: ceiling height given, bit 1: floor height given
};

class MapLoader
{
public:
	explicit MapLoader(FLevelLocals *level) : Level(level) {}

	FLevelLocals *Level;

	// ---- the load driver and its own steps (maploader.cpp) ----

	// ---- binary map lumps, side textures, the LIGHTMAP lump (maplumps.cpp, sidetextures.cpp) ----

	// ---- blockmap, reject, line groups, side loops, sound zones, slopes, EDF (blockmap.cpp, ...) ----

	// ---- node formats, GL nodes, render nodes and the node cache (nodeformats.cpp, ...) ----

	// ---- the text map reader and its custom keys (udmf.cpp, ...) ----

	// ---- render information, sections and minisegs after the node build (renderinfo.cpp) ----

	// ---- map compatibility (compatibility.cpp) ----

	// Right after the translator is chosen: forces the compatibility words the table lists for
	// this map's checksum and returns the checksum's name for the level post-processor.
	FName ApplyMapCompatibility(FOpenedMap &map);
	FName CheckCompatibility(FOpenedMap &map) { return ApplyMapCompatibility(map); }

	// The driver's shared state.
	TDynArray<VertexHeightData> vertexData;
	int32_t sideCount = 0;
	TDynArray<int32_t> lineMap;
	TDynArray<SideTempRecord> sideTemp;
	TDynArray<MapThing> mapThings;
	bool ForceNodeBuild = false;
};
