// One textured band of a wall between two rows per column, and the texture mapping of each of
// the three parts of a side.
#pragma once

#include <atomic>
#include <cstdint>

#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/wallcoords.h"

// A line's flags as a render thread reads them: other threads may be setting its automap bit.
inline uint32_t RenderLineFlags(const Line *line)
{
	return std::atomic_ref<uint32_t>(const_cast<uint32_t &>(line->flags)).load(std::memory_order_relaxed);
}

struct Sector;
struct Seg;
struct SceneViewport;
class FSoftwareTexture;
struct F3DFloor;
struct FLightColormap;
struct FLightListEntry;
namespace swrenderer
{
	class SceneThreadContext;
}

// The mappings of the parts of a seg's side: the upper wall, a one-sided wall's middle, the
// lower wall and a two-sided wall's masked middle texture.
WallTexMapping ForTop(const SceneViewport &viewport, const WallScreenCoords &coords, const Seg *seg,
                      const Sector *front, const Sector *back, FSoftwareTexture *texture);
// The mapping of a 3D floor's side on a seg: the texture part is the seg side's upper or lower
// one when the floor asks, else its control line's front middle part; anchored at the top of
// the floor's model sector.
WallTexMapping For3DFloorSide(const SceneViewport &viewport, const WallScreenCoords &coords, const Seg *seg,
                              const F3DFloor *floor, FSoftwareTexture *texture);
WallTexMapping ForMiddle(const SceneViewport &viewport, const WallScreenCoords &coords, const Seg *seg,
                         const Sector *front, FSoftwareTexture *texture);
WallTexMapping ForBottom(const SceneViewport &viewport, const WallScreenCoords &coords, const Seg *seg,
                         const Sector *front, const Sector *back, FSoftwareTexture *texture);
WallTexMapping ForMaskedMiddle(const SceneViewport &viewport, const WallScreenCoords &coords, const Seg *seg,
                               const Sector *front, const Sector *back, FSoftwareTexture *texture);
// The texture row at the top of a part, added after its pegging (16.16 x offset; row offset).
int32_t PartXOffset(const Seg *seg, FSoftwareTexture *texture, int part);
double PartRowOffset(const Seg *seg, FSoftwareTexture *texture, int part);

// A wall's light: its level, fog, colour table and the distance light per column.
struct WallLightRamp
{
	int lightLevel = 0;
	bool foggy = false;
	FLightColormap *colormap = nullptr;
	bool spriteLight = false;
	int x1 = 0;
	float left = 0, step = 0;

	// With a light-list entry, the light of the band below that entry's plane.
	void SetColormap(const Sector *front, const Seg *seg, int part, const FLightListEntry *entry = nullptr);
	void SetLightLeft(const swrenderer::SceneThreadContext *thread, const WallScreenCoords &coords);
};

class WallPartRenderer
{
public:
	explicit WallPartRenderer(swrenderer::SceneThreadContext *thread) : Thread(thread) {}
	// Rows [top[x], bottom[x]) of every column x in [x1, x2) (absolute columns); in a sector with
	// 3D-floor lights, cut into bands at their planes, each in its own light.
	void Render(const Sector *front, const Seg *seg, int part, const WallScreenCoords &coords,
	            FSoftwareTexture *texture, int x1, int x2, const int16_t *top, const int16_t *bottom,
	            const WallTexMapping &mapping, bool mask, bool additive, int32_t alpha);

private:
	// One run of the part in the ramp's current light.
	void SubmitWallRun(const Seg *seg, const WallScreenCoords &coords, FSoftwareTexture *texture, int x1,
	                   int x2, const int16_t *top, const int16_t *bottom, const WallTexMapping &mapping,
	                   bool mask, bool additive, int32_t alpha);

	swrenderer::SceneThreadContext *Thread;
	WallLightRamp Light;
};
