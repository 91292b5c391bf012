// A canvas (camera) texture: a render target of a given size whose picture a renderer draws,
// the view from a camera actor or what scripts draw into its canvas. Its render flags are what
// the camera-texture list and the renderers share (FCanvasFlags).
#pragma once

#include "framework/textures/gametexture.h"
#include "framework/utility/services/textureservice.h"

class FCanvasTexture : public FTexture, public FCanvasFlags
{
public:
	FCanvasTexture(int w, int h);
	~FCanvasTexture() override;
	float *CanvasAspectRatio() override { return &Aspect; }

	// The software renderer's canvas of this texture, null until that renderer makes one.
	void *CanvasPtr = nullptr;
	bool HDR = false;
	// Display width over display height.
	float Aspect = 1.0f;
};
