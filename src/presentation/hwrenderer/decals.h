// HWDecalPiece: one wall decal as a view draws it, a textured quad on the wall part it belongs
// to, clipped to that part, with the wall's light; drawn after the opaque passes with a depth
// bias so that it lies on its wall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "simulation/records/mapgeometry.h"

class FGameTexture;
class FRenderState;
class HWDrawInfo;
class DBaseDecal;
struct HWWallPiece;

struct HWDecalPiece
{
	// The decals of the piece's side that belong to its part, each filed into the view's decal
	// list when some of it shows on the part.
	static void CollectDecals(HWDrawInfo *di, const HWWallPiece &wall, const Sector *realFront,
	                          const Sector *realBack);
	// Hands `queue` one copy of the piece for each light band of `real`'s 3D floors it reaches,
	// lit by that band and cut to it where it reaches several; false when `real` has no bands.
	static bool QueueByLightBands(HWDecalPiece &piece, const Sector *real,
	                              const std::function<void(HWDecalPiece &)> &queue);
	// `lightIndex`: the uploaded dynamic lights it is drawn with, -1 for none.
	void Draw(HWDrawInfo *di, FRenderState &state, int lightIndex = -1) const;
	// Pieces drawn one after another over the walls they lie on, as the view's own decal list
	// is: without depth writes and pulled towards the eye.
	static void DrawPieces(HWDrawInfo *di, FRenderState &state, const HWDecalPiece *pieces, size_t count,
	                       int lightIndex = -1);
	// The same, each side's decals lit by the dynamic lights its wall takes.
	static void DrawInWallLights(HWDrawInfo *di, FRenderState &state, const HWDecalPiece *pieces,
	                             size_t count);

	FGameTexture *texture = nullptr;
	DBaseDecal *decal = nullptr;
	// Left-bottom, left-top, right-bottom, right-top: x, y, z, u, v.
	float vertices[4][5] = {};
	int lightlevel = 0;
	int rellight = 0;
	float alpha = 1.0f;
	SectorColormap colormap;
	// The lightmap tile of the wall part it lies on (-1 for none, and for a full-bright decal).
	int lightmapTile = -1;
	// Drawn only between these planes (packed as the shader reads them), lit by the light band
	// of 3D floors they bound: a decal that reaches into several bands is one piece for each.
	bool banded = false;
	float bandTop[4] = {};
	float bandBottom[4] = {};
};
