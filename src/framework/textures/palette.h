// The game palette (PLAYPAL) with the tables every image source maps its pixels through, the
// colour matcher, the full-bright colours from COLORMAP, and the named colormaps with their tints.
// V_InitPalette fills it once per start-up, before the texture manager.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "framework/utility/services/translationservice.h"
#include "framework/utility/dynarray.h"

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
	uint8_t IceRemap[256] = {};       // index to the ice colour of its brightness, 0 stays 0
	// Row k moves every colour k/31 of the way toward its grey (row 0 the nearest to itself).
	uint8_t DesaturationMaps[31][256] = {};
	bool Fullbright[256] = {};
	uint32_t BrightmapPalette[256] = {}; // fullbright colours white, all others black
	bool HasFullbright = false;
	int WhiteIndex = 0;
	int BlackIndex = 0;

	// Fills every table from 768 bytes of red, green, blue and the optional COLORMAP data
	// (rows of 256 bytes; `colormaplength` may be short or 0).
	void Set(const uint8_t *rgb, const uint8_t *colormap, size_t colormaplength);
	// Marks the colours that keep their index in the first `levels` rows of a colormap.
	void GenerateGlobalBrightmap(const uint8_t *colormap, int levels);
	// The colour matcher: the nearest of positions 1..254 (index 255 is never picked); 1 before
	// a palette is loaded.
	int BestColor(int r, int g, int b) const;
	void BuildDesaturationMaps();
	// The palette index of a colour by its 6-bit components, (r >> 2) * 4096 + (g >> 2) * 64 +
	// (b >> 2); built on first use, since only true-colour pictures wanted as 8 bits need it.
	const uint8_t *ColorCube64();
	// The same by 5-bit components, r * 1024 + g * 32 + b, built on first use: the start-up's
	// inverse tables and the software drawers' both hold a copy.
	const uint8_t *ColorCube32();

private:
	TDynArray<uint8_t> Cube;
	TDynArray<uint8_t> Cube32;
};

extern FGamePalette GamePalette;

// The nearest palette entry among positions first..end-1 (through `indexmap` when given); ties
// keep the earlier entry, an exact match ends the search.
int FindNearestColor(const uint32_t *palette, int r, int g, int b, int first, int end,
                     const uint8_t *indexmap = nullptr);
// Fills a cube of 2^bits cells a side (bits 5 or 6; index (r << 2 bits) + (g << bits) + b) with
// the nearest of positions 1..254 to each cell's colour, the cell's components widened by
// repeating their top bits; the answers, ties included, are FindNearestColor's.
void FillColorCube(const uint32_t *palette, int bits, uint8_t *cube);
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

// A special colormap: a ramp between two colours given as components (0..2), with the palette
// index of each ramped palette colour and the ramp colour of each grey level (alpha 0).
struct FSpecialColormapEntry
{
	float Start[3];
	float End[3];
	uint8_t Colormap[256];
	uint32_t GrayToColor[256];
};
// Fills a special colormap's two tables from its ramp; the colour map only once a palette is set.
void FillSpecialColormap(FSpecialColormapEntry &entry);
// Appends the six fixed special colormaps and fills the desaturation maps.
void InitSpecialColormaps();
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

// ---- colour translations ----
// A translation: the palette index each index is drawn with and its colour (with alpha). Equal
// translations are stored once in the unique list, found by the CRC-32 of their colours; the
// tables name them by handle ((table << 16) | index, 0 the identity).
struct FColorRemap : FTranslationRemap
{
	uint32_t Crc = 0;
	int32_t Index = 0;
	int32_t NumEntries = 256;
	bool Inactive = false; // the identity: users treat it as no translation

	// Every index to itself with the game palette's colours (index 0 keeps its alpha).
	void MakeIdentity();
	bool IsIdentity() const;
	bool SameColors(const FColorRemap &other) const;

	// The range operations: every index goes through the game palette's index map first, and an
	// index outside 0..255 prints its message and writes nothing (false).
	bool AddIndexRange(int start, int end, int pal1, int pal2);
	bool AddColorRange(int start, int end, int r1, int g1, int b1, int r2, int g2, int b2);
	bool AddDesaturation(int start, int end, double r1, double g1, double b1, double r2, double g2,
	                     double b2);
	bool AddColorization(int start, int end, int r, int g, int b);
	bool AddTint(int start, int end, int r, int g, int b, int amount);
	bool AddColors(int start, int count, const uint8_t *colors, int transparent);
	// One range description ("0:255=16:31", "128:143=[255,0,0]:[0,0,0]", "%[..]:[..]", "#[..]",
	// "@amount[..]"); token errors are script errors of the script "translation".
	bool AddToTranslation(const char *range);
};

// The translation tables of the game palette. GamePalette's colour tables must be set first.
struct FTranslationTables
{
	// Clears everything, makes `tables` empty tables (at least 1) and the identity as handle 0.
	void Init(int tables);
	void Clear();
	// The stored translation equal to `remap` (colours, entry count and the inactive flag), or a
	// new stored copy.
	FColorRemap *GetUniqueRemap(const FColorRemap &remap);
	// The handle of an equal entry of the table, else of a new one; "Too many DECORATE
	// translations" past 65,535 entries. Writes to a table number the tables do not have are
	// refused (0, nothing stored).
	int32_t AddTranslation(int table, const FColorRemap *remap);
	int32_t AddRemapsToTable(int table, const FColorRemap *remaps, int count);
	void UpdateTranslation(int32_t handle, const FColorRemap *remap);
	void CopyTranslation(int32_t dest, int32_t src);
	void ClearTable(int table);
	// The translation of a handle: the identity for an unknown one, null for a luminosity
	// translation (bit 30) and for a table slot never filled.
	FColorRemap *TranslationToTable(int32_t handle) const;
	int NumTables() const { return int(Tables.size()); }
	// The number of entries of a table, 0 for a table the set does not have.
	int TableSize(int table) const
	{
		return table >= 0 && size_t(table) < Tables.size() ? int(Tables[size_t(table)].size()) : 0;
	}
	int NumUnique() const { return int(Unique.size()); }

private:
	// The entries of a table the start-up made, null for any other number.
	std::vector<FColorRemap *> *Table(int table);

	std::deque<FColorRemap> Arena; // owns every stored translation; addresses stay put
	std::vector<FColorRemap *> Unique;
	std::vector<std::vector<FColorRemap *>> Tables;
};

extern FTranslationTables Translations;
