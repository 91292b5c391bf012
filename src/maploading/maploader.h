// The map loader: one MapLoader lives for one level load, bound to the level it fills. Its steps
// are spread over the files of this folder, one subject each; the load driver calls them in
// their fixed order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extradata.h"
#include "levellocals.h"
#include "tarray.h"
#include "tmap.h"

struct FOpenedMap;
struct FPolySpot;
class FileReader;
class FScriptScanner;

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
		int32_t first, next; // -1: none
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

	// Turns the opened map into a ready level: every loader of this folder runs from here, in
	// a fixed order. `lumpname` is the map's name, `position` the player start number handed on
	// to thing spawning. Errors are recoverable errors; only node loading falls back (to GL
	// nodes, then to the node builder).
	void LoadLevel(FOpenedMap &map, const char *lumpname, int position);
	// Every vertex, line, side, seg, subsector and node gets its array position as its index.
	void SetElementIndexes();
	// The polyobject anchors (editor-number special 11) and start spots (12 to 14) of the map
	// things, for the node builder.
	void GetPolySpots(TDynArray<FPolySpot> &spots, TDynArray<FPolySpot> &anchors);
	// Thing spawning belongs to the play simulation; until it exists these spawn nothing.
	void SpawnThings(int position);
	void FixTeleportDestinations();

	// ---- binary map lumps, side textures, the LIGHTMAP lump (maplumps.cpp, sidetextures.cpp) ----

	// ---- blockmap, reject, line groups, side loops, sound zones, slopes, EDF (blockmap.cpp, ...) ----

	// The BLOCKMAP lump when it is present, small enough and consistent; otherwise a blockmap
	// built from the lines (also with `genblockmap`, `-blockmap` or a forced node build). Sets
	// the level's blockmap fields and one empty thing-link head per block.
	void LoadBlockMap(FOpenedMap &map);
	// The same from the lump's bytes (size 0: no lump).
	void LoadBlockMapLump(const uint8_t *data, size_t size);
	// Builds `blockmapLump` from the level's vertices and lines.
	void CreateBlockMap();
	// The sector-to-sector sight shortcut. With `junk` set (or no "REJECT" lump, or one too
	// short, or all zeros) the matrix is left empty, which rejects nothing.
	void LoadReject(FOpenedMap &map, bool junk);
	// The same from the bytes of the REJECT slot; `named` tells whether the slot's lump is
	// called "REJECT".
	void LoadRejectLump(const uint8_t *data, size_t size, bool named, bool junk);
	// Subsector and seg back-references, each sector's line list and centre, the finished tag
	// directory, and (unless `skipAlignment`) the Plane_Align slopes. Lines without a front side
	// are listed and end the load with a recoverable error.
	void P_GroupLines(bool skipAlignment);
	// Links every side to its left and right neighbours along the sector outlines, through
	// `sideTemp`. With `report` set, each unconnected right edge is printed.
	void LoopSidedefs(bool report);
	// Numbers the sound zones (areas joined by two-sided lines that are not zone boundaries)
	// and gives each the level's default reverb environment.
	void FloodZones();
	void FloodZone(Sector *sector, int zonenum);

	// Slopes: Plane_Align while lines are grouped; the slope things, vertex heights and
	// Plane_Copy after the BSP and the line groups exist.
	void AlignSlopes();
	void SetSlopes(MapThing *firstmt, MapThing *lastmt, const int *oldvertextable);
	void CopySlopes();
	void SlopeLineToPoint(int lineid, const DVector3 &pos, bool slopeCeil);
	void SetSlope(Secplane *plane, bool setCeil, int xyangle, int zangle, const DVector3 &pos);
	void VavoomSlope(Sector *sec, int id, const DVector3 &pos, bool ceiling);
	void AlignPlane(Sector *sec, Line *line, bool ceiling);
	void CopyPlane(int tag, Sector *dest, bool copyCeil);
	void CopyPlane(int tag, const DVector2 &pos, bool copyCeil);
	void SlopesFromVertexHeights(MapThing *firstmt, MapThing *lastmt, const int *oldvertextable);

	// EDF extra data for Doom-format maps, from the lump the level's `edata` option names.
	// Each Set* operation reads the lump first; lump errors end the load as script errors.
	void ReadEDF();
	void ReadEDFLinedef(FScriptScanner &sc, EDFLinedefRecord &ld);
	void SetEDFThing(MapThing *mti, int recordnum);
	void SetEDFLine(Line *line, int recordnum);
	void SetEDFSectors();
	void SetEDFSector(Sector *sec, int recordnum);
	void LoadMapInfoACS();

	TMap<int, EDFLinedefRecord> EDFLines;
	TMap<int, EDFThingRecord> EDFThings;
	TMap<int, EDFSectorRecord> EDFSectors;

	// ---- node formats, GL nodes, render nodes and the node cache (nodeformats.cpp, ...) ----

	// ---- the text map reader and its custom keys (udmf.cpp, ...) ----

	// ---- render information, sections and minisegs after the node build (renderinfo.cpp) ----
	// Both repairs run once the level has its segs and subsectors, before the sections.
	// Pairs up minisegs without partner that run opposite each other in one render sector.
	void LinkUnpairedMinisegs();
	// Closes each ring of unpaired minisegs with a dummy subsector whose segs face it. May grow
	// the seg and subsector arrays; every reference into them is carried over (minisegs.cpp).
	void FillHoles();
	// After the sections and the node partition lengths: side segs, render subsectors, render
	// hacks, map sections, vertex sectors, portal areas and transparent doors (renderinfo.cpp).
	void InitRenderInfo();
	void PrepareSideSegs();
	void PrepareSectorSubsectors();
	void InitVertexSectors();
	void SpreadRenderHack(Subsector *from);
	void NumberMapSections();
	void CheckTransparentDoor(Sector &sector);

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
