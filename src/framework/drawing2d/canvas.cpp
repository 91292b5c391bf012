// The script canvases of canvas textures: made at a name's first look-up, kept from the collector
// and forgotten with their texture. Their natives are the screen's drawing natives
// (drawnatives.cpp).
#include "framework/drawing2d/canvas.h"

#include "framework/scriptruntime/objects/collector.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturehooks.h"
#include "framework/textures/texturemanager.h"

// Keeps one canvas per canvas texture in AllCanvases, which serves both as the look-up table and
// as the collector's root. GetTextureCanvas resolves a name, then reuses or makes the canvas; the
// marker function keeps listed canvases alive. V_InstallCanvasHooks connects this to the texture
// code, whose destroy hook then takes a texture's canvas off the list.
IMPLEMENT_CLASS(FCanvas, false, false)

TDynArray<FCanvas *> AllCanvases;

namespace
{
	void MarkCanvases()
	{
		for (FCanvas *&canvas : AllCanvases)
			GC::Mark(canvas);
	}

	void ForgetCanvasTexture(FTexture *texture)
	{
		for (unsigned i = 0; i < AllCanvases.Size(); i++)
		{
			if (AllCanvases[i]->Tex != texture) continue;
			// A script may still hold the canvas, so its pointers are cleared before it leaves the
			// list and loses its marking.
			AllCanvases[i]->Tex = nullptr;
			AllCanvases[i]->GameTex = nullptr;
			AllCanvases.Delete(i);
			return;
		}
	}
} // namespace

FCanvas *GetTextureCanvas(const char *name)
{
	const int id = TexMan.CheckForTexture(name, ETextureUse::Wall, TEXMAN_AcceptOverride);
	if (id <= 0 || id >= *TexMan.CountAddress()) return nullptr;
	FGameTexture *tex = TexMan.GetGameTexture(id);
	FTexture *base = tex != nullptr ? tex->GetTexture() : nullptr;
	if (base == nullptr || base->CanvasAspectRatio() == nullptr) return nullptr;
	for (FCanvas *canvas : AllCanvases)
		if (canvas->Tex == base) return canvas;
	// One registration serves every canvas, since MarkCanvases walks the whole list.
	static bool marking = false;
	if (!marking)
	{
		GC::AddMarkerFunc(MarkCanvases);
		marking = true;
	}
	auto *canvas = new FCanvas;
	canvas->Drawer.Width = int(tex->TexelWidth);
	canvas->Drawer.Height = int(tex->TexelHeight);
	canvas->Tex = base;
	canvas->GameTex = tex;
	AllCanvases.Push(canvas);
	return canvas;
}

void V_InstallCanvasHooks()
{
	CanvasLookupHook = [](const char *name) -> DObject * { return GetTextureCanvas(name); };
	CanvasTextureDestroyedHook = ForgetCanvasTexture;
}
