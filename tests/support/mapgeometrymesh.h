// A LevelMesh of a loaded map's own geometry for the ray-query tests and benchmarks: a quad per
// drawn wall part of every seg (the whole wall of a one-sided line, the upper and lower steps of
// a two-sided one) and a fan per subsector for its floor and its ceiling, at the planes' heights.
// One surface per quad or fan. It stands in for the level's real mesh where only the triangles
// matter: no textures, lightmaps, 3D floors or portals.
#pragma once

#include <vector>

#include "framework/rendering/levelmesh.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"

namespace meshtest
{
	struct FPoint
	{
		double x, y, z;
	};

	inline void BuildMapGeometryMesh(FLevelLocals &level, LevelMesh &mesh)
	{
		std::vector<std::vector<FPoint>> polygons;
		for (Seg &seg : level.segs)
		{
			if (seg.linedef == nullptr || seg.frontsector == nullptr) continue;
			const Sector *front = seg.frontsector, *back = seg.backsector;
			auto quad = [&](const Secplane &top, const Secplane &bottom)
			{
				const double t1 = top.ZatPoint(seg.v1), t2 = top.ZatPoint(seg.v2);
				const double b1 = bottom.ZatPoint(seg.v1), b2 = bottom.ZatPoint(seg.v2);
				if (t1 <= b1 && t2 <= b2) return;
				polygons.push_back({{seg.v1->fX(), seg.v1->fY(), b1},
				                    {seg.v2->fX(), seg.v2->fY(), b2},
				                    {seg.v2->fX(), seg.v2->fY(), t2},
				                    {seg.v1->fX(), seg.v1->fY(), t1}});
			};
			if (back == nullptr)
				quad(front->ceilingplane, front->floorplane);
			else
			{
				quad(front->ceilingplane, back->ceilingplane);
				quad(back->floorplane, front->floorplane);
			}
		}
		for (Subsector &sub : level.subsectors)
		{
			if (sub.numlines < 3 || sub.sector == nullptr) continue;
			std::vector<FPoint> floor, ceiling;
			for (uint32_t i = 0; i < sub.numlines; i++)
			{
				const Vertex *v = sub.firstline[i].v1;
				floor.push_back({v->fX(), v->fY(), sub.sector->floorplane.ZatPoint(v)});
				ceiling.push_back({v->fX(), v->fY(), sub.sector->ceilingplane.ZatPoint(v)});
			}
			polygons.push_back(floor);
			polygons.push_back(ceiling);
		}

		unsigned vertices = 0, indexes = 0;
		for (const auto &p : polygons)
		{
			vertices += unsigned(p.size());
			indexes += 3 * unsigned(p.size() - 2);
		}
		// Twice the room, as the level's own limits leave.
		mesh.Reset(MeshLimits{2 * vertices, 2 * unsigned(polygons.size()), 1, 2 * indexes});
		for (const auto &p : polygons)
		{
			const int s = mesh.Allocators[LevelMesh::AllocSurfaces].Alloc(1);
			const int v = mesh.Allocators[LevelMesh::AllocVertices].Alloc(int(p.size()));
			const int count = 3 * int(p.size() - 2);
			const int i = mesh.Allocators[LevelMesh::AllocIndexes].Alloc(count);
			MeshSurface &surface = mesh.Mesh.Surfaces[unsigned(s)];
			surface.FirstVertex = v;
			surface.VertexCount = int(p.size());
			surface.FirstIndex = i;
			surface.IndexCount = count;
			for (size_t k = 0; k < p.size(); k++)
				mesh.Mesh.Vertices[unsigned(v) + unsigned(k)] =
				    MeshVertex{float(p[k].x), float(p[k].z), float(p[k].y), -1.0f, 0, 0, 0, 0};
			for (int t = 0; t < count / 3; t++)
			{
				mesh.Mesh.Indexes[unsigned(i + 3 * t)] = uint32_t(v);
				mesh.Mesh.Indexes[unsigned(i + 3 * t + 1)] = uint32_t(v + t + 1);
				mesh.Mesh.Indexes[unsigned(i + 3 * t + 2)] = uint32_t(v + t + 2);
				mesh.Mesh.SurfaceIndexes[unsigned(i / 3 + t)] = s;
			}
			mesh.Mesh.IndexCount = std::max(mesh.Mesh.IndexCount, i + count);
		}
		mesh.UpdateCollision();
	}
} // namespace meshtest
