// The game palette (PLAYPAL) with the tables every image source maps its pixels through, the
// colour matcher, the full-bright colours from COLORMAP, and the named colormaps with their tints.
// V_InitPalette fills it once per start-up, before the texture manager.
#pragma once

#include <cstdint>

#include "tarray.h"

// Colours are 0xAARRGGBB values (bytes blue, green, red, alpha in memory).
struct FGamePalette
{
	bool Loaded = false;
	uint32_t RawColors[256] = {};     // the palette lump, all opaque
	uint32_t BaseColors[256] = {};    // the game palette; entry 0 transparent black once loaded
	uint8_t Remap[256] = {};          // index map: the identity, index 0 to an opaque look-alike
	uint8_t LuminanceRemap[256] = {}; // index to the luminance of its colour, 0 stays 0
	uint8_t GrayToIndex[256] = {};    // grey level to the nearest palette index
	uint32_t GrayRamp[256] = {};      // entry i grey i, entry 0 transparent
	uint32_t ColorToGrey[256] = {};   // entry i the grey of colour i's luminance, 0 transparent
	bool Fullbright[256] = {};
	bool HasFullbright = false;
	int WhiteIndex = 0;
	int BlackIndex = 0;

	// Fills every table from 768 bytes of red, green, blue and the optional COLORMAP data
	// (rows of 256 bytes; `colormaplength` may be short or 0).
	void Set(const uint8_t *rgb, const uint8_t *colormap, size_t colormaplength);
	// The colour matcher: the nearest of positions 1..254 (index 255 is never picked); 1 before
	// a palette is loaded.
	int BestColor(int r, int g, int b) const;
	// The palette index of a colour by its 6-bit components, (r >> 2) * 4096 + (g >> 2) * 64 +
	// (b >> 2); built on first use, since only true-colour pictures wanted as 8 bits need it.
	const uint8_t *ColorCube64();

private:
	TDynArray<uint8_t> Cube;
};

extern FGamePalette GamePalette;

// The nearest palette entry among positions first..end-1 (through `indexmap` when given); ties
// keep the earlier entry, an exact match ends the search.
int FindNearestColor(const uint32_t *palette, int r, int g, int b, int first, int end,
                     const uint8_t *indexmap = nullptr);
inline int PaletteLuminance(uint32_t color)
{
	return (int((color >> 16) & 255) * 77 + int((color >> 8) & 255) * 143 + int(color & 255) * 37) >> 8;
}

// One named colormap: the lump's short name, its tint (0xAARRGGBB, 0 unknown) and lump.
struct FColormapEntry
{
	char Name8[8];
	uint32_t Tint;
	int32_t LumpNum;
};
extern TDynArray<FColormapEntry> ColormapTable;

// A special colormap: a ramp between two colours given as components.
struct FSpecialColormapEntry
{
	float Start[3];
	float End[3];
};
extern TDynArray<FSpecialColormapEntry> SpecialColormapTable;

// Start-up: PLAYPAL (the file system's error when missing), COLORMAP, the colormap table.
void V_InitPalette();
void R_ScanColormaps();
void R_DeinitColormaps();
uint32_t R_FindColormapByName(const char *name);
uint32_t R_ColormapBlendColor(uint32_t colormap);
int AddSpecialColormap(float r1, float g1, float b1, float r2, float g2, float b2);
void R_UpdateInvulnerabilityColormap();
// The strength of a 65536-byte translucency table: 0..255, negative when additive; 255 without
// a palette.
int GetTranslucencyMapAlpha(const uint8_t *table);
