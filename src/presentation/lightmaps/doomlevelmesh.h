// DoomLevelMesh: the game's level mesh, built from a loaded level: the wall pieces the hardware
// renderer's wall processing makes of every side and a fan per subsector for its floor and its
// ceiling, one surface each, with the surface's owner (what it was made from). The level's
// console commands, the OBJ export and the ray queries with portals act on it.
#pragma once

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "framework/rendering/levelmesh.h"
#include "framework/rendering/meshbuilder.h"
#include "framework/utility/fstring.h"
#include "simulation/maploading/lightmaplump.h"
#include "simulation/records/levelmeshservice.h"
#include "presentation/hwrenderer/decals.h"
#include "presentation/hwrenderer/walls.h"

struct FLevelLocals;
struct FLightNode;
struct FLightSource;
struct FDynLightData;

// A surface's light list: a run of the mesh's LightIndexes.
struct LightListRange
{
	int Start = 0;
	int Count = 0;
};

// What a surface was made from. Type: 0 portal wall, 1 middle, 2 upper, 3 lower side part, 4
// ceiling, 5 floor; TypeIndex a side or a subsector; ControlSector a 3D floor's or -1.
struct SurfaceOwner
{
	int Type = 0;
	int TypeIndex = 0;
	int ControlSector = -1;
};

// One block of DrawIndexes drawn with one pipeline in one of the four draw lists (0 one-sided walls
// and opaque flats, 1 two-sided walls, 2 portal and sky surfaces, 3 translucent flats).
struct MeshDrawRange
{
	int PipelineID = 0;
	int List = 0;
	int Start = 0;
	int Count = 0;
};

// What a portal wall shows, as the hardware scene turns a visible one into a portal.
enum MeshPortalKind : uint8_t
{
	MeshPortalSky = 0,         // the level's sky (or the sector's sky box) above a sky ceiling
	MeshPortalHorizon = 1,     // a horizon line: the sector's planes run on to the horizon
	MeshPortalSector = 2,      // a sector portal's plane
	MeshPortalPlaneMirror = 4, // a reflective floor or ceiling
	MeshPortalLineMirror = 5,
	MeshPortalLine = 6, // a line portal to its destination line
	// A one-sided wall a map handed a sector portal: the portal's sky box (or the sector's sky)
	// shows on it from floor to ceiling, in place of its texture.
	MeshPortalSkyWall = 7,
};

// A portal wall of a side: a copy of the piece (its corners are what the scene's occlusion query
// draws), its kind, its source (the line of a mirror, line portal or horizon; the sector whose
// sky or horizon it shows, with the plane) and its surface in the mesh.
struct MeshPortalWall
{
	HWWallPiece Piece;
	uint8_t PortalKind = MeshPortalSky;
	Line *SourceLine = nullptr;
	Sector *SourceSector = nullptr;
	int Plane = 0;
	int Surface = -1;
};

struct SideMeshInfo
{
	// Copies of the side's portal wall pieces, made anew with the side.
	std::vector<MeshPortalWall> Walls;
	bool InPortalWallSides = false;
	// The side's decals as the wall processing last placed them, drawn over the mesh as a view's
	// walk would have queued them.
	std::vector<HWDecalPiece> Decals;
	bool InDecalSides = false;
};

class DoomLevelMesh : public LevelMesh, public UpdateLevelMesh
{
public:
	// With a LIGHTMAP lump read for the map, the tiles it has for the level's surfaces keep their
	// baked size, texel axes and texels and need no bake; the rest are laid out to be baked.
	explicit DoomLevelMesh(FLevelLocals &level, const LightmapLumpData *lump = nullptr);

	// A surface as made from a wall piece or a subsector's plane, before it has its place.
	struct Polygon;

	void Reset(const MeshLimits &limits) override;
	// The surfaces drawn into a tile: those of its side or subsector that carry it.
	void GetSurfacesOfTile(int tile, TDynArray<int> &surfaces) override;

	// The surface a ray from `start` along the unit `direction` hits within `distance`, through
	// portal surfaces; null for none.
	const MeshSurface *Trace(const FVector3 &start, const FVector3 &direction, float distance) const override;
	bool TraceSky(const FVector3 &start, const FVector3 &direction, float distance) const override;

	// The lights of a link list that are baked into lightmaps, as seen from a portal group, in a
	// run of LightIndexes of their own, in list order.
	LightListRange GetLightList(const FLightNode *head, int portalGroup);
	// The light's entry in the mesh's lights for a portal group, made when the group is new to it;
	// -1 once its four slots hold other groups (the light is then left out for this one).
	int GetLightIndex(FLightSource *light, int portalGroup);
	// Once a frame: the entries of the baked lights are refilled from where the lights are now,
	// and every other light goes into the frame's dynamic light data.
	void UploadDynamicLights(FLevelLocals &level);
	// The three lists of 16-byte entries into DynLights behind a header of their starts. What does
	// not fit is cut from the third list first, then the second, then the first, whole lights at
	// a time. Returns the number of entries written behind the header.
	int WriteDynLights(const FDynLightData &lights);

	// The debug export: "levelmesh.obj" text into `obj`, its materials into `mtl`.
	void ExportObj(FILE *obj, FILE *mtl, const char *mtlName) const;

	int SurfaceIndex(const MeshSurface *surface) const { return int(surface - &Mesh.Surfaces[0]); }

	// The receiver's slots only mark what changed; BeginFrame rebuilds it before the frame is
	// drawn. Sectors and sides are kept by index, so a notice never leaves a pointer behind.
	void FloorHeightChanged(Sector *sector) override;
	void CeilingHeightChanged(Sector *sector) override;
	void AttachedSectorHeightChanged(Sector *sector) override;
	void CeilingTextureChanged(Sector *sector) override;
	void FloorTextureChanged(Sector *sector) override;
	void PlaneTexZChanged(Sector *sector) override;
	void SideTextureChanged(Side *side, int part) override;
	void SectorLightChanged(Sector *sector) override;
	void SideDecalsChanged(Side *side) override;

	// Once per drawn frame, before the render device's frame start: the sides and flats marked
	// since the last frame are rebuilt and the ray structure's touched blocks with them.
	void BeginFrame(FLevelLocals &level);

	struct FrameStats
	{
		int Sides = 0, Flats = 0, Portals = 0, DynLights = 0;
		// Sides and subsectors whose new textures went onto their surfaces in place.
		int Retextured = 0;
	};
	FrameStats LastFrameStats;
	double LastBeginFrameMs = 0.0;

	// World units per texel of a new tile: the sample distance (the mesh's default for 0)
	// over lm_scale, as the largest power of two not above it.
	uint16_t ChooseTexelWorldSize(int sampleDistance) const;
	// The tile of the owner's binding, grown to the surface before the atlas is packed; after
	// packing only an existing tile is returned, else -1. Sky surfaces get none.
	int GetOrAddTile(const SurfaceOwner &owner, const MeshSurface &surface, int sampleDistance,
	                 uint8_t alwaysUpdate);

	TDynArray<SurfaceOwner> Owners;
	// Per surface: its run of Uniforms (and of LightUniforms and Materials, which go with it), and
	// its blocks of DrawIndexes, one per draw state whose triangles it holds.
	std::vector<MeshRange> SurfaceUniforms;
	std::vector<std::vector<MeshDrawRange>> SurfaceDrawRanges;
	// The draw list each surface was filed in.
	std::vector<int8_t> SurfaceDrawList;
	// The sides that have portal walls, each once; the portal walls of all of them, gathered anew
	// at every BeginFrame (pointers into SideInfo's Walls, valid until the next).
	std::vector<int> PortalWallSides;
	std::vector<const MeshPortalWall *> PortalWalls;
	// Each sector's group, 1 and up: the sectors that lines join, portals not joining.
	std::vector<int> SectorGroups;
	// The sector planes that open onto a portal (the sky, a sector portal, a reflection), gathered
	// at every BeginFrame in the order their sectors first had one: the scene queries each one's
	// outline at the plane's own height and opens what it shows.
	struct MeshPortalPlane
	{
		Sector *SourceSector = nullptr;
		int Plane = 0;
		uint8_t PortalKind = MeshPortalSky;
	};
	std::vector<MeshPortalPlane> PortalPlanes;
	// Per sector: the entry in Portals of its floor's and of its ceiling's sector portal where the
	// portal shows the level displaced and the plane opens onto it; 0 for none.
	std::vector<int> FloorPortals, CeilingPortals;
	std::vector<SideMeshInfo> SideInfo;
	// The sides that have had decals, each once; one that lost them stays with none.
	std::vector<int> DecalSides;
	// The decals of every side in DecalSides over the mesh just drawn.
	void DrawDecals(HWDrawInfo *di, FRenderState &state);
	// Nested views (portals, sky boxes) that walked the level while the mesh drew the outer one.
	int FallbackViews = 0;
	// The recorder the pieces' own drawing routines draw into.
	MeshBuilder Recorder;

	// Blocks of DrawIndexes: count indexes from `first` on copied into a block of their own, filed
	// under the pipeline in the list; and all of a record's blocks taken out and freed.
	void AddDrawRange(std::vector<MeshDrawRange> &ranges, int pipeline, int first, int count, int list);
	void RemoveDrawRanges(std::vector<MeshDrawRange> &ranges);
	// Every list's blocks of one pipeline made one contiguous block, lists and pipelines in order.
	void SortDrawIndexes();
	// Pointers to the portal walls of every side in PortalWallSides, in that order.
	void CollectPortalWalls();
	// How many of the lump's tiles found their surface; the others were passed over.
	int LoadedLumpTiles = 0;
	// How many of them found their surface with a width or height of 0.
	int InvalidLumpTiles = 0;
	FString MapName;
	unsigned SideCount = 0, SectorCount = 0;
	// Whether the mesh was built with mirror lines as mirrors or as plain walls.
	bool MirrorsShown = true;

private:
	enum : uint8_t
	{
		StatusLight = 1,
		StatusTexture = 2,
		StatusGeometry = 3
	};
	std::vector<int> &Chain(const SurfaceOwner &owner);
	void FreeSurface(int surface);
	void MarkSector(Sector *sector, uint8_t status);
	void MarkSide(Side *side, uint8_t status);

	// Bindings ordered by TypeIndex, then ControlSector, then Type.
	using TileKey = std::tuple<int, int, int>;
	std::map<TileKey, int> TileMap;
	// The mesh portal of each of the level's line portals; 0 for one that leads nowhere.
	std::vector<int> MeshPortalOfLinePortal;
	// Numbers the sectors joined by lines (1 and up), portals not joining: the rooms a light or
	// a portal's view belongs to.
	void BuildSectorGroups(FLevelLocals &level);
	int SectorGroupOf(const Sector *sector) const;
	// The group of the sector a surface is built for: its side's sector, or its subsector's.
	int SectorGroupOfOwner(FLevelLocals &level, const SurfaceOwner &owner) const;
	void AddLinePortals(FLevelLocals &level);
	// Sector portals with a displacement: one entry per displacement and pair of groups.
	void AddSectorPortals(FLevelLocals &level);
	// The surfaces of planes that open onto a displaced sector portal. Their vertices lie far
	// beyond the plane, so a trace passes through them where it crosses the plane itself.
	std::set<int> PortalFlatSurfaces;
	// Per sector what its floor and its ceiling open onto as last made (a MeshPortalKind, -1
	// none), and the sectors that have had such a plane, each once.
	std::vector<std::array<int8_t, 2>> SectorPortalKinds;
	std::vector<Sector *> PortalPlaneSectors;
	// gl_plane_reflection as the reflective planes were last made.
	bool PlaneReflection = true;
	// The nearest place within `limit` where the ray crosses one of them from its front, at the
	// plane's own height inside its polygon: the surface, or -1, and the distance.
	int CrossPortalFlat(const FVector3 &start, const FVector3 &direction, float limit, float &at) const;
	// The sides of polyobjects, rebuilt every frame where the polyobjects stand.
	std::vector<int> PolyobjectSides;
	AtlasTile NewTile(const SurfaceOwner &owner, const MeshSurface &surface, int sampleDistance,
	                  uint8_t alwaysUpdate) const;
	void WriteSurfaceTileSlots(FLevelLocals &level, int surface) const;
	void FillMeshLight(MeshLight &entry, const FLightSource &light, int portalGroup) const;

	// Each side's light list and each section's; a sector's subsectors take their sections'.
	std::vector<LightListRange> SideLightLists, SectionLightLists;
	// The section whose lights reach a polyobject's side where the polyobject stands now.
	std::vector<int> PolyobjectSideSection;
	// Where each baked light stood when the lists were last made, and what it reached: its sides,
	// the sectors and the sections (in the level's section table) of the planes it reaches; and its
	// entry as the last frame filled it, for its own portal group.
	struct BakedLightLinks
	{
		DVector2 At;
		float Radius = 0;
		std::vector<int> Sides, Sectors, Sections;
		MeshLight Look{};
		bool Seen = false;
	};
	std::map<const FLightSource *, BakedLightLinks> BakedLights;
	// The tiles that came with their texels from the map's LIGHTMAP lump: the lights such a tile
	// was baked with first reaching it does not make it bake again.
	std::vector<bool> TileFromLump;
	// Makes the light lists of a side or of a sector's sections again and gives them to their
	// surfaces; a tile whose list changed is baked again (`lightAppeared`: only because lights
	// came into the level, which a lump's tiles already hold).
	void RefreshSideLightList(FLevelLocals &level, int side, bool lightAppeared);
	void RefreshSectorLightLists(FLevelLocals &level, int sector, bool lightAppeared);
	// The baked lights that moved, came or went since the last frame: the sides and sectors they
	// reach or reached, with whether any of them was a light known before. A known light that
	// lights otherwise (switched, recoloured, another radius, moved) has the tiles of what it
	// reaches and reached marked to bake again: its lists may stay as they were.
	void FindChangedBakedLights(FLevelLocals &level, std::map<int, bool> &sides,
	                            std::map<int, bool> &sectors);
	void MarkReachedTiles(FLevelLocals &level, const BakedLightLinks &links);
	std::vector<int> LightListContent(const LightListRange &list) const;
	void MarkSurfaceTiles(const std::vector<int> &surfaces, bool lightAppeared);
	std::vector<int> SideSeg;
	std::vector<std::vector<int>> SectorSubsectors, SideSurfaces, SubsectorSurfaces;
	std::vector<uint8_t> SideStatus, SectorStatus;
	std::vector<int> DirtySides, DirtySectors;

	// Before packing: the lump's tiles whose binding names a tile of this mesh take its place.
	// Returns for each mesh tile the lump tile it took, or -1.
	std::vector<int> TakeLumpTiles(const LightmapLumpData &lump);
	// After packing: the taken tiles' texels into AtlasPixels at their atlas places.
	void CopyLumpTexels(const LightmapLumpData &lump, const std::vector<int> &taken);
	// The tile of every surface into the level's slot lists, which the renderer reads.
	void WriteTileSlots(FLevelLocals &level) const;
	void WriteFloorTileSlots(FLevelLocals &level, const SurfaceOwner &owner, int tile) const;

	int AddSurface(FLevelLocals &level, const Polygon &p);
	// The polygon's draw states into the surface's run of uniform entries (allocated to fit when
	// `allocate`), and its triangles filed in their draw ranges anew.
	void WriteSurfaceStates(int surface, const Polygon &p, bool allocate);
	// Only the light values of the polygon's states into the surface's light uniforms.
	void WriteSurfaceLight(int surface, const Polygon &p);
	void MakeSidePolygons(FLevelLocals &level, int side, std::vector<Polygon> &out);
	void MakeSectorPolygons(FLevelLocals &level, int sector, std::vector<Polygon> &out);
};

// The current level's mesh, made by the game once a level is set up and freed with it; null
// between levels. A mesh kept for a level that has since been freed or replaced is not answered.
DoomLevelMesh *CurrentLevelMesh(FLevelLocals *level);
void CreateLevelMesh(FLevelLocals *level);
// The level's mesh, built now when the level has none: a run without a window builds none when
// the level starts, and builds it only for the console commands that read it.
DoomLevelMesh *LevelMeshBuiltOnDemand(FLevelLocals *level);
void DestroyLevelMesh();
// The frame drawer's call before the render device's frame start.
void LevelMeshBeginFrame(FLevelLocals *level);
