/*
 * Builds and owns the working state of one render thread. The constructor makes the viewport first
 * and then the drawer sets that are given its address; ActiveDrawers later picks one of the two
 * sets, and BandEdge adds its scratch rows when first asked.
 */
#include "presentation/swrenderer/scenecontext.h"

#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/floorclip3d.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/screenplanes.h"
#include "presentation/swrenderer/solidranges.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/wallcoords.h"
#include "presentation/swrenderer/visiblesprite.h"
#include "presentation/swrenderer/weaponsprites.h"
#include "presentation/swrenderer/wallslices.h"

namespace swrenderer
{
	SceneThreadContext::SceneThreadContext(RenderScene *scene, bool mainThread)
	    : Scene(scene), MainThread(mainThread), BspPass(std::make_unique<SceneBspPass>(this)),
	      SolidRanges(std::make_unique<SolidRangeList>()), DrawSegs(std::make_unique<WallSliceList>(this)),
	      Planes(std::make_unique<ScreenPlaneTable>(this)), Viewport(std::make_unique<SceneViewport>()),
	      Light(std::make_unique<ViewLightFalloff>())
	{
		// Both sets get the raw viewport pointer, so RenderSlices copies new settings into that
		// object and does not replace it.
		TruecolorDrawers = std::make_unique<SWTruecolorDrawers>(this, Viewport.get());
		PaletteDrawers = std::make_unique<SWPalDrawers>(this, Viewport.get());
		SpriteList = std::make_unique<SceneSpriteList>();
		WeaponSprites = std::make_unique<WeaponSpritePass>(this);
		Portals = std::make_unique<ScenePortalState>(this);
		FloorClip = std::make_unique<FloorClip3D>(this);
	}

	// Defined here because unique_ptr needs the complete types to delete them, and the header only
	// declares them.
	SceneThreadContext::~SceneThreadContext() = default;

	WallEdgeRows &SceneThreadContext::BandEdge()
	{
		// Later calls return the same rows, still holding what the last use left there.
		if (BandEdgeRows == nullptr) BandEdgeRows = std::make_unique<WallEdgeRows>();
		return *BandEdgeRows;
	}

	SWPixelFormatDrawers &SceneThreadContext::ActiveDrawers()
	{
		return swrenderer::ActiveDrawers(*PaletteDrawers, *TruecolorDrawers, Viewport.get());
	}
} // namespace swrenderer
