// The translucent pass's sprite half: the thread's sprites sorted and drawn back to front, each
// clipped by the wall slices standing in front of it; the style set-up and the perspective
// column loop every column-drawn sprite shares.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/serializer.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/maskedwall.h"

struct FLevelLocals;
struct WallScreenCoords;
struct WallLightRamp;
class FSoftwareTexture;

namespace swrenderer
{
	class SceneThreadContext;
	class VisibleSprite;
	class RenderSprite;
	class RenderParticle;
	struct SpriteLight;

	// Whether column x of the sprite lies behind a portal or mirror line of the view being drawn,
	// which shows another view there.
	bool ColumnBehindPortal(const SceneThreadContext *thread, int x, const VisibleSprite *sprite);
	// The column slot and tables of a render style at an alpha (16.16); false when it draws nothing.
	bool SetSpriteStyle(ColumnParams &params, SceneViewport *viewport, FBlendStyle style, int32_t alpha,
	                    int32_t translation, uint32_t color, const SpriteLight &light);
	// The columns [x1, x2) of a sprite along its projected line, perspective-correct across, its top
	// at `topHeight` and `scale` world units a texel, between the clip rows of each column. With a
	// light ramp (wall sprites, decals) each column takes the ramp's light instead of the record's.
	void DrawSpriteColumns(ColumnParams &params, SceneThreadContext *thread, bool flipX, bool flipY,
	                       const WallScreenCoords &line, int x1, double topHeight, double scale, int x2,
	                       const WallLightRamp *ramp, FSoftwareTexture *texture, const int16_t *bottom,
	                       const int16_t *top, int styleFlags);
	// The masked content of the translucent slices behind the particle at its centre column, in the
	// slab being drawn.
	void DrawSlicesBehindParticle(RenderParticle *particle, SceneThreadContext *thread, const SlabClip &slab);
	// One sprite, clipped by the slices in front of it in this thread's columns and to the slab.
	void DrawVisibleSprite(SceneThreadContext *thread, VisibleSprite *sprite,
	                       const SlabClip &slab = SlabClip{});
	// The thread's sprites, sorted (`compat_spritesort` from the level) and drawn farthest first.
	void RenderSceneSprites(SceneThreadContext *thread, FLevelLocals *level);
	// What the view draws after its walls and planes: sprites, masked walls and the planes of 3D
	// floors, back to front slab by slab between the 3D-floor heights (one slab without
	// `slabs`, as plane portal views draw).
	void RenderMaskedPass(SceneThreadContext *thread, FLevelLocals *level, bool slabs = true);
} // namespace swrenderer
