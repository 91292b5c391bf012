// The light of a surface: a sector's light level and relative light turned into the render
// state's colour and software light level by the view's light mode.
#pragma once

#include <cstdint>

class FRenderState;
struct FLevelLocals;
struct Sector;
struct Secplane;
struct SectorColormap;
struct FLightListEntry;

// A sector plane as the scene shader reads it (glow and light-band planes): normal x, normal y,
// the inverse of the normal's vertical component, d.
void HW_PackPlane(const Secplane &plane, float packed[4]);

// The render state's additive colour from 0xRRGGBB (its fourth value 1 when there is one); 0
// takes it off.
void HW_SetAddColor(FRenderState &state, uint32_t rgb);

struct TextureColorization;
// The surface colours of the next draws: `tint` (0xRRGGBB) multiplied into the texels, `add`
// added to them, and a texture colorization (null or a zero mode byte: none).
void HW_SetSurfaceColors(FRenderState &state, uint32_t tint, uint32_t add, const TextureColorization *effect);
// A gradient from `lower` (0xRRGGBB, at the bottom plane) up to the tint (at the top plane), the
// planes packed as HW_PackPlane packs them.
void HW_SetSurfaceGradient(FRenderState &state, uint32_t lower, const float top[4], const float bottom[4]);
// White, no gradient, no additive colour and no colorization again.
void HW_ResetSurfaceColors(FRenderState &state);

// Whether a light band's fog colour and density replace those of what lies in it: its 3D floor
// fades what it covers and the band has a colour to fade to.
bool HW_BandFogApplies(const FLightListEntry &band);
// The light of what lies in `band` of sector `real`'s light bands, written over `lightlevel` and
// `colormap`: the band's level where a 3D floor casts it (the sector's own band keeps the level
// given), its light colour, desaturation and blend, and its fog where that applies.
void HW_TakeBandLight(const FLightListEntry &band, const Sector *real, int &lightlevel,
                      SectorColormap &colormap);
// The open side of a light band: a level plane far above (below) anything a map holds.
inline constexpr float OpenBandTop[4] = {0.0f, 0.0f, 1.0f, 1.0e9f};
inline constexpr float OpenBandBottom[4] = {0.0f, 0.0f, 1.0f, -1.0e9f};

// Light modes the view can hold: the dark modes 2 and 3, the software-style ones 5, 8 and 16.
inline bool R_IsSoftwareLightMode(int mode)
{
	return mode == 5 || mode == 8 || mode == 16;
}

// The level's light mode for the hardware renderer: the level's own, else gl_maplightmode,
// else gl_lightmode (1 gives 8, 2 gives 16, anything else 2).
int R_HardwareLightMode(const FLevelLocals *level);
// 1..255, or 0 for a level of 0 or less.
int R_ComputeLightLevel(int mode, int level, int rel, bool weapon, int blend);
// 0xAARRGGBB.
uint32_t R_ComputeLightColor(int mode, int light, uint32_t color, int blend);
// Colour, desaturation and software light level of the next draws.
void R_ApplySurfaceColor(FRenderState &state, int mode, int lightlevel, int rel, bool fullbright, float alpha,
                         uint32_t lightColor, int desaturation, int blend, bool weapon);

// The black distance fog by light level (table 0 for light mode 0, table 1 for the others), as
// gl_distfog sets it.
float R_DistanceFog(int table, int lightlevel);
void R_RebuildDistanceFogTables();
// The fog density of a surface: the sector's own, the level's, or by its light level.
float R_ComputeFogDensity(const FLevelLocals *level, int mode, int lightlevel, uint32_t fogcolor,
                          int sectordensity, int blend);
// Whether a fog boundary shows between two sectors of different fog.
bool R_HasFogBoundary(const FLevelLocals *level, const Sector *front, const Sector *back, int mode);
// The fog of the next draws from a sector colormap (none: fog off); additive surfaces fog to
// black.
void R_ApplySurfaceFog(FRenderState &state, const FLevelLocals *level, int mode, int lightlevel, int rel,
                       bool fullbright, const SectorColormap *colormap, bool additive, bool inSkybox);
