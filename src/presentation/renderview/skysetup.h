// The level-wide sky both renderers read: the two sky textures with their fallback, whether the
// sky is stretched, and the scroll positions of the two layers in the frame being drawn.
#pragma once

#include <cstdint>

struct FLevelLocals;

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
