// The level-wide sky both renderers read: the two sky textures with their fallback, whether the
// sky is stretched, and the scroll positions of the two layers in the frame being drawn.
#pragma once

#include <cstdint>

struct FLevelLocals;
class FGameTexture;

// The two layers' scroll in the frame being drawn: 16.16 column positions (the software sky) and
// angles in degrees (the hardware sky). The view's own, not the level's: a frame writes nothing
// the play keeps.
struct FSkyScroll
{
	double position[2] = {};
	float hardwareAngle[2] = {};
};
extern FSkyScroll SkyScroll;

// Run when a level starts, when a game is loaded, when a script changes the sky (SkyMapHook),
// when the view window is recomputed and when `r_skymode` changes.
void R_SetupLevelSky(FLevelLocals *level);
void R_InitSkyMapForPrimaryLevel();
// Once per displayed frame: SkyScroll for the primary level's speeds at that frame time.
void R_UpdateSkyScroll(uint64_t frameTimeMs);
// Installs R_SetupLevelSky as the world's SkyMapHook.
void R_InstallSkySetup();

// The mean colours of a sky texture's first and last 30 rows (both the whole texture's mean when
// it has at most 30 rows), which the skies of both renderers fade into. Made once per texture
// and kept until the texture manager starts over; the software renderer's threads call it under
// the software textures' lock.
struct FTextureEdgeColors
{
	uint32_t top = 0, bottom = 0;
};
FTextureEdgeColors TextureEdgeColors(FGameTexture *texture);
