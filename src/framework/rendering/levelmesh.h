// LevelMesh: the renderer-neutral triangle mesh of a level in flat arrays (vertices, indices,
// surfaces, draw states, portals, lights, collision nodes, lightmap tiles) with the first-fit
// allocators and dirty range sets that let parts of it be rebuilt while a level runs. The game's
// DoomLevelMesh fills it; the Vulkan level mesh uploads its dirty ranges; CPUAccelStruct traces it.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/rendering/renderstate.h"
#include "framework/utility/bounds.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/vectors.h"

class FGameTexture;
class CPUAccelStruct;

// A half-open range [Start, End) of element positions.
struct MeshRange
{
	int Start = 0;
	int End = 0;
};

// Sorted by Start; no two ranges overlap or touch.
class MeshRangeSet
{
public:
	void Add(int start, int count);
	// The range must lie inside one range of the set: callers only remove what they added.
	void Remove(int start, int count);
	void Clear() { Ranges.clear(); }
	bool Empty() const { return Ranges.empty(); }
	size_t Size() const { return Ranges.size(); }
	const MeshRange &operator[](size_t i) const { return Ranges[i]; }
	auto begin() const { return Ranges.begin(); }
	auto end() const { return Ranges.end(); }

private:
	std::vector<MeshRange> Ranges;
};

// First-fit allocator over [0, Total).
class MeshRangeAllocator
{
public:
	void Reset(int total);
	// Fatal "Could not find space in level mesh buffer" when no free range is long enough: the
	// level's limits leave twice the room it needs, so running out is a fault, not a state.
	int Alloc(int count);
	void Free(int start, int count) { FreeRanges.Add(start, count); }
	int GetTotal() const { return Total; }
	int GetUsed() const;

private:
	int Total = 0;
	MeshRangeSet FreeRanges;
};

// Shared with the GPU vertex input and ray tracing: mesh order (x, height, y).
struct MeshVertex
{
	float x, z, y;
	float lindex; // atlas page as a float; -1 without a lightmap
	float u, v;
	float lu, lv;
};
static_assert(sizeof(MeshVertex) == 32);

struct MeshSurface
{
	int FirstVertex = 0;
	int VertexCount = 0;
	int FirstIndex = 0;
	int IndexCount = 0;
	FBoundingBox3 Bounds;                      // over the surface's vertices, world order
	float Plane[4] = {0.0f, 0.0f, 1.0f, 0.0f}; // world order, n·p = d
	int Tile = -1;
	FGameTexture *Texture = nullptr;
	float Alpha = 1.0f;
	int Pipeline = 0;
	bool Sky = false;
	int PortalIndex = 0;
	int SectorGroup = 0;
	int LightListStart = 0;
	int LightListCount = 0;
};

// What light changes update without touching the rest of a draw state's uniforms.
struct SurfaceLightUniforms
{
	float VertexColor[4];
	float DesaturationFactor;
	float LightLevel;
	float Padding[2];
};
static_assert(sizeof(SurfaceLightUniforms) == 32);

// The render state's material record of a draw; the GPU side turns it into a bindless index.
struct DrawMaterial
{
	FMaterial *Material = nullptr;
	int ClampMode = 0;
	int Translation = 0;
	// The override shader (an int32, -1 for none), then zeros.
	uint8_t StateBytes[8] = {};
};
static_assert(sizeof(DrawMaterial) == 24);

// Column-major, mesh order, translation in elements 12 to 14: maps a point seen through the
// portal to the place it shows.
struct MeshPortal
{
	float Transformation[16];
	int SourceGroup = 0;
	int TargetGroup = 0;

	// The point and vector forms, in mesh order.
	FVector3 TransformPoint(const FVector3 &p) const;
	FVector3 TransformVector(const FVector3 &v) const;
};
static_assert(sizeof(MeshPortal) == 72);

struct MeshLight
{
	FVector3 Position;
	FVector3 RelativePosition;
	float Radius;
	float Intensity;
	float SpotInnerCos;
	float SpotOuterCos;
	FVector3 SpotDirection;
	FVector3 Color;
	int SectorGroup;
	float SoftShadowRadius;
};
static_assert(sizeof(MeshLight) == 72);

// The GPU form of a collision node, mesh order.
struct MeshNode
{
	FVector3 Center;
	float Padding1;
	FVector3 Extents;
	float Padding2;
	int Left;
	int Right;
	int Element; // a leaf's first index position in Indexes; -1 for inner nodes
	int Padding3;
};
static_assert(sizeof(MeshNode) == 48);

struct AtlasTileTransform
{
	FVector3 Origin, AxisU, AxisV;
};

// What a tile covers: 1 middle, 2 upper, 3 lower side part (TypeIndex a side); 4 ceiling, 5 floor
// (TypeIndex a subsector). ControlSector is a 3D floor's control sector or -1.
struct AtlasTileBinding
{
	int Type = 0;
	int TypeIndex = 0;
	int ControlSector = -1;
};

struct AtlasTile
{
	int X = 0, Y = 0, Width = 0, Height = 0;
	int AtlasPage = 0;
	AtlasTileTransform Transform;
	AtlasTileBinding Binding;
	FBoundingBox3 Bounds;
	uint16_t TexelWorldSize = 0;
	float Plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
	bool NeedsUpdate = true;
	uint8_t AlwaysUpdate = 0; // 1 on every change of the level's lights, 2 a moving surface's tile

	// Sizes the tile and sets its texel axes from its bounds, plane and texel size; a tile is never
	// larger than the page less 6 texels, its axes scaled to fit.
	void SetupTransform(int pageSize);
};

struct MeshLimits
{
	unsigned MaxVertices = 0;
	unsigned MaxSurfaces = 0;
	unsigned MaxUniforms = 0;
	unsigned MaxIndexes = 0;
};

// One 16-byte entry of the per-frame dynamic light data.
struct MeshDynLightEntry
{
	float Values[4];
};

struct MeshArrays
{
	TDynArray<MeshVertex> Vertices;
	TDynArray<int> UniformIndexes;
	TDynArray<MeshSurface> Surfaces;
	TDynArray<SurfaceUniforms> Uniforms;
	TDynArray<SurfaceLightUniforms> LightUniforms;
	TDynArray<DrawMaterial> Materials;
	TDynArray<int> LightIndexes;
	TDynArray<MeshLight> Lights;
	TDynArray<MeshDynLightEntry> DynLights;
	TDynArray<uint32_t> Indexes;
	TDynArray<int> SurfaceIndexes;
	int IndexCount = 0;
	TDynArray<uint32_t> DrawIndexes;
	TDynArray<MeshNode> Nodes;
	int RootNode = 0;
};

// One set per uploadable array; the device copies them at its frame start and clears them.
struct MeshDirtyRanges
{
	MeshRangeSet Vertex, Index, Node, SurfaceIndex, Surface, UniformIndexes, Uniforms, LightUniforms, Portals,
	    Light, LightIndex, DynLight, DrawIndex;

	void ClearAll();
	bool Empty() const;
};

struct MeshTileStats
{
	int Tiles = 0;
	int TilesNeedingUpdate = 0;
	uint64_t Pixels = 0;
	uint64_t PixelsNeedingUpdate = 0;
};

class LevelMesh
{
public:
	// A mesh holding only the placeholder (two small quads far outside any map), so that every GPU
	// buffer and acceleration structure can exist before a level does.
	LevelMesh();
	virtual ~LevelMesh();
	LevelMesh(const LevelMesh &) = delete;
	LevelMesh &operator=(const LevelMesh &) = delete;

	// Sizes the arrays from the limits and resets every allocator; arrays never shrink while a
	// level runs, so the GPU buffers are made once.
	virtual void Reset(const MeshLimits &limits);
	virtual void GetSurfacesOfTile(int tile, TDynArray<int> &surfaces);
	// The surface a ray from `start` along the unit `direction` (the map's x, y and height)
	// hits within `distance`, through the mesh's portals; null for none. The game's mesh knows
	// its portals and sky: the plain one hits nothing and sees no sky.
	virtual const MeshSurface *Trace(const FVector3 &start, const FVector3 &direction, float distance) const
	{
		(void)start, (void)direction, (void)distance;
		return nullptr;
	}
	// Whether that ray ends in the sky.
	virtual bool TraceSky(const FVector3 &start, const FVector3 &direction, float distance) const
	{
		(void)start, (void)direction, (void)distance;
		return false;
	}

	void UpdateCollision();
	void PackLightmapAtlas();
	void PackDynamicTiles();
	MeshTileStats GetTileStats() const;

	enum AllocatorIndex
	{
		AllocVertices,
		AllocIndexes,
		AllocUniforms,
		AllocSurfaces,
		AllocLights,
		AllocLightIndexes,
		AllocDrawIndexes,
		AllocatorCount
	};

	FVector3 SunDirection = FVector3(0.0f, 0.0f, -1.0f);
	FVector3 SunColor = FVector3(0.0f, 0.0f, 0.0f);
	TDynArray<MeshPortal> Portals;
	MeshArrays Mesh;
	MeshDirtyRanges DirtyRanges;
	MeshRangeAllocator Allocators[AllocatorCount];
	std::unique_ptr<CPUAccelStruct> Collision;
	// Per draw list (0 one-sided walls and opaque flats, 1 two-sided walls, 2 portals and sky, 3
	// translucent flats, 4 masked middles standing in a line portal, drawn a little nearer than
	// the portal): pipeline id to the ranges of DrawIndexes drawn with it.
	static constexpr int DrawListCount = 5;
	std::unordered_map<int, MeshRangeSet> DrawList[DrawListCount];

	int AtlasPageCount = 0;
	int AtlasPageSize = 1024;
	TDynArray<uint16_t> AtlasPixels;
	uint16_t DefaultSampleDistance = 8;
	TDynArray<AtlasTile> Tiles;
	bool StaticTilesPacked = false;
	int StaticTileCount = 0;
	TDynArray<int> DynamicTileSurfaces;

	// Whether the render device traces with hardware ray queries; without them the collision
	// structure writes its nodes into Mesh.Nodes for the shaders. The dummy device has none.
	bool DeviceHasRayQuery = false;

protected:
	void SetTileLightmapCoords(int surfaceIndex);

private:
	void CreatePlaceholder();
};
