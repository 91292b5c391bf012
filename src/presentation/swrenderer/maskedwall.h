// The wall content drawn after the opaque pass, between the sprites: masked middle textures of
// two-sided lines and fog boundaries, each over the columns of one wall slice and within the
// rows the slice left open.
#pragma once

#include <cstdint>

#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/solidranges.h"

struct WallSlice;
class FSoftwareTexture;
struct F3DFloor;
namespace swrenderer
{
	class SceneThreadContext;
}

// The world heights that bound the current slab of the masked pass.
struct SlabClip
{
	bool clipBottom = false, clipTop = false;
	bool upward = false;
	double bottomZ = 0, topZ = 0;
};

class MaskedSliceRenderer
{
public:
	explicit MaskedSliceRenderer(swrenderer::SceneThreadContext *thread) : Thread(thread) {}
	// Draws the slice's masked content over [x1, x2), then marks those columns drawn.
	void Render(WallSlice *slice, int x1, int x2, const SlabClip &slab);

	// Texture top and bottom heights of a middle texture, relative to the eye.
	void TextureExtent(const WallSlice *slice, FSoftwareTexture *texture, double &top, double &bottom) const;

private:
	void DrawMaskedMiddle(WallSlice *slice, int x1, int x2);
	void DrawFogBoundary(WallSlice *slice, int x1, int x2);
	// The sides of the 3D floors between the seg's sectors within the current slab.
	void Draw3DFloorSides(WallSlice *slice, int x1, int x2);
	void Draw3DFloorSide(WallSlice *slice, int x1, int x2, F3DFloor *floor, FSoftwareTexture *texture,
	                     double topZ, double bottomZ);
	void SectorExtent(const WallSlice *slice, double &top, double &bottom) const;
	void ClipToSector(const WallSlice *slice, int x1, int x2);

	swrenderer::SceneThreadContext *Thread;
	Sector *Front = nullptr, *Back = nullptr;
	// The front sector as the view sees it through its height transfer: its light and colours.
	Sector *LightSector = nullptr;
	Sector LightScratch;
	Seg *CurSeg = nullptr;
	SlabClip Slab;
	// Inside a sky box clipped middles also keep to their sector's planes.
	int32_t SkyBoxDepth = 0;
	int16_t TopRows[MaxViewWidth];
	int16_t BottomRows[MaxViewWidth];
};

// Every masked slice of the thread's view within one slab, farthest first; with `renew` the
// slices' rows are restored after, for the next slab.
void DrawMaskedSlices(swrenderer::SceneThreadContext *thread, const SlabClip &slab = SlabClip{},
                      bool renew = false);
