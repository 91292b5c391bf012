// Everything one render thread needs while it renders its slice of the view's columns: the
// slice, its frame memory, its copy of the projection and light settings, the opaque pass with
// its occlusion state, and the two drawer sets. Nothing here is shared between threads.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <thread>

#include "framework/utility/memarena.h"
#include "presentation/swrenderer/drawers.h"

struct SceneViewport;
struct ViewLightFalloff;
class SolidRangeList;
class SceneBspPass;
class FloorClip3D;
class WallSliceList;
class ScreenPlaneTable;
class RenderScene;
class ScenePortalState;
struct WallEdgeRows;

namespace swrenderer
{
	class SceneSpriteList;
	class WeaponSpritePass;
	class SceneThreadContext
	{
	public:
		SceneThreadContext(RenderScene *scene, bool mainThread);
		~SceneThreadContext();
		SceneThreadContext(const SceneThreadContext &) = delete;
		SceneThreadContext &operator=(const SceneThreadContext &) = delete;

		RenderScene *Scene;
		int32_t X1 = 0;
		int32_t X2 = MaxViewWidth;
		bool MainThread;
		FFrameArena FrameMemory;
		std::unique_ptr<SceneBspPass> BspPass;
		std::unique_ptr<SolidRangeList> SolidRanges;
		// The wall fragments the opaque pass drew, for sprite clipping and the masked pass.
		std::unique_ptr<WallSliceList> DrawSegs;
		// The floors, ceilings and skies the walls marked, drawn after the walk.
		std::unique_ptr<ScreenPlaneTable> Planes;
		// The portal views of the slice and what the current one is.
		std::unique_ptr<ScenePortalState> Portals;
		// The 3D-floor heights and clip rows of the slice.
		std::unique_ptr<FloorClip3D> FloorClip;
		std::unique_ptr<SceneViewport> Viewport;
		std::unique_ptr<ViewLightFalloff> Light;
		std::thread Thread;
		std::unique_ptr<SWTruecolorDrawers> TruecolorDrawers;
		std::unique_ptr<SWPalDrawers> PaletteDrawers;
		// The sprites the walk collects for the translucent pass.
		std::unique_ptr<SceneSpriteList> SpriteList;
		// The player's weapon layers (the main context's).
		std::unique_ptr<WeaponSpritePass> WeaponSprites;
		// A recoverable error of this thread's last slice, rethrown on the main thread.
		std::exception_ptr SliceError;

		// The drawer set of the viewport's current target format.
		SWPixelFormatDrawers &ActiveDrawers();
		// Scratch rows for a wall's light-band edges, made on first use.
		WallEdgeRows &BandEdge();

	private:
		std::unique_ptr<WallEdgeRows> BandEdgeRows;
	};
} // namespace swrenderer

using swrenderer::SceneThreadContext;
