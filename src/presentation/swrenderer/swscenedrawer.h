// The software scene presenter: each frame the software renderer draws the player's view into a
// CPU canvas, the picture is copied into a texture the CPU writes directly, and that texture is
// drawn over the whole screen through the render device, paletted pictures through the
// "@@palette@@" texture. Two canvas textures take turns, so a frame never writes the texture the
// frame before it drew.
#pragma once

#include <cstdint>

class DCanvas;
class FGameTexture;
class FTexture;
struct player_t;
struct Sector;

class SWSceneDrawer
{
public:
	SWSceneDrawer();
	~SWSceneDrawer();
	SWSceneDrawer(const SWSceneDrawer &) = delete;
	SWSceneDrawer &operator=(const SWSceneDrawer &) = delete;

	// Renders and presents the player's view; the sector the view is in.
	Sector *RenderView(player_t *player);

	FTexture *paletteTexture = nullptr;
	FGameTexture *canvasTextures[2] = {};
	int32_t currentCanvasTexture = 0;
	DCanvas *canvas = nullptr;
};

// The one presenter, made by the first software frame; null before it and after
// R_DestroySoftwareSceneDrawer.
extern SWSceneDrawer *SoftwareSceneDrawer;
// Deletes the presenter (a video restart or a switch of renderer); the next frame makes another.
void R_DestroySoftwareSceneDrawer();
// The frame's view in the software modes (`vid_rendermode` 0 and 1): makes the presenter on
// first use and presents through it; null (nothing drawn) in the hardware mode or without the
// renderer.
Sector *R_RenderSoftwareView(player_t *player);
