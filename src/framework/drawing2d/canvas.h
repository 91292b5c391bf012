// Script canvases: the draw list of a canvas texture that scripts draw into by its name
// (TexMan.GetCanvas), with the natives of the Canvas class. The renderer draws a marked canvas's
// list into its texture and empties it.
#pragma once

#include "framework/drawing2d/drawlist2d.h"
#include "framework/scriptruntime/objects/dobject.h"

class FTexture;
class FGameTexture;

class FCanvas : public DObject
{
	DECLARE_CLASS(FCanvas, DObject)

public:
	FDrawList2D Drawer;
	FTexture *Tex = nullptr;
	// The game texture the renderer draws the list into.
	FGameTexture *GameTex = nullptr;
	// Something was drawn since the renderer last drew the list into the texture.
	bool NeedsUpdate = false;
};

// Every canvas of a texture that still exists, kept from the collector.
extern TDynArray<FCanvas *> AllCanvases;

// The canvas of the canvas texture of that name, made at the first look-up; null for a name that
// is not a texture or a texture that is not a canvas.
FCanvas *GetTextureCanvas(const char *name);
// Fills the textures' canvas hooks.
void V_InstallCanvasHooks();
