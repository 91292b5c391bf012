// The full-screen blends of a view: the colours the player's items ask for, the player's
// pick-up, pain, poison, hazard and freezing flashes and the player's scripted blend, accumulated
// into one colour and drawn over the screen after the view, and the night-vision colour a fixed
// light view is multiplied with.
#pragma once

#include <cstdint>

struct player_t;
struct Sector;

// A blend being built: red, green, blue 0..1 and alpha 0..1.
struct FViewBlend
{
	float r = 0, g = 0, b = 0, a = 0;
};

// Lays a colour of alpha `a` over the blend.
void AddBlend(FViewBlend &blend, float r, float g, float b, float a);
// The player's items' colours and flashes, the pain flash's alpha limited to maxPainAlpha / 255
// and the whole blend to maxItemAlpha, or to the strongest item colour's alpha above it.
void AddPlayerBlends(const player_t *player, FViewBlend &blend, int maxPainAlpha, float maxItemAlpha);
// The tint of the sector an eye at `z` over (x, y) is in: the 3D-floor light layer it is in, the
// height sector's colour map below, between or above its planes, or the sector's own blend;
// 0xAARRGGBB, or a colour-map number (top byte 0) that the colour-map table turns into one.
uint32_t R_SectorTint(const Sector *sector, double x, double y, double z);
// The console player's view blend: red, green and blue 0..255 and the alpha 0..1; `modulation`,
// when given, receives the colour the whole view is multiplied with (0xFFFFFFFF none).
FViewBlend R_GetViewBlend(Sector *viewSector, uint32_t *modulation = nullptr);
// Draws the view blend over the screen into Screen2D.
void R_DrawScreenBlend(Sector *viewSector);
