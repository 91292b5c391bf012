// The software scene presenter: canvas textures of the screen's size and format, the copy into
// their CPU-written buffers, and the 2D draw and post-processing that put them on the screen.
#include "presentation/swrenderer/swscenedrawer.h"

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/wrappertexture.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "simulation/actors/viewoffset.h"
#include "presentation/swrenderer/swpalettetexture.h"
#include "presentation/swrenderer/swrenderer.h"
#include "presentation/swrenderer/viewport.h"

SWSceneDrawer *SoftwareSceneDrawer = nullptr;

namespace
{
	// vid_rendermode belongs to the game rules; read by name. 1 and 4 draw in true colour, and
	// only 4 is the hardware renderer's.
	int RenderMode()
	{
		FBaseCVar *mode = FindConsoleVariable("vid_rendermode");
		return mode != nullptr ? mode->GetValueAs(CVAR_Int).Int : 4;
	}

	FWrapperTexture *WrapperOf(FGameTexture *texture)
	{
		return texture != nullptr ? dynamic_cast<FWrapperTexture *>(texture->GetTexture()) : nullptr;
	}
} // namespace

SWSceneDrawer::SWSceneDrawer()
{
	FGameTexture *palette = TexMan.GetGameTexture(SW_FindOrCreatePaletteTexture());
	paletteTexture = palette != nullptr ? palette->GetTexture() : nullptr;
}

SWSceneDrawer::~SWSceneDrawer()
{
	delete canvas;
	delete canvasTextures[1];
	delete canvasTextures[0];
}

Sector *SWSceneDrawer::RenderView(player_t *player)
{
	DFrameBuffer *device = RenderDevice;
	const int W = device->Width, H = device->Height;
	const int mode = RenderMode();
	const bool trueColor = mode == 1 || mode == 4;
	if (W <= 0 || H <= 0 || SWRenderer == nullptr) return nullptr;

	currentCanvasTexture = (currentCanvasTexture + 1) % 2;
	FGameTexture *&slot = canvasTextures[currentCanvasTexture];
	FWrapperTexture *wrapper = WrapperOf(slot);
	if (slot != nullptr &&
	    (wrapper == nullptr || wrapper->GetSystemTexture() == nullptr || slot->TexelWidth != W ||
	     slot->TexelHeight != H || wrapper->IsBgra() != trueColor))
	{
		delete slot;
		slot = nullptr;
	}
	if (slot == nullptr)
	{
		wrapper = new FWrapperTexture(W, H, trueColor, device->CreateHardwareTexture(trueColor ? 4 : 1));
		slot = new FGameTexture(wrapper, nullptr);
		slot->UseType = ETextureUse::SoftwareCanvas;
		if (wrapper->GetSystemTexture() != nullptr)
			wrapper->GetSystemTexture()->AllocateBuffer(W, H, trueColor ? 4 : 1);
		delete canvas;
		canvas = new DCanvas(W, H, trueColor);
	}
	IHardwareTexture *system = wrapper->GetSystemTexture();
	uint8_t *pixels = system != nullptr ? system->MapBuffer() : nullptr;
	if (pixels == nullptr) ThrowFatalError("Unable to map buffer for software rendering");

	SWRenderer->RenderView(player, canvas, pixels, system->GetBufferPitch());
	system->CreateTexture(nullptr, W, H, 0, false);
	if (!trueColor) device->SetCanvasPalette(GamePalette.BaseColors);

	// The list takes the screen's size, so the picture is not clipped away.
	Screen2D->Width = W;
	Screen2D->Height = H;
	DrawTexture(Screen2D, slot, 0, 0, DTAG_DestWidth, W, DTAG_DestHeight, H, DTAG_SpecialColormap,
	            static_cast<void *>(ViewerLight.SpecialColormap), TAG_DONE);
	SWRenderer->DrawLeftoverWeaponSprites();
	if (device->KeepSoftwareSceneIn2D(0, 1.0f))
	{
		// The overlay callback below would draw nothing more: its list is empty.
		Screen2D->ScreenFade = 1.f;
		return ScreenViewpoint.sector;
	}
	device->Draw2D();
	Screen2D->ClearCommands();
	device->PostProcessScene(true, 0, 1.0f,
	                         [device]
	                         {
		                         device->Draw2D();
		                         Screen2D->ClearCommands();
	                         });
	return ScreenViewpoint.sector;
}

void R_DestroySoftwareSceneDrawer()
{
	delete SoftwareSceneDrawer;
	SoftwareSceneDrawer = nullptr;
}

Sector *R_RenderSoftwareView(player_t *player)
{
	// Mode 4 is the hardware renderer's.
	if (RenderMode() == 4 || SWRenderer == nullptr || player == nullptr || player->mo == nullptr)
		return nullptr;
	if (SoftwareSceneDrawer == nullptr) SoftwareSceneDrawer = new SWSceneDrawer;
	return SoftwareSceneDrawer->RenderView(player);
}
