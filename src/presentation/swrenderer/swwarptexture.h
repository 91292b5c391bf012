// The two software textures whose pixels change while the game runs: FWarpTexture, a texture
// displaced by moving sine waves (warp types 1 and 2), regenerated when the frame time moves
// on; and FSWCanvasTexture, a canvas texture whose pixels come from a canvas the scene draws a
// camera's view into, or that a script's draw list is drawn into. FindSWCanvasTexture finds the
// latter by its canvas texture.
#pragma once

#include <cstdint>

#include "framework/platform/framebuffer.h"
#include "presentation/swrenderer/swtexture.h"

struct FCanvasFlags;

class FDrawList2D;

class FWarpTexture : public FSoftwareTexture
{
public:
	FWarpTexture(FGameTexture *texture, int warpType);
	bool CheckModified(int style) override;
	const uint32_t *GetPixelsBgra() override;
	const uint8_t *GetPixels(int style) override;

	// The warp of one W x H column-major picture at frame time `time` (also used by the tests).
	template <class T>
	static void Warp(int type, T *dest, const T *source, int width, int height, int columnStep, int rowStep,
	                 float speed, uint64_t time);
	// Levels 1.. of a chain from level 0 by rounded four-texel averages.
	static void FastMipmaps(uint32_t *chain, int width, int height);
	// sin(2 pi i / 2048) x 16384, truncated.
	static const int16_t *SineTable();

	TDynArray<uint8_t> warpedPixels[2];
	TDynArray<uint32_t> warpedPixelsBgra;
	int32_t warpType;
	uint64_t generationTime[3] = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};
	int32_t columnPhaseStep = 128;
	int32_t rowPhaseStep = 128;
};

class FSWCanvasTexture : public FSoftwareTexture
{
public:
	explicit FSWCanvasTexture(FGameTexture *texture);
	~FSWCanvasTexture() override;
	void Unload() override;
	bool Mipmapped() override { return false; }
	const uint32_t *GetPixelsBgra() override;
	const uint8_t *GetPixels(int style) override;

	// Copies the canvas of the frame's format into the pixels after a camera view was drawn
	// into it; `runId` is the render run whose style entries must be current.
	void UpdatePixels(bool truecolor, int32_t runId);
	DCanvas *GetCanvas(bool truecolor) { return truecolor ? canvasBgra : canvas; }
	// Draws a script canvas's list over the picture so far (opaque black before the first list)
	// and makes both forms' pixels from it.
	void DrawScriptList(const FDrawList2D &list, int32_t runId);

private:
	// The canvas texture's render flags, which the level's camera list reads; null for a
	// software texture made over some other texture.
	FCanvasFlags *CameraFlags();

	DCanvas *canvas = nullptr;
	DCanvas *canvasBgra = nullptr;
	// A script's list has been drawn into the true-colour canvas since it was made.
	bool scriptDrawn = false;
};

// The software texture of a canvas texture, or null; a destroyed one has left the registry.
FSWCanvasTexture *FindSWCanvasTexture(FTexture *canvasTexture);
// The frame time the warps follow (milliseconds of the render device's current frame).
uint64_t SoftwareTextureFrameTime();
