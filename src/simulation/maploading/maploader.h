// The map loader: one MapLoader lives for one level load, bound to the level it fills. Its steps
// are spread over the files of this folder, one subject each; the load driver calls them in
// their fixed order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulation/maploading/extradata.h"
#include "framework/utility/fstring.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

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
		int16_t alpha; // -32768: none
		int32_t map;   // the map sidedef; SIDEDEFS may hold up to 65535 of them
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

// The unknown texture names of one load with the number of times each was met, so that each is
// reported a bounded number of times and summarised at the end.
using MissingTextureTracker = TMap<FString, int32_t>;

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
	// Polyobjects (polyobjspawn.cpp): one record per start spot, its outline moved from the
	// anchor to the spot, linked into the polyobject blockmap; specials 1 and 5 then cleared.
	void SpawnPolyobjects() { PO_Init(); }
	void PO_Init();
	void SpawnPolyobj(int index, int tag, int type, int health);
	void TranslateToStartSpot(int tag, const DVector2 &origin);
	void CollectPolySides();
	void WalkPolySides(Polyobj *po, int startSide);
	void InitPolyBlockMap();
	// Each polyobject's mark of the passable line portals on its lines (2 when one is linked),
	// taken again once the map-start specials have made the line portals.
	void MarkPolyobjectPortals();
	TDynArray<int32_t> polySides; // the sides whose line carries special 1 or 5, in side order
	TMap<int32_t, TDynArray<int32_t>> polyStartSides; // those of special 1, by their polyobject number
	// Per vertex the first side starting there, per side the next one starting at the same
	// vertex (-1 ends a chain), built by PO_Init.
	TDynArray<int32_t> polyFirstSide, polyNextSide;

	// Hands every map thing to the play simulation's spawner (FMapThingService), then gives each
	// spawned thing the text map's custom keys for it.
	void SpawnThings(int position);
	// Writes the custom keys from thingUserData[first] on into the thing's own user variables.
	void SetThingUserVariables(AActor *thing, int first);
	// The first point pusher or puller among the things of sector `secnum`; null for none.
	AActor *FindPushThing(int secnum);
	// The 3D floors of the control lines (ExtraFloor_LightOnly, Sector_Set3DFloor), added to
	// their tagged sectors and sorted (ffloorlists.cpp). Set3DFloor adds one line's floors.
	void Spawn3DFloors();
	int Set3DFloor(Line *line, int type, int flags, int alpha);
	void FixTeleportDestinations();
	// Runs the node builder over the level's lines and puts its BSP in place; returns the map
	// vertex to level vertex table the slopes need. Sets buildTime.
	TDynArray<int> BuildNodes();
	// The reader of `slot` just past its 4-byte signature when that names an extended node block
	// (NODES: "XNOD", "ZNOD"; SSECTORS or KNODES: the GL kinds), with the signature in `id`.
	static FileReader *ExtendedNodeSignature(FOpenedMap &map, int slot, uint32_t &id);
	// Loaded nodes: segs of a line with the same sector on both faces get the side they lie on.
	void FixSameSectorSegSides();
	int buildTime = 0; // milliseconds the node build took, 0 for loaded nodes
	// Map vertex number to level vertex number when the vertex array was replaced after the map
	// was read by other than the driver's own build (render nodes, the node cache); empty when
	// the numbers still agree.
	TDynArray<int> vertexRenumbering;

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

	// ---- the level's conversations (conversationloader.cpp, conversationtext.cpp) ----
	// Format: 0 either, 1 binary only, 2 text only.
	void LoadConversations(FOpenedMap &map, const char *mapname);
	bool LoadConversationLump(const char *name, bool include, int format);
	// prefix: the string-table prefix of the game's own lumps, or null; lumpName for messages.
	bool LoadConversationData(const char *prefix, const char *lumpName, const uint8_t *data, size_t length,
	                          bool include, int format);
	void ParseConversationText(const char *text, size_t length, const char *lumpName);
	FStrifeDialogueNode *ReadConversationRecord(const char *prefix, const uint8_t *record, int position,
	                                            int &prevSpeaker);
	FStrifeDialogueNode *ReadShortConversationRecord(const char *prefix, const uint8_t *record, int position,
	                                                 int &prevSpeaker);
	void ReadConversationReplies(FStrifeDialogueNode *node, const char *prefix, const uint8_t *replies,
	                             int position);
	int conversationIncludeDepth = 0;

	TMap<int, EDFLinedefRecord> EDFLines;
	TMap<int, EDFThingRecord> EDFThings;
	TMap<int, EDFSectorRecord> EDFSectors;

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
	// `data` holds every seg record of the block, the subsectors' seg counts added up.
	void LoadExtendedGLSegs(const uint8_t *data, int type);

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

	// The node cache over a file path and a map checksum, for the opened-map forms above.
	void SaveNodeCacheTo(const char *path, const uint8_t checksum[16]);
	bool LoadNodeCacheFrom(const char *path, const uint8_t checksum[16]);
	TDynArray<uint8_t> BuildNodeCacheBody();
	// Builds a GL BSP for the renderer with the node builder; false when none could be built.
	bool BuildRenderNodes(FOpenedMap *map, int &milliseconds);

	uint32_t firstglvertex = 0;            // index of the first GL vertex appended by LoadGLVertexes
	bool format5 = false;                  // the GL lumps are version 5
	TDynArray<uint32_t> subsectorFirstSeg; // SSECTORS' first seg numbers until SEGS is read
	// Where an extended block's added vertices went: the block numbers them from orgVerts on.
	uint32_t extendedOrgVerts = 0, extendedFirstNew = 0;

	// ---- the text map reader and its custom keys (udmf.cpp, ...) ----

	// Reads a text map's TEXTMAP lump (from the opened map, or `length` bytes at `text` with
	// the script name its messages show) into the level and this loader, instead of the binary readers. Bad
	// data is a CRecoverableError; the level is then partly filled and the map must be abandoned.
	void ParseTextMap(FOpenedMap *map, MissingTextureTracker &missingtex);
	void ParseTextMap(const char *text, size_t length, const char *scriptName,
	                  MissingTextureTracker &missingtex);
	// The things' custom keys: each thing's records in a row, closed by a record with key None;
	// the index maps a thing's position in mapThings to its first record. Things without custom
	// keys have no entry. Kept until the things are spawned.
	TDynArray<UserKey> thingUserData;
	TMap<uint32_t, int32_t> thingUserDataIndex;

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
	// The door check over every drawn sector. The level set-up defers it past the map-start
	// specials: a sector Transfer_Heights feeds is drawn through its transfer sector, and the
	// door trick must not take it first and clear its neighbour's flags.
	void CheckTransparentDoors();
	bool DeferTransparentDoors = false;

	// ---- map compatibility (compatibility.cpp) ----

	// Right after the translator is chosen: forces the compatibility words the table lists for
	// this map's checksum and returns the checksum's name for the level post-processor.
	FName ApplyMapCompatibility(FOpenedMap &map);
	FName CheckCompatibility(FOpenedMap &map) { return ApplyMapCompatibility(map); }

	// ---- the level post-processor (levelpostprocessor.cpp) ----

	// Runs every script class derived from LevelPostProcessor over the map just read, with the
	// checksum name map compatibility gave. A repair that moves geometry asks for a node build.
	void RunLevelPostProcessors(FName checksum);
	bool RebuildNodesRequested = false;

	// The driver's shared state.
	TDynArray<VertexHeightData> vertexData;
	int32_t sideCount = 0;
	TDynArray<int32_t> lineMap;
	TDynArray<SideTempRecord> sideTemp;
	TDynArray<MapThing> mapThings;
	bool ForceNodeBuild = false;
};
