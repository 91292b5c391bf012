// The sky of the hardware view: what the level's sky shows (HWSkyDescriptor) and the dome around
// the eye it is drawn on, behind everything the view draws.
#pragma once

#include <cstdint>

class FGameTexture;
class FRenderState;
class HWDrawInfo;
struct FLevelLocals;

struct HWSkyDescriptor
{
	float xOffset = 0;     // the main layer's turn, degrees
	float xOffsetBack = 0; // the back layer's
	float yOffset = 0;
	FGameTexture *texture = nullptr;
	FGameTexture *textureBack = nullptr;
	int32_t textureId = 0;
	bool mirrored = false;
	bool twoLayers = false;
	bool secondSky = false;
	uint32_t fadeColor = 0;
};

// The level's own sky: its first texture, or with a two-layer sky the second over the first.
// The descriptor is zero-filled first, so two descriptors of one sky compare equal byte for byte.
void HW_FillLevelSkyDescriptor(HWSkyDescriptor &sky, FLevelLocals *level);

// Draws the sky's dome around the view's eye, over whatever the scene target holds, writing no
// depth: everything the view draws afterwards covers it.
void HW_DrawSkyDome(HWDrawInfo *di, FRenderState &state, const HWSkyDescriptor &sky);

// The dome's texture coordinates and heights for a texture of display height `h` and width `w`
// (the classic 256 x 128 sky: four repeats round the turn, its bottom row below the horizon).
struct HWSkyDomeMapping
{
	double xRepeats;    // texture widths round the turn
	double heightScale; // the dome's heights are scaled by this...
	double heightShift; // ...then moved by this
	double vScale;      // the texture's rows over the dome's rows
};
HWSkyDomeMapping HW_SkyDomeMapping(double w, double h, int skyOffset, bool stretchShort);
