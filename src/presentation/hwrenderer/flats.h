// HWFlatPiece: a sector's floor or ceiling as one view draws it (every subsector of the sector
// in one draw), with its texture transform and light; HWSectorGeometry: the level's subsector
// polygons as triangles per sector, which the flats read.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/rendering/renderstate.h"
#include "simulation/records/mapgeometry.h"

class FGameTexture;
class FMaterial;
class HWDrawInfo;
struct Sector;
struct FLevelLocals;

// The triangles of each sector's subsectors (x, y pairs, three per triangle), built once per
// level. A subsector's segs ring it in order, so its polygon is convex and a fan covers it.
class HWSectorGeometry
{
public:
	// Rebuilds when the level differs from the one it was built for; true when it did.
	bool Update(FLevelLocals *level);
	// The first point (an index into Points) and the point count of a sector's triangles.
	struct Range
	{
		uint32_t first = 0, count = 0;
	};
	const std::vector<Range> &SectorRanges() const { return Ranges; }
	const std::vector<float> &Points() const { return Coordinates; }
	// Counts the rebuilds: whatever was made from the triangles of an older count is stale, also
	// when someone else's Update saw the rebuild.
	uint32_t Generation() const { return Rebuilds; }

private:
	uint32_t Rebuilds = 0;
	FLevelLocals *Built = nullptr;
	uint32_t BuiltSectors = 0, BuiltSubsectors = 0;
	std::vector<Range> Ranges;
	std::vector<float> Coordinates;
};

// The level's sector triangles, shared by every view.
HWSectorGeometry &HW_SectorGeometry();

// The static flat vertices: every sector's floor and then its ceiling over the sector's
// triangles, at the plane's heights, with the map position as texture coordinates (a draw's
// texture matrix places the texture), at the start of the render state's vertex buffer, ahead of
// what each frame streams after them. Built once per level and render state, before a walk; a
// plane that moved since has only its own range written again, when a walk first reaches its
// sector: in the sector's flat job, on the walk's worker when it has one, so that one thread at
// a time hands the render state vertices. A plane not written again is streamed, never drawn
// from a stale range.
class HWFlatVertexStore
{
public:
	// Builds and uploads the vertices when the level's triangles were rebuilt, the render state
	// holds none of this store's or it is another state.
	void Prepare(FLevelLocals *level, FRenderState &state, bool geometryRebuilt);
	void BuildFlatVertices(FRenderState &state, FLevelLocals *level);
	// Writes a sector's floor or ceiling range again when its plane differs from the one stored.
	void CheckFlatVertexUpdate(FRenderState &state, const Sector *sector);
	// The first static vertex of plane `plane` (SECTOR_FLOOR, SECTOR_CEILING) of sector `index`
	// when its stored plane is `surface`, else -1: such a surface is streamed.
	int StaticStart(int index, int plane, const Secplane &surface) const;
	// Past this many vertices the level's flats are streamed: the static part would leave the
	// frame's stream too little room.
	static constexpr size_t MaxVertices = 1000000;
	size_t VertexCount() const { return Vertices.size(); }

private:
	struct SectorRange
	{
		uint32_t first = 0, count = 0;
		Secplane planes[2];
	};
	// Fills the plane's range from the sector's plane and remembers it; `write` hands the range
	// to the render state.
	void WritePlane(FRenderState &state, const Sector &sector, size_t index, int plane, bool write);
	FRenderState *Owner = nullptr;
	uint32_t BuiltGeneration = 0;
	bool Uploaded = false;
	std::vector<SectorRange> Sectors;
	std::vector<FlatVertex> Vertices;
};

HWFlatVertexStore &HW_FlatVertices();

// The triangles of the subsectors' polygons, fans of their segs' first ends, as x, y pairs
// appended to `out`.
void HW_PatchPoints(const std::vector<Subsector *> &subsectors, std::vector<float> &out);

struct F3DFloor;

struct HWFlatPiece
{
	// Processes the floor, the ceiling and the 3D-floor planes of a sector (the sector as the
	// view draws it, a substitute where a height transfer applies) as the view sees them: a
	// plane the eye is on the front of and that is not sky is queued.
	static void FromSector(HWDrawInfo *di, FRenderState &state, Sector *sector);
	// Queues plane `plane` of `sector` (the level's own) over the given subsectors only: a render
	// hack's patch (missingtexturefills.cpp). The list must outlive the view's drawing.
	static void QueuePatch(HWDrawInfo *di, Sector *sector, int plane, const std::vector<Subsector *> *subs);
	// Queues plane `plane` of `sector` as the given triangles (a render hack's gap polygons),
	// which must outlive the view's drawing.
	static void QueueGapPolygons(HWDrawInfo *di, Sector *sector, int plane,
	                             const std::vector<FlatVertex> *triangles);
	void Draw(HWDrawInfo *di, FRenderState &state) const;
	// The lightmap tile of this plane's part in a subsector, -1 for none.
	int LightmapTileIn(const Subsector *sub) const;
	// A sector of this special draws each opaque plane as one quad over its bounding box.
	static constexpr int SectorQuadSpecial = 90;
	// Its four vertices in strip order, the texture's corners turned by the plane's angle;
	// false for a sector without lines.
	bool BuildSectorQuad(FlatVertex *out) const;
	void DrawSectorQuad(HWDrawInfo *di, FRenderState &state, FMaterial *material) const;
	// Takes the surface, texture and placement of plane `index` of `owner`; false when the plane
	// shows no texture (none, the sky or the null texture).
	bool TakePlane(const Sector *owner, int index);

	// The level's own sector, whose subsectors' triangles are drawn.
	Sector *sector = nullptr;
	FGameTexture *texture = nullptr;
	int plane = 0; // SECTOR_FLOOR or SECTOR_CEILING: which way the surface faces
	int lightlevel = 0;
	// The surface's plane and texture placement, taken when the piece was made: a substitute
	// or a 3D floor's model sector gives them.
	Secplane surface;
	double xoffs = 0, yoffs = 0, xscale = 1, yscale = 1, angle = 0;
	SectorColormap colormap;
	// The plane's special colour (multiplied into its texels) and additive colour, 0xRRGGBB, and
	// its texture colorization (null for none), from the sector whose plane it is.
	uint32_t tintColor = 0xffffff, addColor = 0;
	const TextureColorization *colorEffect = nullptr;
	// Takes the colours of plane `index` of `owner`.
	void TakeColors(const Sector *owner, int index);
	float alpha = 1.0f;
	// A legacy render style: 1 opaque, 6 blended by its alpha (opaque at alpha 1), 7 additive;
	// any but the first two goes with the see-through items.
	int renderStyle = 1;
	// What the plane is: a sector's floor or ceiling, or a 3D floor's plane.
	enum ERenderFlags : uint8_t
	{
		RenderFloor = 1,
		RenderCeiling = 2,
		Render3DFloor = 4,
	};
	uint8_t renderFlags = 0;
	// The plane opens onto another part of the level through a sector portal: drawn over what
	// the portal shows.
	bool stack = false;
	// The 3D floor the plane belongs to; null for the sector's own planes.
	F3DFloor *controlFloor = nullptr;
	// A patch: these subsectors' polygons are drawn instead of the sector's own.
	const std::vector<Subsector *> *patch = nullptr;
	// Drawn over its own plane mirror or sector portal, whose outline left exactly its depth.
	bool overMirror = false;
	// Stands between the eye and the actor the camera watches: drawn with the dither pattern.
	bool dither = false;
	// Triangles of its own (x, y pairs) in place of any subsectors': a horizon's far plane.
	const std::vector<float> *customPoints = nullptr;
	// Triangles in the world, texture coordinates and all, drawn as they stand with the plane's
	// texture and light: a render hack's gap polygons.
	const std::vector<FlatVertex> *gapTriangles = nullptr;
};
