// The 3D floor record: the volume between two planes of a model sector placed inside a target
// sector. Sectors list theirs in their extended data (SectorExtras::ffloors), top to bottom once
// the world has sorted them; the sight check, the line trace and the movement queries read them.
#pragma once

#include <cstdint>

#include "simulation/records/mapgeometry.h"

// One surface of a 3D floor: a plane of some sector with that plane's texture.
struct F3DFloorPlane
{
	Secplane *plane = nullptr;
	FTexHandle *texture = nullptr;
	Sector *model = nullptr;
	int32_t isceiling = 0; // 1 when the plane is the model's ceiling
	int32_t vindex = -1;   // the renderer's index, -1 while unset
	bool copied = false;   // the plane belongs to another 3D floor's surface
};

enum E3DFloorFlags : uint32_t
{
	FF_EXISTS = 0x1, // cleared while the floor is clipped
	FF_SOLID = 0x2,  // blocks movement
	FF_RENDERSIDES = 0x4,
	FF_RENDERPLANES = 0x8,
	FF_SWIMMABLE = 0x10,
	FF_NOSHADE = 0x20,
	FF_BOTHPLANES = 0x200,
	FF_TRANSLUCENT = 0x800,
	FF_FOG = 0x1000,
	FF_INVERTPLANES = 0x2000,
	FF_ALLSIDES = 0x4000,
	FF_RESET = 0x10000,
	FF_UPPERTEXTURE = 0x20000,
	FF_LOWERTEXTURE = 0x40000,
	FF_THINFLOOR = 0x80000,
	FF_NOPLAYERFX = 0x100000,
	FF_FIX = 0x200000,
	FF_INVERTSECTOR = 0x400000,
	FF_DYNAMIC = 0x800000,
	FF_CLIPPED = 0x1000000,
	FF_SEETHROUGH = 0x2000000,
	FF_SHOOTTHROUGH = 0x4000000,
	FF_FADEWALLS = 0x8000000,
	FF_ADDITIVETRANS = 0x10000000,
	FF_THISINSIDE = 0x40000000,
	FF_RESTRICTLIGHT = 0x80000000,
};

struct F3DFloor
{
	F3DFloorPlane bottom, top;
	int16_t *toplightlevel = nullptr; // the light that applies below the top
	uint32_t flags = 0;
	Line *master = nullptr; // the line carrying the 3D-floor special
	Sector *model = nullptr;
	Sector *target = nullptr;
	int32_t alpha = 255;

	// The colour light-list entries take under this floor, the colour a refresh gives them and
	// the blend colour (maploading's ffloorlists.cpp).
	SectorColormap GetColormap() const;
	void UpdateColormap(SectorColormap &out) const;
	uint32_t GetBlend() const;

	double TopAt(double x, double y) const { return top.plane->ZatPoint(x, y); }
	double BottomAt(double x, double y) const { return bottom.plane->ZatPoint(x, y); }
};
