// DoomLevelMesh: the game's level mesh, built from a loaded level: the wall pieces the hardware
// renderer's wall processing makes of every side and a fan per subsector for its floor and its
// ceiling, one surface each, with the surface's owner (what it was made from). The level's
// console commands, the OBJ export and the ray queries with portals act on it.
#pragma once

#include <array>
#include <cstdio>
#include <memory>

#include "common/rendering/levelmesh.h"
#include "common/utility/fstring.h"

struct FLevelLocals;

// What a surface was made from. Type: 0 portal wall, 1 middle, 2 upper, 3 lower side part, 4
// ceiling, 5 floor; TypeIndex a side or a subsector; ControlSector a 3D floor's or -1.
struct SurfaceOwner
{
	int Type = 0;
	int TypeIndex = 0;
	int ControlSector = -1;
};

class DoomLevelMesh : public LevelMesh
{
public:
	explicit DoomLevelMesh(FLevelLocals &level);

	void Reset(const MeshLimits &limits) override;

	// The surface a ray from `start` along the unit `direction` hits within `distance`, through
	// portal surfaces; null for none.
	const MeshSurface *Trace(const FVector3 &start, const FVector3 &direction, float distance) const;
	bool TraceSky(const FVector3 &start, const FVector3 &direction, float distance) const;

	// The debug export: "levelmesh.obj" text into `obj`, its materials into `mtl`.
	void ExportObj(FILE *obj, FILE *mtl, const char *mtlName) const;

	int SurfaceIndex(const MeshSurface *surface) const { return int(surface - &Mesh.Surfaces[0]); }

	TDynArray<SurfaceOwner> Owners;
	FString MapName;
	unsigned SideCount = 0, SectorCount = 0;

private:
	int AddSurface(const FVector3 *points, const std::array<float, 2> *uv, int count,
	               const SurfaceOwner &owner, FGameTexture *texture, bool sky);
};

// The current level's mesh, made by the game once a level is set up and freed with it; null
// between levels. A mesh kept for a level that has since been freed or replaced is not answered.
DoomLevelMesh *CurrentLevelMesh(FLevelLocals *level);
void CreateLevelMesh(FLevelLocals *level);
void DestroyLevelMesh();
