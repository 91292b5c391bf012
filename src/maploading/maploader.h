// The map loader: one MapLoader lives for one level load, bound to the level it fills. Its steps
// are spread over the files of this folder, one subject each; the load driver calls them in
// their fixed order.
#pragma once

#include <cstddef>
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

// The unknown texture names of one load with the number of times each was met, so that each is
// reported a bounded number of times and summarised at the end.
using MissingTextureTracker = TMap<FString, int32_t>;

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

	// Reads a text map's TEXTMAP lump (`length` bytes at `text`, the script name shown in its
	// messages) into the level and this loader, instead of the binary readers. Bad data is a
	// CRecoverableError; the level is then partly filled and the map must be abandoned.
	void ParseTextMap(const char *text, size_t length, const char *scriptName,
	                  MissingTextureTracker &missingtex);
	// The things' custom keys: each thing's records in a row, closed by a record with key None;
	// the index maps a thing's position in mapThings to its first record. Things without custom
	// keys have no entry. Kept until the things are spawned.
	TDynArray<UserKey> thingUserData;
	TMap<uint32_t, int32_t> thingUserDataIndex;

	// ---- render information, sections and minisegs after the node build (renderinfo.cpp) ----

	// ---- map compatibility (compatibility.cpp) ----

	// The driver's shared state.
	TDynArray<VertexHeightData> vertexData;
	int32_t sideCount = 0;
	TDynArray<int32_t> lineMap;
	TDynArray<SideTempRecord> sideTemp;
	TDynArray<MapThing> mapThings;
	bool ForceNodeBuild = false;
};
