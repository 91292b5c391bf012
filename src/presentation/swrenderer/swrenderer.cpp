/*
 * Draws the 3D view on the CPU into canvases: the player's screen view, the camera textures and
 * the savegame picture, with script canvases handled beside them. RenderView and
 * RenderToTextureCanvas each prepare the main viewport of Scene and then call RenderFromActor,
 * which sets up the frame and runs the slices. That viewport is shared, so RenderView loads the
 * screen's viewpoint from globals and stores it back before the cameras are drawn, while
 * RenderToTextureCanvas and RenderCameraTexture restore what they saved, also when an exception
 * passes through. The statistics pages read timers that the drawing leaves behind.
 */
#include "presentation/swrenderer/swrenderer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/drawing2d/canvas.h"
#include "framework/drawing2d/shape2d.h"
#include "framework/console/cvars.h"
#include "framework/textures/canvastexture.h"
#include "framework/textures/formats/pngwrite.h"
#include "framework/console/dispatch.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/screengeometry.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"
#include "simulation/records/actor.h"
#include "simulation/records/cameratextures.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/drawershared.h"
#include "presentation/swrenderer/drawerthreads.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/swwarptexture.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/weaponsprites.h"

FSoftwareRenderer *SWRenderer = nullptr;

EXTERN_CVAR(Int, r_clearbuffer);
EXTERN_CVAR(Int, r_debug_draw);

namespace
{
	// The column and row arrays are fixed at the limits: a larger view is refused, not overrun.
	bool ViewFits(int width, int height)
	{
		// Both limits are inclusive, so a view of exactly MaxViewWidth by MaxViewHeight is still
		// drawn.
		if (width <= MaxViewWidth && height <= MaxViewHeight) return true;
		Printf("The software renderer cannot draw a %d x %d view (at most %d x %d)\n", width, height,
		       MaxViewWidth, MaxViewHeight);
		return false;
	}

	// Keeps the camera's own sprite out of its view.
	constexpr uint32_t RF_HIDECAMERA = 0x2000000;

	void ClearCanvas(DCanvas *canvas, int index)
	{
		// The pitch counts pixels, not bytes, and the padding at the end of each row is filled
		// too. GetBufferSize counts bytes, hence the factor of 4 in the true-colour loop below.
		const size_t pixels = size_t(canvas->GetPitch()) * size_t(canvas->GetHeight());
		if (!canvas->IsBgra())
		{
			memset(canvas->GetPixels(), index & 0xFF, std::min(pixels, canvas->GetBufferSize()));
			return;
		}
		// The palette entry's top byte is forced to 255, so the cleared canvas is opaque whatever
		// the palette holds there.
		const uint32_t color = GamePalette.BaseColors[index & 0xFF] | 0xFF000000u;
		auto *out = reinterpret_cast<uint32_t *>(canvas->GetPixels());
		for (size_t i = 0; i < pixels && i * 4 < canvas->GetBufferSize(); i++)
			out[i] = color;
	}

	// Takes milliseconds. The format pads to four characters with one decimal: 3.24 prints as
	// "03.2" and 12.34 as "12.3".
	FString SoftwareTimesText(double frame, double walls, double planes, double masked)
	{
		FString out;
		out.Format("frame=%04.1f ms  walls=%04.1f ms  planes=%04.1f ms  masked=%04.1f ms", frame, walls,
		           planes, masked);
		return out;
	}

	class Stat_swfps : public FStat
	{
	public:
		Stat_swfps() : FStat("swfps") {}
		FString GetText() override
		{
			return SoftwareTimesText(FrameDrawSeconds * 1000, WallCycles * 1000, PlaneCycles * 1000,
			                         MaskedCycles * 1000);
		}
	};
	Stat_swfps SwfpsPage;

	// The same times averaged over every frame the page was drawn for, also written to the log.
	class Stat_swfps_accumulated : public FStat
	{
	public:
		Stat_swfps_accumulated() : FStat("swfps_accumulated") {}
		FString GetText() override
		{
			// The sums grow when the text is asked for, so each call counts as one frame. Count is
			// raised before the division and is never zero there: frames of 10 ms and 14 ms give
			// 24 / 2 = 12.0 ms.
			Frame += FrameDrawSeconds * 1000;
			Walls += WallCycles * 1000;
			Planes += PlaneCycles * 1000;
			Masked += MaskedCycles * 1000;
			Count++;
			FString out = SoftwareTimesText(Frame / Count, Walls / Count, Planes / Count, Masked / Count);
			out.AppendFormat("  %d counts", Count);
			PrintfEx(PRINT_LOGONLY, "%s\n", out.GetText());
			return out;
		}

	private:
		double Frame = 0, Walls = 0, Planes = 0, Masked = 0;
		int Count = 0;
	};
	Stat_swfps_accumulated SwfpsAccumulatedPage;

	class Stat_wallcycles : public FStat
	{
	public:
		Stat_wallcycles() : FStat("wallcycles") {}
		FString GetText() override
		{
			// Keeps the smallest wall time seen. A zero means no wall time was recorded, and
			// taking it would pin the best time at 0 for good.
			if (WallCycles != 0 && WallCycles < BestWallTime) BestWallTime = WallCycles;
			// The C library's "%g", which spells infinity "inf".
			char text[64];
			std::snprintf(text, sizeof(text), "%g", BestWallTime);
			return FString(text);
		}
	};
	Stat_wallcycles WallCyclesPage;
} // namespace

CCMD(clearwallcycles)
{
	// Any finite time is below infinity, so the next nonzero wall time becomes the new best.
	BestWallTime = std::numeric_limits<double>::infinity();
}

void FSoftwareRenderer::InitLightTables()
{
	// The 8-bit drawers blend through the palette's colour tables: without them a translucent
	// thing read null rows.
	swrenderer::InitDrawerColorTables();
	InitShadedAlphaTables();
	SetupColormaps();
}

// The leading :: picks the global function. Without it the name would find this method and call
// itself without end.
void FSoftwareRenderer::ApplyLevelColormap(FLevelLocals *level)
{
	::ApplyLevelColormap(level);
}

// Expects the caller to have set the viewport's target and size already. The frame set-up fills in
// the viewpoint, which the light selection and the slices then read, so it has to come first.
void FSoftwareRenderer::RenderFromActor(AActor *actor, bool skipAutomapMarking)
{
	// The timers restart with each view, so after several views they cover only the latest one.
	WallCycles = PlaneCycles = MaskedCycles = 0;
	SceneThreadContext &main = Scene.MainContext();
	SceneViewport &viewport = *main.Viewport;
	R_SetupViewpointFrame(viewport.Viewpoint, viewport.ViewWindow, actor);
	// The frame set-up picks the colour of the r_clearbuffer mode; the next view clears with it.
	SetClearIndex(ViewClearIndex);
	// A Boom colormap (deep water) colours the whole view.
	SelectViewColormap(ViewBoomColormap);
	ViewerLight.SelectForViewer(viewport.Viewpoint, viewport.Target, actor);
	viewport.ApplyPitch();
	Scene.SkipAutomapMarking = skipAutomapMarking;
	swrenderer::FuzzFrameStep();

	// Copied after the set-up and the pitch, so what comes back later is this frame's viewpoint
	// without the changes made while drawing. RenderView then stores that in ScreenViewpoint.
	const FRenderViewpoint saved = viewport.Viewpoint;
	AActor *camera = viewport.Viewpoint.ViewActor;
	// The whole flag word is kept rather than the one bit, so an actor that already carried
	// RF_HIDECAMERA still has it afterwards.
	const uint32_t savedFlags = camera != nullptr ? camera->renderflags : 0;
	if (camera != nullptr && !viewport.Viewpoint.DrawCameraActor) camera->renderflags |= RF_HIDECAMERA;
	try
	{
		Scene.RenderSlices(viewport.Viewpoint.ViewLevel);
	}
	catch (...)
	{
		// Without this an exception would leave the camera's actor hidden in later views.
		viewport.Viewpoint = saved;
		if (camera != nullptr) camera->renderflags = savedFlags;
		throw;
	}
	viewport.Viewpoint = saved;
	if (camera != nullptr) camera->renderflags = savedFlags;
}

// The player, its body and the canvas must exist; R_RenderSoftwareView checks the first two before
// the call gets here. A refused size returns before the canvas, the output buffer or the camera
// textures are touched.
void FSoftwareRenderer::RenderView(player_t *player, DCanvas *canvas, uint8_t *pixels, int pitch)
{
	if (!ViewFits(canvas->GetWidth(), canvas->GetHeight())) return;
	SceneViewport &viewport = *Scene.MainContext().Viewport;
	viewport.Viewpoint = ScreenViewpoint;
	viewport.ViewWindow = ScreenViewWindow;
	viewport.Target = canvas;
	viewport.RenderingToTexture = false;
	R_ApplyViewSize(viewport.Viewpoint, viewport.ViewWindow);
	float trueRatio = 0;
	V_GetActiveAspectRatio(canvas->GetWidth(), canvas->GetHeight(), &trueRatio);
	// Only the level is taken from the camera here. RenderFromActor gets the player's body and the
	// viewpoint set-up decides which actor is looked through.
	AActor *camera = player->camera != nullptr ? player->camera : player->mo;
	viewport.ConfigureForView(camera != nullptr ? camera->Level : nullptr, *Scene.MainContext().Light,
	                          canvas->GetWidth(), canvas->GetHeight(), trueRatio);
	if (*r_clearbuffer != 0 || *r_debug_draw != 0) ClearCanvas(canvas, Scene.ClearIndex);
	// The stepping moves on once a frame; without it the limit stays at 0 and nothing is drawn.
	if (*r_debug_draw != 0) swrenderer::DrawerThreads::Get()->AdvanceDebugStep();
	RenderFromActor(player->mo, false);
	Scene.MainContext().WeaponSprites->DrawAll(player, viewport.Viewpoint.TicFrac);
	// Has to happen before the camera textures are drawn, since they reuse this viewport.
	// SWSceneDrawer later returns ScreenViewpoint.sector as the sector of the view.
	ScreenViewpoint = viewport.Viewpoint;
	ScreenViewWindow = viewport.ViewWindow;

	// The copy is skipped when there is no output buffer or when the canvas already is that
	// buffer. The two pitches may differ, so both are passed.
	if (pixels != nullptr && pixels != canvas->GetPixels())
		swrenderer::CopyPicture(pixels, pitch, canvas->GetPixels(), canvas->GetWidth(), canvas->GetHeight(),
		                        canvas->GetPitch(), canvas->IsBgra() ? 4 : 1,
		                        &Scene.MainContext().FrameMemory);

	// The cameras' pictures drawn now are shown by the next frame's walls.
	if (FLevelLocals *level = ScreenViewpoint.ViewLevel)
		LevelCameraTextures(level).UpdateAll([&](AActor *viewpoint, int textureId, double fov)
		                                     { RenderCameraTexture(textureId, viewpoint, fov); });
}

void FSoftwareRenderer::RenderCameraTexture(int textureId, AActor *viewpoint, double fov)
{
	FGameTexture *game = TexMan.GetGameTexture(textureId);
	FTexture *base = game != nullptr ? game->GetTexture() : nullptr;
	// Made here when no wall has drawn it yet: a lens drawn only in 2D shows the picture too.
	auto *texture = base != nullptr ? dynamic_cast<FSWCanvasTexture *>(GetSoftwareTexture(game)) : nullptr;
	// A texture that is not a canvas texture fails the cast and ends here, as does a camera
	// without an actor.
	if (texture == nullptr || viewpoint == nullptr) return;
	auto *flags = dynamic_cast<FCanvasTexture *>(base);
	SceneViewport &viewport = *Scene.MainContext().Viewport;
	// The format follows the canvas that RenderView set as target; before a first view there is
	// none and the picture is paletted.
	const bool bgra = viewport.Target != nullptr && viewport.Target->IsBgra();
	// Asking for the pixels makes the canvas of that format.
	if (bgra)
		texture->GetPixelsBgra();
	else
		texture->GetPixels(0);
	DCanvas *canvas = texture->GetCanvas(bgra);
	if (canvas == nullptr) return;

	// Drawing the camera's view selects its own light. The screen's has to come back because
	// SWSceneDrawer reads ViewerLight.SpecialColormap after RenderView, when it puts the picture
	// on the screen.
	const ViewerLightOverride savedLight = ViewerLight;
	const double savedFov = viewport.Viewpoint.FovDegrees;
	// RenderToTextureCanvas saves the viewpoint after this change, so its own restore brings back
	// the camera's field of view. The screen's is restored separately below.
	R_SetFieldOfView(viewport.Viewpoint, fov);
	auto restore = [&]
	{
		R_SetFieldOfView(viewport.Viewpoint, savedFov);
		ViewerLight = savedLight;
	};
	try
	{
		// A camera bound anew marks no automap lines with its first picture.
		RenderToTextureCanvas(viewpoint, canvas, 0, 0, canvas->GetWidth(), canvas->GetHeight(),
		                      flags != nullptr && flags->FreshBinding);
	}
	catch (...)
	{
		restore();
		throw;
	}
	restore();
	texture->UpdatePixels(bgra, RenderRunId);
	// The 2D layer (a scope's lens drawn over the view) samples the device's copy.
	if (flags != nullptr && RenderDevice != nullptr)
	{
		const int W = canvas->GetWidth(), H = canvas->GetHeight();
		if (bgra)
			RenderDevice->SetSoftwareCanvasPicture(flags, game,
			                                       reinterpret_cast<const uint32_t *>(canvas->GetPixels()), W,
			                                       H, canvas->GetPitch());
		else
		{
			// The device gets 32-bit pixels, so indices are expanded through the palette as opaque
			// colours. The rows are packed without padding, which is why W is passed as the pitch.
			std::vector<uint32_t> picture(size_t(W) * size_t(H));
			const uint8_t *src = canvas->GetPixels();
			for (int y = 0; y < H; y++)
				for (int x = 0; x < W; x++)
					picture[size_t(y) * W + x] =
					    GamePalette.BaseColors[src[size_t(y) * canvas->GetPitch() + x]] | 0xFF000000u;
			RenderDevice->SetSoftwareCanvasPicture(flags, game, picture.data(), W, H, W);
		}
	}
	if (flags != nullptr)
	{
		// An exception above leaves both flags alone, so the next attempt still counts as the
		// first picture.
		flags->Rendered = true;
		flags->FreshBinding = false;
	}
}

void FSoftwareRenderer::DrawScriptCanvases()
{
	for (FCanvas *canvas : AllCanvases)
	{
		if (canvas == nullptr || !canvas->NeedsUpdate || canvas->GameTex == nullptr) continue;
		FDrawList2D &list = canvas->Drawer;
		if (auto *texture = dynamic_cast<FSWCanvasTexture *>(GetSoftwareTexture(canvas->GameTex)))
			texture->DrawScriptList(list, RenderRunId);
		// With a real device NeedsUpdate stays set along with the list, since the device has yet
		// to draw it.
		if (V_HasRealRenderDevice()) continue;
		for (unsigned i = 0; i < list.Commands.Size(); i++)
			ShapeCommandDrawn(list.Commands[i]);
		list.ClearCommands();
		canvas->NeedsUpdate = false;
	}
}

void FSoftwareRenderer::DrawLeftoverWeaponSprites()
{
	Scene.MainContext().WeaponSprites->FlushQueued();
}

bool FSoftwareRenderer::RenderSavePicture(player_t *player, FileSys::FileWriter *file, int width, int height,
                                          SavePictureWriter write)
{
	// Without a body, a usable size or a writer there is no view to draw, and M_WriteDummyPNG's
	// result is returned instead.
	if (player == nullptr || player->mo == nullptr || width <= 0 || height <= 0 || write == nullptr)
		return M_WriteDummyPNG(file);
	DCanvas canvas(width, height, false);
	RenderToTextureCanvas(player->mo, &canvas, 0, 0, width, height, false);
	// The writer takes rows `width` apart; the canvas may pad its own.
	std::vector<uint8_t> pixels(size_t(width) * size_t(height));
	// With width 100 and pitch 104, row 2 is read from byte 208 and written to byte 200.
	for (int y = 0; y < height; y++)
		memcpy(&pixels[size_t(y) * size_t(width)], canvas.GetPixels() + size_t(y) * size_t(canvas.GetPitch()),
		       size_t(width));
	// The sector is that of the last screen view: RenderToTextureCanvas leaves ScreenViewpoint
	// untouched.
	return write(file, 0, pixels.data(), width, height, ScreenViewpoint.sector, false);
}

void FSoftwareRenderer::RenderToTextureCanvas(AActor *actor, DCanvas *canvas, int x, int y, int width,
                                              int height, bool skipAutomapMarking)
{
	// A camera canvas over the limits keeps what it shows.
	if (!ViewFits(width, height)) return;
	SceneViewport &viewport = *Scene.MainContext().Viewport;
	const int savedWidth = ViewWindowWidth, savedHeight = ViewWindowHeight;
	const int savedLeft = ViewWindowLeft, savedTop = ViewWindowTop;
	const FRenderViewpoint savedViewpoint = viewport.Viewpoint;
	const FViewWindowInfo savedWindow = viewport.ViewWindow;
	DCanvas *savedTarget = viewport.Target;
	const bool savedActive = Scene.ViewActive;
	// RenderingToTexture returns to false, the value RenderView works with, and not to a saved
	// one, so these calls must not be nested.
	auto restore = [&]
	{
		Scene.ViewActive = savedActive;
		ViewWindowWidth = savedWidth;
		ViewWindowHeight = savedHeight;
		ViewWindowLeft = savedLeft;
		ViewWindowTop = savedTop;
		viewport.Viewpoint = savedViewpoint;
		viewport.ViewWindow = savedWindow;
		viewport.Target = savedTarget;
		viewport.RenderingToTexture = false;
	};

	viewport.RenderingToTexture = true;
	viewport.Target = canvas;
	R_SetViewWindow(viewport.Viewpoint, viewport.ViewWindow, 12, width, height, height, true);
	ViewWindowLeft = x;
	ViewWindowTop = y;
	// A camera's canvas or the save's picture shows its view even under a full automap.
	Scene.ViewActive = true;
	try
	{
		// Stands inside the try because a throw must not leave Target on this canvas:
		// RenderSavePicture's canvas is a local that is gone once the exception leaves it. The
		// aspect ratio is read after R_SetViewWindow has worked on the view window.
		viewport.ConfigureForView(actor != nullptr ? actor->Level : nullptr, *Scene.MainContext().Light,
		                          width, height, viewport.ViewWindow.AspectRatio);
		RenderFromActor(actor, skipAutomapMarking);
	}
	catch (...)
	{
		restore();
		throw;
	}
	restore();
}

void R_InitSoftwareRenderer()
{
	if (SWRenderer == nullptr) SWRenderer = new FSoftwareRenderer;
	SWRenderer->InitLightTables();
}

void R_ShutdownSoftwareRenderer()
{
	delete SWRenderer;
	// A null pointer makes R_RenderSoftwareView draw nothing and lets R_InitSoftwareRenderer make
	// a new renderer.
	SWRenderer = nullptr;
	FreeColormapTables();
}
