// The level mesh's bookkeeping: range sets and allocators, the placeholder that exists before a
// level, array sizing, and the lightmap tiles' transforms and atlas packing.
#include "framework/rendering/levelmesh.h"

#include <algorithm>
#include <cmath>

#include "framework/rendering/atlaspacker.h"
#include "framework/rendering/cpuaccelstruct.h"
#include "framework/utility/engineerrors.h"

// Absorbs each stored range that overlaps or touches the new one, which keeps the set sorted and
// free of touching neighbours. With [0, 4) and [10, 12) stored, Add(4, 6) makes end 10, swallows
// both and leaves the single range [0, 12).
void MeshRangeSet::Add(int start, int count)
{
	if (count <= 0) return;
	int end = start + count;
	// First range that ends at or after start: everything before it lies wholly to the left.
	auto first = std::lower_bound(Ranges.begin(), Ranges.end(), start,
	                              [](const MeshRange &r, int value) { return r.End < value; });
	auto last = first;
	// The comparison includes equality, so a range starting exactly at end is merged too.
	while (last != Ranges.end() && last->Start <= end)
	{
		start = std::min(start, last->Start);
		end = std::max(end, last->End);
		++last;
	}
	// erase returns the position behind the removed ranges, which is where the merged one belongs
	// in Start order.
	first = Ranges.erase(first, last);
	Ranges.insert(first, MeshRange{start, end});
}

void MeshRangeSet::Remove(int start, int count)
{
	if (count <= 0) return;
	const int end = start + count;
	// Searching by end finds the one range that can contain the request, given that it lies inside
	// a single range.
	auto it = std::lower_bound(Ranges.begin(), Ranges.end(), end,
	                           [](const MeshRange &r, int value) { return r.End < value; });
	if (it == Ranges.end()) return;
	if (it->Start == start && it->End == end)
		Ranges.erase(it);
	else if (it->Start == start)
		it->Start = end;
	else if (it->End == end)
		it->End = start;
	else
	{
		// Cutting from the middle leaves two pieces: [0, 10) less Remove(3, 4) becomes [0, 3) and
		// [7, 10). The back piece is copied before End is overwritten, and the insert comes last
		// because it can invalidate the iterator.
		const MeshRange back{end, it->End};
		it->End = start;
		Ranges.insert(it + 1, back);
	}
}

// Forgets every earlier allocation. A total of 0 leaves no free range at all, since Add ignores
// empty counts.
void MeshRangeAllocator::Reset(int total)
{
	Total = total;
	FreeRanges.Clear();
	FreeRanges.Add(0, total);
}

int MeshRangeAllocator::Alloc(int count)
{
	// The free ranges are sorted, so the lowest position that fits wins.
	for (const MeshRange &r : FreeRanges)
	{
		if (r.End - r.Start >= count)
		{
			// Remove may erase or shift the range that r refers to, so the start is copied first
			// and the loop is left at once.
			const int start = r.Start;
			FreeRanges.Remove(start, count);
			return start;
		}
	}
	ThrowFatalError("Could not find space in level mesh buffer");
}

int MeshRangeAllocator::GetUsed() const
{
	int used = Total;
	for (const MeshRange &r : FreeRanges)
		used -= r.End - r.Start;
	return used;
}

namespace
{
	// ClearAll and Empty both walk this table; a set added to MeshDirtyRanges must be entered here
	// too, or neither will see it.
	constexpr MeshRangeSet MeshDirtyRanges::*AllDirtySets[] = {
	    &MeshDirtyRanges::Vertex,       &MeshDirtyRanges::Index,         &MeshDirtyRanges::Node,
	    &MeshDirtyRanges::SurfaceIndex, &MeshDirtyRanges::Surface,       &MeshDirtyRanges::UniformIndexes,
	    &MeshDirtyRanges::Uniforms,     &MeshDirtyRanges::LightUniforms, &MeshDirtyRanges::Portals,
	    &MeshDirtyRanges::Light,        &MeshDirtyRanges::LightIndex,    &MeshDirtyRanges::DynLight,
	    &MeshDirtyRanges::DrawIndex};
} // namespace

void MeshDirtyRanges::ClearAll()
{
	for (MeshRangeSet MeshDirtyRanges::*set : AllDirtySets)
		(this->*set).Clear();
}

bool MeshDirtyRanges::Empty() const
{
	for (MeshRangeSet MeshDirtyRanges::*set : AllDirtySets)
		if (!(this->*set).Empty()) return false;
	return true;
}

FVector3 MeshPortal::TransformPoint(const FVector3 &p) const
{
	const float *m = Transformation;
	return FVector3(m[0] * p.X + m[4] * p.Y + m[8] * p.Z + m[12],
	                m[1] * p.X + m[5] * p.Y + m[9] * p.Z + m[13],
	                m[2] * p.X + m[6] * p.Y + m[10] * p.Z + m[14]);
}

// Leaves out elements 12 to 14, so a direction is turned by the portal but not moved.
FVector3 MeshPortal::TransformVector(const FVector3 &v) const
{
	const float *m = Transformation;
	return FVector3(m[0] * v.X + m[4] * v.Y + m[8] * v.Z, m[1] * v.X + m[5] * v.Y + m[9] * v.Z,
	                m[2] * v.X + m[6] * v.Y + m[10] * v.Z);
}

namespace
{
	// floor on values a float holds with a fraction; beyond 2^23 every float is whole already.
	float TexelFloor(float value)
	{
		return std::fabs(value) < 8388608.0f ? std::floor(value) : value;
	}

	MeshPortal IdentityPortal()
	{
		MeshPortal portal = {};
		// Elements 0, 5, 10 and 15 are the diagonal of the 4x4 matrix.
		for (int i = 0; i < 4; i++)
			portal.Transformation[i * 5] = 1.0f;
		return portal;
	}
} // namespace

// TexelWorldSize must be set to a nonzero value first, as everything here is divided by it.
void AtlasTile::SetupTransform(int pageSize)
{
	const float s = float(TexelWorldSize);
	int lo[3], hi[3];
	for (int axis = 0; axis < 3; axis++)
	{
		// Snaps the box to the texel grid with at least one spare texel on either side. With
		// 8-unit texels, bounds from 16 to 60 give lo 1 and hi 9, so 8 texels.
		lo[axis] = int(TexelFloor(Bounds.BoxMin[axis] / s)) - 1;
		hi[axis] = int(TexelFloor(Bounds.BoxMax[axis] / s)) + 2;
	}

	// Drops the axis the plane faces most and maps the other two, so the surface is never
	// projected edge-on. Ties go to the first axis, then the second; a floor with normal (0, 0, 1)
	// uses x and y.
	const float nx = std::fabs(Plane[0]), ny = std::fabs(Plane[1]), nz = std::fabs(Plane[2]);
	int axisU, axisV;
	if (nx >= ny && nx >= nz)
	{
		axisU = 1;
		axisV = 2;
	}
	else if (ny >= nx && ny >= nz)
	{
		axisU = 0;
		axisV = 2;
	}
	else
	{
		axisU = 0;
		axisV = 1;
	}

	Width = hi[axisU] - lo[axisU];
	Height = hi[axisV] - lo[axisV];
	FVector3 u, v;
	u[axisU] = 1.0f / s;
	v[axisV] = 1.0f / s;
	// An oversized side is squeezed by scaling its axis along with its size: on a 1024 page the
	// limit is 1018, so a width of 2036 halves u and the whole surface still fits, at coarser
	// detail.
	const int maxSize = pageSize - 6;
	if (Width > maxSize)
	{
		u *= float(maxSize) / float(Width);
		Width = maxSize;
	}
	if (Height > maxSize)
	{
		v *= float(maxSize) / float(Height);
		Height = maxSize;
	}
	Transform.AxisU = u;
	Transform.AxisV = v;
	Transform.Origin = FVector3(float(lo[0]) * s, float(lo[1]) * s, float(lo[2]) * s);
}

LevelMesh::LevelMesh()
{
	for (auto &list : DrawList)
		list.max_load_factor(1.0f);
	// Inside a constructor this runs LevelMesh's own Reset, not an override. It must come before
	// CreatePlaceholder, which takes exactly these 12 vertices and 12 indices; the collision
	// structure is built last, from the finished mesh.
	Reset(MeshLimits{12, 1, 1, 12});
	Portals.Push(IdentityPortal());
	CreatePlaceholder();
	UpdateCollision();
}

// Defined here because the unique_ptr needs the complete CPUAccelStruct to delete it.
LevelMesh::~LevelMesh() = default;

void LevelMesh::Reset(const MeshLimits &limits)
{
	// Only entries beyond the old sizes are set to defaults below; surfaces and materials that
	// already existed keep their values.
	const unsigned oldSurfaces = Mesh.Surfaces.Size(), oldMaterials = Mesh.Materials.Size();
	Mesh.Vertices.Resize(limits.MaxVertices);
	Mesh.UniformIndexes.Resize(limits.MaxVertices);
	Mesh.Surfaces.Resize(limits.MaxSurfaces);
	for (unsigned i = oldSurfaces; i < Mesh.Surfaces.Size(); i++)
		Mesh.Surfaces[i] = MeshSurface();
	Mesh.Uniforms.Resize(limits.MaxUniforms);
	Mesh.LightUniforms.Resize(limits.MaxUniforms);
	Mesh.Materials.Resize(limits.MaxUniforms);
	for (unsigned i = oldMaterials; i < Mesh.Materials.Size(); i++)
		Mesh.Materials[i] = DrawMaterial();
	Mesh.LightIndexes.Resize(10 * limits.MaxSurfaces);
	Mesh.Lights.Resize(20000);
	Mesh.DynLights.Resize(200000);
	Mesh.Indexes.Resize(limits.MaxIndexes);
	// One entry per triangle, with one more for a limit that is not a multiple of 3.
	Mesh.SurfaceIndexes.Resize(limits.MaxIndexes / 3 + 1);
	Mesh.DrawIndexes.Resize(limits.MaxIndexes);
	// The allocations behind the old index count are gone with the allocators' reset below.
	Mesh.IndexCount = 0;

	// Each total must match the size of its array above, since the allocators hand out positions
	// in those arrays.
	Allocators[AllocVertices].Reset(int(limits.MaxVertices));
	Allocators[AllocIndexes].Reset(int(limits.MaxIndexes));
	Allocators[AllocUniforms].Reset(int(limits.MaxUniforms));
	Allocators[AllocSurfaces].Reset(int(limits.MaxSurfaces));
	Allocators[AllocDrawIndexes].Reset(int(limits.MaxIndexes));
	Allocators[AllocLightIndexes].Reset(int(10 * limits.MaxSurfaces));
	Allocators[AllocLights].Reset(20000);
}

void LevelMesh::CreatePlaceholder()
{
	const int firstVertex = Allocators[AllocVertices].Alloc(12);
	const int firstIndex = Allocators[AllocIndexes].Alloc(12);
	const float a = -100001.0f, b = -100000.0f;
	// Two quads, one on each of two faces of the cube, as four separate triangles.
	const FVector3 corners[12] = {
	    {a, a, a}, {a, b, a}, {a, b, b}, {a, a, a}, {a, b, b}, {a, a, b},
	    {a, a, a}, {b, a, a}, {b, a, b}, {a, a, a}, {b, a, b}, {a, a, b},
	};
	for (int i = 0; i < 12; i++)
	{
		MeshVertex &v = Mesh.Vertices[firstVertex + i];
		// The corners are in world order, so height, their third component, moves to second place
		// for the vertex.
		v = MeshVertex{corners[i].X, corners[i].Z, corners[i].Y, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
		Mesh.UniformIndexes[firstVertex + i] = 0;
		Mesh.Indexes[firstIndex + i] = uint32_t(firstVertex + i);
	}
	// Surface indices are found by index position / 3, one per triangle; all four belong to
	// surface 0.
	for (int t = 0; t < 4; t++)
		Mesh.SurfaceIndexes[firstIndex / 3 + t] = 0;
	Mesh.IndexCount = 12;
	DirtyRanges.Vertex.Add(firstVertex, 12);
	DirtyRanges.UniformIndexes.Add(firstVertex, 12);
	DirtyRanges.Index.Add(firstIndex, 12);
	DirtyRanges.SurfaceIndex.Add(firstIndex / 3, 4);
	DirtyRanges.Portals.Clear();
	DirtyRanges.Portals.Add(0, int(Portals.Size()));
}

void LevelMesh::UpdateCollision()
{
	Collision = std::make_unique<CPUAccelStruct>(this);
}

void LevelMesh::GetSurfacesOfTile(int, TDynArray<int> &) {}

void LevelMesh::SetTileLightmapCoords(int surfaceIndex)
{
	const MeshSurface &surface = Mesh.Surfaces[surfaceIndex];
	// Surfaces without a tile keep the lightmap coordinates they have.
	if (surface.Tile < 0 || surface.VertexCount <= 0) return;
	const AtlasTile &tile = Tiles[surface.Tile];
	const float pageSize = float(AtlasPageSize);
	for (int i = 0; i < surface.VertexCount; i++)
	{
		MeshVertex &vertex = Mesh.Vertices[surface.FirstVertex + i];
		const FVector3 p = FVector3(vertex.x, vertex.y, vertex.z) - tile.Transform.Origin;
		// Clamping keeps rounding from pushing a vertex into a neighbouring tile. A u of 5.5 in a
		// tile at X 100 on a 1024 page becomes 105.5 / 1024, about 0.103.
		const float u = std::clamp(tile.Transform.AxisU.Dot(p), 0.0f, float(tile.Width));
		const float v = std::clamp(tile.Transform.AxisV.Dot(p), 0.0f, float(tile.Height));
		vertex.lindex = float(tile.AtlasPage);
		vertex.lu = (u + float(tile.X)) / pageSize;
		vertex.lv = (v + float(tile.Y)) / pageSize;
	}
}

namespace
{
	// Tallest first, then widest; stable so that equal tiles keep their order on every run.
	std::vector<int> SortedTiles(const TDynArray<AtlasTile> &tiles, int first)
	{
		std::vector<int> order;
		for (int i = first; i < int(tiles.Size()); i++)
			order.push_back(i);
		std::stable_sort(order.begin(), order.end(),
		                 [&](int a, int b)
		                 {
			                 if (tiles[a].Height != tiles[b].Height) return tiles[a].Height > tiles[b].Height;
			                 return tiles[a].Width > tiles[b].Width;
		                 });
		return order;
	}

	AtlasPacker::Settings AtlasSettings(int pageSize)
	{
		AtlasPacker::Settings settings;
		settings.PageWidth = pageSize;
		settings.PageHeight = pageSize;
		return settings;
	}
} // namespace

void LevelMesh::PackLightmapAtlas()
{
	StaticTilesPacked = true;
	// Marks where the static tiles end; PackDynamicTiles starts from this count, so it relies on
	// this method having run.
	StaticTileCount = int(Tiles.Size());
	for (unsigned i = 0; i < Tiles.Size(); i++)
	{
		// Tiles not due for an update keep their size and axes, but are still given a new place
		// below.
		if (Tiles[i].NeedsUpdate) Tiles[i].SetupTransform(AtlasPageSize);
	}

	AtlasPacker packer(AtlasSettings(AtlasPageSize));
	for (int index : SortedTiles(Tiles, 0))
	{
		AtlasTile &tile = Tiles[index];
		const AtlasPacker::Result result = packer.Insert(tile.Width, tile.Height);
		tile.X = result.X;
		tile.Y = result.Y;
		tile.AtlasPage = int(result.PageIndex);
	}
	// Counts at least one page even without tiles, so the dynamic page never has index 0.
	AtlasPageCount = std::max(1, int(packer.Pages().size()));

	// Must follow the packing, because the coordinates are made from each tile's final place and
	// page.
	for (unsigned i = 0; i < Mesh.Surfaces.Size(); i++)
		SetTileLightmapCoords(int(i));
}

void LevelMesh::PackDynamicTiles()
{
	for (unsigned i = unsigned(StaticTileCount); i < Tiles.Size(); i++)
		Tiles[i].SetupTransform(AtlasPageSize);

	AtlasPacker packer(AtlasSettings(AtlasPageSize));
	for (int index : SortedTiles(Tiles, StaticTileCount))
	{
		AtlasTile &tile = Tiles[index];
		const AtlasPacker::Result result = packer.Insert(tile.Width, tile.Height);
		tile.X = result.X;
		tile.Y = result.Y;
		// Dynamic tiles share the page behind the static ones: with static pages 0 to 2 it is page
		// 3. AtlasPageCount is not raised, so repacking reuses the same page.
		tile.AtlasPage = AtlasPageCount;
	}
	for (int surface : DynamicTileSurfaces)
		SetTileLightmapCoords(surface);
}

MeshTileStats LevelMesh::GetTileStats() const
{
	MeshTileStats stats;
	for (const AtlasTile &tile : Tiles)
	{
		// Widened before multiplying, so the area is computed in 64 bits.
		const uint64_t area = uint64_t(tile.Width) * uint64_t(tile.Height);
		stats.Tiles++;
		stats.Pixels += area;
		if (tile.NeedsUpdate)
		{
			stats.TilesNeedingUpdate++;
			stats.PixelsNeedingUpdate += area;
		}
	}
	return stats;
}
