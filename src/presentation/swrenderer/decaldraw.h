// Wall decals (blood splats, bullet marks, scorches) drawn with the wall side they stick to: each
// placed on its line like a wall sprite, cut to the wall slice's columns and the wall part's rows,
// and lit like that part.
#pragma once

#include <cstdint>

struct Seg;
struct Sector;
class DBaseDecal;
struct WallSlice;

namespace swrenderer
{
	class SceneThreadContext;

	// Every decal of the seg's side in list order. `top` and `bottom` are the wall part's rows per
	// absolute column; the masked pass (3D-floor sides) draws no upper or lower decal.
	void DrawSideDecals(SceneThreadContext *thread, const WallSlice *slice, const Seg *seg, Sector *front,
	                    const int16_t *top, const int16_t *bottom, bool maskedPass);
	void DrawWallDecal(SceneThreadContext *thread, DBaseDecal *decal, const WallSlice *slice, const Seg *seg,
	                   Sector *front, const int16_t *top, const int16_t *bottom, bool maskedPass);
} // namespace swrenderer
