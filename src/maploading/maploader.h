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
		int16_t alpha; // -32768: none
		int32_t map;   // the map sidedef; SIDEDEFS may hold up to 65535 of them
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

	// The binary readers, in the order the driver calls them. Each reads its lump from the
	// opened map in one read and replaces what the array held; what cannot be repaired is a
	// CRecoverableError naming the element.
	void LoadVertexes(FOpenedMap *map);
	void LoadSectors(FOpenedMap *map, MissingTextureTracker &missingtex);
	void LoadLineDefs(FOpenedMap *map);
	void LoadHexenLineDefs(FOpenedMap *map);
	void LoadSideDefs(FOpenedMap *map, MissingTextureTracker &missingtex);
	void FinishLoadingLineDefs();
	void LoadThings(FOpenedMap *map);
	void LoadHexenThings(FOpenedMap *map);

	// The same readers over lump bytes already in memory (what the readers above hand on);
	// `sidedefsSize` is the SIDEDEFS lump's size, which bounds the lines' sidedef numbers.
	void LoadVertexes(const uint8_t *data, size_t size);
	void LoadSectors(const uint8_t *data, size_t size, bool hasBehavior, MissingTextureTracker &missingtex);
	void LoadLineDefs(const uint8_t *data, size_t size, size_t sidedefsSize);
	void LoadHexenLineDefs(const uint8_t *data, size_t size, size_t sidedefsSize);
	void LoadSideDefs(const uint8_t *data, size_t size, bool hasBehavior, MissingTextureTracker &missingtex);
	void LoadThings(const uint8_t *data, size_t size);
	void LoadHexenThings(const uint8_t *data, size_t size);

	// Sizes the level's sides to exactly `count` and the side scratch records to match;
	// `mapSidedefs` is the number of SIDEDEFS records, for the unused-sidedef report.
	void AllocateSideDefs(int count, int mapSidedefs);
	// Links one line to its sides' sectors and applies a TranslucentLine's amount; `alpha` is
	// what the side textures saved for its front side (-32768: none).
	void FinishLoadingLineDef(Line *ld, int alpha);
	// A Hexen-format line's ID from the argument its special keeps it in.
	void SetLineID(int index, Line *ld);
	// Keeps the line's special and first argument on its front side's scratch record, for
	// the side textures that read them.
	void SaveLineSpecial(Line *ld);

	// Texture names of sectors and sides: unknown names become the default texture and are
	// counted in `missingtex`; specials that reuse the names for other data decode them.
	void SetSectorTexture(Sector *sector, int sectornum, int plane, const char *name,
	                      MissingTextureTracker &missingtex, bool truncate);
	void SetSideTexture(Side *side, int part, const char *name, MissingTextureTracker &missingtex);
	void SetTextureOrColor(Side *side, int part, uint32_t *color, const char *name, bool *valid, bool isFog);
	void SetTextureOrColormap(Side *side, int part, int32_t *colormap, const char *name);
	// `names` are the top, middle and bottom names (each at most 8 characters when they come
	// from a binary sidedef, which the caller has cut); `alpha` receives a TranslucentLine's
	// amount.
	void ProcessSideTextures(bool doomFormat, Side *side, Sector *sector, const char *const names[3],
	                         int special, int tag, int16_t *alpha, MissingTextureTracker &missingtex);
	void ReportMissingTextures(MissingTextureTracker &missingtex);

	// The level-mesh start at the end of loading, and the read of the map's LIGHTMAP lump.
	void InitLevelMesh(FOpenedMap *map);
	bool LoadLightmap(FOpenedMap *map);

	// The lines with one ID and the sectors with one tag, while the map loads: the tag
	// directory's iterators only see what was there when it was hashed after loading. Each
	// look-up table is built once, on first use, from what the directory holds by then.
	void LinesWithID(int id, TDynArray<int32_t> &out);
	void SectorsWithTag(int tag, TDynArray<int32_t> &out);
	TDynArray<uint64_t> loadLineIDs, loadSectorTags; // (tag << 32 | index), sorted
	bool loadLineIDsBuilt = false, loadSectorTagsBuilt = false;
	// The level line that was handed each level side of a binary map, for texture messages.
	TDynArray<int32_t> sideOwner;

	// ---- blockmap, reject, line groups, side loops, sound zones, slopes, EDF (blockmap.cpp, ...) ----

	// ---- node formats, GL nodes, render nodes and the node cache (nodeformats.cpp, ...) ----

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
