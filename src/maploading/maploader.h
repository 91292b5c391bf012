// The map loader: one MapLoader lives for one level load, bound to the level it fills. Its steps
// are spread over the files of this folder, one subject each; the load driver calls them in
// their fixed order.
#pragma once

#include <cstdint>

#include "fstring.h"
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
	// Classic SEGS, SSECTORS and NODES (nodeformats.cpp). The driver calls them in this order and
	// stops at the first false; `wide` selects the "xNd4" layout (see NodesLumpIsWide). A failure
	// prints why and leaves the BSP arrays empty; none of them sets ForceNodeBuild.
	bool LoadSubsectors(FOpenedMap *map, bool wide);
	bool LoadNodes(FOpenedMap *map, bool wide);
	bool LoadSegs(FOpenedMap *map, bool wide);
	// The NODES lump starts with "xNd4" and four zero bytes.
	static bool NodesLumpIsWide(FileReader &nodes);

	// Extended and compressed node blocks (nodeformats.cpp). `fr` stands just after the 4-byte
	// signature `id` (its characters in file order, little-endian). False for an unknown
	// signature (nothing else happens) or for damaged data, which prints why, sets
	// ForceNodeBuild and empties the BSP arrays.
	bool LoadExtendedNodes(FileReader &fr, uint32_t id);
	// The body of variant 0 (plain) to 3 (GL, wide lines, fine partitions); throws
	// CRecoverableError on data that cannot be used.
	void LoadExtendedNodeBody(FileReader &fr, int type);
	void LoadExtendedSegs(FileReader &fr);
	void LoadExtendedGLSegs(FileReader &fr, int type);

	// GL nodes (glnodes.cpp): from the SSECTORS/KNODES slot, the node cache, or the GL lumps
	// beside the map or in its ".gwa" companion. True when nodes the renderer can use are in
	// place (or a failed extended block has asked for a rebuild through ForceNodeBuild).
	bool LoadGLNodes(FOpenedMap *map);
	bool LoadGLNodeLumps(FileReader &vertexes, FileReader &segs, FileReader &subsectors, FileReader &nodes);
	bool LoadGLVertexes(FileReader &lump);
	bool LoadGLSegs(FileReader &lump);
	bool LoadGLSubsectors(FileReader &lump);
	bool LoadGLNodeLump(FileReader &lump);
	bool NodesAreGLCompatible();
	int CountMissingSegs();
	// Runs once per map after line grouping: repairs partner links, flags degenerate subsectors
	// and gives each subsector its render sector.
	void AssignRenderSectors();
	// A GL_LEVEL marker's text names the map: "LEVEL=" then the name (8 characters at most,
	// letter case ignored) ended by a line feed or carriage return.
	static bool IsGLLevelMarkerFor(const char *mapname, const char *text, size_t length);
	// A GL seg's vertex number as an index into the level's vertices.
	uint32_t CheckGLVertexIndex(uint16_t number) const;
	uint32_t CheckGLVertexIndex(uint32_t number) const;

	// Render nodes and the node cache (rendernodes.cpp, nodecache.cpp). PrepareRenderNodes runs
	// once the level's nodes are in place; `rebuilt` when the driver built them, taking
	// `buildtime` milliseconds. True when it made a separate render BSP.
	bool PrepareRenderNodes(FOpenedMap *map, bool rebuilt, int buildtime);
	void SaveNodeCache(FOpenedMap *map);
	bool LoadNodeCache(FOpenedMap *map);
	FString NodeCachePath(FOpenedMap *map, bool createDirectories);

	// The classic readers over the lumps themselves (absent lumps are null).
	bool LoadSubsectorsFrom(FileReader *ssectors, FileReader *segs, bool wide);
	bool LoadNodesFrom(FileReader *ssectors, FileReader *nodes, bool wide);
	bool LoadSegsFrom(FileReader *segs, bool wide);
	// An extended block's vertex number as an index into the level's vertices.
	uint32_t ExtendedVertexIndex(uint32_t number) const
	{
		return number < extendedOrgVerts ? number : number - extendedOrgVerts + extendedFirstNew;
	}

	uint32_t firstglvertex = 0;            // index of the first GL vertex appended by LoadGLVertexes
	bool format5 = false;                  // the GL lumps are version 5
	TDynArray<uint32_t> subsectorFirstSeg; // SSECTORS' first seg numbers until SEGS is read
	// Where an extended block's added vertices went: the block numbers them from orgVerts on.
	uint32_t extendedOrgVerts = 0, extendedFirstNew = 0;

	// ---- the text map reader and its custom keys (udmf.cpp, ...) ----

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
