// Camera textures in the hardware scene: before the screen's view, every camera texture of the
// level that was seen is drawn anew, the view from its camera actor into the texture's own
// render target, which the walls showing it sample.
#include <cmath>

#include "framework/platform/framebuffer.h"
#include "framework/textures/canvastexture.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "simulation/records/cameratextures.h"
#include "simulation/records/levellocals.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/renderview/viewsetup.h"

void HW_RenderCameraTextures(FLevelLocals *level)
{
	if (level == nullptr || RenderDevice == nullptr || RenderDevice->RenderState() == nullptr) return;
	// The cameras' views must not use up the screen view's request to skip its interpolation.
	const bool skip = SkipViewInterpolation;
	SkipViewInterpolation = false;
	LevelCameraTextures(level).UpdateAll(
	    [&](AActor *camera, int textureId, double fov)
	    {
		    FGameTexture *game = TexMan.GetGameTexture(textureId);
		    auto *canvas = game != nullptr ? dynamic_cast<FCanvasTexture *>(game->GetTexture()) : nullptr;
		    if (canvas == nullptr) return;
		    RenderDevice->RenderTextureView(
		        canvas,
		        [&](IntRect &bounds)
		        {
			        FRenderViewpoint vp;
			        R_SetFieldOfView(vp, fov);
			        const float stretch = level->pixelstretch > 0 ? level->pixelstretch : 1.2f;
			        const float ratio = canvas->Aspect / stretch;
			        RenderViewpoint(vp, camera, &bounds, float(fov), ratio, ratio, false, false);
		        });
	    });
	SkipViewInterpolation = skip;
}
