// The sky of the hardware view: what the level's sky shows (HWSkyDescriptor) and the dome around
// the eye it is drawn on, behind everything the view draws.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class FGameTexture;
class FRenderState;
class HWDrawInfo;
struct FLevelLocals;
struct Sector;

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

// The sky a sector's plane (0 floor, 1 ceiling) shows: a sky transferred from a line's upper
// (or, with the level's second-sky flag, lower) texture when the sector names one, its offsets
// turning and lifting it, mirrored unless the line's third argument asks otherwise; else the
// plane's own sky textures, or the level's where it has none. A transfer line outside the
// level's lines gives the plain sky. Zero-filled first, like the level's.
void HW_FillSkyDescriptor(HWSkyDescriptor &sky, FLevelLocals *level, const Sector *sector, int plane);

// Whether two descriptors show the same sky, field by field.
bool HW_SameSky(const HWSkyDescriptor &a, const HWSkyDescriptor &b);

// The skies one view's sky planes showed, told apart byte for byte, with how many planes showed
// each; the one most showed is drawn.
struct HWSkyChoice
{
	std::vector<std::pair<HWSkyDescriptor, uint32_t>> seen;

	void Reset() { seen.clear(); }
	void Note(const HWSkyDescriptor &sky);
	// The sky most planes showed; the first reached among equals. Null when none.
	const HWSkyDescriptor *Best() const;
};

// Draws the sky's dome around the view's eye (a sky box texture's six faces, or three, on a
// cube in its place), over whatever the scene target holds, writing no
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
