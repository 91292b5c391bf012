// The frame entry of the hardware scene. The view window and the camera come from the shared view
// set-up; the projection keeps a 4:3 vertical field for wider screens, so a wider screen sees
// more at the sides and the same height.
#include "presentation/hwrenderer/renderview.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/rendering/renderstate.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/utility/matrix.h"
#include "framework/textures/colorutils.h"
#include "framework/textures/formats/pngwrite.h"
#include "framework/textures/palette.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "simulation/records/viewposition.h"
#include "presentation/hwrenderer/blend.h"
#include "presentation/hwrenderer/coronas.h"
#include "presentation/hwrenderer/dither.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/shadowlights.h"
#include "presentation/hwrenderer/stereo.h"
#include "presentation/renderview/viewsetup.h"

EXTERN_CVAR(Int, gl_light_shadow_filter);
EXTERN_CVAR(Float, vid_gamma);
CVAR(Bool, gl_raytrace, false, 0, nullptr);

HWSceneStats LastSceneStats;
int LastSpecialColormap = 0;

namespace
{
	HWSceneContext &SceneContext()
	{
		static HWSceneContext context;
		return context;
	}

	// The screen's view starts from the colour r_clearbuffer picked (black when it is off), so
	// that a place no wall or flat covers shows as that colour instead of the last frame. The
	// colour is the device's for this clear only.
	void ClearViewToItsColour(FRenderState &state)
	{
		const uint32_t c = GamePalette.BaseColors[ViewClearIndex & 255];
		float *clear = RenderDevice->clearColor;
		clear[0] = float((c >> 16) & 255), clear[1] = float((c >> 8) & 255), clear[2] = float(c & 255);
		clear[3] = 255;
		state.Clear(CT_Color | CT_Depth | CT_Stencil);
	}
} // namespace

void HW_PerspectiveMatrix(float *m, double fovy, double aspect)
{
	const double n = 5, f = 65536;
	const double t = 1.0 / std::tan(fovy * M_PI / 360);
	for (int i = 0; i < 16; i++)
		m[i] = 0;
	m[0] = float(t / aspect);
	m[5] = float(t);
	m[10] = float((f + n) / (n - f));
	m[11] = -1;
	m[14] = float(2 * f * n / (n - f));
}

void HW_ViewMatrix(float *m, double x, double y, double z, double yaw, double pitch, double stretch)
{
	// The eye's right, up and forward in (x, height, y); pitch is positive looking down.
	const double cy = std::cos(yaw * M_PI / 180), sy = std::sin(yaw * M_PI / 180);
	const double cp = std::cos(pitch * M_PI / 180), sp = std::sin(pitch * M_PI / 180);
	const double right[3] = {sy, 0, -cy};
	const double up[3] = {cy * sp, cp, sy * sp};
	const double forward[3] = {cy * cp, -sp, sy * cp};
	// Heights are stretched about the eye, so the eye's own row stays where it is.
	const double scale[3] = {1, stretch, 1};
	const double eye[3] = {x, z, y};
	const double *rows[3] = {right, up, forward};
	for (int r = 0; r < 3; r++)
	{
		const double sign = r == 2 ? -1 : 1; // the eye looks down its negative z
		double translation = 0;
		for (int c = 0; c < 3; c++)
		{
			const double value = sign * rows[r][c] * scale[c];
			m[c * 4 + r] = float(value);
			translation -= value * eye[c];
		}
		m[12 + r] = float(translation);
	}
	m[3] = m[7] = m[11] = 0;
	m[15] = 1;
}

void HW_RenderScene(FRenderState &state, FRenderViewpoint &vp, FLevelLocals *level, float fov, float ratio,
                    float fovratio, const IntRect *area, const StereoEye *eye, bool mainview,
                    const StereoMode *stereo, bool toscreen)
{
	// An eye beside the viewpoint walks and draws from where it stands.
	const DVector3 centre = vp.Pos;
	const bool beside = eye != nullptr && (eye->Offset != 0 || eye->AspectFactor != 1);
	if (beside) vp.Pos += eye->ViewOffset(vp.Yaw);
	HWDrawInfo *di = HWDrawInfo::Acquire(&SceneContext(), level, vp);
	di->Stereo = stereo;
	// The level's light model reaches every draw of its scene, the weapon's included.
	state.mLightBlendMode = level->info != nullptr ? level->info->lightblendmode : 0;
	state.mLightAttenuationMode = level->info != nullptr ? level->info->lightattenuationmode : 0;
	// A camera texture watching a player shows the room as it is, not as the player's power
	// shows it to him.
	LastSpecialColormap =
	    di->ChooseSpecialColormap(mainview && vp.ViewActor != nullptr ? vp.ViewActor->player : nullptr);
	HWViewpointBlock &block = di->VPUniforms;
	block = {};
	const double t = std::tan(double(fov) * M_PI / 360);
	if (vp.UsesOrthoProjection())
	{
		// The offset's length sets how much of the level the box holds.
		const double length = vp.ViewActor->ViewPos->ViewOffset.Length();
		const StereoEye mono;
		(eye != nullptr ? *eye : mono)
		    .BuildProjection(block.ProjectionMatrix, true, fov, ratio,
		                     length > 0 ? float(double(fovratio) / length) : fovratio);
	}
	else if (beside)
		eye->BuildProjection(block.ProjectionMatrix, false, fov, ratio, fovratio);
	else
		HW_PerspectiveMatrix(block.ProjectionMatrix, 2 * std::atan(t / fovratio) * 180 / M_PI, ratio);
	HW_ViewMatrix(block.ViewMatrix, vp.Pos.X, vp.Pos.Y, vp.Pos.Z, vp.Yaw, vp.Pitch, level->pixelstretch);
	for (int i = 0; i < 16; i++)
		block.NormalViewMatrix[i] = (i % 5) == 0 ? 1.0f : 0.0f;
	block.CameraPos[0] = float(vp.Pos.X);
	block.CameraPos[1] = float(vp.Pos.Z);
	block.CameraPos[2] = float(vp.Pos.Y);
	block.GlobVis = 1.0f;
	block.PalLightLevels = HW_LightModeWord(di->LightMode);
	block.ViewHeight = float(area != nullptr ? area->height : ViewWindowHeight);
	block.ClipLine[0] = -10000000.0f;
	block.ShadowmapFilter = *gl_light_shadow_filter;

	// The scene images keep OpenGL's bottom row first: the window's rows count from the bottom.
	IntRect window;
	if (area != nullptr)
		window = *area;
	else
		window = R_ViewRectangle();
	state.SetViewport(window.x, window.y, window.width, window.height);
	state.SetScissor(window.x, window.y, window.width, window.height);
	state.UploadViewpoint(block);
	di->WindowWidth = window.width;
	di->WindowHeight = window.height;
	HW_MarkMainViewOccluders(vp);
	if (*gl_raytrace)
	{
		// The level mesh on the GPU, traced from the eye, takes the place of the whole scene; the
		// weapon is still drawn over it.
		FMatrix4 view, inverse;
		view.LoadMatrix(block.ViewMatrix);
		if (!view.Inverse(inverse)) inverse.LoadIdentity();
		const float eyePos[3] = {float(vp.Pos.X), float(vp.Pos.Z), float(vp.Pos.Y)};
		const float verticalFov = float(2 * std::atan(t / fovratio) * 180 / M_PI);
		// No walk asks for the view's tiles: the marked ones still bake, as the background's.
		di->RequestLightmapTiles();
		{
			HWRenderTimer drawTimer(rtDrawcalls);
			state.RaytraceLevelMeshView(eyePos, inverse.m, verticalFov, ratio);
		}
		HWRenderTimer setupTimer(rtSetup);
		if (mainview) di->PrepareWeapon(state);
	}
	else
	{
		{
			// A portal walks and draws its own view from inside DrawScene, so the timers sit
			// around the view's own scene: one started again inside would count twice.
			HWRenderTimer setupTimer(rtSetup);
			di->BuildScene(state);
			// The weapon is the player's own overlay, not a thing in the level another view sees.
			if (mainview) di->PrepareWeapon(state);
		}
		HWRenderTimer drawTimer(rtDrawcalls);
		di->DrawScene(state);
		// Coronas belong to the screen's view: their fades follow what the player's eye sees,
		// and a camera's or the save picture's view tracing them too would move them again.
		if (toscreen && *gl_coronas) di->DrawCoronaPass(state);
	}
	{
		HWRenderTimer drawTimer(rtDrawcalls);
		di->DrawWeaponPieces(state);
	}
	LastSceneStats = {di->SubsectorsVisited,
	                  di->WallsProcessed,
	                  di->FlatsProcessed,
	                  uint32_t(di->Sprites.size()),
	                  uint32_t(di->WeaponPieces.size()),
	                  LastSceneStats.eyes};
	di->Release();
	state.mLightBlendMode = state.mLightAttenuationMode = 0;
	state.SetScissor(0, 0, -1, -1);
	state.SetViewport(0, 0, -1, -1);
	vp.Pos = centre;
}

Sector *RenderViewpoint(FRenderViewpoint &mainvp, AActor *camera, const IntRect *bounds, float fov,
                        float ratio, float fovratio, bool mainview, bool toscreen)
{
	FRenderState *state = RenderDevice != nullptr ? RenderDevice->RenderState() : nullptr;
	if (state == nullptr) return nullptr;
	R_SetupViewpointFrame(mainvp, ScreenViewWindow, camera);
	// The screen's view alone brings the shadow map up to date; other views read it as it is.
	if (mainview && toscreen) HW_UpdateShadowMap(mainvp.ViewLevel);
	// A camera texture's view takes no ambient occlusion, nor do its portals.
	HW_PortalStack().mainView = mainview;
	const StereoMode &stereo = SelectStereoMode(mainview && toscreen);
	uint32_t eyes = 0;
	for (int e = 0; e < stereo.EyeCount && mainvp.ViewLevel != nullptr; e++)
	{
		// Every eye draws the whole target; each starts from a clear picture and depth, so the
		// last eye's view is never mixed with the one before it.
		ClearViewToItsColour(*state);
		HW_RenderScene(*state, mainvp, mainvp.ViewLevel, fov, ratio, fovratio, bounds, &stereo.Eyes[e],
		               mainview, &stereo, toscreen);
		eyes++;
	}
	LastSceneStats.eyes = eyes;
	// The first draw began the pass with that colour; later passes clear to black again.
	std::fill(RenderDevice->clearColor, RenderDevice->clearColor + 3, 0.0f);
	return mainvp.sector;
}

bool EncodeSavePicture(FileSys::FileWriter *file, int format, const uint8_t *pixels, int width, int height,
                       Sector *viewSector, bool upsideDown)
{
	if ((format != 0 && format != 1) || pixels == nullptr || width <= 0 || height <= 0)
		return M_WriteDummyPNG(file);
	// The picture shows the view as the screen does, under its blend.
	uint32_t modulation = 0xffffffffu;
	const FViewBlend blend = R_GetViewBlend(viewSector, &modulation);
	if (format == 0)
	{
		// The software modes' picture keeps its indices; its palette takes the blend.
		uint32_t colours[256];
		BlendPaletteEntries(GamePalette.BaseColors, colours, 256, int(blend.r), int(blend.g), int(blend.b),
		                    int(blend.a * 255));
		// The writer takes blue, green, red, alpha per entry.
		uint8_t palette[256 * 4];
		for (int i = 0; i < 256; i++)
		{
			palette[i * 4 + 0] = uint8_t(colours[i]);
			palette[i * 4 + 1] = uint8_t(colours[i] >> 8);
			palette[i * 4 + 2] = uint8_t(colours[i] >> 16);
			palette[i * 4 + 3] = 255;
		}
		const uint8_t *first = upsideDown ? pixels + size_t(height - 1) * size_t(width) : pixels;
		return M_CreatePNG(file, first, palette, SS_PAL, width, height, upsideDown ? -width : width, 1.0f);
	}
	const int pitch = width * 3;
	std::vector<uint8_t> tinted(pixels, pixels + size_t(pitch) * size_t(height));
	// The screen multiplies the view by the modulation colour (night vision, a sector's full
	// tint) before it lays the blend over it; the picture does the same in that order.
	if (modulation != 0xffffffffu)
	{
		const uint32_t factor[3] = {(modulation >> 16) & 0xff, (modulation >> 8) & 0xff, modulation & 0xff};
		for (size_t i = 0; i < tinted.size(); i++)
			tinted[i] = uint8_t(uint32_t(tinted[i]) * factor[i % 3] / 255);
	}
	if (blend.a > 0)
	{
		const float keep = 1 - blend.a, colour[3] = {blend.r * blend.a, blend.g * blend.a, blend.b * blend.a};
		for (size_t i = 0; i < tinted.size(); i++)
			tinted[i] = uint8_t(std::clamp(float(tinted[i]) * keep + colour[i % 3], 0.0f, 255.0f));
	}
	pixels = tinted.data();
	const uint8_t *first = upsideDown ? pixels + size_t(height - 1) * size_t(pitch) : pixels;
	return M_CreatePNG(file, first, nullptr, SS_RGB, width, height, upsideDown ? -pitch : pitch, *vid_gamma);
}

bool RenderSavePicture(player_t *player, FileSys::FileWriter *file, int width, int height)
{
	DFrameBuffer *device = RenderDevice;
	FRenderState *state = device != nullptr ? device->RenderState() : nullptr;
	int bufferWidth = 0, bufferHeight = 0;
	if (state == nullptr || player == nullptr || player->mo == nullptr || width <= 0 || height <= 0 ||
	    !device->SetSaveBuffers(true, &bufferWidth, &bufferHeight))
		return M_WriteDummyPNG(file);
	device->SetSceneRenderTarget();
	state->SetVertexBuffer(nullptr);
	state->SetIndexBuffer(nullptr);
	state->Clear(CT_Color | CT_Depth | CT_Stencil);
	// A view of its own, so the screen's viewpoint and window stay as the frame left them.
	FRenderViewpoint vp = ScreenViewpoint;
	FViewWindowInfo window = ScreenViewWindow;
	AActor *camera = player->camera != nullptr ? player->camera : player->mo;
	R_SetupViewpointFrame(vp, window, camera);
	const float ratio = float(bufferWidth) / float(bufferHeight);
	const IntRect area = {0, 0, bufferWidth, bufferHeight};
	if (vp.ViewLevel != nullptr)
		HW_RenderScene(*state, vp, vp.ViewLevel, float(vp.FovDegrees), ratio,
		               ratio >= 1.3f ? 1.333333f : ratio, &area, nullptr, true, nullptr, false);
	device->PostProcessScene(false, vp.ViewLevel != nullptr ? LastSpecialColormap : 0, 1.0f, nullptr);
	LastSpecialColormap = 0;
	// The copy scales the picture to the asked size; its rows come bottom first.
	std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
	device->CopyScreenToBuffer(width, height, pixels.data());
	device->SetSaveBuffers(false);
	device->SetSceneRenderTarget();
	return EncodeSavePicture(file, 1, pixels.data(), width, height, vp.sector, true);
}

Sector *RenderView(player_t *player)
{
	FRenderState *state = RenderDevice != nullptr ? RenderDevice->RenderState() : nullptr;
	if (state == nullptr || player == nullptr || player->mo == nullptr) return nullptr;
	V_UpdateRenderTimingFlag();
	R_ResetRenderStats();
	// The light counters are the renderer's own: they count the lights of this view.
	lsWallsProcessed = lsWallsRendered = lsFlatsProcessed = lsFlatsRendered = 0;
	state->SetVertexBuffer(nullptr);
	state->SetIndexBuffer(nullptr);
	state->ResetVertices();
	R_ApplyViewSize(ScreenViewpoint, ScreenViewWindow);
	// The shaders' clock starts again with each level, and before its milliseconds grow too
	// many for the float the shaders get, so their animations keep a fine step.
	if (player->camera != nullptr && !player->camera->IsDestroyed())
	{
		const uint64_t now = RenderDevice->frameStartMs;
		uint64_t &base = state->firstFrame;
		const FLevelLocals *level = player->camera->Level;
		if (base == 0 || now - base > 0xFFFFFF || (level != nullptr && level->starttime >= base))
			base = now > 0 ? now - 1 : 0;
	}
	const float ratio = ScreenViewWindow.AspectRatio > 0 ? ScreenViewWindow.AspectRatio : 4.0f / 3;
	const float fovratio = ratio >= 1.3f ? 1.333333f : ratio;
	Sector *sector = nullptr;
	{
		HWRenderTimer renderTimer(rtRender);
		HW_RenderCameraTextures(player->mo->Level);
		RenderDevice->SetSceneRenderTarget();
		state->Clear(CT_Color | CT_Depth | CT_Stencil);
		AActor *camera = player->camera != nullptr ? player->camera : player->mo;
		LastSpecialColormap = 0;
		sector = RenderViewpoint(ScreenViewpoint, camera, nullptr, float(ScreenViewpoint.FovDegrees), ratio,
		                         fovratio, true, true);
	}
	{
		HWRenderTimer postTimer(rtPostprocess);
		RenderDevice->PostProcessScene(false, LastSpecialColormap, 1.0f, nullptr);
	}
	// The reset started the whole view's timer; the view ends here.
	if (renderTimingEnabled) rtAll += I_CycleSeconds();
	return sector;
}
