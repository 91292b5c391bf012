// One frame of the hardware scene drawn as the screen's frame draws it, for the picture tests
// that stand a viewpoint in a level of their own.
#pragma once

#include "framework/rendering/renderstate.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "presentation/hwrenderer/portals.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/hwrenderer/shadowlights.h"
#include "simulation/records/levellocals.h"

namespace hwfixtures
{
	// The whole window is the view; the shadow map of the level's tree is brought up to date, the
	// scene drawn, post-processed and presented. `vp` brings the eye and its turn; its sector,
	// level and tic fraction are set here.
	inline void DrawSceneFrame(VulkanRenderDevice *device, FLevelLocals *level, FRenderViewpoint vp)
	{
		const int W = device->Width, H = device->Height;
		ViewWindowLeft = ViewWindowTop = 0;
		ViewWindowWidth = W;
		ViewWindowHeight = H;
		vp.TicFrac = 1;
		vp.sector = level->PointInSector(vp.Pos.X, vp.Pos.Y);
		vp.ViewLevel = level;
		device->BeginFrame();
		HW_UpdateShadowMap(level);
		FRenderState *state = device->RenderState();
		device->SetSceneRenderTarget();
		state->Clear(CT_Color | CT_Depth | CT_Stencil);
		// The screen's own view, whatever view the test drew before (a camera's view leaves the
		// portal stack marked as an off-screen one, which takes no ambient occlusion).
		HW_PortalStack().mainView = true;
		HW_RenderScene(*state, vp, level, 90, float(W) / float(H), 1.333333f);
		device->PostProcessScene(false, 0, 1.0f, nullptr);
		device->PresentFrame();
	}

	// The same from an eye and its turn.
	inline void DrawSceneFrame(VulkanRenderDevice *device, FLevelLocals *level, const DVector3 &eye,
	                           double yaw, double pitch)
	{
		FRenderViewpoint vp;
		vp.Pos = eye;
		vp.Yaw = yaw;
		vp.Pitch = pitch;
		DrawSceneFrame(device, level, vp);
	}
} // namespace hwfixtures
